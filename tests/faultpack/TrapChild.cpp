// A program that sets up crash reporting as every deliverable does, then traps.
#include <csignal>

#include "crash/faultpack/TrapReporter.h"
#include "foundation/Log/Log.h"

int main() {
    BugCheck::InstallTrapReporter();
    Log::WriteToLog("[%s]: about to trap", "TrapChild::main");
    std::raise(SIGSEGV);
    return 0;  // not reached: the trap ends the process
}
