/*
 * Checks how time spans print and what two statistics reports show for cars whose daily series are
 * known in advance. The fixture adds the cars and their series once and keeps the ids in static
 * members, so later tests reuse them. A report is opened either on a bare panel, with its settings
 * made by hand, or through CReportMgr by number, with the period dialog answered by a handler
 * armed beforehand. The checks then read the text of the report's PDF and the form's own counters.
 */
#include "domain/carfilter/CarFilter.h"
#include "domain/cars/CarsRef.h"
#include "foundation/Helper/DurationText.h"
#include "reports/fleetsummary/f_AllCarsStatsReport.h"
#include "reports/shiftstats/f_ShiftStatsReport.h"
#include "station/document/TorvelDoc.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"

#include <QLocale>

namespace {

TEST(DurationText, AllHoursAndRoundedMinutes) {
    struct CRow {
        const char* Name;
        int Hours, Minutes, Seconds;
        bool Round;
        const char* Text;
    } rows[] = {{"zero", 0, 0, 0, true, "00:00"},          {"under_half_minute", 1, 2, 29, true, "01:02"},
                {"half_minute_up", 1, 2, 30, true, "01:03"}, {"carry_into_hours", 1, 59, 45, true, "02:00"},
                {"no_rounding", 1, 59, 45, false, "01:59"},  {"over_a_day", 27, 5, 0, true, "27:05"},
                {"over_100_hours", 100, 0, 10, true, "100:00"}};
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Spans are fractions of a day, as in the reports. The row "half_minute_up" is 3600 + 120
        // + 30 = 3750 s, or 3750 / 86400 of a day, and must round up to 01:03, while one second
        // less must stay at 01:02.
        const double span = (row.Hours * 3600.0 + row.Minutes * 60 + row.Seconds) / 86400.0;
        EXPECT_EQ(Helper::DurationToText(span, row.Round), row.Text);
    }
}

// Cars with a series per day (SampleDay, its 12:00 fill-up set to the given volumes), a
// stationary one, one the user's main-window filter hides and one without data.
class StatsReports : public PluginTest::CPluginFixture {
protected:
    // m_Day belongs to the test object and is set anew for each test, before AddShiftCar dates its
    // points by it. The ids are static, so a nonzero m_Car tells that the cars are there already
    // and must not be added twice.
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);
        if (m_Car == 0) {
            m_Car = AddShiftCar("Газель", "А123ВС", {10.4, 20.6});
            m_Stationary = AddShiftCar("Генератор", "", {15});
            Config::CConfigMgr::Instance().SetCarParams(m_Stationary, 0, {{15, "1"}}, nullptr);
            m_Hidden = AddShiftCar("Скрытая", "", {12});
            m_NoData = AddCar("Без данных");
            // The user's main-window filter: every car but "Скрытая".
            Car::CCarFilter filter;
            filter.SetNamePattern("Скрытая");
            filter.SetNotName(true);
            Config::CConfigMgr::Instance().SetUserParams(1, 1500, filter.Params(), nullptr);
        }
        // Stays outside the guard: the period and car that the host test finds preset in the
        // dialog must not depend on what an earlier test left behind.
        ShowTwoDays(m_Day, m_Car);
    }
    // Adds a car with one series for each element of fills: element d gives the litres filled at
    // noon of day m_Day + d. Returns the car's id. An empty list would leave the car without
    // series.
    int AddShiftCar(const std::string& name, const std::string& number, const std::vector<double>& fills) {
        const int car = AddCar(name, number);
        const int tracker = AddTracker(car, std::to_string(2000 + car));
        for (size_t d = 0; d < fills.size(); ++d) {
            // The step at 12:00 is 40 - 0.12 = 39.88 l. For a fill of 10.4 l, 29.48 l is taken off
            // the noon point and each later one, so the step becomes 10.4 l and the burning after
            // noon keeps its slope. The margin of 1e-9 day keeps the noon point itself on the
            // shifted side when its time is a rounding error short of 0.5.
            auto points = SampleDay(m_Day + static_cast<double>(d));
            // SampleDay fills 40 l at 12:00 while a minute's 0.12 l burn.
            for (auto& p : points)
                if (p.Time >= m_Day + d + 0.5 - 1e-9) p.Fuel1 -= 40 - 0.12 - fills[d];
            AddSeries(car, tracker, points);
        }
        Config::CConfigMgr::Instance().SetCarParams(car, 0, {{28, "4"}, {21, "0"}, {23, "0"}}, nullptr);
        Config::CConfigMgr::Instance().SetCarParams(car, 1000, {{7, "0"}}, nullptr);
        return car;
    }
    static inline int m_Car = 0, m_Stationary = 0, m_Hidden = 0, m_NoData = 0;
    double m_Day = 0;
};

TEST_F(StatsReports, ShiftStatsSumsRoundedRowsThroughTheHost) {
    bool asked = false;
    // Armed before Execute, because the dialog is modal and the test gets no control back until it
    // is closed.
    PluginTest::OnNextModal([&](QWidget& modal) {
        // A failed ASSERT in here leaves only the handler, not the test. The flag is set after it,
        // so a wrong window also leaves asked false and the check after Execute ends the test.
        auto* dialog = dynamic_cast<TfrmPeriodDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        asked = true;
        dialog->accept();  // preset with the document's period
    });
    Report::CReportMgr manager;
    manager.Execute(501, false, nullptr);
    ASSERT_TRUE(asked);
    auto* form = dynamic_cast<TfrmShiftStatsReport*>(ShownReport(1100, 700));
    ASSERT_NE(form, nullptr);
    SaveScreenshot(*form, "TfrmShiftStatsReport");
    const std::string text = PdfOf(*form->GetReport(), "shifts");
    for (const char* expected : {"Посменный отчёт по машине Газель (А123ВС) за период с 01.12.2026 по 02.12.2026",
                                 "01.12.26 08:00 - 01.12.26 18:00", "02.12.26 08:00 - 02.12.26 18:00", "Итого:",
                                 "чч:мм", "Уровень топлива, л", "Страница 1/1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // 10.4 and 20.6 l print as 10 and 21, and the totals row adds the rounded figures.
    EXPECT_EQ(form->m_SumLeading, 31);
    // Each series and the whole period once, though the report is prepared in two passes.
    EXPECT_EQ(form->m_Computations, 3);
    CloseShownReport();
    Settle();
}

TEST_F(StatsReports, ShiftStatsOfAStationaryCarPrintsDashes) {
    // The panel is the form's parent and is destroyed at the end of the test, so the form needs no
    // delete of its own.
    QWidget panel;
    auto* form = new TfrmShiftStatsReport(&panel);
    form->SetCar(Car::CCarsRef(-999).ById(m_Stationary));
    // Two days are asked for, but this car has a series on the first one only, so the fill-up
    // total further down is that day's 15 l alone. Car and period are set before ShowReport, which
    // builds the report from them.
    form->SetPeriod(m_Day, m_Day + 2);
    form->ShowReport();
    const std::string text = PdfOf(form->frReport, "stationary");
    EXPECT_NE(text.find("- (стац.)"), std::string::npos) << text;
    EXPECT_EQ(form->m_SumLeading, 15);
}

TEST_F(StatsReports, FleetSummaryListsTheUsersCarsWithDataOnce) {
    QWidget panel;
    auto* form = new TfrmAllCarsStatsReport(&panel);
    // The end is a millisecond before the midnight that begins 03.12, so it still falls on 02.12,
    // the date the title is expected to show.
    form->SetPeriod(m_Day, m_Day + 2 - 1 / 86400000.0);
    form->ShowReport();
    const std::string text = PdfOf(form->frReport, "fleet");
    EXPECT_NE(text.find("Общий отчёт по машинам за период с 01.12.2026 по 02.12.2026"), std::string::npos) << text;
    EXPECT_NE(text.find("Газель (А123ВС)"), std::string::npos) << text;
    EXPECT_NE(text.find("Генератор"), std::string::npos);
    EXPECT_NE(text.find("(стац.)"), std::string::npos);
    EXPECT_EQ(text.find("Скрытая"), std::string::npos);     // filter 1500
    EXPECT_EQ(text.find("Без данных"), std::string::npos);  // no data in the period
    // The two are "Газель" and "Генератор": the hidden car and the one without data must not add
    // to the counter.
    EXPECT_EQ(form->m_Computations, 2);                     // once per car over both passes
    EXPECT_NE(text.find("01.12.26 08:00:00"), std::string::npos);
}

TEST_F(StatsReports, FleetSummaryRunsThroughTheHost) {
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmPeriodDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        // Replaces the two days preset from the document with the first day alone, on which
        // "Газель" still has a series.
        dialog->SetPeriod(m_Day, m_Day + 1);
        SaveScreenshot(modal, "TfrmPeriodDlg_FleetSummaryReport");
        dialog->accept();
    });
    Report::CReportMgr manager;
    manager.Execute(502, false, nullptr);
    auto* form = ShownReport(1100, 700);
    ASSERT_NE(form, nullptr);
    SaveScreenshot(*form, "TfrmAllCarsStatsReport");
    const std::string text = PdfOf(*form->GetReport(), "fleet_host");
    EXPECT_NE(text.find("Газель (А123ВС)"), std::string::npos) << text;
    CloseShownReport();
    Settle();
    // Closing the dialog instead of accepting it must leave no report window, for either report.
    // The check for empty containers works only because the report shown above has been closed
    // first. The handler serves one dialog, so it is armed again for each number.
    for (int id : {501, 502}) {
        PluginTest::OnNextModal([&](QWidget& modal) { modal.close(); });
        manager.Execute(id, false, nullptr);
        Settle();
        EXPECT_TRUE(Containers().empty()) << id;
    }
}

}  // namespace
