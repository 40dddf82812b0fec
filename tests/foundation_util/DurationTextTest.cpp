// One duration text for the views' lists and the reports. The rows are the spans on which the
// lists' own copy and the reports' one used to disagree: a negative span, and seconds that only
// reach the half minute once rounded to the millisecond.
#include "foundation/Helper/DurationText.h"

#include <gtest/gtest.h>

namespace {

TEST(DurationText, ListsAndReportsReadASpanAlike) {
    const double s = 1.0 / 86400;
    const struct {
        const char* name;
        double span;
        const char* text;
    } rows[] = {
        {"a day, two hours, five minutes and 40 s", (26 * 3600 + 5 * 60 + 40) * s, "26:06"},
        {"59 min 29 s", (59 * 60 + 29) * s, "00:59"},
        {"59 min 30 s", (59 * 60 + 30) * s, "01:00"},
        {"half a minute less 0.4 ms", (59 * 60 + 29.9996) * s, "01:00"},
        {"negative span", -(90 * 60) * s, "01:30"},
        {"100 hours", 100 * 3600 * s, "100:00"},
    };
    for (const auto& row : rows) EXPECT_EQ(Helper::DurationToText(row.span), row.text) << row.name;
}

}  // namespace
