#pragma once
// The main window's commands on a seat whose server (on loopback) goes away: the program's own
// windows registered, one car chosen as an operator chooses it, menus clicked with the mouse,
// the refresh tick run at will, and a settings' cache that an operator coming back later finds
// old.
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/OutageFixture.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/document/TorvelDoc.h"
#include "station/mainwindow/StationApplication.h"
#include "station/mainwindow/StationWindows.h"
#include "tests/support/TrapFiles.h"
#include "tests/support/WidgetApp.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace OutageTest {

class CCommandOutageFixture : public CStationWindowFixture {
protected:
    void SetUp() override {
        CStationWindowFixture::SetUp();
        // The application is the program's own here: the operators' locale is set by hand.
        QLocale::setDefault(::Test::OperatorLocale());
        Station::RegisterStationWindows();
        ::Test::TakeTraps("");
        // The settings' cache follows a clock of the test's own, a day apart from any other.
        static double day = 1000.0;
        const double shift = ++day;
        Config::CConfigMgr::Instance().SetClock(
            [this, shift] { return System::TDateTime(Helper::Now().Val + shift + m_Later); });
    }
    void TearDown() override {
        Config::CConfigMgr::Instance().SetClock(nullptr);
        CarDialogs::Openers() = CarDialogs::COpeners{};
        CStationWindowFixture::TearDown();
        ::Test::TakeTraps("");
        if (m_HeldPeriod) Config::CConfigMgr::Instance().SetRefreshPeriod(*m_HeldPeriod);
    }

    // The window's refresh ticks only when the test says so, till the test's end.
    void HoldRefreshTicks() {
        m_HeldPeriod = Config::CConfigMgr::Instance().RefreshPeriod();
        Config::CConfigMgr::Instance().SetRefreshPeriod(0);
    }

    // The window of a seat with one car, the car chosen in the list as an operator does.
    TfrmMain& SeatWithCar() {
        const int car = AddCar("Газель", "А123");
        AddTracker(car, "1001");
        TfrmMain& w = Window();
        EXPECT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));
        if (w.lvCars->topLevelItemCount() == 1) {
            QTreeWidgetItem* item = w.lvCars->topLevelItem(0);
            QTest::mouseClick(w.lvCars->viewport(), Qt::LeftButton, {}, w.lvCars->visualItemRect(item).center());
            Settle();
        }
        EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), car);
        return w;
    }

    // Opens the menu of the menu bar and clicks its item, as an operator does with the mouse.
    void ChooseFromMenu(TfrmMain& w, QMenu* menu, const QString& itemText) {
        QMenuBar* bar = w.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); })) << menu->title().toStdString();
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->isVisible() && a->text() == itemText) item = a;
        ASSERT_NE(item, nullptr) << itemText.toStdString();
        ASSERT_TRUE(item->isEnabled()) << itemText.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        Settle();
    }

    // The operator comes back to the seat later: what the settings' cache holds is old by then.
    void LetMinutesPass(int minutes) { m_Later += minutes / 1440.0; }

    void Tick(TfrmMain& w) {
        w.tmRefresh->start(0);
        ASSERT_TRUE(WaitFor([&] { return !w.tmRefresh->isActive(); }));
        Settle();
    }

    // The state of the link as the status bar shows it, and its tooltip; empty when it shows none.
    static std::string LinkState(TfrmMain& w) {
        auto* state = w.statusBar()->findChild<QLabel*>("lbLinkState");
        return state && state->isVisible() ? state->text().toStdString() : std::string();
    }
    static std::string LinkStateTip(TfrmMain& w) {
        auto* state = w.statusBar()->findChild<QLabel*>("lbLinkState");
        return state && state->isVisible() ? state->toolTip().toStdString() : std::string();
    }

    static std::vector<std::string> Captions(TfrmMain& w) {
        std::vector<std::string> captions;
        for (QMdiSubWindow* window : w.mdiArea->subWindowList())
            captions.push_back(window->windowTitle().toStdString());
        return captions;
    }

    static int EmptyFrames(TfrmMain& w) {
        const QList<QMdiSubWindow*> windows = w.mdiArea->subWindowList();
        return static_cast<int>(std::count_if(windows.begin(), windows.end(),
                                              [](QMdiSubWindow* window) { return window->widget() == nullptr; }));
    }

    std::atomic<double> m_Later{0.0};  // days
    std::optional<int> m_HeldPeriod;
};

// The box leads with the words of a lost link, whatever the engine or a wrapper said of it.
inline ::testing::AssertionResult SaysTheLinkIsLost(const std::string& box) {
    if (box.rfind(Except::LinkLostText, 0) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the box reads: " << box;
}

}  // namespace OutageTest
