// The windows of the other areas that TorvelStation plugs into its main window.
#include "station/mainwindow/StationWindows.h"

#include "station/mainwindow/f_Main.h"

#include "calccore/devicefiles/FlashLoaderAlg.h"
#include "calccore/import/BackupAlg.h"
#include "domain/calibration/widgets/f_FuelRatioDlg.h"
#include "domain/carfilter/CarFilter.h"
#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/TorvelsRef.h"
#include "station/admin/widgets/f_Splash.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"
#include "station/cardialogs/widgets/f_TorvelStatsDlg.h"
#include "station/admin/widgets/f_UsersDlg.h"
#include "station/document/TorvelDoc.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/maintenance/widgets/f_ExportDataDlg.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "station/maintenance/widgets/f_MoveDataToArcDlg.h"
#include "station/maintenance/widgets/f_RecalcDataDlg.h"
#include "station/maintenance/widgets/f_ReimportDataDlg.h"
#include "station/maintenance/widgets/f_ReplLoaderDlg.h"
#include "station/refdialogs/carfilter/f_CarFilterOptionsDlg.h"
#include "station/refdialogs/f_TimeSchemeDlg.h"
#include "station/refdialogs/sites/f_SitesDlg.h"
#include "station/refdialogs/sites/f_TravelsDlg.h"
#include "station/map/f_GPSMap.h"
#include "station/views/GraphViews.h"
#include "station/views/ListViews.h"
#include "station/views/f_DataSession.h"
#include "station/views/f_PeriodDateTimeFrame.h"
#include "station/views/f_FuelGraph.h"
#include "station/views/f_FuelMoving.h"
#include "station/views/f_PlanGraph.h"
#include "station/views/f_TravelSheets.h"

#include <QMdiArea>
#include <QPointer>

namespace Station {

namespace {

// A view shown in the main window's area; Qt owns it through its sub-window.
template <class TView>
TfrmMain::CHooks::CView ViewOf(const char* className) {
    // The view type is fixed by the template argument, so the factory below captures nothing and
    // the caller deals with the base class pointer alone. The area is passed to the view's
    // constructor.
    TfrmMain::CHooks::CView view;
    view.ClassName = className;
    view.Create = [](QMdiArea* area) -> Torvel::TfrmTorvelView* { return new TView(area); };
    return view;
}

// Serves both the window's RecalcDialog hook, which returns the exec result, and the car dialogs'
// opener, which drops it. The device is set before exec, because exec comes back after the dialog
// has closed.
int RunRecalc(QWidget* owner, int trackerId) {
    TfrmRecalcDataDlg dialog(owner);
    dialog.SetDeviceId(trackerId);
    return dialog.exec();
}

// Takes a car id where RunRecalc takes a tracker id. Both are plain ints, so the compiler does not
// notice when the two are swapped.
int RunReimport(QWidget* owner, int carId) {
    TfrmReimportDataDlg dialog(owner);
    dialog.SetCarId(carId);
    return dialog.exec();
}

}  // namespace

void RegisterStationWindows() {
    // A reference to the static hooks themselves, so the assignments below take effect in place.
    // They have to be made before a TfrmMain is constructed: BuildForm looks at MakePeriodFrame
    // once and builds no period tool bar when it is empty.
    TfrmMain::CHooks& h = TfrmMain::Hooks();
    // One period frame in the main window's tool bar; the series list asks it whether the period is fixed.
    static QPointer<TfrmPeriodDateTimeFrame> periodFrame;
    h.MakePeriodFrame = [](QWidget* owner) -> QWidget* {
        // The owner deletes the frame, and the QPointer then turns null by itself. A second call
        // points it at the newer frame, which from then on answers IsPeriodFixed.
        periodFrame = new TfrmPeriodDateTimeFrame(owner);
        periodFrame->setObjectName("frmPeriodDateTimeFrame1");
        return periodFrame;
    };
    // Answers false before a frame has been made and after it is destroyed.
    h.IsPeriodFixed = [] { return periodFrame && periodFrame->IsFixed(); };
    // Each key equals the tag of the action that opens the view, which TfrmMain passes to
    // ShowView: actFuelGraph has tag 1, actShowTravelSheets 217. Key 4 is absent because tag 4
    // belongs to actPrint, a command and not a view.
    h.Views[1] = ViewOf<TfrmFuelGraph>("TfrmFuelGraph");
    h.Views[2] = ViewOf<TfrmGraphMoto>("TfrmGraphMoto");
    h.Views[3] = ViewOf<TfrmPlanGraph>("TfrmPlanGraph");
    h.Views[5] = ViewOf<TfrmGPSMap>("TfrmGPSMap");
    h.Views[6] = ViewOf<TfrmGasStationGraph>("TfrmGasStationGraph");
    h.Views[7] = ViewOf<TfrmGraphTemp>("TfrmGraphTemp");
    h.Views[101] = ViewOf<TfrmDataSession>("TfrmDataSession");
    h.Views[104] = ViewOf<TfrmEventsList>("TfrmEventsList");
    h.Views[217] = ViewOf<TfrmTravelSheets>("TfrmTravelSheets");
    // The travel sheets follow the selected car, also when the open window is asked for again.
    h.Views[217].SetCarId = [](Torvel::TfrmTorvelView* view, int carId) {
        // A view of another class gives a null cast and is left alone.
        if (auto* sheets = qobject_cast<TfrmTravelSheets*>(view)) sheets->SetCarId(carId);
    };
    h.Views[401] = ViewOf<TfrmFuelMoving>("TfrmFuelMoving");
    h.Views[402] = ViewOf<TfrmStatistics>("TfrmStatistics");
    h.Views[403] = ViewOf<TfrmStopovers>("TfrmStopovers");
    h.Views[404] = ViewOf<TfrmCarTasksState>("TfrmCarTasksState");

    h.CarDialog = &TfrmCarOptionsDlg::Execute;
    h.DeviceStatsDialog = &TfrmTorvelStatsDlg::Execute;
    // Wrapped in lambdas that return nothing, so the dialog's result ends here. The window's own
    // hooks further down take the same two functions directly and keep the result.
    CarDialogs::Openers().RecalcData = [](QWidget* owner, int deviceId) { RunRecalc(owner, deviceId); };
    CarDialogs::Openers().ReimportData = [](QWidget* owner, int carId) { RunReimport(owner, carId); };

    // Mode 1 imports a directory, mode 2 reads the flash card and other values import files; the
    // list of files is ignored in the first two. The two ids are written whatever the result, so
    // the caller must not take a changed id for a finished import.
    h.ImportDialog = [](QWidget* owner, const QStringList& files, int mode, int& carId, int& sessionId) {
        TfrmImportDataDlg dialog(owner);
        int result;
        if (mode == 1) {
            result = dialog.ExecuteDir();
        } else if (mode == 2) {
            result = dialog.ExecuteFlash();
        } else {
            std::list<std::string> names;
            for (const QString& file : files) names.push_back(file.toStdString());
            // The menu's load command passes mode 0 with an empty list. SetFiles is then skipped
            // and ExecuteFiles starts without preset names.
            if (!names.empty()) dialog.SetFiles(names);
            result = dialog.ExecuteFiles();
        }
        carId = dialog.CarId();
        sessionId = dialog.SessionId();
        return result;
    };
    h.IsDataFlashPresent = [] {
        Alg::CFlashLoaderAlg loader;
        return loader.IsDataFlashPresent();
    };
    h.RecalcDialog = &RunRecalc;
    h.ReimportDialog = &RunReimport;
    h.ExportDialog = [](QWidget* owner) {
        TfrmExportDataDlg dialog(owner);
        return dialog.exec();
    };
    // The archive dialog works on the document's car, which is the one the window hands in.
    h.MoveToArcDialog = [](QWidget* owner, int) {
        TfrmMoveDataToArcDlg dialog(owner);
        return dialog.exec();
    };
    h.ReplLoaderDialog = [](QWidget* owner, int carId) {
        // Init receives the address of this local car, so it is declared before the dialog: locals
        // are destroyed in reverse order, and the car outlives the dialog that points at it.
        const Car::CCar car = Torvel::CTorvelDoc::Instance().UserCars().ById(carId);
        TfrmReplLoaderDlg dialog(owner);
        dialog.Init(&car);
        return dialog.exec();
    };
    h.CarFilterDialog = [](QWidget* owner, Car::CCarFilter& filter) {
        TfrmCarFilterOptionsDlg dialog(owner);
        dialog.SetFilter(filter);
        const int result = dialog.exec();
        // 1 is QDialog::Accepted; with another result the caller's filter stays as it was.
        if (result == 1) filter = dialog.Filter();
        return result;
    };
    h.PeriodDialog = [](QWidget* owner, const std::string& caption, System::TDateTime& from, System::TDateTime& to,
                        const System::TDateTime* min, const System::TDateTime* max) {
        TfrmPeriodDlg dialog(owner, false, QString::fromStdString(caption));
        dialog.SetPeriod(from, to);
        // Both bounds are needed: with one of them null no range is set.
        if (min && max) dialog.SetRange(*min, *max);
        const int result = dialog.exec();
        // The two dates change together on acceptance or not at all.
        if (result == 1) {
            from = dialog.FromDate();
            to = dialog.ToDate();
        }
        return result;
    };
    h.UsersDialog = [](QWidget* owner) {
        TfrmUsersDlg dialog(owner);
        return dialog.exec();
    };
    h.AboutDialog = [](QWidget* owner) {
        TfrmSplash about(owner);
        return about.ShowModal();
    };
    h.SitesDialog = [](QWidget* owner) {
        TfrmSitesDlg dialog(owner);
        return dialog.exec();
    };
    h.TravelsDialog = [](QWidget* owner) {
        TfrmTravelsDlg dialog(owner);
        return dialog.exec();
    };
    h.RemoveBackupFiles = [](int carId, const System::TDateTime& from, const System::TDateTime& to) {
        Alg::CBackupAlg::RemoveFromDB(carId, from, to);
    };
    h.TimeSchemeDialog = [](QWidget* owner, int carId, bool& modified) {
        // The dialog works on this local scheme through a pointer, so the scheme has to be
        // declared first and outlive it.
        TimeScheme::CTimeScheme scheme(carId);
        TfrmTimeSchemeDlg dialog(owner);
        dialog.SetTimeScheme(&scheme);
        const int result = dialog.exec();
        // Asked of the dialog itself and not derived from the exec result, so the caller gets two
        // separate answers.
        modified = dialog.IsModified();
        return result;
    };
    h.FuelRatioDialog = [](QWidget* owner, int trackerId, int tank, bool& applied) {
        Torvel::CTorvelsRef trackers(-1);
        // Set before ById, so that the look-up runs with the filter in place.
        trackers.SetTorvelIdFilter(trackerId);
        Torvel::CTorvel tracker = trackers.ById(trackerId);
        TfrmFuelRatioDlg dialog(owner);
        // The pointer leads into the tracker above, hence the named local: it must stay alive
        // until exec has returned and IsApplied has been asked.
        dialog.SetFuelRatios(&tracker.FuelRatios(tank));
        const int result = dialog.exec();
        applied = dialog.IsApplied();
        return result;
    };
}

}  // namespace Station
