/*
 * Reads the monotonic clock as 32-bit milliseconds.
 */
#include "foundation/SystemHelper/Tick.h"

#include <ctime>

namespace SystemHelper {

std::uint32_t GetTickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Wraps to 0 after about 49.7 days; unsigned subtraction still gives shorter intervals across
    // the wrap.
    return static_cast<std::uint32_t>(ms);
}

}  // namespace SystemHelper
