/*
 * Checks the speed report from its parts up to a full run. Plain tests cover the order of the
 * record keys and the wording of a speeding interval. The fixture adds one car that breaks its
 * speed limit and one that does not, then gives the shared document a period that starts and ends
 * in mid-day. On that base the tests exercise the options dialog alone, a form with a hand-made
 * record, and the whole path from the report manager through the dialog to a PDF.
 */
#include "foundation/Helper/DateTimeHelper.h"
#include "reports/pacewatch/f_PaceWatch.h"
#include "reports/pacewatch/f_PaceWatchOptionsDlg.h"
#include "station/document/TorvelDoc.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/support/WidgetApp.h"

#include <QLocale>

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using Key = TfrmPaceWatch::CKey;

TEST(PaceWatchKeys, StartThenCodePageNameThenIds) {
    const double t = 46357.5;
    std::vector<Key> keys = {Key("Газель", 5, 1, t), Key("газель", 2, 2, t), Key("Ёж", 9, 3, t),
                             Key("Газель", 3, 4, t), Key("Бычок", 1, 5, t + 1), Key("Газель", 3, 0, t)};
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::string, int>> order;
    for (const Key& k : keys) order.emplace_back(k.CarName, k.SessionId);
    // Names compare by character code, not by alphabet: Ё comes before Г, and capital Г before
    // small г. Among the equal names the second argument decides first (3 before 5), then the
    // session id (0 before 4). Бычок is last because its start is a day later, whatever its name.
    EXPECT_EQ(order, (std::vector<std::pair<std::string, int>>{
                         {"Ёж", 3}, {"Газель", 0}, {"Газель", 4}, {"Газель", 1}, {"газель", 2}, {"Бычок", 5}}));
}

TEST(PaceWatchKeys, OverPeriodShowsDatesWhenSpeedingEndsOnAnotherDay) {
    const double day = Helper::EncodeDate(2026, 12, 1);
    TfrmPaceWatch::CRecord r;
    r.FromDate = day + 8 / 24.0;
    r.IsOverspeed = true;
    r.FromTime = day + Helper::EncodeTime(9, 12, 0, 0);
    r.ToTime = day + Helper::EncodeTime(16, 40, 0, 0);
    EXPECT_EQ(TfrmPaceWatch::OverPeriodText(r), "09:12 - 16:40");
    // The speeding still begins and ends on 1 December, but the record now starts at 23:00 the day
    // before. That alone brings in the dates, so FromDate takes part in the choice.
    r.FromDate = day - 1 + 23 / 24.0;
    EXPECT_EQ(TfrmPaceWatch::OverPeriodText(r), "01.12.26 09:12 - 01.12.26 16:40");
    // The times stay set; the flag by itself empties the text.
    r.IsOverspeed = false;
    EXPECT_EQ(TfrmPaceWatch::OverPeriodText(r), "");
}

class PaceWatch : public PluginTest::CPluginFixture {
protected:
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);
        // Static ids keep the cars and the speed limit from being set up again for each test; zero
        // means not added yet.
        if (m_Fast == 0) {
            m_Fast = AddDrivingCar("Газель", "А123ВС", m_Day);  // 110 km/h at 16:00 against 90
            Config::CConfigMgr::Instance().SetMaxSpeed(m_Fast, 90);
            m_Calm = AddDrivingCar("Бычок", "", m_Day);
        }
        Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
        doc.UserCars().Refresh();
        // From 14:00 on 1 December to 09:30 on 2 December, so that widening to whole days shows at
        // both ends.
        doc.SetPeriod(m_Day + 14 / 24.0, m_Day + 1 + 9.5 / 24);
    }
    static inline int m_Fast = 0, m_Calm = 0;
    double m_Day = 0;
};

TEST_F(PaceWatch, DialogPresetsWholeDaysAndInvertsChecks) {
    TfrmPaceWatchOptionsDlg dialog(nullptr);
    dialog.SetPeriod(m_Day + 14 / 24.0, m_Day + 2 + 9.5 / 24);
    EXPECT_DOUBLE_EQ(dialog.FromDate(), m_Day);
    // The end, 09:30 on 3 December, moves to the last millisecond of that day. The tolerance of
    // 1e-9 day is under a tenth of a millisecond, so an end at midnight exactly would fail.
    EXPECT_NEAR(dialog.ToDate(), m_Day + 3 - 1 / 86400000.0, 1e-9);
    EXPECT_EQ(dialog.SelectedCars().size(), 2u);
    dialog.btnInvertAll->click();
    EXPECT_TRUE(dialog.SelectedCars().empty());
    dialog.btnInvertAll->click();
    EXPECT_EQ(dialog.SelectedCars().size(), 2u);
    // Selecting all starts from a mixed list here, which tells it apart from inverting the checks.
    dialog.lvCars->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    dialog.btnSelectAll->click();
    EXPECT_EQ(dialog.SelectedCars().size(), 2u);
    SaveScreenshot(dialog, "TfrmPaceWatchOptionsDlg");
}

TEST_F(PaceWatch, SpeedsPrintWholeAndDistancesToTheMetreWithTheUsersSeparator) {
    // The default locale belongs to the whole process, so it is put back below once the PDF is
    // written. An ASSERT between the two calls could return early and leave it changed for later
    // tests.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QWidget panel;
    auto* form = new TfrmPaceWatch(&panel);
    TfrmPaceWatch::CRecord r;
    r.FromDate = m_Day + 8 / 24.0;
    r.ToDate = m_Day + 17 / 24.0;
    // Paths are in metres and print as kilometres with three decimals: 12345.6 gives 12,346. The
    // top speed of 87.5 prints as 88.
    r.TotalPath = 12345.6;
    r.IntervalPath = 12000;
    r.TopSpeed = 87.5;
    r.AllowedSpeed = 90;
    form->m_Stats.insert_or_assign(Key("Газель", 1, 1, r.FromDate), r);
    form->frReport.PrepareReport();
    const std::string text = PdfOf(form->frReport, "numbers");
    QLocale::setDefault(::Test::OperatorLocale());
    for (const char* expected : {"12,346", "12,000", "88", "90"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("87,5"), std::string::npos) << text;
}

TEST_F(PaceWatch, OverspeedOnlyAndGraphsThroughTheHost) {
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmPaceWatchOptionsDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->dtFrom->date(), QDate(2026, 12, 1));
        // The dialog widens this to whole days, which is why the heading expected below ends at
        // 23:59:59 on 2 December.
        dialog->SetPeriod(m_Day, m_Day + 1);
        dialog->cbOverspeed->setChecked(true);
        dialog->cbPrintGraphs->setChecked(true);
        dialog->accept();
    });
    Report::CReportMgr manager;
    manager.Execute(503, false, nullptr);
    auto* form = dynamic_cast<TfrmPaceWatch*>(ShownReport(1100, 700));
    ASSERT_NE(form, nullptr);
    SaveScreenshot(*form, "TfrmPaceWatch");
    // Has to stop the test on a mismatch, since the next line reads the first record.
    ASSERT_EQ(form->m_Stats.size(), 1u);  // the calm car's series has no speeding
    EXPECT_EQ(form->m_Stats.begin()->first.CarName, "Газель (А123ВС)");
    const std::string text = PdfOf(*form->GetReport(), "pace");
    for (const char* expected : {"Скоростной отчёт за период с 01.12.2026 00:00:00 по 02.12.2026 23:59:59",
                                 "Газель (А123ВС)", "Графики по Газель (А123ВС) за период 01.12.26 08:00 - 02.12.26 18:00"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(::Test::PdfPages(m_Folder->File("pace.pdf")), 2);
    CloseShownReport();
    Settle();
}

}  // namespace
