#pragma once
// The list the fill-up window hands the printed list (509): a truck's fill-ups and drains.
#include "station/reporthost/ReportInterface.h"

#include <cstdio>
#include <set>
#include <string>

namespace ReportsTest {

// The fill-ups and drains of a truck's days as the fill-up list hands them to 509: the place,
// the volume with the decimal comma, the moment every 17 minutes, the kind; drains in the
// rows given.
inline Report::CPrintListParams FillUpList(int rows, const std::set<int>& drains) {
    Report::CPrintListParams p;
    p.m_Caption = "Заправки и сливы для Самосвал (К777КК)\nза 01.12.2026 - 03.12.2026";
    p.m_Columns = {"Место", "Объём, л", "Время", "Событие"};
    p.m_Widths = {30, 20, 30, 20};
    p.m_Aligns[1] = Report::alRight;
    for (int i = 0; i < rows; ++i) {
        const int minutes = 8 * 60 + i * 17;
        char when[32];
        std::snprintf(when, sizeof when, "%02d.12.2026 %02d:%02d:%02d", 1 + minutes / 1440, minutes / 60 % 24,
                      minutes % 60, (i * 10) % 60);
        const bool drain = drains.count(i) > 0;
        p.m_Rows.push_back({"АЗС Лукойл №" + std::to_string(100 + i), drain ? "-12,75" : std::to_string(40 + i) + ",5",
                            when, drain ? "Слив" : "Заправка"});
    }
    return p;
}

}  // namespace ReportsTest
