#pragma once
// Helper::DurationToText: a span as hours and minutes, "%02d:%02d", with all hours of the span
// (days x 24 + hours), so that 27 hours read "27:05" where a time of day would wrap.
#include "platform/system/DateTime.h"

#include <string>

namespace Helper {

// With round (the lists' and statistics' way), 30 seconds and more add a minute (carried into
// the hours); without, they are dropped. The span is rounded to the millisecond first; a
// negative span reads as its length.
std::string DurationToText(const System::TDateTime& span, bool round = true);

}  // namespace Helper
