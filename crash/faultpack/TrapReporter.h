#pragma once
// Connects the trap handler to the crash reports: every trap file is sent as a report.
#include "crash/faultpack/Export.h"

namespace BugCheck {

// Fixes the report settings (CFaultPack::Prepare), installs the trap handler and starts the
// program's reporter process (CrashAgent.h), which each trap file is handed to; FaultPack in
// the program is the reporter where that process is missing. Programs call it once at start;
// calling it again does no harm.
FAULTPACK_API void InstallTrapReporter();

}  // namespace BugCheck
