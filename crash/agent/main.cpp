// CrashAgent: the crash reporter process every program starts beside itself (see
// crash/faultpack/CrashAgent.h). Its work lives in FaultPack, whose trace log and settings it
// shares with the programs.
#include "crash/faultpack/CrashAgent.h"

int main(int argc, char** argv) {
    return BugCheck::RunCrashAgent(argc, argv);
}
