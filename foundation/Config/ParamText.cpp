/*
 * Converts values to the texts kept in the parameter tables and back. Numbers are written by fmt
 * and parsed by hand or with from_chars, so the user's locale does not change the decimal point.
 * The ParamAs functions look a key up in a loaded map and use the default only when the key is
 * missing; a numeric text that cannot be read counts as 0.
 */
#include "foundation/Config/ParamText.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Text.h"
#include "platform/system/Exception.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace Config {

namespace {

// Returns `end` for a text of blanks only, so callers must test for it before reading a character.
const char* SkipBlanks(const char* p, const char* end) {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
    return p;
}

}  // namespace

std::string IntToStr(int value) {
    return fmt::format("{}", value);
}

std::string BoolToStr(bool value) {
    return value ? "1" : "0";
}

// Always six decimals: 0.1234567 becomes "0.123457", and finer differences are lost in storage.
std::string FloatToStr(const double& value) {
    return fmt::format("{:f}", value);
}

std::string UIntToStr(unsigned value) {
    return fmt::format("{}", value);
}

std::string UIntToFloatStr(unsigned value) {
    return FloatToStr(static_cast<double>(value));
}

// Writes the numeric value, not the character: -5 becomes "-5.000000".
std::string CharToParam(signed char value) {
    return FloatToStr(static_cast<double>(value));
}

// Reads an optional sign and the leading digits and ignores the rest: "-12.5" gives -12,
// "16777215.000000" gives 16777215, "abc" gives 0.
int ParamToInt(const std::string& text) {
    const char* p = SkipBlanks(text.data(), text.data() + text.size());
    const char* end = text.data() + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    std::uint64_t value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<unsigned>(*p - '0');  // wraps like a 32-bit atol
    // Keeps the low 32 bits, so "4294967295" gives -1. Negating the unsigned value avoids signed
    // overflow.
    const std::uint32_t low = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<int>(low);
}

double ParamToDouble(const std::string& text) {
    const char* end = text.data() + text.size();
    const char* p = SkipBlanks(text.data(), end);
    // from_chars accepts a minus sign but no plus.
    if (p != end && *p == '+') ++p;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(p, end, value, std::chars_format::general);
    // from_chars leaves `value` untouched when the number is out of range, so strtod supplies the
    // result, infinity for "1e999". It needs the terminating null that std::string provides.
    if (ec == std::errc::result_out_of_range) return std::strtod(p, nullptr);
    return ec == std::errc() ? value : 0.0;
}

std::string DateTimeToParam(System::TDateTime value) {
    return Helper::DateTimeToText(value);
}

std::string ParamAsText(const CStoredParams& params, int key, const std::string& def) {
    const auto found = params.find(key);
    return found == params.end() ? def : found->second;
}

int ParamAsInt(const CStoredParams& params, int key, int def) {
    const auto found = params.find(key);
    return found == params.end() ? def : ParamToInt(found->second);
}

bool ParamAsBool(const CStoredParams& params, int key, bool def) {
    const auto found = params.find(key);
    return found == params.end() ? def : ParamToInt(found->second) != 0;
}

System::TDateTime ParamAsDateTime(const CStoredParams& params, int key, System::TDateTime def) {
    const auto found = params.find(key);
    if (found == params.end()) return def;
    const std::string& text = found->second;
    short date[3] = {0, 0, 0};
    short time[4] = {0, 0, 0, 0};
    // Only the shape is checked here, and the parsed groups are not used further. A text of the
    // wrong shape throws instead of giving `def`.
    if (!Helper::ParseDateTimeGroups(text.c_str(), date, time))
        throw System::Exception("Date/time convert errror: '" + text + "'");
    try {
        return Helper::TextToDateTime(text);
    } catch (const System::Exception&) {
        // In shape but out of range (an hour of 24, a month of 13): the leading number, in days.
        return ParamToDouble(text);
    }
}

std::string CutToChars(const std::string& text, std::size_t count) {
    return Helper::ToAnsiString(text, static_cast<unsigned>(count));
}

}  // namespace Config
