/*
 * Checks the report of a tanker's dispensing: how minute points with a nonzero counter become
 * numbered fills, and how these add up. The fixture writes one day of points for the tanker once
 * and points the shared document at that car and day before each test. One test goes through
 * CReportMgr and the period dialog, the other sets up the form directly for a car that has no
 * points.
 */
#include "domain/cars/CarsRef.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "reports/tankerfills/f_TankerFillsReport.h"
#include "station/document/TorvelDoc.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"

#include <QRegularExpression>

namespace {

// A tanker dispensing twice (10:00-10:05 and 14:00-14:03) on a day of minute points, and a
// car that dispenses nothing.
class TankerFills : public PluginTest::CPluginFixture {
protected:
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);
        if (m_Tanker == 0) {
            m_Tanker = AddCar("Бензовоз", "Т001ТТ");
            const int tracker = AddTracker(m_Tanker, "7001");
            // The series is inserted by hand under a fixed id, and the writer below is opened with
            // that same 9001, so the two numbers must change together. The dates span the first
            // and the last point of the loop.
            Exec(" insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (9001, " +
                 std::to_string(tracker) + ", " + std::to_string(m_Tanker) +
                 ", '2026-12-01 08:00:00', '2026-12-01 18:00:00') ");
            Device::CDataSession writer(9001);
            writer.SetCarId(m_Tanker);
            for (int minute = 8 * 60; minute <= 18 * 60; ++minute) {
                Device::CDeviceData p(0);
                p.SetTime(m_Day + minute / 1440.0);
                p.SetTimePeriod(60);
                p.SetLatitude(3345);
                p.SetLongitude(2256);
                // The first fill covers the five points 10:00 to 10:04 and the second the three
                // points 14:00 to 14:02, as the upper bounds are excluded. That is why the report
                // ends them at 10:04 and 14:02, with 5 x 100 = 500 l and 3 x 50.5 = 151.5 l.
                const bool first = minute >= 600 && minute < 605, second = minute >= 840 && minute < 843;
                p.SetGasLeading(first ? 100 : second ? 50.5 : 0);
                writer.InsertToDB(&p);
            }
            m_Idle = AddCar("Пустой");
        }
        // The document is a singleton that outlives a test, so its cars, period and choice are set
        // each time. The list is refreshed before the tanker is selected, since the car may have
        // been added just above.
        Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
        doc.UserCars().Refresh();
        doc.SetPeriod(m_Day, m_Day + 1 - 1 / 86400000.0);
        doc.SelectCar(m_Tanker);
    }
    static inline int m_Tanker = 0, m_Idle = 0;
    double m_Day = 0;
};

TEST_F(TankerFills, FillsAreNumberedAndSummedThroughTheHost) {
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmPeriodDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    Report::CReportMgr manager;
    manager.Execute(507, false, nullptr);
    auto* form = dynamic_cast<TfrmTankerFillsReport*>(ShownReport(1000, 700));
    ASSERT_NE(form, nullptr);
    SaveScreenshot(*form, "TfrmTankerFillsReport");
    ASSERT_EQ(form->m_Fills.size(), 2u);
    // The patterns below begin and end with a line break, so the number must open its line and the
    // litres must close it, with no further column after them. Runs of spaces are matched loosely
    // because the column gaps are not under test.
    const std::string text = PdfOf(*form->GetReport(), "tanker");
    // Numbered in time order, each the counter's litres over its minutes (5 x 100, 3 x 50.5),
    // and their sum.
    for (const char* line : {"\n +1 +01\\.12\\.26 10:00:00 - 01\\.12\\.26 10:04:00 +500,0\n",
                             "\n +2 +01\\.12\\.26 14:00:00 - 01\\.12\\.26 14:02:00 +151,5\n", "\nИтого: +651,5\n"})
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(line)).match(QString::fromStdString(text)).hasMatch())
            << line << "\n" << text;
    for (const char* expected : {"Отчёт по заправкам по машине Бензовоз (Т001ТТ) за период с 01.12.2026 по 01.12.2026",
                                 "01.12.26 10:00:00 - ", "Итого:"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    CloseShownReport();
    Settle();
}

// A car without points must still get a report with its total line, rather than an empty page or a
// failure.
TEST_F(TankerFills, NoFillsPrintATotalOfZero) {
    QWidget panel;
    auto* form = new TfrmTankerFillsReport(&panel);
    form->SetCar(Car::CCarsRef(-999).ById(m_Idle));
    form->SetPeriod(m_Day, m_Day + 1);
    form->ShowReport();
    const std::string text = PdfOf(form->frReport, "tanker_empty");
    EXPECT_NE(text.find("Итого:"), std::string::npos) << text;
    EXPECT_NE(text.find(" 0"), std::string::npos) << text;
    EXPECT_TRUE(form->m_Fills.empty());
}

}  // namespace
