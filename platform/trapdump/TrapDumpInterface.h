#pragma once
// The interface of the optional TrapDump library (libTrapDump.so beside the executable or on
// the library path). The library exports "HEX_QueryInterface" (no arguments) returning a
// pointer to this table; the handler uses it only when `version` is TrapDumpInterfaceVersion.
// Every entry is called from a signal handler and must be async-signal-safe; entries write
// only through the writer they are given (a printf subset: flags - 0, width, precision,
// length hh h l ll z j t, conversions d i u x X o p s c %).
#include <signal.h>
#include <cstdint>

extern "C" {

typedef int (*TrapDumpWriter)(const char* format, ...);

struct TrapDumpInterface {
    std::uint32_t version;
    void (*end)(void);  // after the trap file is closed
    // `context`: the ucontext_t of the trap (may be null); `maxFrames`: 8191; `flags`: 0.
    void (*stack)(TrapDumpWriter writer, const void* context, int maxFrames, int flags);
    // Signal traps only: the signal's siginfo_t and ucontext_t.
    void (*exception)(TrapDumpWriter writer, const siginfo_t* info, const void* context);
    void (*begin)(TrapDumpWriter writer);
};

typedef const TrapDumpInterface* (*TrapDumpQueryInterface)(void);
}

namespace SystemHelper {
constexpr std::uint32_t TrapDumpInterfaceVersion = 22012003;
constexpr const char* TrapDumpLibraryName = "libTrapDump.so";
constexpr const char* TrapDumpQueryName = "HEX_QueryInterface";

// The name written for a trapping signal (async-signal-safe).
inline const char* TrapSignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}
}  // namespace SystemHelper
