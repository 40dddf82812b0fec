// ChartLoader: loads map files into the database and removes maps from it.
//   ChartLoader [-Dir:<map folder>]
#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/NoDisplay.h"
#include "foundation/widgets/ProgramStart.h"
#include "tools/chartloader/ChartLoaderStart.h"

#include <QApplication>

// Turns away bad starts first, then sets up the trap reporter and the Qt application, and passes
// the window run's result through the common program end as the exit code.
int main(int argc, char** argv) {
    // A status of 0 or more is the exit code and ends the start here; a negative one lets it go
    // on.
    if (const int status = Helper::CheckProgramArguments(argc, argv, "ChartLoader",
                                                         "usage: ChartLoader [-Dir:<map folder>]\n", {{"-Dir:", true}});
        status >= 0)
        return status;
    // Must come before QApplication, whose constructor aborts the process when it cannot reach a
    // display.
    if (const int status = Helper::SayWhenNoDisplay("ChartLoader"); status >= 0) return status;
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    Helper::PrepareProgram("ChartLoader");
    Helper::CloseOnQuitSignals();
    return DB::EndProgram(ChartLoader::RunChartLoader(Helper::ProcessArguments()));
}
