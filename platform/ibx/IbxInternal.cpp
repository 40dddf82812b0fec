/*
 * Turns the Firebird client's status vectors into exceptions and converts dates, times and numbers
 * between Firebird's forms, doubles and locale-free text. Raise walks a vector once for its codes
 * and texts and takes the message from StatusText. Parsed dates become days from Firebird's origin
 * and are then shifted by kDateShift to the TDateTime origin. Encoding, decoding and parsing share
 * one sign rule for values before that origin and must change together. The parsers report bad
 * text by returning false.
 */
#include "platform/ibx/IbxInternal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/system/CivilDate.h"
#include "platform/ibx/FirebirdEnv.h"
#include "platform/ibx/IBError.h"

namespace Ibx {

// The wrapper works on m_status, so m_status must stay declared before it: members are initialised
// in declaration order, whatever this list says.
TStatus::TStatus() : m_status(Master()->getStatus()), m_wrapper(m_status) {}

TStatus::~TStatus() {
    m_status->dispose();
}

std::string StatusText(const Firebird::IStatus* status) {
    std::vector<char> buf(4096);
    // The buffer starts zeroed and its last byte is withheld from the call, so the text is
    // terminated even when a long message fills it; what does not fit in 4095 bytes is cut.
    Util()->formatStatus(buf.data(), static_cast<unsigned>(buf.size() - 1), const_cast<Firebird::IStatus*>(status));
    std::string text(buf.data());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

void Raise(const Firebird::IStatus* status) {
    const intptr_t* v = status->getErrors();
    std::vector<int> codes, systemErrors;
    std::vector<std::string> systemTexts;
    for (const intptr_t* p = v; p && *p != isc_arg_end;) {
        const intptr_t arg = *p++;
        if (arg == isc_arg_gds) {
            codes.push_back(static_cast<int>(*p++));
        } else if (arg == isc_arg_unix) {
            systemErrors.push_back(static_cast<int>(*p++));
        } else if (arg == isc_arg_interpreted) {
            const char* text = reinterpret_cast<const char*>(*p++);
            systemTexts.push_back(text ? text : "");
        } else if (arg == isc_arg_cstring) {
            // A cstring argument takes two slots after its tag, a length and a pointer. Skipping
            // just one would read the pointer as the next tag and lose step with the rest of the
            // vector.
            p += 2;
        } else {
            ++p;
        }
    }
    const int sqlCode = static_cast<int>(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(v)));
    const int first = codes.empty() ? 0 : codes.front();
    throw EIBInterBaseError(sqlCode, first, std::move(codes), StatusText(status), std::move(systemErrors), std::move(systemTexts));
}

// ---- dates ---------------------------------------------------------------------------------

namespace {

constexpr int64_t kMsPerDay = 86400000;

using System::DaysFromCivil;

constexpr int64_t kFbEpochUnix = DaysFromCivil(1858, 11, 17);

}  // namespace

void EncodeDateTime(double value, ISC_DATE& date, ISC_TIME& time) {
    // Negative values keep their time of day as a positive fraction (-1.25 is the day before
    // the origin at 06:00), as System::TDateTime counts.
    const int sign = value < 0 ? -1 : 1;
    // trunc rather than floor, so that the fraction is measured from the day nearer zero: -1.25
    // gives day -1 and 21600000 ms, stored as date 15017 and time 216000000.
    int64_t days = static_cast<int64_t>(std::trunc(value));
    int64_t ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
    // Rounding can reach a full day, which is no time of day: 1.999999999 gives day 1 and 86400000
    // ms, and is stored as day 2 at 00:00.
    if (ms >= kMsPerDay) {
        days += sign;
        ms -= kMsPerDay;
    }
    date = static_cast<ISC_DATE>(days + kDateShift);
    time = static_cast<ISC_TIME>(ms * 10);
}

double DecodeDateTime(ISC_DATE date, ISC_TIME time) {
    const double days = static_cast<double>(date) - kDateShift;
    const double frac = static_cast<double>(time) / (kMsPerDay * 10.0);
    return days >= 0 ? days + frac : days - frac;
}

std::string FormatDate(ISC_DATE date) {
    const System::CCivilDate c = System::CivilFromDays(kFbEpochUnix + date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month, c.day);
    return buf;
}

std::string FormatTime(ISC_TIME time) {
    const unsigned ms = (time + 5) / 10;  // 1/10000 s to ms, rounded
    // From 863999995 on, rounding reaches 24:00:00.000; there is no date here to carry into, so
    // the text stays at 23:59:59.999.
    const unsigned total = ms >= kMsPerDay ? static_cast<unsigned>(kMsPerDay - 1) : ms;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", total / 3600000, total / 60000 % 60, total / 1000 % 60,
                  total % 1000);
    return buf;
}

namespace {

// Takes at most maxDigits digits and leaves the rest unread. p has moved even when the result is
// false, so a caller that tries another form must restore it; out is set only on success.
bool ReadNum(const char*& p, const char* end, int minDigits, int maxDigits, int& out) {
    const char* start = p;
    int v = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - start < maxDigits) v = v * 10 + (*p++ - '0');
    if (p - start < minDigits) return false;
    out = v;
    return true;
}

bool ParseTimePart(const char*& p, const char* end, int64_t& ms) {
    int h = 0, n = 0, s = 0, z = 0;
    if (!ReadNum(p, end, 1, 2, h) || p >= end || *p != ':') return false;
    ++p;
    if (!ReadNum(p, end, 2, 2, n)) return false;
    if (p < end && *p == ':') {
        ++p;
        if (!ReadNum(p, end, 2, 2, s)) return false;
        if (p < end && *p == '.') {
            ++p;
            const char* fs = p;
            if (!ReadNum(p, end, 1, 4, z)) return false;
            const auto digits = p - fs;
            // Fractions to milliseconds: ".5" is 500 ms, ".1234" rounds to 123 ms.
            if (digits == 1)
                z *= 100;
            else if (digits == 2)
                z *= 10;
            else if (digits == 4)
                z = (z + 5) / 10;
        }
    }
    if (h > 23 || n > 59 || s > 59 || z > 999) return false;
    ms = ((h * 60 + n) * 60 + s) * 1000LL + z;
    return true;
}

}  // namespace

bool ParseDateTime(const std::string& text, double& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;
    int a = 0, b = 0, c = 0;
    const char* save = p;
    int64_t days = 0;
    bool haveDate = false;
    // The forms are told apart by the first number and the character after it: four digits and
    // '-', one or two digits and '.', otherwise a time alone. Once a separator has matched, a
    // later error rejects the text instead of trying the next form.
    if (ReadNum(p, end, 4, 4, a) && p < end && *p == '-') {
        ++p;
        if (!ReadNum(p, end, 1, 2, b) || p >= end || *p != '-') return false;
        ++p;
        if (!ReadNum(p, end, 1, 2, c)) return false;
        haveDate = true;
        std::swap(a, c);  // a = day, c = year
    } else {
        p = save;
        if (ReadNum(p, end, 1, 2, a) && p < end && *p == '.') {
            ++p;
            if (!ReadNum(p, end, 1, 2, b) || p >= end || *p != '.') return false;
            ++p;
            if (!ReadNum(p, end, 4, 4, c)) return false;
            haveDate = true;
        } else {
            p = save;
        }
    }
    if (haveDate) {
        if (b < 1 || b > 12 || a < 1 || a > 31) return false;
        const int64_t dn = DaysFromCivil(c, static_cast<unsigned>(b), static_cast<unsigned>(a));
        if (static_cast<int>(System::CivilFromDays(dn).day) != a) return false;  // 31.02 and the like
        // First to days from Firebird's origin, then to TDateTime days: 1900-01-01 is 15020 in the
        // first count and 2 in the second.
        days = dn - kFbEpochUnix - kDateShift;
        if (p < end) {
            if (*p != ' ' && *p != 'T') return false;
            ++p;
        }
    }
    int64_t ms = 0;
    if (p < end) {
        if (!ParseTimePart(p, end, ms) || p != end) return false;
    } else if (!haveDate) {
        return false;
    }
    const double frac = static_cast<double>(ms) / kMsPerDay;
    value = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
    return true;
}

// ---- numbers -------------------------------------------------------------------------------

std::string FormatDouble(double v) {
    char buf[64];
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // double, so the buffer cannot run out.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string FormatScaled(int64_t v, int scale) {
    if (scale >= 0) {
        std::string s = std::to_string(v);
        if (v != 0) s.append(static_cast<size_t>(scale), '0');
        return s;
    }
    const bool neg = v < 0;
    // Work on the magnitude as unsigned so INT64_MIN does not overflow.
    uint64_t mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    const std::string digits = std::to_string(mag);
    const size_t decimals = static_cast<size_t>(-scale);
    // Padding leaves at least one digit before the point: -5 with scale -2 has the digits "5",
    // padded to "005", and gives "-0.05".
    const std::string padded =
        digits.size() <= decimals ? std::string(decimals - digits.size() + 1, '0') + digits : digits;
    const size_t intLen = padded.size() - decimals;
    return (neg ? "-" : "") + padded.substr(0, intLen) + "." + padded.substr(intLen);
}

namespace {
// The whole text, blanks around it and a leading '+' aside, must be the number.
template <class T>
bool ParseNumber(const std::string& text, T& value) {
    std::string_view s(text);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // from_chars stops at the first character that does not fit, so "12.5" read as an integer
    // leaves ".5" and fails the end test; a number out of range sets ec. It takes no leading '+',
    // hence the line above.
    auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}
}  // namespace

bool ParseInt64(const std::string& text, int64_t& value) {
    return ParseNumber(text, value);
}

bool ParseDouble(const std::string& text, double& value) {
    return ParseNumber(text, value);
}

std::string Upper(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace Ibx
