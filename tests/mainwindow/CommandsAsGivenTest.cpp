// The main window as an operator meets it start after start: the reports menu ruled at its first
// showing, the panels back at the widths they were left at, the deletion command's start state
// and the notice of a stored car filter that follows no pattern.
#include "tests/mainwindow/ReportsMenuFixture.h"

#include "foundation/Config/CommonConfig.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class CommandsAsGiven : public MainTest::CReportsMenuFixture {
protected:
    // What the window's one-shot timers still have to do is done (a wait on their state, bounded
    // by minutes).
    void SettleOneShots() {
        const QDeadlineTimer bound(std::chrono::minutes(2));
        while (!bound.hasExpired()) {
            QCoreApplication::processEvents();
            bool pending = false;
            for (QTimer* t : Main().findChildren<QTimer*>())
                pending = pending || (t->isActive() && t->isSingleShot() && t->interval() < 1000);
            if (!pending) break;
            QThread::msleep(2);
        }
        QCoreApplication::processEvents();
    }
    // The window closed by its close box and answered "Да", as the operator ends the program.
    void CloseAsOperator() {
        ::Test::CScriptedPrompt prompt;
        prompt.Answers = {Helper::IDYES};
        ASSERT_TRUE(m_Main->close());
        EXPECT_EQ(prompt.Messages.size(), 1u);
        m_Main.reset();
    }
    static long Stored(const char* name) {
        Config::CStationConfig store(Config::StationConfigRoot);
        const Config::CConfigItem item = store.ReadItem("frmMain", "", name);
        return item.Values.empty() ? -1 : std::atol(item.Values.front().c_str());
    }
    // No value: the item reads as missing.
    static void Store(const char* name, long value) {
        Config::CStationConfig store(Config::StationConfigRoot);
        store.WriteItem("frmMain", {"", name, value ? std::list<std::string>{std::to_string(value)}
                                                    : std::list<std::string>{}});
    }
};

// Every showing of the menu, the first of the run included, offers only what the rules allow, and
// the operator's one opening shows it once.
TEST_F(CommandsAsGiven, FirstOpeningOfTheReportsMenuIsRuledAndShownOnce) {
    MainTest::CUserRights{1, {}, ~32ul}.Install();  // no administration right
    TfrmMain& w = Main();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 120000));
    struct CShowing {
        bool Admin505 = false, Kind2Enabled = false;
    };
    std::vector<CShowing> showings;
    struct CWatch : QObject {
        std::function<void()> OnShow;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show) OnShow();
            return false;
        }
    } watch;
    watch.OnShow = [&] {
        CShowing s;
        for (QAction* a : w.mnuReports->actions()) {
            if (a->data().toInt() == 505) s.Admin505 = s.Admin505 || a->isVisible() || a->isEnabled();
            if (a->data().toInt() == 501) s.Kind2Enabled = s.Kind2Enabled || a->isEnabled();
        }
        showings.push_back(s);
    };
    w.mnuReports->installEventFilter(&watch);

    // The first opening of the run: the catalogue is read anew and the items are made again.
    const QRect title = w.menuBar()->actionGeometry(w.mnuReports->menuAction());
    QTest::mouseClick(w.menuBar(), Qt::LeftButton, {}, title.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.mnuReports->isVisible(); }, 60000));
    ASSERT_NE(Item(502), nullptr);
    SaveScreenshot(*w.mnuReports, "TfrmMain-mnuReports");
    QTest::keyClick(w.mnuReports, Qt::Key_Escape);
    SettleOneShots();
    w.mnuReports->removeEventFilter(&watch);

    EXPECT_EQ(showings.size(), 1u) << "the menu was opened again";
    ASSERT_FALSE(showings.empty());
    EXPECT_FALSE(showings[0].Admin505) << "505 offered without right 32";
    EXPECT_FALSE(showings[0].Kind2Enabled) << "a car's report enabled with no car chosen";
    EXPECT_FALSE(w.mnuReports->isVisible());
}

// Five starts, each closed as the operator closes it, bring the panels back as they were left.
TEST_F(CommandsAsGiven, PanelsComeBackAtTheirStoredWidthsStartAfterStart) {
    const struct {
        const char* Name;
        long Main, Cars;
    } rows[] = {{"wide car list", 710, 400}, {"narrow lists", 300, 250}, {"as the form has them", 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        m_Main.reset();
        Store("MainWidth", r.Main);
        Store("pnlCarsWidth", r.Cars);
        const long main = r.Main ? r.Main : kMainListsWidth, cars = r.Cars ? r.Cars : kCarsListWidth;
        for (int start = 1; start <= 5; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            TfrmMain& w = Main();
            EXPECT_EQ(w.pnlMain->width(), main);
            EXPECT_EQ(w.pnlCars->width(), cars);
            if (r.Main == 710 && start == 5) SaveScreenshot(w, "TfrmMain-panels");
            CloseAsOperator();
            EXPECT_EQ(Stored("MainWidth"), main);
            EXPECT_EQ(Stored("pnlCarsWidth"), cars);
        }
    }
}

// "Удалить данные за период..." starts enabled, Ctrl+Del with it, before any series was picked.
TEST_F(CommandsAsGiven, DeletingAPeriodStartsAsTheFormHasIt) {
    Config::CConfigMgr::Instance().SetViewDays(40);
    const int car = AddCar("Газель");
    AddSeries(car, AddTracker(car, "1"), SampleDay(Helper::DatePart(Helper::Now()).Val - 1));
    int asked = 0;
    TfrmMain::Hooks().PeriodDialog = [&](QWidget*, const std::string&, System::TDateTime&, System::TDateTime&,
                                         const System::TDateTime*, const System::TDateTime*) {
        ++asked;
        return Helper::IDCANCEL;
    };
    TfrmMain::Hooks().RemoveBackupFiles = [](int, const System::TDateTime&, const System::TDateTime&) {};
    TfrmMain& w = Main();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 120000));
    ASSERT_TRUE(w.lvSessions->selectedItems().isEmpty());
    EXPECT_TRUE(w.actDeleteData->isEnabled());
    EXPECT_TRUE(w.actDeleteDataFilesFromDB->isEnabled());
    QTest::keySequence(&w, QKeySequence("Ctrl+Del"));
    EXPECT_EQ(asked, 1) << "Ctrl+Del did not ask for the period";
    // The series list rules it from then on: a series picked, then unpicked with Ctrl.
    w.RequestCarsRefresh(car, false);
    Settle();
    ASSERT_EQ(w.lvSessions->topLevelItemCount(), 1);
    const QPoint row = w.lvSessions->visualItemRect(w.lvSessions->topLevelItem(0)).center();
    QTest::mouseClick(w.lvSessions->viewport(), Qt::LeftButton, {}, row);
    Settle();
    EXPECT_TRUE(w.actDeleteData->isEnabled());
    QTest::mouseClick(w.lvSessions->viewport(), Qt::LeftButton, Qt::ControlModifier, row);
    Settle();
    EXPECT_TRUE(w.lvSessions->selectedItems().isEmpty());
    EXPECT_FALSE(w.actDeleteData->isEnabled());
}

// A stored car filter whose pattern does not compile is said in the status bar while it is in
// force, whatever the list then shows.
TEST_F(CommandsAsGiven, ABadStoredCarFilterIsSaidOnScreen) {
    AddCar("Газель");
    AddCar("Бычок");
    const struct {
        const char* Name;
        std::string Pattern, Not;
        int Cars;
        bool Said;
    } rows[] = {
        {"bad pattern", "Газ(ель", "0", 0, true},
        {"bad pattern with кроме", "Газ(ель", "1", 2, true},
        {"good pattern", "Газ*", "0", 1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Config::CConfigMgr::Instance().SetUserParams(1, 1500, {{1, r.Pattern}, {9, r.Not}}, nullptr);
        Reopen();
        TfrmMain& w = Main();
        EXPECT_EQ(w.lvCars->topLevelItemCount(), r.Cars);
        EXPECT_EQ(w.lbCarFilterState->isVisible(), r.Said);
        if (r.Said) {
            EXPECT_EQ(w.lbCarFilterState->text().toStdString(),
                      "Ошибка в выражении фильтра машин: список машин не соответствует фильтру. Исправьте фильтр "
                      "(Машина → Фильтр...)");
            EXPECT_TRUE(w.statusBar()->geometry().contains(w.lbCarFilterState->geometry().translated(
                w.lbCarFilterState->parentWidget()->mapTo(&w, QPoint(0, 0)))));
        }
        if (r.Cars == 0) SaveScreenshot(w, "TfrmMain-badCarFilter");
    }
}

}  // namespace
