/*
 * Converts between calendar fields, TDateTime day counts, seconds since 1970 and local wall-clock
 * time. Encoding goes through FieldsToSeconds, which checks the ranges before it computes, and
 * then through SecondsToDateTime. CLocalClock takes zone offsets from the system and remembers the
 * last whole hour it looked up, so conversions run fastest when the input moves forward in time.
 */
#include "calccore/devicefiles/DateCodec.h"
#include "platform/system/CivilDate.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>

namespace DeviceFiles {

bool IsValidDate(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool IsValidTime(int h, int mi, int s) {
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60;
}

// On failure out is left untouched, so callers must test the result before using it.
bool FieldsToSeconds(int y, int mo, int d, int h, int mi, int s, int64_t& out) {
    if (!IsValidDate(y, mo, d) || !IsValidTime(h, mi, s)) return false;
    out =
        System::DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

bool EncodeDateTime(int y, int mo, int d, int h, int mi, int s, System::TDateTime& out) {
    int64_t secs;
    if (!FieldsToSeconds(y, mo, d, h, mi, s, secs)) return false;
    out = SecondsToDateTime(secs);
    return true;
}

CDateFields DecodeDateTime(const System::TDateTime& t) {
    // The fraction counts as time of day whatever the sign of the day: -1.25 is day -1 at 06:00.
    const double whole = std::trunc(t.Val);
    long long ms = std::llround(std::fabs(t.Val - whole) * 86400000.0);
    long long days = static_cast<long long>(whole);
    // A fraction just under one day can round up to 24:00:00.000; it is carried into the next day
    // away from zero, so the hour stays below 24.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += t.Val < 0 ? -1 : 1;
    }
    const System::CCivilDate c = System::CivilFromDays(days - System::kUnixEpochDay);
    const long long y = c.year;
    const unsigned m = c.month, d = c.day;
    const long long secs = ms / 1000;
    return {static_cast<int>(y),
            static_cast<int>(m),
            static_cast<int>(d),
            static_cast<int>(secs / 3600),
            static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60),
            static_cast<int>(ms % 1000)};
}

int64_t WholeSeconds(const System::TDateTime& t) {
    // The conversions truncate toward zero and round half up as trunc and llround would for
    // these values, without the library calls (this runs twice per imported point).
    const int64_t days = static_cast<int64_t>(t.Val);
    // Rounding to milliseconds before dropping them absorbs the error of the double, which could
    // otherwise lose a whole second. For 25570.5 this gives 43200000 ms, and the result is 86400 +
    // 43200 = 129600.
    const long long ms = static_cast<long long>(std::fabs(t.Val - static_cast<double>(days)) * 86400000.0 + 0.5);
    const int64_t tod = ms / 1000;
    return (days - static_cast<int64_t>(kUnixEpochDays)) * 86400 + (t.Val < 0 ? -tod : tod);
}

// The full text for a four-digit year needs 20 bytes with its terminator; a smaller buffer gets it
// cut short.
void FormatDateTime(const System::TDateTime& t, char* buf, unsigned size) {
    const CDateFields f = DecodeDateTime(t);
    std::snprintf(buf, size, "%02d.%02d.%04d %02d:%02d:%02d", f.Day, f.Month, f.Year, f.Hour, f.Minute, f.Second);
}

// A failed look-up counts as offset 0, so local time then equals UTC.
int64_t CLocalClock::Offset(int64_t utc) {
    const time_t tt = static_cast<time_t>(utc);
    struct tm tmv;
    if (!localtime_r(&tt, &tmv)) return 0;
    return tmv.tm_gmtoff;
}

int64_t CLocalClock::UtcToLocalSeconds(int64_t utc) {
    // Division truncates toward zero, so negative times are shifted first to round down: -1
    // belongs to the hour starting at -3600.
    const int64_t hour = utc >= 0 ? utc / 3600 * 3600 : (utc - 3599) / 3600 * 3600;
    if (hour != m_HourStart) {
        const int64_t a = Offset(hour), b = Offset(hour + 3599);
        if (a != b) return utc + Offset(utc);  // a clock change inside this hour: no cache
        m_HourStart = hour;
        m_HourOffset = a;
    }
    return utc + m_HourOffset;
}

// Each candidate is converted back and kept if it reads local again, so a skipped hour yields 0.
// When clocks go back from +2 h to +1 h, a repeated time yields local - 7200 and local - 3600,
// earlier first. Entries of out from the returned count on are not set.
int CLocalClock::LocalToUtc(int64_t local, int64_t out[2]) {
    // Offsets in use within a day of the moment cover every candidate.
    const int64_t offs[2] = {Offset(local - 86400), Offset(local + 86400)};
    int n = 0;
    // On an ordinary day the three offsets agree, hence the check for duplicates.
    for (int64_t off : {offs[0], offs[1], Offset(local)}) {
        const int64_t u = local - off;
        if (UtcToLocalSeconds(u) != local) continue;
        bool seen = false;
        for (int i = 0; i < n; ++i) seen |= out[i] == u;
        if (!seen && n < 2) out[n++] = u;
    }
    if (n == 2 && out[0] > out[1]) {
        const int64_t x = out[0];
        out[0] = out[1];
        out[1] = x;
    }
    return n;
}

System::TDateTime NowLocal() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    CLocalClock clock;
    const int64_t local = clock.UtcToLocalSeconds(ts.tv_sec);
    // The nanoseconds join after the zone conversion, which works on whole seconds, so the
    // fraction survives.
    return kUnixEpochDays + (local + ts.tv_nsec / 1e9) / 86400.0;
}

}  // namespace DeviceFiles
