// Portwarden: the settings of the data-receiving server. "-auto" stores the settings, installs
// and restarts the service without showing the window and ends (exit code 0 when all went well,
// 128 + the signal when SIGTERM, SIGINT or SIGHUP stopped it, 124 when its end was cut at the
// end's bound).
#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/ProgramStart.h"
#include "portwarden/widgets/PortwardenStart.h"
#include "portwarden/widgets/f_Main.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    // Qt's own options are taken by QApplication; any other argument but "-auto" is refused.
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "-auto") != 0)) {
        const bool asked = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        if (!asked)
            for (int i = 1; i < argc; ++i)
                if (std::strcmp(argv[i], "-auto") != 0) {
                    std::fprintf(stderr, "Portwarden: unknown argument %s\n", argv[i]);
                    break;
                }
        std::fprintf(asked ? stdout : stderr, "usage: Portwarden [-auto]\n");
        return asked ? 0 : 1;
    }
    Helper::PrepareProgram("Portwarden");
    Helper::CloseOnQuitSignals();
    const int code = Portwarden::RunPortwarden({});
    std::fflush(stdout);
    std::fflush(stderr);
    return DB::EndProgram(code);
}
