// ChartLoader: loads map files into the database and removes maps from it.
//   ChartLoader [-Dir:<map folder>]
#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/ProgramStart.h"
#include "tools/chartloader/ChartLoaderStart.h"

#include <QApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    // Qt's own options are taken by QApplication; any other argument but the one switch is refused.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-Dir:" && i == 1 && argc == 3) break;  // its value as the next argument
        if (arg == "--help" || arg == "-h" || arg.rfind("-Dir:", 0) != 0 || i > 1) {
            const bool asked = argc == 2 && (arg == "--help" || arg == "-h");
            if (!asked) std::fprintf(stderr, "ChartLoader: unknown argument %s\n", arg.c_str());
            std::fprintf(asked ? stdout : stderr, "usage: ChartLoader [-Dir:<map folder>]\n");
            return asked ? 0 : 1;
        }
    }
    Helper::PrepareProgram("ChartLoader");
    Helper::CloseOnQuitSignals();
    return DB::EndProgram(ChartLoader::RunChartLoader(Helper::ProcessArguments()));
}
