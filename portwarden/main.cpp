// Portwarden: the settings of the data-receiving server. "-auto" stores the settings, installs
// and restarts the service without showing the window and ends (exit code 0 when all went well,
// 128 + the signal when SIGTERM, SIGINT or SIGHUP stopped it, 124 when its end was cut at the
// end's bound); it needs no display. "-IgnoreServer" lets the database updater of this process
// take the database for one of this computer's.
#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/NoDisplay.h"
#include "foundation/widgets/ProgramStart.h"
#include "portwarden/widgets/PortwardenStart.h"
#include "portwarden/widgets/f_Main.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (const int status = Helper::CheckProgramArguments(argc, argv, "Portwarden",
                                                         "usage: Portwarden [-auto] [-IgnoreServer]\n",
                                                         {{"-auto"}, {"-IgnoreServer"}});
        status >= 0)
        return status;
    if (Helper::HasCmdLineSwitch("-auto", nullptr)) {
        Helper::DrawWithoutDisplay();
    } else if (const int status = Helper::SayWhenNoDisplay("Portwarden"); status >= 0) {
        return status;
    }
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    Helper::PrepareProgram("Portwarden");
    Helper::CloseOnQuitSignals();
    const int code = Portwarden::RunPortwarden({});
    std::fflush(stdout);
    std::fflush(stderr);
    return DB::EndProgram(code);
}
