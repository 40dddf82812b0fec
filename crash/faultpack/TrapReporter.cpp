#include "crash/faultpack/TrapReporter.h"

#include <string>

#include "crash/faultpack/FaultPack.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"

namespace BugCheck {

namespace {

void ReportTrap(const char* trapFilePath, bool processEnding) {
    if (trapFilePath == nullptr) return;
    if (processEnding) {
        // On the reporter's own thread: the trapped thread may hold the loader's lock (a library
        // was being loaded), which a new thread would wait for until the process ends. Reports
        // already on their way get what is left of the wait.
        CFaultPack().SendToFtpBugServerNow(trapFilePath);
        if (!CFaultPack::WaitForReports(SystemHelper::TrapReporterWaitMs))
            Log::WriteToLog("[%s][W]: a crash report is still being sent as the process ends", "BugCheck::ReportTrap");
        return;
    }
    // The object deletes itself when its upload has finished; nobody keeps a pointer.
    auto* report = new CFaultPack();
    report->SendToFtpBugServer(std::string(trapFilePath), true);
}

}  // namespace

void InstallTrapReporter() {
    // A first lookup made only once a trap ends the process could wait for a lock that the
    // trapped thread holds (the loader's, while a library was being loaded) until the wait for
    // the report runs out.
    CFaultPack::Prepare();
    SystemHelper::SetTrapReporter(&ReportTrap);
    SystemHelper::InstallTrapHandler();
}

}  // namespace BugCheck
