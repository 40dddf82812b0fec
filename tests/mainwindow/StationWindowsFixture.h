#pragma once
// The main window with the program's windows plugged in, as TorvelStation wires them.
#include "tests/mainwindow/MainTestUtil.h"

#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/mainwindow/StationWindows.h"
#include "station/maintenance/widgets/f_MoveDataToArcDlg.h"
#include "tests/support/ModalBound.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSize>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace MainTest {

class CStationWindowsFixture : public CMainFixture {
protected:
    void SetUp() override {
        CMainFixture::SetUp();
        Station::RegisterStationWindows();
    }

    // Moves to the archive through the dialog as an operator does: pick selects the rows and says
    // whether to press the move button; the dialog is closed after it. True when it was pressed.
    static bool MoveToArchive(TfrmMain& w, const std::function<bool(TfrmMoveDataToArcDlg*)>& pick) {
        // The dialog pumps events while it is built: wait for it to be shown modally.
        bool moved = false;
        QTimer operatorAtTheDialog;
        operatorAtTheDialog.setInterval(10);
        QObject::connect(&operatorAtTheDialog, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<TfrmMoveDataToArcDlg*>(QApplication::activeModalWidget());
            if (!dlg) return;
            operatorAtTheDialog.stop();
            const QPointer<TfrmMoveDataToArcDlg> open = dlg;
            if (pick(dlg)) {
                QTest::mouseClick(dlg->btnMoveToArc, Qt::LeftButton);
                moved = true;
            }
            // A close during the move may have closed it already.
            if (open && open->isVisible()) open->reject();
        });
        operatorAtTheDialog.start();
        ::Test::CModalBound bound(std::chrono::minutes(2), "the archive move's dialog");
        w.actMoveDataToArc->trigger();
        return moved;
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
