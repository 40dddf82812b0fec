/*
 * Reduces a span to whole minutes and prints them as hours and minutes.
 */
#include "foundation/Helper/DurationText.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace Helper {

std::string DurationToText(const System::TDateTime& span, bool round) {
    const long long ms = std::llround(std::fabs(span.Val) * 86400000.0);
    const long long seconds = ms / 1000;
    long long minutes = seconds / 60;
    // 27:04:30 is 1624 minutes and 30 seconds; it becomes 1625, printed "27:05".
    if (round && seconds % 60 >= 30) ++minutes;
    return fmt::format("{:02d}:{:02d}", minutes / 60, minutes % 60);
}

}  // namespace Helper
