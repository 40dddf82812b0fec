#pragma once
// The main window with the program's windows plugged in, as TorvelStation wires them.
#include "tests/mainwindow/MainTestUtil.h"

#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/mainwindow/StationWindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSize>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace MainTest {

class CStationWindowsFixture : public CMainFixture {
protected:
    void SetUp() override {
        CMainFixture::SetUp();
        Station::RegisterStationWindows();
    }
    void TearDown() override {
        CarDialogs::Openers() = CarDialogs::COpeners{};
        CMainFixture::TearDown();
    }

    // The window with a car that has a tracker, the car selected; on a screen of the given size
    // when one is given.
    TfrmMain& MainWithCar(QSize screen = {}) {
        const int car = AddCar("Газель", "А123");
        AddTracker(car, "1001");
        TfrmMain& w = Main();
        if (screen.isValid()) w.resize(screen);
        w.RefreshAll(true);
        Settle();
        EXPECT_EQ(w.lvCars->topLevelItemCount(), 1);
        if (w.lvCars->topLevelItemCount() > 0) w.lvCars->topLevelItem(0)->setSelected(true);
        Settle();
        return w;
    }

    // A command of the sub-window's window menu, by its caption, as the operator picks it.
    void Pick(QMdiSubWindow* frame, const char* command) {
        for (QAction* action : frame->systemMenu()->actions())
            if (action->text() == QCoreApplication::translate("QMdiSubWindow", command)) {
                action->trigger();
                Settle();
                return;
            }
        ADD_FAILURE() << "no " << command << " in the window menu";
    }
};

}  // namespace MainTest
