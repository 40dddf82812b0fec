#pragma once
// What the car and tracker dialogs open that lives elsewhere or that tests stand in for:
// - the maintenance dialogs (recalculation of a tracker's data, re-import of a car's data),
//   opened through replaceable openers; the main program sets the real ones at start-up;
// - every modal showing of a sub-dialog and of a file dialog, through one replaceable runner,
//   so that tests drive the sub-dialogs without a modal loop.
#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace CarDialogs {

struct COpeners {
    // TfrmRecalcDataDlg: SetDeviceId(deviceId), shown modally; its result is not used.
    std::function<void(QWidget* owner, int deviceId)> RecalcData;
    // TfrmReimportDataDlg: SetCarId(carId), shown modally.
    std::function<void(QWidget* owner, int carId)> ReimportData;
};

// The process's openers; empty ones do nothing (the step is logged).
COpeners& Openers();

// Shows a dialog modally and returns its result (QDialog::Accepted / Rejected). Null restores
// QDialog::exec.
using TDialogRunner = std::function<int(QDialog& dialog)>;
void SetDialogRunner(TDialogRunner runner);
int RunDialog(QDialog& dialog);

// Asks for a file: save or open, with a title, filters, the proposed name and the filter chosen
// at first (empty: the first); true with the chosen name. Null restores the Qt file dialog.
using TFileAsker = std::function<bool(QWidget* owner, bool save, const std::string& title, const std::string& filter,
                                      std::string& fileName)>;
void SetFileAsker(TFileAsker asker);
bool AskFile(QWidget* owner, bool save, const std::string& title, const std::string& filter, std::string& fileName,
             const std::string& selectedFilter = {});

}  // namespace CarDialogs
