#pragma once
// Millisecond tick count of a monotonic clock, wrapping at 32 bits (the system's GetTickCount).
#include <cstdint>

namespace SystemHelper {

std::uint32_t GetTickCount();

}  // namespace SystemHelper
