#pragma once
// Where the client layer's diagnostics go. The layer has no log of its own: the program's
// logging installs a sink when it starts (foundation's trace log does so as it loads). Without
// one, lines go to standard error and slow statements are not recorded.
#include <cstdint>
#include <string>
#include <vector>

namespace IBX {

struct CLogSink {
    // One trace line, without time stamp or line end. Must not throw.
    void (*trace)(const char* line) = nullptr;
    // A statement that ran longer than `slowQueryMs`; `startTick` is `tick()` at its start, the
    // values are its parameters as text. Must not throw.
    void (*slowQuery)(std::uint32_t startTick, const std::string& sql, const std::vector<std::string>& params) = nullptr;
    // Milliseconds of a monotonic clock, wrapping at 32 bits; null: the layer's own.
    std::uint32_t (*tick)() = nullptr;
    long long slowQueryMs = 2000;
};

void SetLogSink(const CLogSink& sink);

// printf-style; formats and hands the line to the sink.
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::uint32_t Tick();
// True when an execution of `elapsedMs` (either direction of the tick) is to be recorded.
bool IsSlow(long long elapsedMs);
void RecordSlowQuery(std::uint32_t startTick, const std::string& sql, const std::vector<std::string>& params);

}  // namespace IBX
