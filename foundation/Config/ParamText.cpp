#include "foundation/Config/ParamText.h"

#include "foundation/System/Exception.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace Config {

namespace {

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// 1899-12-30 as days from 1970-01-01.
constexpr std::int64_t kEpochShift = -25569;

const char* SkipBlanks(const char* p, const char* end)
{
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f'))
        ++p;
    return p;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits "d.m.y h:n:s.z" into its groups; false when the text is not in that shape.
bool ParseGroups(const std::string& text, int date[3], int time[4], int& dateCount, int& timeCount)
{
    dateCount = timeCount = 0;
    bool timeMode = false;
    bool haveDigits = false;
    long long number = 0;
    auto push = [&](bool toTime) {
        const int value = static_cast<int>(haveDigits ? number : 0);
        number = 0;
        haveDigits = false;
        if (toTime) {
            if (timeCount >= 4)
                return false;
            time[timeCount++] = value;
        } else {
            if (dateCount >= 3)
                return false;
            date[dateCount++] = value;
        }
        return true;
    };
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (number < 1000000000)
                number = number * 10 + (c - '0');
            haveDigits = true;
            continue;
        }
        if (IsBlank(c) && !haveDigits)
            continue;
        if (c == ':' || (c == '.' && timeMode && timeCount == 2)) {
            if (!push(true))
                return false;
            timeMode = true;
        } else if (timeMode || (c != '.' && !IsBlank(c))) {
            return false;
        } else if (!push(false)) {
            return false;
        }
    }
    if (haveDigits && !push(timeMode))
        return false;
    return timeCount != 1 && (dateCount == 0 || dateCount == 3);
}

int CurrentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

}  // namespace

std::string IntToStr(int value) { return fmt::format("{}", value); }

std::string BoolToStr(bool value) { return value ? "1" : "0"; }

std::string FloatToStr(const double& value) { return fmt::format("{:f}", value); }

std::string UIntToStr(unsigned value) { return fmt::format("{}", value); }

std::string UIntToFloatStr(unsigned value) { return FloatToStr(static_cast<double>(value)); }

int ParamToInt(const std::string& text)
{
    const char* p = SkipBlanks(text.data(), text.data() + text.size());
    const char* end = text.data() + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    std::uint64_t value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<unsigned>(*p - '0');  // wraps like a 32-bit atol
    const std::uint32_t low = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<int>(low);
}

double ParamToDouble(const std::string& text)
{
    const char* end = text.data() + text.size();
    const char* p = SkipBlanks(text.data(), end);
    if (p != end && *p == '+')
        ++p;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        return std::strtod(p, nullptr);
    return ec == std::errc() ? value : 0.0;
}

std::string DateTimeToParam(System::TDateTime value)
{
    const double v = value;
    const double whole = std::trunc(v);
    std::int64_t ms = std::llround(std::fabs(v - whole) * 86400000.0);
    std::int64_t day = static_cast<std::int64_t>(whole);
    if (ms >= 86400000) {  // rounding reached the next day
        ms -= 86400000;
        day += v < 0 ? -1 : 1;
    }
    int y, m, d;
    CivilFromDays(day + kEpochShift, y, m, d);
    return fmt::format("{:02d}.{:02d}.{:04d} {:02d}:{:02d}:{:02d}.{:03d}", d, m, y,
                       static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                       static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
}

System::TDateTime ParamAsDateTime(const CStoredParams& params, int key, System::TDateTime def)
{
    const auto found = params.find(key);
    if (found == params.end())
        return def;
    const std::string& text = found->second;
    int date[3] = {0, 0, 0};
    int time[4] = {0, 0, 0, 0};
    int dateCount, timeCount;
    if (!ParseGroups(text, date, time, dateCount, timeCount))
        throw System::Exception(fmt::format("Date/time convert errror: '{}'", text));

    const auto outOfRange = [&] { return System::TDateTime(ParamToDouble(text)); };
    if (time[0] > 23 || time[1] > 59 || time[2] > 59 || time[3] > 999)
        return outOfRange();
    const double timeOfDay = (((time[0] * 60.0 + time[1]) * 60.0 + time[2]) * 1000.0 + time[3]) / 86400000.0;
    int day = date[0], month = date[1], year = date[2];
    if (day == 0 || month == 0)
        return System::TDateTime(timeOfDay);
    if (year < 100)
        year += CurrentYear() / 100 * 100;  // two-digit years belong to the current century
    if (month < 1 || month > 12 || year < 1 || year > 9999 || day > DaysInMonth(year, month))
        return outOfRange();
    const double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                                          static_cast<unsigned>(day)) - kEpochShift);
    return System::TDateTime(days >= 0 ? days + timeOfDay : days - timeOfDay);
}

std::string CutToChars(const std::string& text, std::size_t count)
{
    std::size_t pos = 0, chars = 0;
    while (pos < text.size() && chars < count) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        ++pos;
        for (std::size_t i = 1; i < len && pos < text.size() &&
                                (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80;
             ++i)
            ++pos;
        ++chars;
    }
    return text.substr(0, pos);
}

}  // namespace Config
