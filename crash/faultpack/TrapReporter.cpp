#include "crash/faultpack/TrapReporter.h"

#include <string>

#include "crash/faultpack/FaultPack.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"

namespace BugCheck {

namespace {

void ReportTrap(const char* trapFilePath, bool processEnding) {
    if (trapFilePath == nullptr) return;
    // The object deletes itself when its upload has finished; nobody keeps a pointer.
    auto* report = new CFaultPack();
    report->SendToFtpBugServer(std::string(trapFilePath), true);
    if (processEnding && !CFaultPack::WaitForReports(SystemHelper::TrapReporterWaitMs))
        Log::WriteToLog("[%s][W]: the crash report is still being sent as the process ends", "BugCheck::ReportTrap");
}

}  // namespace

void InstallTrapReporter() {
    SystemHelper::SetTrapReporter(&ReportTrap);
    SystemHelper::InstallTrapHandler();
}

}  // namespace BugCheck
