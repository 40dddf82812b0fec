// Portwarden: the settings of the data-receiving server. "-auto" stores the settings, installs
// and restarts the service without showing the window and ends (exit code 0 when all went well).
#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/ProgramStart.h"
#include "portwarden/widgets/PortwardenStart.h"
#include "portwarden/widgets/f_Main.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    Helper::PrepareProgram("Portwarden");
    Helper::CloseOnQuitSignals();
    return DB::EndProgram(Portwarden::RunPortwarden({}));
}
