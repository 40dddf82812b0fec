#include "crash/faultpack/TrapReporter.h"
#include "foundation/Helper/CmdLine.h"
#include "tools/plugdeploy/PlugDeploy.h"

#include <clocale>
#include <iostream>

int main() {
    BugCheck::InstallTrapReporter();
    std::setlocale(LC_NUMERIC, "C");
    return PlugDeploy::Run(Helper::ProcessArguments(), std::cout);
}
