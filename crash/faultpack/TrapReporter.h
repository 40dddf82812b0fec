#pragma once
// Connects the trap handler to FaultPack: every trap file is sent as a report.
#include "crash/faultpack/Export.h"

namespace BugCheck {

// Registers FaultPack as the trap reporter and installs the trap handler. Programs call it
// once at start; calling it again does no harm. For a trap that ends the process the report
// is finished (or its bounded time-outs ran out) before the process ends.
FAULTPACK_API void InstallTrapReporter();

}  // namespace BugCheck
