/*
 * Hands the layer's trace lines, slow statements and clock reads to the functions installed by
 * SetLogSink. Without them, lines go to standard error, the clock is the system's monotonic one
 * and slow statements are dropped. IsSlow only tests the elapsed time; RecordSlowQuery passes on
 * whatever it is given without testing the limit again.
 */
#include "platform/ibx/IbxLog.h"

#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace IBX {
namespace {

// Atomics rather than a lock: every execution reads the clock and the threshold.
std::atomic<void (*)(const char*)> g_trace{nullptr};
std::atomic<void (*)(std::uint32_t, const std::string&, const std::vector<std::string>&)> g_slowQuery{nullptr};
std::atomic<std::uint32_t (*)()> g_tick{nullptr};
std::atomic<long long> g_slowQueryMs{2000};

}  // namespace

void SetLogSink(const CLogSink& sink) {
    g_trace.store(sink.trace);
    g_slowQuery.store(sink.slowQuery);
    g_tick.store(sink.tick);
    g_slowQueryMs.store(sink.slowQueryMs);
}

void TraceLog(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (auto trace = g_trace.load())
        trace(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

std::uint32_t Tick() {
    // Loaded once into a local, so the pointer tested is the one called.
    if (auto tick = g_tick.load(std::memory_order_relaxed)) return tick();
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

bool IsSlow(long long elapsedMs) {
    const long long limit = g_slowQueryMs.load(std::memory_order_relaxed);
    // The limit itself is not slow: at 2000, both 2001 and -2001 count. Without a slow-query
    // function nothing does.
    return g_slowQuery.load(std::memory_order_relaxed) && (elapsedMs > limit || elapsedMs < -limit);
}

void RecordSlowQuery(std::uint32_t startTick, const std::string& sql, const std::vector<std::string>& params) {
    if (auto slowQuery = g_slowQuery.load()) slowQuery(startTick, sql, params);
}

}  // namespace IBX
