#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/SystemHelper/QuitSignals.h"
#include "tools/plugdeploy/PlugDeploy.h"

#include <clocale>
#include <iostream>

int main() {
    BugCheck::InstallTrapReporter();
    SystemHelper::InstallEndOnSignals();
    std::setlocale(LC_NUMERIC, "C");
    const int code = SystemHelper::ToolStatus(PlugDeploy::Run(Helper::ProcessArguments(), std::cout));
    // What it printed is said before the end, which may be cut at its bound.
    std::cout.flush();
    return DB::EndProgram(code);
}
