/*
 * Runs the stopovers options dialog from its text helpers up to the printed report. The StopList
 * tests call the dialog's static functions and its row comparator on hand-made stops, sites and
 * rows, with no database. The HaltRoster tests put a car with a known drive and known sites into
 * the database, let the dialog compute its rows from them and read its widgets and fields
 * directly. Two of them go through the report manager instead, where a callback must be registered
 * before Execute because the dialog is modal. The document and the settings outlive a single test,
 * so SetUp clears the saved settings and tests that select another car put the first one back.
 */
#include "domain/sites/GpsPoint.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/filter/FilterParams.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/AnsiKey.h"
#include "foundation/Helper/Format.h"
#include "foundation/widgets/ProgramIcons.h"
#include "reports/haltroster/f_SortOptionsDlg.h"
#include "reports/haltroster/f_StopoversOptionsDlg.h"
#include "reports/haltroster/f_StopoversReport.h"
#include "station/document/TorvelDoc.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/WidgetApp.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QDateEdit>
#include <QGroupBox>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <cmath>

namespace {

using Dlg = TfrmStopoversOptionsDlg;

// Metres along a meridian per minute of arc (haversine earth radius).
const double kMetresPerMinute = 6372795.0 * M_PI / 10800.0;

// Times are counted in days, so seconds are divided by 86400: a stop of 43200 seconds ends half a
// day after midnight. MovingTime keeps its default here, and a test that needs it sets it
// afterwards.
Alg::CStopover Stop(double seconds) {
    Alg::CStopover s;
    s.FromTime = Helper::EncodeDate(2026, 12, 1);
    s.ToTime = s.FromTime + seconds / 86400.0;
    return s;
}

// The cases sit on both sides of the rounding step: 1:59:29 stays 01:59, while one second more
// gives 02:00. Hours are not wrapped at 24, so 26 h 5 min reads 26:05.
TEST(StopList, DurationTextRoundsToMinutesWithHoursPastADay) {
    struct CRow {
        const char* Name;
        double Seconds;
        const char* Text;
    } rows[] = {{"under_half_minute", 1 * 3600 + 59 * 60 + 29, "01:59"},
                {"half_minute_rounds_up", 1 * 3600 + 59 * 60 + 30, "02:00"},
                {"seconds_only", 25, "00:00"},
                {"to_three_hours", 2 * 3600 + 59 * 60 + 45, "03:00"},
                {"over_a_day", 26 * 3600 + 5 * 60, "26:05"},
                {"over_99_hours", 100 * 3600, "100:00"}};
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Dlg::StopDurationText(Stop(row.Seconds)), row.Text);
    }
    // The moving-away time counts when it is later than the stop's end.
    Alg::CStopover s = Stop(60);
    // The stop itself lasts 60 seconds, but moving away comes 600 seconds after its start, so the
    // text has to be 00:10 and not 00:01.
    s.MovingTime = s.FromTime + 600 / 86400.0;
    EXPECT_EQ(Dlg::StopDurationText(s), "00:10");
}

// Latitude and longitude are in minutes of arc, the radius in metres. The tests rely on this when
// they add metres divided by kMetresPerMinute to a latitude.
Site::CSite MakeSite(int id, const char* name, double lat, double lon, double radius) {
    Site::CSite s;
    s.SetId(id);
    s.SetName(name);
    s.SetLatitude(lat);
    s.SetLongitude(lon);
    s.SetRadius(radius);
    s.SetRootId(0);
    return s;
}

// Found is what lies around the point and Checked is what the user ticked; a site is named when it
// is in both. A site that contains the point is named without a distance. For one outside, the
// distance runs to its edge, not to its centre.
TEST(StopList, AddressNamesCheckedSitesAndTheDistanceToTheLast) {
    // 3345 and 2256 minutes are 55.75 and 37.6 degrees, the same place the database tests start
    // from.
    const double lat = 3345, lon = 2256;
    const GPS::PT point(lat, lon);
    const Site::CSite big = MakeSite(1, "Территория", lat, lon, 2000);
    const Site::CSite small = MakeSite(2, "Склад", lat, lon, 500);
    // Centres north of the point: edge at 300 m, at exactly 1000 m, and just above 1000 m.
    const Site::CSite near300 = MakeSite(3, "Гараж", lat + 400 / kMetresPerMinute, lon, 100);
    // 1100 m to the centre less the radius of 100 gives exactly 1000 m, which must still print in
    // metres. The next site, at 1150 - 100 = 1050 m, is the first case to switch to kilometres.
    const Site::CSite at1000 = MakeSite(4, "АЗС", lat + 1100 / kMetresPerMinute, lon, 100);
    const Site::CSite over1000 = MakeSite(5, "Мойка", lat + 1150 / kMetresPerMinute, lon, 100);
    struct CRow {
        const char* Name;
        Site::CSitesList Found;
        std::set<int> Checked;
        const char* Address;
    } rows[] = {
        {"nested_widest_first", {big, small}, {1, 2}, "Территория, Склад"},
        {"only_inner_checked", {big, small}, {2}, "Склад"},
        {"nothing_checked", {big, small}, {}, ""},
        {"nested_then_near", {big, small, near300}, {1, 2, 3}, "Территория, Склад, Гараж (300.0 м.)"},
        {"near_unchecked", {big, small, near300}, {1, 2}, "Территория, Склад"},
        {"outside_300_m", {near300}, {3}, "Гараж (300.0 м.)"},
        {"exactly_1000_m_stays_metres", {at1000}, {4}, "АЗС (1000.0 м.)"},
        {"above_1000_m_in_km", {over1000}, {5}, "Мойка (1.0 км.)"},
    };
    // The distance is for the operator to read: the separator is the user's.
    for (const QLocale& locale : {QLocale::c(), ::Test::OperatorLocale()}) {
        const ::Test::CLocaleScope scope(locale);
        for (const CRow& row : rows) {
            SCOPED_TRACE(std::string(row.Name) + " " + locale.name().toStdString());
            std::string address = row.Address;
            const std::size_t dot = address.find(".0 ");  // "300.0 м.": the separator, not the unit's dot
            // The expected texts are written with a dot. For the operator's locale that one
            // character becomes a comma, so "300.0 м." is expected as "300,0 м.", and rows without
            // a distance stay as they are.
            if (locale != QLocale::c() && dot != std::string::npos) address[dot] = ',';
            EXPECT_EQ(Dlg::AddressText(row.Found, row.Checked, point), address);
        }
    }
}

// The period is the same in each row, so that column never decides an order. Columns count from 0:
// car, period, duration, address.
Dlg::CReportItem Row(const char* car, const char* time = "01:00", const char* address = "") {
    return Dlg::CReportItem(car, "01.12.26 10:00 -\n01.12.26 11:00", time, address);
}

// cols lists the columns by priority, and dests gives the direction for the same position in cols,
// true meaning ascending. The result holds the text of one column, which is enough to tell the
// rows apart. The list's own sort is stable, so rows the comparator calls equal stay in the order
// given.
std::vector<std::string> SortedCars(std::list<Dlg::CReportItem> rows, std::vector<int> cols,
                                    std::vector<bool> dests, int column = 0) {
    rows.sort(Dlg::CReportTraits(std::move(cols), std::move(dests)));
    std::vector<std::string> result;
    for (const auto& r : rows) result.push_back(r.Text(column));
    return result;
}

TEST(StopList, SortComparesCodePageBytes) {
    // Ё before А, capitals before small letters, digits before letters.
    EXPECT_EQ(SortedCars({Row("газель"), Row("Газель"), Row("Ёлка"), Row("Автобус"), Row("7-ка")}, {0, 1, 2, 3},
                         {true, true, true, true}),
              (std::vector<std::string>{"7-ка", "Ёлка", "Автобус", "Газель", "газель"}));
    EXPECT_EQ(SortedCars({Row("Б"), Row("А"), Row("В")}, {0, 1, 2, 3}, {false, true, true, true}),
              (std::vector<std::string>{"В", "Б", "А"}));
    // Durations compare as text: 100 hours come among the ones.
    EXPECT_EQ(SortedCars({Row("a", "20:00"), Row("b", "100:00"), Row("c", "09:00"), Row("d", "11:00")}, {2, 0, 1, 3},
                         {true, true, true, true}, 2),
              (std::vector<std::string>{"09:00", "100:00", "11:00", "20:00"}));
    // Descending puts an empty address after the others; equal rows keep their order.
    EXPECT_EQ(SortedCars({Row("x1", "01:00", ""), Row("x2", "01:00", "Склад"), Row("x3", "01:00", "")}, {3, 2, 1, 0},
                         {false, true, true, true}),
              (std::vector<std::string>{"x2", "x1", "x3"}));
    // A column number from an edited registry ends the comparison.
    EXPECT_EQ(SortedCars({Row("Б"), Row("А")}, {7, 0, 1, 2}, {true, true, true, true}),
              (std::vector<std::string>{"Б", "А"}));
    // The key is the text in code page 1251: Ё is A8, which is below А at C0 and explains the
    // order above. A character the page lacks, such as the tick, becomes a question mark.
    EXPECT_EQ(Helper::AnsiKey("Ё€№✓"), std::string("\xA8\x88\xB9?"));
}

class HaltRoster : public PluginTest::CPluginFixture {
protected:
    // The base SetUp goes first because the statements below need its database. Sites and the
    // dialog's settings section are emptied so that a test does not see what an earlier one
    // stored.
    void SetUp() override {
        CPluginFixture::SetUp();
        Exec(" delete from Sites ");
        Registry::TRegIniFile(Config::StationConfigRoot).EraseSection(Dlg::kSettingsSection);
        m_Day = Helper::EncodeDate(2026, 12, 1);
        // A new fixture object is made for each test, but the car ids are static. The cars are
        // therefore added once, by the first test to run, and reused after that.
        if (m_Car == 0) {
            m_Car = AddDrivingCar("Газель", "А123ВС", m_Day);
            m_Other = AddCar("Бычок");
        }
        // The first stop (10:00) lies where the 120th minute of driving ends; the second (14:00)
        // after 330 minutes.
        m_Lat = 55.75 * 60;
        // Coordinates are in minutes of arc. The first stop lies 120 * 1000 / 1045 = 114.8 minutes
        // east of 37.6 degrees, the second 330 * 1000 / 1045 = 315.8 minutes east. The sites are
        // placed from these values, so they must match the drive the car was given.
        m_Stop1Lon = 37.6 * 60 + 120 * 1000.0 / 1045.0;
        m_Stop2Lon = 37.6 * 60 + 330 * 1000.0 / 1045.0;
        ShowTwoDays(m_Day, m_Car);
    }
    // The numbers go into the statement as text with six decimals. A millionth of a minute of
    // latitude is about 2 mm, so the distances printed to a tenth of a metre are not disturbed.
    void AddSite(int id, const std::string& name, int root, double lat, double lon, double radius, bool folder = false) {
        Exec(" insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values (" +
             std::to_string(id) + ", '" + name + "', " + std::to_string(root) + ", " + std::to_string(lat) + ", " +
             std::to_string(lon) + ", " + std::to_string(radius) + ", " + (folder ? "1" : "0") + ")");
    }
    // Nested sites at the first stop inside a folder, a garage 300 m from the second stop's
    // edge, and a site under a folder that is gone.
    void AddSites() {
        AddSite(10, "Объекты", 0, 0, 0, 0, true);
        AddSite(11, "Территория", 10, m_Lat, m_Stop1Lon, 2000);
        AddSite(12, "Склад", 10, m_Lat, m_Stop1Lon, 500);
        // The centre is 400 m north of the second stop and the radius is 100, which leaves 300 m
        // to the edge. That is inside a limit of 500 and outside a limit of 200.
        AddSite(13, "Гараж", 0, m_Lat + 400 / kMetresPerMinute, m_Stop2Lon, 100);
        AddSite(14, "Потерянный", 77, m_Lat + 30, m_Stop2Lon, 100);
    }
    // Searches column 0 at any depth for the exact caption and gives the first match, or null when
    // there is none. Some callers use the result unchecked, so the captions they pass must exist
    // in the tree.
    static QTreeWidgetItem* Node(QTreeWidget* tree, const QString& text) {
        auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static std::vector<std::string> Texts(const Dlg& dialog, int column) {
        std::vector<std::string> result;
        for (const auto& r : dialog.m_Rows) result.push_back(r.Text(column));
        return result;
    }
    static inline int m_Car = 0, m_Other = 0;
    double m_Day = 0, m_Lat = 0, m_Stop1Lon = 0, m_Stop2Lon = 0;
};

// The same dialog is run three times with a different limit and hiding choice. The limit of 200
// drops the garage at 300 m, which leaves three of the five rows without an address; hiding then
// removes those three and keeps the two at the first stop.
TEST_F(HaltRoster, ComputesStopsWithAddressesAndHiding) {
    AddSites();
    Dlg dialog(nullptr);
    dialog.show();
    for (const char* name : {"Территория", "Склад", "Гараж"}) Node(dialog.tvSites, name)->setCheckState(0, Qt::Checked);
    struct CRow {
        const char* Name;
        double Limit;
        bool Hide;
        std::vector<std::string> Addresses;
    } rows[] = {
        {"limit_500", 500, false, {"Территория, Склад", "Гараж (300,0 м.)", "", "Территория, Склад", "Гараж (300,0 м.)"}},
        {"limit_200", 200, false, {"Территория, Склад", "", "", "Территория, Склад", ""}},
        {"limit_200_hidden", 200, true, {"Территория, Склад", "Территория, Склад"}},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // The limit belongs to the map view's settings and has no widget here, so the test writes
        // it into the dialog's copy.
        dialog.m_View.SiteNameDistance = row.Limit;
        dialog.cbHideEmptyAddress->setChecked(row.Hide);
        dialog.btnDoReportClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Texts(dialog, 3), row.Addresses);
        for (const auto& r : dialog.m_Rows) EXPECT_EQ(r.Text(0), "Газель (А123ВС)");
        // Clears the accepted result, so that the next pass has to earn it again and cannot
        // succeed on the previous one.
        dialog.setResult(0);
    }
    ASSERT_FALSE(dialog.m_Rows.empty());
    // These rows come from the last pass, with hiding on. The first stop has an address, so it is
    // still the front row. Its period spans 30 minutes, while the duration below counts one more.
    EXPECT_EQ(Texts(dialog, 1).front(), "01.12.26 09:59 -\n01.12.26 10:29");
    EXPECT_EQ(Texts(dialog, 2).front(), "00:31");  // up to the first point moving away
}


// The four boxes always have to show a permutation of the columns 0 to 3. When a choice repeats a
// column, another box gives way and takes a free one.
TEST_F(HaltRoster, SortDialogKeepsFourDistinctColumns) {
    TfrmSortOptionsDlg dialog(nullptr);
    EXPECT_EQ(dialog.Columns(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(dialog.Directions(), (std::vector<bool>{true, true, true, true}));
    // "Машина" in box 3 while box 1 shows it: box 1 takes the smallest column left free (2).
    dialog.cbSortCol3->setCurrentIndex(0);
    EXPECT_EQ(dialog.Columns(), (std::vector<int>{2, 1, 0, 3}));
    // 3 is given twice. The first box keeps it and the second takes 2, the one column the list
    // does not mention. The directions are taken as given.
    dialog.SetOrder({3, 3, 1, 0}, {false, true, false, true});
    EXPECT_EQ(dialog.Columns(), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(dialog.Directions(), (std::vector<bool>{false, true, false, true}));
    dialog.SetOrder({1, 2}, {true});  // wrong lengths change nothing
    EXPECT_EQ(dialog.Columns(), (std::vector<int>{3, 2, 1, 0}));
    SaveScreenshot(dialog, "TfrmSortOptionsDlg");
}

// The first dialog lives in its own block, so it is closed and destroyed before the second one is
// built. Whatever the second shows can then only come from the saved settings or the document.
TEST_F(HaltRoster, ChoicesAreSavedOnClosingAndFoldersFollowOnlyAfterActivation) {
    AddSites();
    {
        Dlg dialog(nullptr);
        // A folder that is gone shows as "Каталог 77" with its site.
        QTreeWidgetItem* lost = Node(dialog.tvSites, "Каталог 77");
        ASSERT_NE(lost, nullptr);
        ASSERT_EQ(lost->childCount(), 1);
        EXPECT_EQ(lost->child(0)->text(0), "Потерянный");
        // Before the first activation a folder's box does not reach its children.
        QTreeWidgetItem* folder = Node(dialog.tvSites, "Объекты");
        folder->setCheckState(0, Qt::Checked);
        EXPECT_EQ(Node(dialog.tvSites, "Склад")->checkState(0), Qt::Unchecked);
        dialog.show();
        // The folder is already checked from the step above, and setting the same state again
        // would be no change. Clearing it first makes the next line a real change that can reach
        // the children.
        folder->setCheckState(0, Qt::Unchecked);
        folder->setCheckState(0, Qt::Checked);
        EXPECT_EQ(Node(dialog.tvSites, "Склад")->checkState(0), Qt::Checked);
        EXPECT_EQ(Node(dialog.tvSites, "Территория")->checkState(0), Qt::Checked);
        EXPECT_EQ(dialog.CheckedSites(), (std::set<int>{11, 12}));  // folders are not sites
        dialog.rbCarList->click();
        dialog.lvCars->topLevelItem(1)->setCheckState(0, Qt::Checked);
        dialog.cbHideEmptyAddress->setChecked(true);
        // The order is set in the fields, without opening the sort dialog, to check that saving
        // takes it from there.
        dialog.m_SortCols = {3, 0, 1, 2};
        dialog.m_SortDest = {false, true, true, true};
        dialog.reject();  // "Выход" saves as well
    }
    Dlg dialog(nullptr);
    EXPECT_TRUE(dialog.rbCarList->isChecked());
    EXPECT_TRUE(dialog.lvCars->isEnabled());
    EXPECT_EQ(dialog.CheckedCars().size(), 1u);
    EXPECT_EQ(dialog.CheckedSites(), (std::set<int>{11, 12}));
    EXPECT_TRUE(dialog.cbHideEmptyAddress->isChecked());
    EXPECT_EQ(dialog.m_SortCols, (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(dialog.m_SortDest, (std::vector<bool>{false, true, true, true}));
    // The selected car and its minimum stop come from the document each time.
    EXPECT_EQ(dialog.rbSelCar->text(), "Газель (А123ВС)");
    EXPECT_EQ(dialog.dtMinInterval->time(), QTime(0, 5));
    Config::CStationConfig config(Config::StationConfigRoot);
    EXPECT_EQ(config.ReadItem(Dlg::kSettingsSection, "", "SelectedSites").Values,
              (std::list<std::string>{"11", "12"}));
    // The mode is stored as a number: 2 is choosing cars from the list, and 1, written by a later
    // test, is the selected car.
    EXPECT_EQ(config.ReadItem(Dlg::kSettingsSection, "", "SelectedCarMode").Values, (std::list<std::string>{"2"}));
}

// Parameter 2 is the minimum stop and parameter 3 the radius. Five minutes stands in when
// parameter 2 is absent, even if other parameters are stored. A stored zero is a value in its own
// right and shows as 0:00.
TEST_F(HaltRoster, MinimumStopStartsFromTheCarsStoredValueOrFiveMinutes) {
    static int next = 0;
    const struct {
        const char* Name;
        Config::CStoredParams Stored;
        QTime Shown;
    } rows[] = {
        {"nothing stored", {}, QTime(0, 5)},
        {"radius only", {{3, "100"}}, QTime(0, 5)},
        {"minimum stored", {{2, "00:12:00"}, {3, "100"}}, QTime(0, 12)},
        {"zero stored", {{2, "00:00:00"}}, QTime(0, 0)},
    };
    for (const auto& row : rows) {
        // A new car for each row keeps the parameters stored for one row out of the next. The
        // counter makes the names differ.
        const int car = AddCar("Стоянка " + std::to_string(++next));
        if (!row.Stored.empty())
            Config::CConfigMgr::Instance().SetCarParams(car, Alg::CStopoverParams::BaseConfig, row.Stored, nullptr);
        Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
        // The car has just been added, so the document's list is read again before the car is
        // selected.
        doc.UserCars().Refresh();
        doc.SelectCar(car);
        Dlg dialog(nullptr);
        EXPECT_EQ(dialog.dtMinInterval->time(), row.Shown) << row.Name;
    }
    // The document is shared by the whole run, so the fixture's car is selected again for the
    // tests that follow.
    Torvel::CTorvelDoc::Instance().SelectCar(m_Car);
}

// The times show in the short format and keep the document's seconds; a saved "selected car"
// mode turns into "all cars" only when the main window has no car, not when its car is one the
// list does not show.
TEST_F(HaltRoster, TimesShortAndSavedSelectedCarModeKeptUnlessNoCar) {
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    // The end is one millisecond before midnight, since a day has 86400000 of them. The editor
    // shows 23:59, and PeriodEnd must still return 23:59:59.999, which proves that the hidden
    // seconds are not lost.
    doc.SetPeriod(m_Day + 10 / 24.0, m_Day + 1 - 1 / 86400000.0);
    const int unlisted = AddCar("Невидимка");  // made after the list was read: not in it
    const struct {
        const char* Name;
        int Car;
        bool SelCar, AllCars;
    } rows[] = {{"no car", -1, false, true}, {"car not listed", unlisted, true, false}, {"listed car", m_Car, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Written again for each row, so that a row starts from the saved mode "selected car"
        // whatever the previous dialog left behind.
        Config::CStationConfig(Config::StationConfigRoot).WriteItem(Dlg::kSettingsSection, {"", "SelectedCarMode", {"1"}});
        doc.SelectCar(row.Car);
        Dlg dialog(nullptr);
        dialog.show();
        EXPECT_EQ(dialog.dtStartTime->text().toStdString(), "10:00");
        EXPECT_EQ(dialog.dtEndTime->text().toStdString(), "23:59");
        EXPECT_EQ(Helper::FormatDateTime("dd.mm.yy hh:nn:ss.zzz", dialog.PeriodEnd()), "01.12.26 23:59:59.999");
        EXPECT_EQ(dialog.rbSelCar->isChecked(), row.SelCar);
        EXPECT_EQ(dialog.rbAllCars->isChecked(), row.AllCars);
    }
    doc.SelectCar(m_Car);
}

// Another mode greys the car list, yet the main window's car stays highlighted in it, and a
// click on the greyed list switches to choosing cars from it. Dates read in Russian.
TEST_F(HaltRoster, GreyedCarListShowsTheMainWindowsCarAndAClickChoosesFromIt) {
    Dlg dialog(nullptr);
    dialog.show();
    dialog.rbSelCar->click();
    ASSERT_FALSE(dialog.lvCars->isEnabled());
    QTreeWidgetItem* current = dialog.lvCars->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->data(0, Qt::UserRole).toInt(), m_Car);
    const QRect row = dialog.lvCars->visualItemRect(current);
    const QImage shot = dialog.lvCars->viewport()->grab().toImage();
    const QColor highlight = dialog.lvCars->palette().color(QPalette::Active, QPalette::Highlight);
    // Samples a pixel near the row's right edge, away from the check box and the caption. It is
    // compared with the active highlight colour, because the row must not fade although the list
    // is disabled.
    EXPECT_EQ(shot.pixelColor(row.right() - 3, row.center().y()), highlight);
    EXPECT_EQ(dialog.dtStartDate->text().toStdString(), "1 декабря 2026 г.");

    QTest::mouseClick(dialog.lvCars->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(dialog.rbCarList->isChecked());
    EXPECT_TRUE(dialog.lvCars->isEnabled());
    dialog.rbAllCars->click();
    ASSERT_FALSE(dialog.lvCars->isEnabled());
    QTest::mouseClick(dialog.GroupBox1, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_TRUE(dialog.rbAllCars->isChecked()) << "a click beside the list changes nothing";
    dialog.reject();
}

// The run is synchronous: btnDoReportClick returns when it has ended, so the click on the break
// button has to come from a timer served while the run processes events.
TEST_F(HaltRoster, BreakStopsTheRunAndOnlyTheBreakButtonReacts) {
    ::Test::CScriptedPrompt prompt;
    Dlg dialog(nullptr);
    dialog.show();
    dialog.rbAllCars->setChecked(true);
    // The flags start with the opposite of what is expected, so if the press never lands the
    // checks fail.
    bool doReportEnabled = true, breakEnabled = false, sitesEnabled = true;
    // The click lands at the first processing of events once the run has started.
    std::function<void()> press = [&] {
        // While the progress panel is hidden and the report button still enabled, the run has not
        // begun, and the function queues itself again. It records the state of the buttons before
        // clicking, because the break restores them.
        if (dialog.pnlProgress->isHidden() && dialog.btnDoReport->isEnabled()) {
            QTimer::singleShot(0, &dialog, press);
            return;
        }
        doReportEnabled = dialog.btnDoReport->isEnabled();
        sitesEnabled = dialog.tvSites->isEnabled();
        breakEnabled = dialog.btnBreak->isEnabled();
        dialog.btnBreak->click();
    };
    QTimer::singleShot(0, &dialog, press);
    dialog.btnDoReportClick();
    EXPECT_FALSE(doReportEnabled);
    EXPECT_FALSE(sitesEnabled);
    EXPECT_TRUE(breakEnabled);
    // A break gives exactly one message and leaves the dialog open, not accepted and ready for
    // another run.
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Выполнение отчёта прервано");
    EXPECT_EQ(prompt.Messages[0].Caption, "Отчёт по списку остановок");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.btnDoReport->isEnabled());
    EXPECT_FALSE(dialog.pnlProgress->isVisible());
}

TEST_F(HaltRoster, ModuleRunsThroughTheHostIntoThePdf) {
    AddSites();
    bool asked = false;
    // The dialog is created inside the module, so its widgets are reached by object name; renaming
    // one breaks these lookups. An ASSERT in the callback leaves the callback alone, and the flag
    // checked after Execute shows that it was called.
    PluginTest::OnNextModal([&](QWidget& modal) {
        asked = true;
        auto* dialog = modal.findChild<QTreeWidget*>("tvSites") ? &modal : nullptr;
        ASSERT_NE(dialog, nullptr);
        auto* tree = modal.findChild<QTreeWidget*>("tvSites");
        for (const char* name : {"Территория", "Склад", "Гараж"}) Node(tree, name)->setCheckState(0, Qt::Checked);
        // With this box cleared the heading is expected to run to 23:59:59 of the second day.
        modal.findChild<QCheckBox*>("cbEndTime")->setChecked(false);
        SaveScreenshot(modal, "TfrmStopoversOptionsDlg");
        modal.findChild<QPushButton*>("btnDoReport")->click();
    });
    Report::CReportMgr manager;
    manager.Execute(510, false, nullptr);
    ASSERT_TRUE(asked);
    auto* form = ShownReport(1000, 700);
    ASSERT_NE(form, nullptr);
    SaveScreenshot(*form, "TfrmStopoversReport");
    const std::string text = PdfOf(*form->GetReport(), "stops");
    // The two ends of the period are looked for separately, because the cell holds a line break
    // between them.
    for (const char* expected : {"Отчёт по спискам остановок за период с 01.12.2026 00:00:00 по 02.12.2026 23:59:59",
                                 "п/п", "Машина", "Адрес", "Газель (А123ВС)", "01.12.26 09:59 -", "01.12.26 10:29",
                                 "Территория, Склад", "Страница 1/1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The default map view names the nearest site at any distance (no limit); the distance is
    // printed as the operator reads numbers.
    EXPECT_NE(text.find("Гараж (300,0 м.)"), std::string::npos) << text;
    CloseShownReport();
    Settle();
}

// Button2 closes the options without a report. After events have settled, neither a container nor
// a loaded module may remain.
TEST_F(HaltRoster, CancelledDialogClosesTheContainer) {
    PluginTest::OnNextModal([&](QWidget& modal) { modal.findChild<QPushButton*>("Button2")->click(); });
    Report::CReportMgr manager;
    manager.Execute(510, false, nullptr);
    Settle();
    EXPECT_TRUE(Containers().empty());
    EXPECT_EQ(manager.LoadedCount(), 0u);
}

// The sites tree as a hand opens and closes its folders: a double click on a folder's caption.
class RealMouse : public HaltRoster {};

TEST_F(RealMouse, TheSitesTreesOpenFolderHasTheOpenPicture) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    AddSites();
    Dlg dialog(nullptr);
    dialog.show();
    QApplication::processEvents();
    // QIcon has no comparison of its own, so icons are drawn at 16 by 16 and their pixels
    // compared.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const QImage open = picture(Helper::ThemeIcon("folder-open")), closed = picture(Helper::ThemeIcon("folder"));
    // If the open picture were empty or equal to the closed one, the checks below would prove
    // nothing, so the test stops here.
    ASSERT_FALSE(open.isNull());
    ASSERT_NE(open, closed);
    EXPECT_FALSE(dialog.tvSites->rootIsDecorated()) << "no root lines";
    QTreeWidgetItem* folder = Node(dialog.tvSites, "Объекты");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(folder->isExpanded());
    EXPECT_EQ(picture(folder->icon(0)), open);
    EXPECT_NE(picture(Node(dialog.tvSites, "Склад")->icon(0)), open) << "a site is no folder";
    // Sends the full sequence of a real double click: press, release, double click, release. The
    // row's place is looked up on each call, since the tree may have been laid out anew in
    // between.
    const auto doubleClick = [&] {
        const QRect row = dialog.tvSites->visualItemRect(folder);
        const QPoint at(row.left() + 60, row.center().y());  // on the caption, clear of the box
        QWidget* viewport = dialog.tvSites->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    };
    // The folder starts open, so the first double click closes it and the second opens it again;
    // the picture has to follow both times.
    doubleClick();
    ASSERT_FALSE(folder->isExpanded());
    EXPECT_EQ(picture(folder->icon(0)), closed);
    SaveScreenshot(dialog, "TfrmStopoversOptionsDlg-folders");
    doubleClick();
    ASSERT_TRUE(folder->isExpanded());
    EXPECT_EQ(picture(folder->icon(0)), open);
}

}  // namespace
