#pragma once
// Pieces every report template shares.
#include <string>

class TfrBand;
class TfrPage;
class TfrReport;

namespace Report {

// The page footer of every report: a two-line memo (the report's title line, then the line
// "Отчёт подготовлен системой Торвел версии [AppVersion] [DATE] [TIME]. Оператор: [Operator]")
// and at its right "Страница [PAGE#]/[TOTALPAGES]".
TfrBand* AddPageFooter(TfrPage* page, const std::string& titleLine);

// A new A4 page with the usual 10 mm margins.
TfrPage* AddReportPage(TfrReport& report);

}  // namespace Report
