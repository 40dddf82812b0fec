// The main window's commands on a seat whose Firebird server (on loopback) goes away while the
// operator works: opening a view, closing the seat and a dialog of a command each show the
// outage's one box, in the lost-link words, whatever the refresh tick meets meanwhile; they
// leave no trap file, and the window works again once the server is back.
#include "tests/mainwindow/CommandOutageFixture.h"
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/OutageFixture.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/widgets/f_RecalcDataDlg.h"
#include "station/mainwindow/StationApplication.h"
#include "station/mainwindow/StationWindows.h"
#include "station/refdialogs/f_TimeSchemeDlg.h"
#include "station/refdialogs/sites/f_SitesDlg.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TrapFiles.h"
#include "tests/support/WidgetApp.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using OutageTest::WaitFor;

using CommandOutage = OutageTest::CCommandOutageFixture;
using OutageTest::SaysTheLinkIsLost;

struct CViewCase {
    const char* Name;     // of the screenshots
    const char* Menu;     // object name of the menu bar's menu
    const char* Item;     // the item's text in it
    const char* Caption;  // of the view's window
};

TEST_F(CommandOutage, OpeningAViewShowsOneBoxInTheLostLinkWords) {
    OutageTest::CServerDatabase server("torvel-command-outage");
    TfrmMain& w = SeatWithCar();
    for (const CViewCase& row : {CViewCase{"FuelMoving", "mnuProcessing", "Заправки и сливы", "Заправки и сливы"},
                                 CViewCase{"DataSession", "mnuData", "Показать", "Данные измерения"},
                                 CViewCase{"FuelGraph", "mnuGraphs", "Уровень топлива", "График уровня топлива"}}) {
        SCOPED_TRACE(row.Name);
        QMenu* menu = w.menuBar()->findChild<QMenu*>(row.Menu);
        ASSERT_NE(menu, nullptr) << row.Menu;
        ::Test::CEnterOnQuestions enter;
        enter.Shown = [&](QWidget& box) { SaveScreenshot(box, std::string("TfrmMain_Outage") + row.Name); };
        const ::Test::CLogLines log;
        server.Kill();
        LetMinutesPass(10);
        ChooseFromMenu(w, menu, QString::fromUtf8(row.Item));
        // The refresh tick meets the same outage.
        Tick(w);
        ASSERT_EQ(enter.Asked.size(), 1u) << "one box for the outage\n" << log.Text();
        EXPECT_TRUE(SaysTheLinkIsLost(enter.Asked[0]));
        EXPECT_EQ(::Test::TakeTraps(""), 0) << "the outage's errors are expected: no trap file";
        EXPECT_EQ(EmptyFrames(w), 0) << "a view that could not be made leaves no frame";

        // The server is back (the seat finds it at its next tick): the same command opens the
        // view, and nothing more is said.
        server.Start();
        Tick(w);
        EXPECT_EQ(log.Count("DB Connection restore"), 1u) << log.Text();
        ChooseFromMenu(w, menu, QString::fromUtf8(row.Item));
        const std::vector<std::string> captions = Captions(w);
        EXPECT_NE(std::find(captions.begin(), captions.end(), row.Caption), captions.end()) << log.Text();
        EXPECT_EQ(enter.Asked.size(), 1u) << log.Text();
        SaveScreenshot(w, std::string("TfrmMain_AfterOutage") + row.Name);
        w.mdiArea->closeAllSubWindows();
        Settle();
    }
}

// The seat is closed in an outage, with views open: the question, then one box. Closing meets
// the database when the car list was left unread (as a refresh that met the outage half way
// leaves it) and the highlighted car is looked up to be saved.
TEST_F(CommandOutage, ClosingTheSeatShowsOneBoxInTheLostLinkWords) {
    struct CRow {
        const char* Name;
        bool TickFirst;  // the refresh tick met the outage before the operator closed the seat
    };
    for (const CRow& row : {CRow{"ClosingMeetsTheOutageFirst", false}, CRow{"ATickMetTheOutageBefore", true}}) {
        SCOPED_TRACE(row.Name);
        OutageTest::CServerDatabase server("torvel-command-outage");
        TfrmMain& w = SeatWithCar();
        ChooseFromMenu(w, w.mnuProcessing, "Заправки и сливы");
        ChooseFromMenu(w, w.mnuGraphs, "Карта маршрута");
        ASSERT_EQ(Captions(w).size(), 2u);

        ::Test::CEnterOnQuestions enter;
        const ::Test::CLogLines log;
        server.Kill();
        if (row.TickFirst) Tick(w);
        Torvel::CTorvelDoc::Instance().UserCars().Clear();
        LetMinutesPass(10);
        w.close();
        Settle();
        EXPECT_FALSE(w.isVisible()) << "the seat closes";
        EXPECT_TRUE(w.mdiArea->subWindowList().isEmpty());
        EXPECT_EQ(log.Count("TfrmMain::PrepareCloseApp: "), 1u) << "closing met the outage\n" << log.Text();
        const char* const question = "Вы уверены, что хотите закрыть TorvelViewer?";
        EXPECT_EQ(std::count(enter.Asked.begin(), enter.Asked.end(), question), 1);
        std::vector<std::string> boxes;
        std::copy_if(enter.Asked.begin(), enter.Asked.end(), std::back_inserter(boxes),
                     [&](const std::string& text) { return text != question; });
        ASSERT_EQ(boxes.size(), 1u) << "one box for the outage\n" << log.Text();
        EXPECT_TRUE(SaysTheLinkIsLost(boxes[0]));
        EXPECT_EQ(::Test::TakeTraps(""), 0);
        Station::CStationApplication::SetExceptionHandler(nullptr);
        m_Main.reset();
    }
}

// A dialog of the main window's commands meets the outage: its box is the one box of the
// outage, in the lost-link words, and the window's refresh tick meanwhile adds none.
TEST_F(CommandOutage, ADialogOfACommandShowsTheOutagesOneBox) {
    OutageTest::CServerDatabase server("torvel-command-outage");
    ::Test::Exec(
        "insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) "
        "values (900, 'Склад', 0, 55.7, 37.6, 1, 0)");
    TfrmMain& w = SeatWithCar();
    ::Test::CEnterOnQuestions enter;
    enter.Clicks = {QMessageBox::Yes};  // Да to the question whether to delete
    const ::Test::CLogLines log;
    bool chosen = false, acted = false;
    QTimer operatorAtTheDialog;
    QObject::connect(&operatorAtTheDialog, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TfrmSitesDlg*>(QApplication::activeModalWidget());
        // The row as laid out on the screen: its place is known once the list has been shown.
        QTreeWidgetItem* row = dlg && dlg->isVisible() ? dlg->lvSites->topLevelItem(0) : nullptr;
        if (!row || dlg->lvSites->visualItemRect(row).isEmpty()) return;
        operatorAtTheDialog.stop();
        QTest::mouseClick(dlg->lvSites->viewport(), Qt::LeftButton, {}, dlg->lvSites->visualItemRect(row).center());
        chosen = row->isSelected();
        server.Kill();
        QWidget* remove = dlg->ToolBar1->widgetForAction(dlg->actDelete);
        if (remove) QTest::mouseClick(remove, Qt::LeftButton);
        // The main window's refresh tick comes while the dialog is up.
        w.tmRefresh->start(0);
        acted = WaitFor([&] { return !w.tmRefresh->isActive(); });
        SaveScreenshot(*dlg, "TfrmSitesDlg_Outage");
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    operatorAtTheDialog.start(10);
    ChooseFromMenu(w, w.mnuRefs, "Населённые пункты");
    ASSERT_TRUE(chosen) << "the row was clicked";
    ASSERT_TRUE(acted);
    ASSERT_EQ(enter.Asked.size(), 2u) << "the question and one box\n" << log.Text();
    EXPECT_EQ(enter.Asked[0], "Вы уверены, что хотите удалить Склад ?");
    EXPECT_TRUE(SaysTheLinkIsLost(enter.Asked[1]));
    EXPECT_EQ(::Test::TakeTraps(""), 0);

    // Back again: the window works.
    server.Start();
    Tick(w);
    EXPECT_EQ(log.Count("DB Connection restore"), 1u) << log.Text();
    EXPECT_EQ(::Test::Count("from Sites where IDs = 900"), 1);
    EXPECT_EQ(enter.Asked.size(), 2u);
}

// The command dialogs that store or recalculate meet the outage under the operator's hands: the
// dialog's box is the outage's one box, in the lost-link words, and the window's tick and what
// the command does after the dialog add none.
TEST_F(CommandOutage, TheTimeSchemeAndRecalculationDialogsShowTheOutagesOneBox) {
    struct CRow {
        const char* Name;
        std::function<void(TfrmMain& w)> Open;   // the command that shows the dialog
        std::function<QDialog*()> Dialog;        // the dialog once it is up
        const char* Act;                         // the button the operator presses in the outage
        std::function<void(QDialog& dlg)> Edit;  // what the operator does before
        const char* Leave;                       // the button that closes the dialog
    };
    const auto modal = [](auto* typed) { return typed && typed->isVisible() ? typed : nullptr; };
    const CRow rows[] = {
        {"TimeScheme",
         [](TfrmMain& w) {
             // Временная схема from the car's context menu.
             QTreeWidgetItem* item = w.lvCars->topLevelItem(0);
             const QPoint at = w.lvCars->visualItemRect(item).center();
             QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w.lvCars->viewport()->mapToGlobal(at));
             QApplication::sendEvent(w.lvCars->viewport(), &menu);
             ASSERT_TRUE(WaitFor([&] { return w.pmCars->isVisible(); }, 10));
             QTest::mouseClick(w.pmCars, Qt::LeftButton, {}, w.pmCars->actionGeometry(w.actTimeScheme).center());
         },
         [&] { return modal(qobject_cast<TfrmTimeSchemeDlg*>(QApplication::activeModalWidget())); }, "btnApply",
         [](QDialog& dlg) {
             // A shift added with Insert in the grid.
             auto* grid = dlg.findChild<QTableWidget*>("sgTable");
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_Insert);
         },
         "Button2"},
        {"Recalc",
         [](TfrmMain& w) {
             const int tracker = std::stoi(::Test::Scalar("select IDs from Devices"));
             TfrmMain::Hooks().RecalcDialog(&w, tracker);
         },
         [&] { return modal(qobject_cast<TfrmRecalcDataDlg*>(QApplication::activeModalWidget())); }, "btnRecalc",
         [](QDialog&) {}, "Button2"},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        OutageTest::CServerDatabase server("torvel-command-outage");
        TfrmMain& w = SeatWithCar();
        ::Test::CEnterOnQuestions enter;
        const ::Test::CLogLines log;
        bool acted = false;
        QTimer operatorAtTheDialog;
        QObject::connect(&operatorAtTheDialog, &QTimer::timeout, [&] {
            QDialog* dlg = row.Dialog();
            if (!dlg) return;
            operatorAtTheDialog.stop();
            row.Edit(*dlg);
            server.Kill();
            auto* act = dlg->findChild<QPushButton*>(row.Act);
            if (act && act->isEnabled()) QTest::mouseClick(act, Qt::LeftButton);
            // The main window's refresh tick comes while the dialog is up.
            w.tmRefresh->start(0);
            acted = act && WaitFor([&] { return !w.tmRefresh->isActive(); });
            SaveScreenshot(*dlg, std::string(dlg->metaObject()->className()) + "_Outage");
            if (dlg->isVisible()) QTest::mouseClick(dlg->findChild<QPushButton*>(row.Leave), Qt::LeftButton);
        });
        operatorAtTheDialog.start(10);
        row.Open(w);
        Settle();
        ASSERT_TRUE(acted) << "the dialog came up and its button was pressed\n" << log.Text();
        ASSERT_EQ(enter.Asked.size(), 1u) << "one box for the outage\n" << log.Text();
        EXPECT_TRUE(SaysTheLinkIsLost(enter.Asked[0]));
        Tick(w);
        EXPECT_EQ(enter.Asked.size(), 1u) << log.Text();
        EXPECT_EQ(::Test::TakeTraps(""), 0);
        server.Start();
        Tick(w);
        EXPECT_EQ(enter.Asked.size(), 1u) << log.Text();
        Station::CStationApplication::SetExceptionHandler(nullptr);
        m_Main.reset();
    }
}

}  // namespace
