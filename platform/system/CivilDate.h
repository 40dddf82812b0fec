/*
 * Converts between a calendar date and its day number by counting years from 1 March, so the leap
 * day comes last and the month lengths follow one linear formula. Days are grouped into 400-year
 * eras of 146097 days, after which the calendar repeats, and 719468 shifts day 0 from 1 March of
 * year 0 to 1970-01-01. The static_asserts check sample dates while compiling.
 */
#pragma once
// Proleptic Gregorian calendar arithmetic on day counts since 1970-01-01 (any year, no range
// check). Pure integer arithmetic: usable in hot loops and inside signal handlers.
#include <cstdint>

namespace System {

struct CCivilDate {
    int64_t year;
    unsigned month;  // 1..12
    unsigned day;    // 1..31
};

constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) noexcept {
    // January and February belong to the year before: 2024-02-29 is day 365 of year 2023 and gives
    // 19782.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr CCivilDate CivilFromDays(int64_t z) noexcept {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out leap days: doe 1460 gives 1459 / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Day 25569 of System::TDateTime is 1970-01-01.
constexpr int64_t kUnixEpochDay = 25569;

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1899, 12, 30) == -kUnixEpochDay);
static_assert(CivilFromDays(-kUnixEpochDay).year == 1899 && CivilFromDays(-kUnixEpochDay).month == 12 &&
              CivilFromDays(-kUnixEpochDay).day == 30);
static_assert(CivilFromDays(DaysFromCivil(2024, 2, 29)).day == 29);

}  // namespace System
