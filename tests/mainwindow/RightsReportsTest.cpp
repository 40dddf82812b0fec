// Rights of the actions and menus (with the two deletion commands that need the right to delete
// data) and the reports menu's enabling rules.
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/ReportsMenuFixture.h"

#include "foundation/DB/LastChangesCache.h"
#include "station/document/TorvelDoc.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using MainTest::CMainFixture;
using MainTest::CUserRights;

namespace {

class RightsTest : public CMainFixture {};

TEST_F(RightsTest, ActionsAndMenusFollowTheRights) {
    // In the rights, the list in the middle names the rights withheld, and the last value is a bit
    // mask from which a row clears single bits; a bare {} withholds nothing.
    struct CRow {
        const char* Name;
        CUserRights Rights;
        std::vector<const char*> Hidden, Shown;
        // Pointers to members let the table name menus before the window exists; each row applies
        // them to its own window.
        std::vector<QMenu * TfrmMain::*> HiddenMenus, ShownMenus;
    } rows[] = {
        {"everything",
         {},
         {},
         {"actChangeUsers", "actDeleteSession", "actDeleteData", "actDeleteDataFilesFromDB"},
         {},
         {&TfrmMain::mnuSettings, &TfrmMain::mnuGraphs, &TfrmMain::mnuHelp}},
        {"302 without administration",
         {1, {}, 0xFFFFFFFF & ~32ul},
         {"actChangeUsers"},
         {"actConfig"},
         {},
         {&TfrmMain::mnuSettings}},
        {"no chart rights",
         {1, {1, 2, 3, 4, 5, 6, 7}},
         {"actFuelGraph", "actPrint", "actGPSMap"},
         {},
         {&TfrmMain::mnuGraphs},
         {&TfrmMain::mnuHelp}},
        {"no settings at all", {1, {301, 302}}, {"actConfig", "actChangeUsers"}, {}, {&TfrmMain::mnuSettings}, {}},
        {"execute rights without deleting data",
         {1, {}, 0xFFFFFFFF & ~2ul},
         {"actDeleteSession", "actDeleteData", "actDeleteDataFilesFromDB"},
         {"actMoveDataToArc"},
         {},
         {}},
        {"deleting data without the execute rights",
         {1, {103, 108, 110}},
         {"actDeleteSession", "actDeleteData", "actDeleteDataFilesFromDB"},
         {},
         {},
         {}},
        {"car rights",
         {1, {}, 0xFFFFFFFF & ~(4ul | 8ul | 16ul)},
         {"actNewCar", "actDeleteCar", "actChangeCar"},
         {"actFilterCars", "actFindCarByTorvel"},
         {},
         {&TfrmMain::mnuCar}},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.Name);
        r.Rights.Install();
        // The window is opened anew under the row's rights, so nothing an earlier row hid carries
        // over; Main() is asked again afterwards because the window is another one.
        Reopen();
        TfrmMain& w = Main();
        for (const char* name : r.Hidden) EXPECT_FALSE(w.ActionByName(name)->isVisible()) << name;
        for (const char* name : r.Shown) EXPECT_TRUE(w.ActionByName(name)->isVisible()) << name;
        // A QMenu widget counts as visible only while it is popped up, so the entry in the menu
        // bar is checked through menuAction().
        for (auto menu : r.HiddenMenus)
            EXPECT_FALSE((w.*menu)->menuAction()->isVisible()) << (w.*menu)->title().toStdString();
        for (auto menu : r.ShownMenus)
            EXPECT_TRUE((w.*menu)->menuAction()->isVisible()) << (w.*menu)->title().toStdString();
    }
}

TEST_F(RightsTest, HiddenActionsHaveDeadShortcutsAndKeys) {
    int imports = 0;
    TfrmMain::Hooks().ImportDialog = [&](QWidget*, const QStringList&, int, int&, int&) {
        ++imports;
        return 2;
    };
    CUserRights{1, {102}}.Install();
    TfrmMain& w = Main();
    // Qt delivers a window's shortcut only while that window is active; without this the key would
    // go nowhere and the count would stay 0 whatever the rights.
    w.activateWindow();
    QTest::keySequence(&w, QKeySequence("Ctrl+L"));
    EXPECT_FALSE(TfrmMain::RunAction(w.actLoadData));
    EXPECT_EQ(imports, 0);

    CUserRights{}.Install();
    // The window already exists with the action hidden, so the restored rights need a new one. The
    // import count then going to 1 shows that the hook is reached at all, which gives the earlier
    // 0 its meaning.
    Reopen();
    EXPECT_TRUE(TfrmMain::RunAction(Main().actLoadData));
    EXPECT_EQ(imports, 1);
}

TEST_F(RightsTest, DeleteKeyInTheListsWithoutTheRightDoesNothing) {
    const int car = AddCar("Одна");
    AddSeries(car, AddTracker(car, "1"), SampleDay(46082.0));
    CUserRights{1, {103, 203}}.Install();
    ::Test::CScriptedPrompt prompt;
    TfrmMain& w = Main();
    // The car has to be selected, and its series with it, or the Delete keys would find nothing to
    // delete and the test would pass without touching the rights.
    w.RequestCarsRefresh(car, false);
    Settle();
    QTest::keyClick(w.lvCars, Qt::Key_Delete);
    QTest::keyClick(w.lvSessions, Qt::Key_Delete);
    Settle();
    // No message at all means the command stopped before its confirming question, not that the
    // question was answered with a no.
    EXPECT_TRUE(prompt.Messages.empty());
    EXPECT_EQ(::Test::Count("from Cars"), 1);
    EXPECT_EQ(::Test::Count("from DataSessions"), 1);
}

// --- reports menu ---

using ReportsMenuTest = MainTest::CReportsMenuFixture;

TEST_F(ReportsMenuTest, KindsAgainstCarTrackersAndRight32) {
    const int bare = AddCar("Без трекеров");
    const int tanker = AddCar("Бензовоз");
    AddTracker(tanker, "1");
    // Parameter 1002 is set on the second tracker alone, so kind 6 becomes enabled only if the
    // check looks past the car's first tracker.
    const int second = AddTracker(tanker, "2");
    ::Test::Exec(
        "insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
        "DeviceParamsIdGen, " +
        std::to_string(second) + ", 1002, '1')");
    // The rules the rows pin down: kinds 1 and 3 are enabled in every row; kind 2 needs a selected
    // car that is not a tanker, though one without trackers will do; kind 6 needs a tanker; kind
    // 257 follows bit 32 of the mask, whatever the car, and is hidden as well as disabled without
    // it.
    struct CRow {
        const char* Name;
        int Car;  // 0: none selected
        bool Admin;
        // kinds 2, 1, 3, 6, 257: enabled; 257 visible
        bool K2, K1, K3, K6, K257, K257Visible;
    } rows[] = {
        {"no car, admin", 0, true, false, true, true, false, true, true},
        {"no car, no right 32", 0, false, false, true, true, false, false, false},
        {"car without trackers", bare, true, true, true, true, false, true, true},
        {"tanker as second tracker", tanker, true, false, true, true, true, true, true},
        {"tanker, no right 32", tanker, false, false, true, true, true, false, false},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.Name);
        CUserRights{1, {}, r.Admin ? 0xFFFFFFFFul : ~32ul}.Install();
        Reopen();
        TfrmMain& w = Main();
        // Car 0 skips the selection, so the window stays without a car although two are in the
        // database.
        if (r.Car) {
            w.RequestCarsRefresh(r.Car, false);
            Settle();
        }
        w.UpdateReportsMenu();
        // Each item is looked up before its state is read, as Item gives null for a missing
        // report. Kind 257 has to be found even in the rows that hide it.
        ASSERT_TRUE(Item(501) && Item(502) && Item(510) && Item(507) && Item(505));
        EXPECT_EQ(Item(508), nullptr);  // invisible rows never become items
        EXPECT_EQ(Item(501)->isEnabled(), r.K2);
        EXPECT_EQ(Item(502)->isEnabled(), r.K1);
        EXPECT_EQ(Item(510)->isEnabled(), r.K3);
        EXPECT_EQ(Item(507)->isEnabled(), r.K6);
        EXPECT_EQ(Item(505)->isEnabled(), r.K257);
        EXPECT_EQ(Item(505)->isVisible(), r.K257Visible);
    }
    // Items follow the catalogue's name order; choosing one runs its report.
    std::vector<std::string> names;
    // This is the window of the last row, without right 32, so the hidden kind 257 item is still
    // counted. By id the names run 505, 507, 502, 501, 510, which neither id order nor insertion
    // order would give.
    for (QAction* a : Main().mnuReports->actions()) names.push_back(a->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Действия пользователей", "Заправки бензовоза", "Общий отчёт по машинам",
                                               "Посменный отчёт", "Список остановок"}));
    // trigger() does nothing on a disabled action; 502 is of kind 1 and so is enabled here.
    Item(502)->trigger();
    EXPECT_EQ(m_Executed, std::vector<int>({502}));
    // The users dialog lists the window's tagged actions as commands: no report among them.
    for (QAction* a : Main().findChildren<QAction*>())
        EXPECT_TRUE(Main().ActionList2().contains(a) || a->property("Tag").toInt() == 0) << a->text().toStdString();
}

TEST_F(ReportsMenuTest, RowAddedWhileRunningAppearsAtTheNextOpening) {
    TfrmMain& w = Main();
    EXPECT_EQ(Item(503), nullptr);
    AddReport(503, "Скоростной отчёт", 1);
    // Emitting the signal runs what an opening of the menu runs, without popping it up.
    emit w.mnuReports->aboutToShow();
    ASSERT_NE(Item(503), nullptr);
    // The new items are ruled before the menu shows them: a car's report waits for a car.
    EXPECT_TRUE(Item(503)->isEnabled());
    // 501 is of kind 2 and no car is selected, while 503 is of kind 1 and needs none.
    EXPECT_FALSE(Item(501)->isEnabled());
    // Five seeded reports plus 503 make six; the invisible 508 is not among them.
    EXPECT_EQ(w.mnuReports->actions().size(), 6);
}

TEST_F(ReportsMenuTest, NoReportRightsHideTheMenu) {
    // A report's right has the report's own id. The list covers every visible seeded row; 508 is
    // not in it, yet being invisible it does not keep the menu shown.
    CUserRights{1, {501, 502, 503, 505, 507, 510}}.Install();
    TfrmMain& w = Main();
    EXPECT_TRUE(w.mnuReports->actions().isEmpty());
    EXPECT_FALSE(w.mnuReports->menuAction()->isVisible());
    EXPECT_TRUE(w.mnuHelp->menuAction()->isVisible());
}

// The administrator grants report rights in the users dialog; the catalogue itself is unchanged.
TEST_F(ReportsMenuTest, ReportRightsGrantedLaterShowTheMenu) {
    CUserRights{1, {501, 502, 503, 505, 507, 510}}.Install();
    TfrmMain& w = Main();
    ASSERT_FALSE(w.mnuReports->menuAction()->isVisible());
    emit w.mnuReports->aboutToShow();  // the change generator's move is consumed
    // Only 502 and 510 leave the withheld list, so just these two may appear while 501 stays out.
    CUserRights{1, {501, 503, 505, 507}}.Install();
    // The data version has not moved since the menu was last filled, so ApplyRights has to rebuild
    // the items for the rights alone.
    w.ApplyRights();
    EXPECT_TRUE(w.mnuReports->menuAction()->isVisible());
    ASSERT_NE(Item(502), nullptr);
    ASSERT_NE(Item(510), nullptr);
    EXPECT_EQ(Item(501), nullptr);
    // Kind 1 is enabled without a car, so the item is usable as soon as the right is granted.
    EXPECT_TRUE(Item(502)->isEnabled());
    // Taken away again, the items go with the rights.
    CUserRights{1, {501, 502, 503, 505, 507, 510}}.Install();
    w.ApplyRights();
    EXPECT_TRUE(w.mnuReports->actions().isEmpty());
    EXPECT_FALSE(w.mnuReports->menuAction()->isVisible());
}

}  // namespace
