#pragma once
// One call per maintenance dialog, in the form the main window's command hooks take: each
// builds the dialog with the owner, runs it modally, frees it and returns the modal result
// (1 OK, 2 Cancel, 3 Abort). The document is the program's.
//   hooks.ImportDialog = &Maint::RunImportDialog;   (and so on)
#include <QStringList>

class QWidget;

namespace Maint {

// mode 0 files (the given ones, or chosen), 1 folder, 2 flash card; out: the car and series of
// the last imported data.
int RunImportDialog(QWidget* owner, const QStringList& files, int mode, int& carId, int& sessionId);
int RunRecalcDialog(QWidget* owner, int trackerId);
int RunReimportDialog(QWidget* owner, int carId);
int RunExportDialog(QWidget* owner);
// The archive dialog works on the document's car; carId is not used.
int RunMoveToArcDialog(QWidget* owner, int carId);
int RunReplLoaderDialog(QWidget* owner, int carId);

}  // namespace Maint
