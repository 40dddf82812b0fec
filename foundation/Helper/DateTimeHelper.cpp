/*
 * Converts between day-count time stamps, calendar parts and text. Split separates a stamp into a
 * day number and a time of day; DecodeDateTime turns these into calendar parts, on which the
 * time-of-day comparison and the text output rely. In the other direction, TextToDateTime cuts its
 * text into number groups, and EncodeDate and EncodeTime check them and return the two halves of
 * the stamp. Before day 0 the time counts away from zero, so -1.25 is 06:00 on 29 December 1899,
 * and the halves must be subtracted there, not added.
 */
#include "foundation/Helper/DateTimeHelper.h"

#include "platform/system/Exception.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace Helper {

namespace {

constexpr long long kMsPerDay = 86400000LL;
constexpr double kMsPerDayD = 86400000.0;

// Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
std::chrono::sys_days Epoch() { return std::chrono::sys_days{std::chrono::year{1899} / 12 / 30}; }

// Day number and milliseconds of the day. A negative value keeps its date in the whole part
// and its time in the absolute fraction, as the time stamps have always been read.
void Split(double value, long long& days, long long& ms) {
    // Truncation keeps -1.25 on day -1 at 06:00; floor would read it as day -2 at 18:00.
    const double whole = std::trunc(value);
    days = static_cast<long long>(whole);
    ms = std::llround(std::fabs(value - whole) * kMsPerDayD);
    // 23:59:59.9996 rounds to 86400000 ms, a full day. It becomes 00:00 of the next day, so that
    // the decoded hour stays below 24.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++days;
    }
}

}  // namespace

DateTimeParts DecodeDateTime(const System::TDateTime& value) {
    long long days = 0, ms = 0;
    Split(value.Val, days, ms);
    const std::chrono::year_month_day ymd{Epoch() + std::chrono::days{days}};
    DateTimeParts p;
    p.Year = static_cast<int>(ymd.year());
    p.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    p.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

System::TDateTime EncodeDate(int year, int month, int day) {
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    // ok() knows month lengths and leap years: 29.02.2024 passes, 29.02.2023 throws.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || !ymd.ok())
        throw System::Exception("Invalid argument to date encode");
    return static_cast<double>((std::chrono::sys_days{ymd} - Epoch()).count());
}

System::TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw System::Exception("Invalid argument to time encode");
    // The result is a fraction of a day: 06:00 is 21600000 / 86400000 = 0.25.
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMsPerDayD;
}

System::TDateTime Now() {
    // The clock is read once, so the date and the time belong to the same instant even around
    // midnight.
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    ::localtime_r(&ts.tv_sec, &tm);
    // tm_sec may be 60 in a leap second, which EncodeTime would refuse with an exception, hence
    // the cap at 59.
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).Val +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000))
               .Val;
}

System::TDateTime DatePart(const System::TDateTime& value) { return std::trunc(value.Val); }

System::TDateTime TimePart(const System::TDateTime& value) { return std::fabs(value.Val - std::trunc(value.Val)); }

bool IsSameTimeOfDay(const System::TDateTime& a, const System::TDateTime& b) {
    // Compares decoded parts, because the same clock time on two dates can differ in the last bits
    // of the fraction.
    const DateTimeParts pa = DecodeDateTime(a), pb = DecodeDateTime(b);
    return pa.Hour == pb.Hour && pa.Minute == pb.Minute && pa.Second == pb.Second &&
           pa.Millisecond == pb.Millisecond;
}

bool IsEqualDateTime(const System::TDateTime& a, const System::TDateTime& b) {
    return std::fabs(a.Val - b.Val) < 0.5 / 86400.0;
}

System::TDateTime SecondsToDateTime(int seconds) {
    const int rest = seconds % 86400;
    // 90000 seconds are 1 day plus 3600 seconds, about 1.041667.
    return static_cast<double>(seconds / 86400) + rest * 1000.0 / kMsPerDayD;
}

System::TDateTime MillisecondsToDateTime(int milliseconds) {
    return SecondsToDateTime(milliseconds / 1000).Val + (milliseconds % 1000) / kMsPerDayD;
}

std::string DateTimeToText(const System::TDateTime& value) {
    const DateTimeParts p = DecodeDateTime(value);
    char buf[64];
    // The parts are already rounded, so a time less than half a millisecond from midnight prints
    // as a date alone.
    if (p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.Day, p.Month, p.Year);
    else if (p.Millisecond != 0)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d.%03d", p.Day, p.Month, p.Year, p.Hour, p.Minute,
                      p.Second, p.Millisecond);
    else
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", p.Day, p.Month, p.Year, p.Hour, p.Minute,
                      p.Second);
    return buf;
}

// Collects digits into number and stores it when a separator or the end of the text closes the
// group. In "05.03.2024 14:07:09.250" the dots and the blank close the date groups, the colons
// close 14 and 7, the last dot closes 9, and the end closes 250.
bool ParseDateTimeGroups(const char* text, short date[3], short time[4]) {
    if (!text) text = "";
    int dateCount = 0, timeCount = 0;
    bool timeMode = false;
    bool haveDigits = false;
    long number = 0;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    auto pushTime = [&]() {
        if (timeCount >= 4) return false;
        time[timeCount++] = static_cast<short>(number);
        return true;
    };
    auto pushDate = [&]() {
        if (dateCount >= 3) return false;
        date[dateCount++] = static_cast<short>(number);
        return true;
    };
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
            // A number that does not fit its short field would be read as a wrong value.
            if (number > 32767) return false;
            haveDigits = true;
            continue;
        }
        // Blanks with no number pending are skipped; after digits, a blank closes a date group but
        // is refused once the time has begun.
        if (isBlank(c) && !haveDigits) continue;
        // A dot belongs to the time only after hours and minutes are stored, where it closes the
        // seconds.
        const bool timeSeparator = c == ':' || (c == '.' && timeMode && timeCount == 2);
        if (timeSeparator) {
            if (!pushTime()) return false;
            timeMode = true;
        } else if (timeMode || (c != '.' && !isBlank(c))) {
            return false;
        } else if (!pushDate()) {
            return false;
        }
        number = 0;
        haveDigits = false;
    }
    if (haveDigits && !(timeMode ? pushTime() : pushDate())) return false;
    // A date needs all three groups, and an hour needs its minutes: "14:" is refused.
    return timeCount != 1 && (dateCount == 0 || dateCount == 3);
}

System::TDateTime TextToDateTime(const std::string& text) {
    short date[3] = {0, 0, 0};
    short time[4] = {0, 0, 0, 0};
    if (!ParseDateTimeGroups(text.c_str(), date, time))
        throw System::Exception("Date/time convert errror: '" + text + "'");
    const double timeOfDay = EncodeTime(time[0], time[1], time[2], time[3]).Val;
    // A zero day or month, as when the text has no date, gives the time alone.
    if (date[0] == 0 || date[1] == 0) return timeOfDay;
    int year = date[2];
    if (year < 100) {
        const time_t now = ::time(nullptr);
        struct tm tm {};
        ::localtime_r(&now, &tm);
        // Integer division keeps the century: in 2024, year 24 becomes 24 + 2000.
        year += (tm.tm_year + 1900) / 100 * 100;
    }
    const double day = EncodeDate(year, date[1], date[0]).Val;
    // Before day 0 the time is subtracted: 29.12.1899 12:00 is -1 - 0.5 = -1.5, which Split reads
    // back correctly.
    return day >= 0 ? day + timeOfDay : day - timeOfDay;
}

}  // namespace Helper
