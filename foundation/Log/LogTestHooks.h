#pragma once
// Seams for tests of the trace log and the slow-query log: a fixed clock, thread id, tick,
// file names and size limits. Production code never sets them. Not meant to be changed while
// other threads write.
#include <cstdint>
#include <ctime>
#include <string>

namespace Log {

struct CLogTestHooks {
    std::time_t (*now)() = nullptr;         // wall clock (local time is derived from it)
    unsigned long (*threadId)() = nullptr;  // id printed in the thread prefix
    std::uint32_t (*tick)() = nullptr;      // tick count seen by WriteSQLLog
    std::string logFileName;                // replaces LogFileName()
    std::string sqlLogFileName;             // replaces SQLLogFileName()
    std::uint64_t rollOverSize = 0;         // trace log roll-over size; 0: 512 MiB
    std::uint64_t sqlRestartSize = 0;       // SQL.log restart size; 0: 1 MiB
};

void SetTestHooks(const CLogTestHooks& hooks);
void ResetTestHooks();
// The hooks in force (all empty unless a test set them).
CLogTestHooks CurrentTestHooks();

}  // namespace Log
