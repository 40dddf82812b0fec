// The windows of the other areas that TorvelStation plugs into its main window.
#include "station/mainwindow/StationWindows.h"

#include "station/mainwindow/f_Main.h"

#include "calccore/import/BackupAlg.h"
#include "domain/calibration/widgets/f_FuelRatioDlg.h"
#include "domain/carfilter/CarFilter.h"
#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/TorvelsRef.h"
#include "station/admin/widgets/f_Splash.h"
#include "station/admin/widgets/f_UsersDlg.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/refdialogs/carfilter/f_CarFilterOptionsDlg.h"
#include "station/refdialogs/f_TimeSchemeDlg.h"
#include "station/refdialogs/sites/f_SitesDlg.h"
#include "station/refdialogs/sites/f_TravelsDlg.h"

namespace Station {

void RegisterStationWindows() {
    TfrmMain::CHooks& h = TfrmMain::Hooks();
    h.CarFilterDialog = [](QWidget* owner, Car::CCarFilter& filter) {
        TfrmCarFilterOptionsDlg dialog(owner);
        dialog.SetFilter(filter);
        const int result = dialog.exec();
        if (result == 1) filter = dialog.Filter();
        return result;
    };
    h.PeriodDialog = [](QWidget* owner, const std::string& caption, System::TDateTime& from, System::TDateTime& to,
                        const System::TDateTime* min, const System::TDateTime* max) {
        TfrmPeriodDlg dialog(owner, false, QString::fromStdString(caption));
        dialog.SetPeriod(from, to);
        if (min && max) dialog.SetRange(*min, *max);
        const int result = dialog.exec();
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
        TimeScheme::CTimeScheme scheme(carId);
        TfrmTimeSchemeDlg dialog(owner);
        dialog.SetTimeScheme(&scheme);
        const int result = dialog.exec();
        modified = dialog.IsModified();
        return result;
    };
    h.FuelRatioDialog = [](QWidget* owner, int trackerId, int tank, bool& applied) {
        Torvel::CTorvelsRef trackers(-1);
        trackers.SetTorvelIdFilter(trackerId);
        Torvel::CTorvel tracker = trackers.ById(trackerId);
        TfrmFuelRatioDlg dialog(owner);
        dialog.SetFuelRatios(&tracker.FuelRatios(tank));
        const int result = dialog.exec();
        applied = dialog.IsApplied();
        return result;
    };
}

}  // namespace Station
