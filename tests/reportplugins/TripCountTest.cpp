/*
 * Checks the trip report from the bare detection of trips up to the printed list. DetectTrips is
 * first fed tracks spelled as strings, one letter a point, and compared with the expected minutes.
 * The fixture then stores two sites and a day of driving between them once, and clears the
 * remembered dialog settings before each test. On that base the tests cover the options dialog
 * with its remembered sites, the site picker opened from it, and the whole way through CReportMgr.
 */
#include "domain/measurement/DeviceData.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "reports/tripcount/f_ShiftStatsReport.h"
#include "reports/tripcount/f_TravelReportOptionsDlg.h"
#include "station/document/TorvelDoc.h"
#include "station/refdialogs/sites/f_SitesDlg.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/support/ScriptedPrompt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using Report511 = TripCount::TfrmShiftStatsReport;

const double kLat = 3345, kLonA = 2256, kLonB = 2266;  // B about 10.4 km east of A

// Sites differ only in id, name and longitude: sharing one latitude and radius keeps the letters
// of a track a matter of longitude alone.
Site::CSite MakeSite(int id, const char* name, double lon) {
    Site::CSite s;
    s.SetId(id);
    s.SetName(name);
    s.SetLatitude(kLat);
    s.SetLongitude(lon);
    s.SetRadius(500);
    return s;
}

// Letters: a = inside A, b = inside B, r = on the road, g = no GPS fix; a point a minute.
std::vector<Device::CDeviceData> Track(const std::string& path, double start) {
    std::vector<Device::CDeviceData> points;
    for (size_t i = 0; i < path.size(); ++i) {
        Device::CDeviceData p(0);
        p.SetTime(start + static_cast<double>(i) / 1440.0);
        const char c = path[i];
        p.SetLatitude(c == 'g' ? 0 : kLat);
        // A letter other than a, b or g falls to the midpoint, 2261, which is about 5.2 km from
        // either centre and so far outside the radius of 500. A point without a fix gets zero for
        // both coordinates.
        p.SetLongitude(c == 'a' ? kLonA : c == 'b' ? kLonB : c == 'g' ? 0 : (kLonA + kLonB) / 2);
        points.push_back(p);
    }
    return points;
}

TEST(TripDetection, StateTableCases) {
    // The route is given as three stops, with the first site repeated as the last, so that coming
    // back to it completes a trip.
    const std::vector<Site::CSite> stops = {MakeSite(1, "База", kLonA), MakeSite(2, "Карьер", kLonB),
                                            MakeSite(1, "База", kLonA)};
    struct CRow {
        const char* Name;
        std::string Path;
        size_t Trips;
        // An arrival is the first point inside a site and a departure the first point outside it,
        // not the last one inside. In "aarbbraa" the truck is at A in minutes 0 and 1, so it
        // leaves at 2, reaches B at 3, leaves at 5 and is back at 6. In "aggrbra" the points
        // without a fix at 1 and 2 are passed over and the departure is 3.
        std::vector<int> FirstTrip;  // minutes of TimeIn[0], TimeOut[0], TimeIn[1], TimeOut[1], TimeIn[2]; -1 = 0
    } rows[] = {
        {"stays_at_site1", "aaaaaa", 0, {}},
        {"never_reaches_site2", "aarrrr", 0, {}},
        {"round_trip", "aarbbraa", 1, {0, 2, 3, 5, 6}},
        {"two_trips_and_one_ending_at_site2", "aarbraarbraarbb", 3, {0, 2, 3, 4, 5}},
        {"gps_gap_does_not_end_the_stay", "aggrbra", 1, {0, 3, 4, 5, 6}},
        {"road_before_site1_is_ignored", "rrarbra", 1, {2, 3, 4, 5, 6}},
    };
    const double start = Helper::EncodeDate(2026, 12, 1) + 8 / 24.0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto trips = Report511::DetectTrips(Track(row.Path, start), stops);
        ASSERT_EQ(trips.size(), row.Trips);
        // Rows that expect no trip have no times to compare, and trips[0] would not exist. For the
        // others the ASSERT on the size has already made sure that it does.
        if (row.FirstTrip.empty()) continue;
        const double times[] = {trips[0].TimeIn[0], trips[0].TimeOut[0], trips[0].TimeIn[1], trips[0].TimeOut[1],
                                trips[0].TimeIn[2]};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(times[i], row.FirstTrip[i] < 0 ? 0 : start + row.FirstTrip[i] / 1440.0, 1e-9) << i;
    }
    // A trip's return opens the next one at the same point; the last trip ended at Site2.
    const auto trips = Report511::DetectTrips(Track("aarbraarbraarbb", start), stops);
    EXPECT_DOUBLE_EQ(trips[0].TimeIn[2], trips[1].TimeIn[0]);
    // The third trip reaches B at minute 13 and the track ends there at 14. It counts as a trip
    // all the same, and a zero time marks a departure or return that never came.
    EXPECT_EQ(trips[2].TimeIn[2], 0);
    EXPECT_EQ(trips[2].TimeOut[1], 0);
    EXPECT_GT(trips[2].TimeIn[1], 0);
}

// From here on TripCount means this fixture and hides the namespace of that name, which is why the
// report's type is reached through the alias Report511 declared before it.
class TripCount : public PluginTest::CPluginFixture {
protected:
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);
        // Done for each test, outside the guard: the dialog stores the chosen sites, and those of
        // one test would otherwise enable the button in the next, where nothing remembered is
        // expected.
        Registry::TRegIniFile(Config::StationConfigRoot).EraseSection(TfrmTravelReportOptionsDlg::kSection);
        if (m_Car == 0) {
            m_Car = AddCar("Самосвал", "К777КК");
            // Leaves the two sites below as the only ones, so their fixed ids cannot collide with
            // existing rows.
            Exec(" delete from Sites ");
            Exec(" insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values "
                 "(41, 'База', 0, 3345, 2256, 500, 0) ");
            Exec(" insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values "
                 "(42, 'Карьер', 0, 3345, 2266, 500, 0) ");
            std::vector<CPoint> points;
            // The 28 points stand ten minutes apart, from 08:00 to 12:30. The first trip leaves A
            // at 08:30, is at B from 08:50 to 09:20 and returns at 09:40, which also starts the
            // second. The third starts at 11:20, reaches B at 12:10 and has neither a departure
            // from there nor a return.
            const std::string path = "aaarrbbbrraaarrbbbrraaarrbbb";
            for (size_t i = 0; i < path.size(); ++i) {
                const char c = path[i];
                points.push_back({m_Day + 8 / 24.0 + i * 10 / 1440.0, c == 'a' ? kLonA : c == 'b' ? kLonB : 2261, kLat,
                                  30.0, 50, 1});  // moving throughout: no position is pinned
            }
            AddSeries(m_Car, AddTracker(m_Car, "5001"), points);
            Config::CConfigMgr::Instance().SetCarParams(m_Car, 0, {{28, "4"}, {21, "0"}, {23, "0"}}, nullptr);
        }
        Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
        doc.UserCars().Refresh();
        doc.SetPeriod(m_Day, m_Day + 1 - 1 / 86400000.0);
        doc.SelectCar(m_Car);
    }
    static Site::CSite SiteOf(int id, const char* name, double lon) { return MakeSite(id, name, lon); }
    static inline int m_Car = 0;
    double m_Day = 0;
};

TEST_F(TripCount, DialogNeedsTwoDifferentSitesAndStoresThem) {
    ::Test::CScriptedPrompt prompt;
    {
        // The inner block destroys this dialog before a second one is made, so what the second
        // shows can come only from the stored settings.
        TfrmTravelReportOptionsDlg dialog(nullptr, false);
        EXPECT_FALSE(dialog.btnDoReport->isEnabled());  // nothing remembered: both -1
        dialog.SetSite(0, SiteOf(41, "База", kLonA));
        dialog.SetSite(1, SiteOf(41, "База", kLonA));
        EXPECT_FALSE(dialog.btnDoReport->isEnabled());
        dialog.SetSite(1, SiteOf(42, "Карьер", kLonB));
        EXPECT_TRUE(dialog.btnDoReport->isEnabled());
        dialog.SetPeriod(m_Day + 1, m_Day);  // start after end: refused, the sites saved anyway
        dialog.chbxStartTime->setChecked(true);
        dialog.chbxEndTime->setChecked(true);
        SaveScreenshot(dialog, "TfrmTravelReportOptionsDlg");
        dialog.btnDoReport->click();
        // The prompt object collects the message in place of a box that would wait for a user.
        // Exactly one is expected, and the size is asserted before the first element is read.
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0].Text, "Начальная дата не может быть позже конечной даты!\n\rПовторите ввод. ");
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    Config::CStationConfig config(Config::StationConfigRoot);
    EXPECT_EQ(config.ReadItem("frmSitesDlg", "", "Sites").Values, (std::list<std::string>{"41", "42"}));
    TfrmTravelReportOptionsDlg again(nullptr, false);
    EXPECT_EQ(again.edtSite1->text(), "База");
    EXPECT_EQ(again.edtSite2->text(), "Карьер");
    EXPECT_TRUE(again.btnDoReport->isEnabled());
    // Without the time boxes the period is whole days.
    again.SetPeriod(m_Day + 0.5, m_Day + 0.6);
    again.btnDoReport->click();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    // The period set was 12:00 to 14:24 of one day, and it must widen to that day's midnight and
    // its last millisecond. The tolerance of 1e-9 day is about 0.09 ms, fine enough to tell that
    // end from the next midnight.
    EXPECT_DOUBLE_EQ(again.FromDate(), m_Day);
    EXPECT_NEAR(again.ToDate(), m_Day + 1 - 1 / 86400000.0, 1e-9);
}

TEST_F(TripCount, SitePickerTakesSitesOnly) {
    // Adds a folder next to the two sites. Matching on the id lets the statement run again over a
    // row that is still there. The row is deleted at the end, so that other tests find the two
    // sites alone.
    Exec(" update or insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values "
         "(43, 'Склады', 0, 0, 0, 0, 1) matching (IDs) ");
    // Looks through the top level only, which is enough because the sites and the folder all have
    // RootId 0. Gives nullptr when the text is not found.
    const auto itemNamed = [](QTreeWidget& list, const QString& text) -> QTreeWidgetItem* {
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (list.topLevelItem(i)->text(0) == text) return list.topLevelItem(i);
        return nullptr;
    };
    // One dialog serves all the rows in turn, so their order matters: the third row expects "База"
    // because the second has put it there, and the first expects an empty box because SetUp has
    // cleared the remembered sites.
    TfrmTravelReportOptionsDlg dialog(nullptr, false);
    const struct {
        const char* Name;
        const char* Pick;  // the list item selected when the picker closes
        bool Ok;           // "OK" enabled on it
        const char* Shown;
    } rows[] = {
        {"folder refused", "Склады", false, ""},
        {"site taken", "База", true, "База"},
        // A folder forced through (a picker closed by other means) is not taken either.
        {"folder ignored", "Склады", false, "База"},
    };
    for (const auto& row : rows) {
        bool seen = false;
        PluginTest::OnNextModal(
            [&](QWidget& modal) {
                auto* picker = dynamic_cast<TfrmSitesDlg*>(&modal);
                ASSERT_NE(picker, nullptr) << row.Name;
                seen = true;
                EXPECT_FALSE(picker->btnOk->isEnabled()) << row.Name;  // nothing selected yet
                QTreeWidgetItem* item = itemNamed(*picker->lvSites, QString::fromUtf8(row.Pick));
                ASSERT_NE(item, nullptr) << row.Name;
                picker->lvSites->setCurrentItem(item);
                EXPECT_EQ(picker->btnOk->isEnabled(), row.Ok) << row.Name;
                // Three ways to close the picker: the button where it is enabled, accept() called
                // past the disabled button, and a plain cancel. The middle one shows that the
                // dialog itself refuses a folder and does not rely on the button alone.
                if (row.Ok) picker->btnOk->click();
                else if (std::string(row.Name) == "folder ignored") picker->accept();
                else picker->reject();
            },
            &dialog);
        // The click returns only after the handler has closed the modal picker, so the flag and
        // the text of the box can be checked right after it.
        dialog.btnSelectSite->click();
        EXPECT_TRUE(seen) << row.Name;
        EXPECT_EQ(dialog.edtSite1->text().toStdString(), row.Shown) << row.Name;
    }
    Exec(" delete from Sites where IDs = 43 ");
}

TEST_F(TripCount, ModuleListsTripsThroughTheHost) {
    // Stores the sites under the key the dialog reads, so it opens with both filled in and the
    // report can be started without the picker.
    Config::CStationConfig(Config::StationConfigRoot).WriteItem("frmSitesDlg", {"", "Sites", {"41", "42"}});
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* button = modal.findChild<QPushButton*>("btnDoReport");
        EXPECT_TRUE(button && button->isEnabled());  // the remembered sites
        // A click on a disabled button does nothing, and the modal dialog would then keep Execute
        // from ever returning. Closing it lets the test go on to fail at the missing form.
        if (!button || !button->isEnabled()) {
            modal.close();
            return;
        }
        button->click();
    });
    Report::CReportMgr manager;
    manager.Execute(511, false, nullptr);
    auto* form = dynamic_cast<Report511*>(ShownReport(1000, 700));
    ASSERT_NE(form, nullptr);
    SaveScreenshot(*form, "TripCountReport_TfrmShiftStatsReport");
    // Two full rounds and the last run, which ends at B, make three.
    ASSERT_EQ(form->m_Trips.size(), 3u);
    const std::string text = PdfOf(*form->GetReport(), "trips");
    for (const char* expected : {"Отчёт по рейсам по машине Самосвал (К777КК)", "за период с 01.12.2026 00:00 по 01.12.2026 23:59",
                                 "База", "Карьер", "приехал", "уехал", "08:00", "неизвестно"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("Страница"), std::string::npos);
    CloseShownReport();
    Settle();
    // A second run with the dialog closed must open no report. The earlier one is closed first, as
    // its window would otherwise still be among the containers.
    PluginTest::OnNextModal([&](QWidget& modal) { modal.close(); });
    manager.Execute(511, false, nullptr);
    Settle();
    EXPECT_TRUE(Containers().empty());
}

}  // namespace
