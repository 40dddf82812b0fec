// One conversion between TDateTime and Qt's dates and times. The rows are the moments on which
// the dialogs' own copies used to disagree: just before midnight (carried to the next day, kept
// on the same day with 23:59:59.999, or wrapped back to 00:00 of the same day), a value a hair
// below a whole day, and moments before the epoch.
#include "foundation/Helper/PickerDates.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

struct Row {
    const char* name;
    double value;
    QDate date;
    QTime time;
};

const double kMs = 1.0 / 86400000.0;

const Row kRows[] = {
    {"midnight", 45000.0, QDate(2023, 3, 15), QTime(0, 0)},
    {"noon", 45000.5, QDate(2023, 3, 15), QTime(12, 0)},
    {"last millisecond", 45001.0 - kMs, QDate(2023, 3, 15), QTime(23, 59, 59, 999)},
    {"rounds up to midnight", 45001.0 - 0.4 * kMs, QDate(2023, 3, 16), QTime(0, 0)},
    {"a hair below a whole day", 45001.0 - 1e-10, QDate(2023, 3, 16), QTime(0, 0)},
    {"rounds to the millisecond", 45000.25 + 0.6 * kMs, QDate(2023, 3, 15), QTime(6, 0, 0, 1)},
    {"epoch", 0.0, QDate(1899, 12, 30), QTime(0, 0)},
    {"before the epoch", -1.25, QDate(1899, 12, 29), QTime(6, 0)},
};

TEST(PickerDates, MomentsSplitIntoDateAndTimeOfDay) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Helper::DateOf(row.value), row.date);
        EXPECT_EQ(Helper::TimeOf(row.value), row.time);
        EXPECT_EQ(Helper::ToQDateTime(row.value), QDateTime(row.date, row.time));
    }
}

TEST(PickerDates, JoinedMomentsSplitBackUnchanged) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const System::TDateTime joined = Helper::JoinDateTime(row.date, row.time);
        EXPECT_EQ(Helper::DateOf(joined), row.date);
        EXPECT_EQ(Helper::TimeOf(joined), row.time);
        EXPECT_EQ(Helper::FromQDateTime(QDateTime(row.date, row.time)).Val, joined.Val);
    }
}

TEST(PickerDates, TimeOfDayIsADurationOnDayZero) {
    EXPECT_DOUBLE_EQ(Helper::TimeOfDay(QTime(6, 0)).Val, 0.25);
    EXPECT_DOUBLE_EQ(Helper::TimeOfDay(QTime()).Val, 0.0);
    // A duration just short of a day shows as 00:00 in a time picker, as it always has.
    EXPECT_EQ(Helper::TimeOf(1.0 - 0.2 * kMs), QTime(0, 0));
    EXPECT_EQ(Helper::TimeOf(2.5), QTime(12, 0));
}

}  // namespace
