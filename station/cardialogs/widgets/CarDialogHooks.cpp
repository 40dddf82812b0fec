/*
 * Holds the process-wide hooks through which the car dialogs open other dialogs. A hook that has
 * been set takes the call; otherwise RunDialog and AskFile fall back to Qt's modal loop and file
 * dialogs, and the openers just log. The hooks are plain globals without a lock.
 */
#include "station/cardialogs/widgets/CarDialogHooks.h"

#include "foundation/Log/Log.h"

#include <QDialog>
#include <QFileDialog>

namespace CarDialogs {

namespace {
TDialogRunner g_Runner;
TFileAsker g_Asker;
}  // namespace

COpeners& Openers() {
    static COpeners openers{[](QWidget*, int deviceId) {
                                Log::WriteToLog("[%s]: no recalculation dialog for tracker %d", "CarDialogs::Openers",
                                                deviceId);
                            },
                            [](QWidget*, int carId) {
                                Log::WriteToLog("[%s]: no re-import dialog for car %d", "CarDialogs::Openers", carId);
                            }};
    return openers;
}

void SetDialogRunner(TDialogRunner runner) {
    g_Runner = std::move(runner);
}

int RunDialog(QDialog& dialog) {
    return g_Runner ? g_Runner(dialog) : dialog.exec();
}

void SetFileAsker(TFileAsker asker) {
    g_Asker = std::move(asker);
}

bool AskFile(QWidget* owner, bool save, const std::string& title, const std::string& filter, std::string& fileName,
             const std::string& selectedFilter) {
    // A replaced asker is not told the preselected filter.
    if (g_Asker) return g_Asker(owner, save, title, filter, fileName);
    QString selected = QString::fromStdString(selectedFilter);
    // Qt takes a null pointer as no preselection and starts with the first filter.
    QString* chosen = selected.isEmpty() ? nullptr : &selected;
    const QString name =
        save ? QFileDialog::getSaveFileName(owner, QString::fromStdString(title), QString::fromStdString(fileName),
                                            QString::fromStdString(filter), chosen)
             : QFileDialog::getOpenFileName(owner, QString::fromStdString(title), QString::fromStdString(fileName),
                                            QString::fromStdString(filter), chosen);
    // Qt returns an empty name on Cancel; fileName then keeps the caller's proposal.
    if (name.isEmpty()) return false;
    fileName = name.toStdString();
    return true;
}

}  // namespace CarDialogs
