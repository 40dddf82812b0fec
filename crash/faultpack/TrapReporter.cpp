#include "crash/faultpack/TrapReporter.h"

#include <mutex>
#include <string>

#include "crash/faultpack/CrashAgent.h"
#include "crash/faultpack/FaultPack.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"

namespace BugCheck {

namespace {

// The in-process reporter: for traps that the reporter process could not take (it could not be
// started, it died, or it did not answer in time).
void ReportTrap(const char* trapFilePath, bool processEnding) {
    if (trapFilePath == nullptr) return;
    if (processEnding) {
        // On the handler's reporter thread: the trapped thread may hold the loader's lock (a
        // library was being loaded), which a new thread would wait for until the process ends.
        // One attempt: the process ends within the handler's bound, and a file that did not go
        // is sent at the program's next start.
        CFaultPack().SendTrapNow(trapFilePath, 0);
        if (!CFaultPack::WaitForReports(SystemHelper::TrapReporterWaitMs))
            Log::WriteToLog("[%s][W]: a crash report is still being sent as the process ends", "BugCheck::ReportTrap");
        return;
    }
    // The object deletes itself when its upload has finished; nobody keeps a pointer.
    auto* report = new CFaultPack();
    report->SendTrapToFtpBugServer(std::string(trapFilePath), true);
}

}  // namespace

void InstallTrapReporter() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Settings and paths fixed now: a trap may come while its thread holds Torvel.ini, the
        // trace log or the loader's lock.
        CFaultPack::Prepare();
        SystemHelper::SetTrapReporter(&ReportTrap);
        // The reporter process first: a trap caught at all finds it there to take the file.
        const int agent = StartCrashAgent();
        SystemHelper::InstallTrapHandler();
        WaitUntilListening(agent);
    });
}

}  // namespace BugCheck
