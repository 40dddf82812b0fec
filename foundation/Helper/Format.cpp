/*
 * Writes numbers and date-times by following a format picture. For a number, the picture is cut
 * into sections, one is chosen by the sign and by whether the value rounds to zero, and its parsed
 * form, a CPicture, steers the rounding, padding and grouping. Rounding works on decimal text, and
 * the same helper serves the zero test and the printed digits. Date-times take a separate path:
 * the value is decoded once, then the picture is walked one run of equal letters at a time.
 */
#include "foundation/Helper/Format.h"

#include "foundation/Helper/DateTimeHelper.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Helper {

namespace {

// Cuts at semicolons outside quotes. The quote marks stay in the text because ParsePicture needs
// them again. There is at least one section, even for an empty picture.
std::vector<std::string> SplitSections(const std::string& picture) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : picture) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// What one section asks for. Fraction places up to FracMin are always written, those from there to
// FracMax only as far as the last nonzero digit. "##0.0##" gives IntZeros 1, FracMin 1 and FracMax
// 3.
struct CPicture {
    std::string Prefix, Suffix;
    int IntZeros = 0;
    int FracMin = 0, FracMax = 0;
    bool Grouping = false;
    bool HasDigits = false;
};

// Text before the first digit place or decimal point goes to Prefix, any later text to Suffix,
// even when it stands between digit places.
CPicture ParsePicture(const std::string& section) {
    CPicture p;
    bool inFraction = false, afterDigits = false;
    char quote = 0;
    for (char c : section) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                (afterDigits ? p.Suffix : p.Prefix) += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '0' || c == '#') {
            p.HasDigits = true;
            afterDigits = true;
            if (inFraction) {
                ++p.FracMax;
                // A '0' makes the places before it mandatory too: ".#0" gives FracMin 2.
                if (c == '0') p.FracMin = p.FracMax;
            } else if (c == '0') {
                ++p.IntZeros;
            }
        } else if (c == '.' && !inFraction) {
            inFraction = true;
            afterDigits = true;
        } else if (c == ',' && !inFraction) {
            p.Grouping = true;
        } else {
            (afterDigits ? p.Suffix : p.Prefix) += c;
        }
    }
    return p;
}

std::string General(double value, char decimalSeparator) {
    char buffer[64];
    // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    for (char& c : text)
        if (c == '.') c = decimalSeparator;
    return text;
}

// Rounds the decimal text of magnitude at `decimals` places, halves away from zero. Works on
// the printed digits so that 1.005 (printed 1.00500000...) rounds like the decimal it stands for.
std::string RoundedDigits(double magnitude, int decimals) {
    char buffer[420];
    // Three extra places settle the rounding: 1.005 at two places is stored slightly below the
    // half but prints as 1.00500, so the next digit is 5 and the result is 1.01.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 3, magnitude);
    std::string s = buffer;
    const auto dot = s.find('.');
    std::string digits = s.substr(0, dot) + s.substr(dot + 1, decimals);
    if (s[dot + 1 + decimals] >= '5') {
        // Carries through nines: 9.996 at two places starts as "999", turns into "000" and gets a
        // leading 1, giving "1000" for 10.00.
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        if (i < 0) digits.insert(0, 1, '1');
    }
    return digits;  // integer digits followed by exactly `decimals` fraction digits
}

std::string Digits(double magnitude, const CPicture& p, char decimalSeparator, char thousandSeparator) {
    std::string all = RoundedDigits(magnitude, p.FracMax);
    // Counted from the end, since a carry may have made the integer part one digit longer.
    std::string intPart = all.substr(0, all.size() - p.FracMax);
    std::string fracPart = all.substr(all.size() - p.FracMax);
    // For all zeros the search returns npos; min turns that into the whole length, so everything
    // is erased.
    intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
    if (intPart.empty()) intPart = "0";
    while (static_cast<int>(fracPart.size()) > p.FracMin && fracPart.back() == '0') fracPart.pop_back();
    // Without a '0' before the point the lone zero is dropped: 0.5 under "#.##" prints ".5".
    if (intPart == "0" && p.IntZeros == 0) intPart.clear();
    if (static_cast<int>(intPart.size()) < p.IntZeros) intPart.insert(0, p.IntZeros - intPart.size(), '0');
    // Grouping follows the padding, so added zeros are grouped too. 1234567 gets separators where
    // 6 and 3 digits remain: 1,234,567.
    if (p.Grouping && intPart.size() > 3) {
        std::string grouped;
        const int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) grouped += thousandSeparator;
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    return fracPart.empty() ? intPart : intPart + decimalSeparator + fracPart;
}

// Zero as it would print, not as stored: 0.004 is zero at two places.
bool IsZeroAt(double magnitude, int decimals) {
    return RoundedDigits(magnitude, decimals).find_first_not_of('0') == std::string::npos;
}

}  // namespace

std::string FormatFloat(const std::string& picture, double value, char decimalSeparator, char thousandSeparator) {
    // These have no decimal digits for RoundedDigits to work on, so they leave before any picture
    // is applied.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    const std::vector<std::string> sections = SplitSections(picture);
    if (picture.empty()) return General(value, decimalSeparator);

    CPicture p = ParsePicture(sections[0]);
    const double magnitude = std::fabs(value);
    // The first section's decimals decide: -0.004 under "0.00" counts as zero and prints without a
    // minus.
    const bool zero = IsZeroAt(magnitude, p.FracMax);
    bool sign = value < 0 && !zero;
    // A missing or empty section falls back to the first: -5 prints "-5.0" under "0.0;" but
    // "(5.0)" under "0.0;(0.0)".
    if (zero && sections.size() >= 3 && !sections[2].empty()) {
        p = ParsePicture(sections[2]);
        sign = false;
    } else if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
        p = ParsePicture(sections[1]);
        sign = false;  // the negative section writes its own sign
    }
    // A section without digit places prints its text alone: 0 under "0;-0;none" gives "none".
    if (!p.HasDigits) return p.Prefix + p.Suffix;
    return p.Prefix + (sign ? "-" : "") + Digits(magnitude, p, decimalSeparator, thousandSeparator) + p.Suffix;
}

std::string FormatDateTime(const std::string& picture, const System::TDateTime& value) {
    const DateTimeParts t = DecodeDateTime(value);
    std::string out;
    char buffer[16];
    auto put = [&](int v, int width) {
        std::snprintf(buffer, sizeof buffer, "%0*d", width, v);
        out += buffer;
    };
    // Lets 'm' mean minutes after an hour. Blanks, colons and quoted text keep it set; other
    // copied text clears it, so "hh:mm" ends in minutes and "hh-mm" in the month.
    bool lastWasHour = false;
    const size_t n = picture.size();
    for (size_t i = 0; i < n;) {
        const char c = picture[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t run = 1;
        while (i + run < n && std::tolower(static_cast<unsigned char>(picture[i + run])) == lc) ++run;
        if (c == '"' || c == '\'') {
            // An unclosed quote copies the rest of the picture.
            const size_t end = picture.find(c, i + 1);
            out += picture.substr(i + 1, (end == std::string::npos ? n : end) - i - 1);
            i = end == std::string::npos ? n : end + 1;
            continue;
        }
        bool hour = false;
        switch (lc) {
            case 'y':
                if (run >= 3)
                    put(t.Year, 4);
                else
                    put(t.Year % 100, 2);
                break;
            case 'm':
                if (lastWasHour)
                    put(t.Minute, run >= 2 ? 2 : 1);
                else
                    put(t.Month, run >= 2 ? 2 : 1);
                // Only two letters are used up; a longer run goes on as a new field in the next
                // round.
                run = std::min<size_t>(run, 2);
                break;
            case 'd':
                put(t.Day, run >= 2 ? 2 : 1);
                run = std::min<size_t>(run, 2);
                break;
            case 'h':
                put(t.Hour, run >= 2 ? 2 : 1);
                run = std::min<size_t>(run, 2);
                hour = true;
                break;
            case 'n':
                put(t.Minute, run >= 2 ? 2 : 1);
                run = std::min<size_t>(run, 2);
                break;
            case 's':
                put(t.Second, run >= 2 ? 2 : 1);
                run = std::min<size_t>(run, 2);
                break;
            case 'z':
                // 7 ms prints as "007" for zzz and as "7" for z.
                if (run >= 3) {
                    put(t.Millisecond, 3);
                    run = 3;
                } else {
                    put(t.Millisecond, 1);
                    run = 1;
                }
                break;
            default:
                out.append(picture, i, run);
                i += run;
                if (lc != ' ' && lc != ':') lastWasHour = false;
                continue;
        }
        if (lc != 'm')
            lastWasHour = hour;
        else
            lastWasHour = false;
        i += run;
    }
    return out;
}

}  // namespace Helper
