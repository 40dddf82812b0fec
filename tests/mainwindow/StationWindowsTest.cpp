// The program's wiring: every command whose window the build plugs in is enabled for an
// administrator with a car selected, and each view comes up under its action's tag.
#include "tests/mainwindow/MainTestUtil.h"

#include "domain/cars/Car.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/document/widgets/TorvelView.h"
#include "station/mainwindow/StationWindows.h"
#include "station/views/f_PeriodDateTimeFrame.h"

#include "domain/calibration/widgets/f_FuelRatioDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTreeWidget>

#include <gtest/gtest.h>

using MainTest::CMainFixture;

namespace {

class StationWindowsTest : public CMainFixture {
protected:
    void SetUp() override {
        CMainFixture::SetUp();
        Station::RegisterStationWindows();
    }
    void TearDown() override {
        CarDialogs::Openers() = CarDialogs::COpeners{};
        CMainFixture::TearDown();
    }

    // An administrator's window with a car that has a tracker, the car selected.
    TfrmMain& MainWithCar() {
        const int car = AddCar("Газель", "А123");
        AddTracker(car, "1001");
        TfrmMain& w = Main();
        w.RefreshAll(true);
        Settle();
        EXPECT_EQ(w.lvCars->topLevelItemCount(), 1);
        if (w.lvCars->topLevelItemCount() > 0) w.lvCars->topLevelItem(0)->setSelected(true);
        Settle();
        return w;
    }
};

TEST_F(StationWindowsTest, WiredCommandsAreEnabledForAnAdministratorWithACar) {
    TfrmMain& w = MainWithCar();
    ASSERT_NE(w.SelectedCar().Id(), -1);
    // The tracker commands are set when the car list's pop-up menu opens.
    emit w.lvCars->customContextMenuRequested(QPoint(4, 4));
    w.pmCars->close();

    struct CRow {
        const char* Action;
        const char* Window;
    } rows[] = {
        {"actNewCar", "TfrmCarOptionsDlg"},
        {"actChangeCar", "TfrmCarOptionsDlg"},
        {"actDeviceStats", "TfrmTorvelStatsDlg"},
        {"actTimeScheme", "TfrmTimeSchemeDlg"},
        {"actFuelRatio1", "TfrmFuelRatioDlg"},
        {"actFuelRatio2", "TfrmFuelRatioDlg"},
        {"actFilterCars", "TfrmCarFilterOptionsDlg"},
        {"actLoadData", "TfrmImportDataDlg"},
        {"actLoadFromDir", "TfrmImportDataDlg"},
        {"actLoadFromFlash", "TfrmImportDataDlg"},
        {"actExport", "TfrmExportDataDlg"},
        {"actMoveDataToArc", "TfrmMoveDataToArcDlg"},
        {"actLoadFromReplServer", "TfrmReplLoaderDlg"},
        {"actFuelGraph", "TfrmFuelGraph"},
        {"actFuelMoving", "TfrmFuelMoving"},
        {"actPlanGraph", "TfrmPlanGraph"},
        {"actGPSMap", "TfrmGPSMap"},
        {"actData", "TfrmDataSession"},
        {"actGraphMoto", "TfrmGraphMoto"},
        {"actShowTemperature", "TfrmGraphTemp"},
        {"actShowEvents", "TfrmEventsList"},
        {"actStats", "TfrmStatistics"},
        {"actStopovers", "TfrmStopovers"},
        {"actCarTasks", "TfrmCarTasksState"},
        {"actShowTravelSheets", "TfrmTravelSheets"},
        {"actChangeUsers", "TfrmUsersDlg"},
        {"actShowSitesRef", "TfrmSitesDlg"},
        {"actShowTravelsRef", "TfrmTravelsDlg"},
        {"actShowAbout", "TfrmSplash"},
        {"actConfig", "TfrmCustomsDlg"},
    };
    for (const CRow& r : rows) {
        QAction* action = w.ActionByName(r.Action);
        ASSERT_NE(action, nullptr) << r.Action;
        EXPECT_TRUE(action->isVisible()) << r.Action << " (" << r.Window << ")";
        EXPECT_TRUE(action->isEnabled()) << r.Action << " (" << r.Window << ")";
    }

    // Commands without an action of their own: opened from other dialogs.
    const TfrmMain::CHooks& h = TfrmMain::Hooks();
    EXPECT_TRUE(h.RecalcDialog);
    EXPECT_TRUE(h.ReimportDialog);
    EXPECT_TRUE(CarDialogs::Openers().RecalcData);
    EXPECT_TRUE(CarDialogs::Openers().ReimportData);
}

// The period frame sits in the tool bar, and its "Зафиксировать" keeps the document's series.
TEST_F(StationWindowsTest, PeriodFrameInTheToolBarFixesThePeriod) {
    TfrmMain& w = MainWithCar();
    auto* frame = w.findChild<TfrmPeriodDateTimeFrame*>("frmPeriodDateTimeFrame1");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    frame->CheckBox1->setChecked(false);
    EXPECT_FALSE(TfrmMain::Hooks().IsPeriodFixed());
    frame->CheckBox1->setChecked(true);
    EXPECT_TRUE(TfrmMain::Hooks().IsPeriodFixed());
    frame->CheckBox1->setChecked(false);
}

TEST_F(StationWindowsTest, EachViewComesUpUnderItsActionsTag) {
    TfrmMain& w = MainWithCar();
    EXPECT_FALSE(w.actPrint->isEnabled()) << "nothing to print before a view is open";
    for (const auto& [tag, view] : TfrmMain::Hooks().Views) {
        SCOPED_TRACE(view.ClassName);
        Torvel::TfrmTorvelView* shown = w.ShowView(tag);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->metaObject()->className(), view.ClassName);
        ASSERT_NE(shown->SubWindow(), nullptr);
        EXPECT_TRUE(shown->SubWindow()->isVisible());
        // Opens maximised in the area.
        EXPECT_TRUE(shown->SubWindow()->isMaximized());
        EXPECT_EQ(w.mdiArea->activeSubWindow(), shown->SubWindow());
        // Asked for again, the open view is brought forward instead of a second one.
        const int windows = static_cast<int>(w.mdiArea->subWindowList().size());
        w.ShowView(tag);
        EXPECT_EQ(static_cast<int>(w.mdiArea->subWindowList().size()), windows);
    }
    EXPECT_GE(w.mdiArea->subWindowList().size(), 2);
    w.mdiArea->tileSubWindows();
    Settle();
    SaveScreenshot(w, "TfrmMain_Views");
}

// The tank calibration stores the edited table and, once stored, asks for the recalculation of
// the tracker's data.
TEST_F(StationWindowsTest, StoredCalibrationLeadsToTheRecalculation) {
    TfrmMain& w = MainWithCar();
    const Car::CCar car = w.SelectedCar();
    ASSERT_NE(car.Id(), -1);
    std::vector<int> recalcs;
    TfrmMain::Hooks().RecalcDialog = [&recalcs](QWidget*, int trackerId) {
        recalcs.push_back(trackerId);
        return 1;
    };
    bool edited = false;
    QTimer::singleShot(0, [&edited] {
        auto* dlg = qobject_cast<TfrmFuelRatioDlg*>(QApplication::activeModalWidget());
        if (!dlg) return;
        for (int col = 0; col < 2; ++col) {
            QLineEdit editor;
            editor.setText(col == 0 ? "1998" : "999");
            dlg->sgTable->itemDelegate()->setModelData(&editor, dlg->sgTable->model(),
                                                       dlg->sgTable->model()->index(0, col));
        }
        edited = true;
        dlg->btnOk->click();
        if (dlg->isVisible()) dlg->reject();
    });
    w.actFuelRatio1->trigger();
    EXPECT_TRUE(edited);
    EXPECT_EQ(::Test::Count("from FuelRatios where GasLevel = 1998"), 1);
    EXPECT_EQ(recalcs.size(), 1u);
}

}  // namespace
