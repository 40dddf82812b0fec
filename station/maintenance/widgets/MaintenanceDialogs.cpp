/*
 * Runs modal dialogs as plain blocking calls. Each function keeps its dialog on the stack and
 * hands over ids or files before the modal loop. The import call returns its dialog's own code,
 * which can also be an abort, and the others reduce theirs to 1 or 2 through Result.
 */
#include "station/maintenance/widgets/MaintenanceDialogs.h"

#include "domain/cars/CarsRef.h"
#include "station/maintenance/widgets/f_ExportDataDlg.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "station/maintenance/widgets/f_MoveDataToArcDlg.h"
#include "station/maintenance/widgets/f_RecalcDataDlg.h"
#include "station/maintenance/widgets/f_ReimportDataDlg.h"
#include "station/maintenance/widgets/f_ReplLoaderDlg.h"

#include <QStringList>

#include <list>
#include <string>

namespace Maint {

namespace {

int Result(int dialogCode) {
    return dialogCode == QDialog::Accepted ? 1 : 2;
}

}  // namespace

int RunImportDialog(QWidget* owner, const QStringList& files, int mode, int& carId, int& sessionId) {
    TfrmImportDataDlg dlg(owner);
    std::list<std::string> list;
    for (const QString& file : files) list.push_back(file.toStdString());
    dlg.SetFiles(list);
    // Any mode other than 1 or 2 means files; with an empty list ExecuteFiles asks the user to
    // pick some.
    const int result = mode == 1 ? dlg.ExecuteDir() : mode == 2 ? dlg.ExecuteFlash() : dlg.ExecuteFiles();
    // Read before dlg goes out of scope, and set after a cancelled run too.
    carId = dlg.CarId();
    sessionId = dlg.SessionId();
    return result;
}

int RunRecalcDialog(QWidget* owner, int trackerId) {
    TfrmRecalcDataDlg dlg(owner);
    dlg.SetDeviceId(trackerId);
    return Result(dlg.exec());
}

int RunReimportDialog(QWidget* owner, int carId) {
    TfrmReimportDataDlg dlg(owner);
    dlg.SetCarId(carId);
    return Result(dlg.exec());
}

int RunExportDialog(QWidget* owner) {
    TfrmExportDataDlg dlg(owner);
    return Result(dlg.exec());
}

int RunMoveToArcDialog(QWidget* owner, int) {
    TfrmMoveDataToArcDlg dlg(owner);
    return Result(dlg.exec());
}

int RunReplLoaderDialog(QWidget* owner, int carId) {
    Car::CCarsRef cars(carId);
    // Init gets a pointer to this local, so it is declared before dlg and outlives it.
    const Car::CCar car = cars.ById(carId);
    TfrmReplLoaderDlg dlg(owner);
    dlg.Init(&car);
    return Result(dlg.exec());
}

}  // namespace Maint
