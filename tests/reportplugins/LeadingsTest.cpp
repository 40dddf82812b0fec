/*
 * Checks the fill-up and drain report at three depths. The plain test covers how an event's time
 * is worded. The fixture tests either fill a form's event lists by hand and call its steps one by
 * one, or set a car and period and let ShowReport find the events, directly or through the report
 * manager and its period dialog. Finished reports are exported to PDF, where the text and page
 * count are read back, while m_GraphLoads shows how often graph data was fetched.
 */
#include "domain/cars/CarsRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/leadings/f_LeadingsReport.h"
#include "station/document/TorvelDoc.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/support/WidgetApp.h"

#include <QLocale>

namespace {

// Times are in days, so an end of at + 0.01 lies 14 min 24 s after the start. A drain is passed
// with a negative volume.
Alg::CLeadingInfo Event(double from, double to, double volume, int firstId = 0) {
    Alg::CLeadingInfo e;
    e.FromTime = from;
    e.ToTime = to;
    e.Volume = volume;
    e.FirstDataId = firstId;
    return e;
}

TEST(LeadingsText, ActionTimeShowsDatesOnlyAcrossMidnight) {
    const double day = Helper::EncodeDate(2026, 12, 1);
    auto at = [&](int d, int h, int m) { return day + d + Helper::EncodeTime(h, m, 0, 0); };
    EXPECT_EQ(TfrmLeadingsReport::ActionTimeText(Event(at(0, 10, 5), at(0, 10, 20), 40)), "10:05 - 10:20");
    // Twenty minutes again, but ending on the next day, so both ends must carry their date.
    EXPECT_EQ(TfrmLeadingsReport::ActionTimeText(Event(at(0, 23, 50), at(1, 0, 10), 40)),
              "01.12.26 23:50 - 02.12.26 00:10");
}

class Leadings : public PluginTest::CPluginFixture {
protected:
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);
        // The ids are static and outlive the fixture object, which gtest builds anew for each
        // test. Zero means the cars are not there yet, so a second test does not add them again.
        if (m_Car == 0) {
            m_Car = AddDrivingCar("Газель", "А123ВС", m_Day);
            m_Empty = AddCar("Бычок");
        }
        ShowTwoDays(m_Day, m_Car);
        UseRussianDesktop();
    }
    static inline int m_Car = 0, m_Empty = 0;
    double m_Day = 0;
};

TEST_F(Leadings, SummaryKeepsAFillUpAndADrainOfTheSameStartAndLeavesLostSeriesEmpty) {
    QWidget panel;
    auto* form = new TfrmLeadingsReport(&panel);
    form->SetCar(Car::CCarsRef(-999).ById(m_Car));
    const double at = m_Day + Helper::EncodeTime(12, 0, 0, 0);
    // Both events start at noon, so an action list keyed by start time alone would lose one of
    // them.
    form->m_Leadings = {Event(at, at + 0.01, 40, 241)};
    form->m_Discharges = {Event(at, at + 0.01, -37.4, 999999)};  // its first point is gone
    form->MakeActions();
    // The steps below read two rows through the iterator, so a shorter list has to end the test
    // here.
    ASSERT_EQ(form->m_Actions.size(), 2u);
    auto row = form->m_Actions.begin();
    EXPECT_EQ(row->second.Leading, 40);
    EXPECT_EQ(row->second.Period, "01.12.26 08:00 - 02.12.26 18:00");
    ++row;
    // The drain's volume of -37.4 appears in its own column without the sign.
    EXPECT_EQ(row->second.Discharge, 37.4);
    EXPECT_EQ(row->second.Period, "");  // not the first series of some other car
    // Its graphs stay empty too, and nothing is loaded for them.
    auto* picture = dynamic_cast<TfrChartView*>(form->frReport.FindObject("DFuelGraph"));
    ASSERT_NE(picture, nullptr);
    form->DrawFuelGraph(form->m_Discharges.front(), false, picture);
    form->DrawSpeedGraph(form->m_Discharges.front(), true, picture);
    EXPECT_EQ(form->m_GraphLoads, 0);
    EXPECT_EQ(picture->Picture.size(), 0u);
    // The counterpart to the checks above: an event whose first point is found costs one load and
    // fills the same picture, so the zeros were not due to a dead counter.
    form->DrawFuelGraph(form->m_Leadings.front(), true, picture);
    EXPECT_EQ(form->m_GraphLoads, 1);
    EXPECT_GT(picture->Picture.size(), 0u);
}

TEST_F(Leadings, ReportThroughTheHostListsEventsAndDrawsGraphsInTheFinalPassOnly) {
    bool asked = false;
    // The handler has to be in place before Execute opens the dialog. A failed ASSERT inside the
    // lambda leaves just the lambda, so the asked flag carries the outcome to the test body.
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmPeriodDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        asked = true;
        // A day has 86400000 milliseconds, so the period ends on the last millisecond of the
        // second day and does not touch the third.
        dialog->SetPeriod(m_Day, m_Day + 2 - 1 / 86400000.0);
        dialog->accept();
    });
    Report::CReportMgr manager;
    manager.Execute(506, false, nullptr);
    ASSERT_TRUE(asked);
    auto* form = ShownReport(1000, 700);
    ASSERT_NE(form, nullptr);
    SaveScreenshot(*form, "TfrmLeadingsReport");
    const std::string text = PdfOf(*form->GetReport(), "leadings");
    // The same drain is expected in two forms: rounded to 37 in its page heading, and as 37,4 with
    // a decimal comma in the table.
    for (const char* expected : {"Отчёт по заправкам и сливам по машине Газель (А123ВС) за период с 01.12.26 00:00 по",
                                 "Смена", "Время заправки/слива", "Итого:", "01.12.26 08:00 - 02.12.26 18:00",
                                 "Заправка Газель (А123ВС) объемом 40 л.", "Слив с Газель (А123ВС) объемом 37 л.",
                                 "37,4", "Оператор: Иванов Иван Иванович"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("Заправок и сливов не обнаружено"), std::string::npos);
    // Summary and a page per fill-up (both days' and the night's refill) and per drain; the
    // message page, its band hidden, leaves no blank page.
    EXPECT_EQ(::Test::PdfPages(m_Folder->File("leadings.pdf")), 5);
    CloseShownReport();
    Settle();
}

TEST_F(Leadings, GraphsLoadOnlyInTheFinalPassAndAnEmptyPeriodPrintsTheMessage) {
    QWidget panel;
    auto* form = new TfrmLeadingsReport(&panel);
    form->SetCar(Car::CCarsRef(-999).ById(m_Car));
    form->SetPeriod(m_Day, m_Day + 2);
    form->ShowReport();
    const size_t events = form->m_Leadings.size() + form->m_Discharges.size();
    // Pinned separately, because with no events the next check would compare zero with zero and
    // pass.
    EXPECT_EQ(events, 4u);
    // Four loads an event, 16 for the four events. If another preparation pass loaded graphs too,
    // the count would go above that.
    EXPECT_EQ(form->m_GraphLoads, static_cast<int>(4 * events));

    auto* empty = new TfrmLeadingsReport(&panel);
    empty->SetCar(Car::CCarsRef(-999).ById(m_Empty));
    empty->SetPeriod(m_Day, m_Day + 2);
    empty->ShowReport();
    const std::string text = PdfOf(empty->frReport, "empty");
    EXPECT_NE(text.find("Заправок и сливов не обнаружено"), std::string::npos) << text;
    // The totals row is printed even when there is nothing to add up.
    EXPECT_NE(text.find("Итого:"), std::string::npos);
    EXPECT_EQ(::Test::PdfPages(m_Folder->File("empty.pdf")), 2);  // no pages for the events without rows
    EXPECT_EQ(empty->m_GraphLoads, 0);
}

}  // namespace
