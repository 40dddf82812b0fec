#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/SystemHelper/QuitSignals.h"
#include "tools/plugdeploy/PlugDeploy.h"

#include <clocale>
#include <iostream>

int main() {
    BugCheck::InstallTrapReporter();
    SystemHelper::InstallEndOnSignals();
    std::setlocale(LC_NUMERIC, "C");
    return DB::EndProgram(PlugDeploy::Run(Helper::ProcessArguments(), std::cout));
}
