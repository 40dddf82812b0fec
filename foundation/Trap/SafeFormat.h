#pragma once
// A printf subset that is async-signal-safe (no allocation, no locale, no locks): the trap
// writer formats with it. Flags - and 0, width and precision (digits or *), length hh h l ll
// z j t, conversions d i u x X o p s c and %%.
#include <cstdarg>
#include <cstddef>

namespace SystemHelper {

// Formats into `out` (always terminated when `capacity` > 0); returns the full length the
// result would have, like vsnprintf.
int SafeVFormat(char* out, std::size_t capacity, const char* format, va_list args);
int SafeFormat(char* out, std::size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace SystemHelper
