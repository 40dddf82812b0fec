/*
 * Compares and rounds doubles and reads numbers from text. Parsing goes through one C locale
 * object, so the process locale cannot change the decimal point.
 */
#include "foundation/Helper/Numeric.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace Helper {

namespace {

locale_t CLocale() {
    // Created once on first use and kept for the life of the process.
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

bool IsEqual(const double& a, const double& b, double epsilon) { return std::fabs(a - b) < epsilon; }

double RoundToStep(const double& value, const double& step) {
    const double sign = value < 0 ? -1.0 : (value > 0 ? 1.0 : 0.0);
    // The step must not be zero. -1.25 with step 0.5 gives floor(1.5 / 0.5) = 3, hence -1.5.
    return sign * std::floor((std::fabs(value) + step / 2) / step) * step;
}

long double StrToDouble(const char* text) {
    if (!text) return 0;
    std::string s(text);
    size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    s = s.substr(begin, end - begin);
    // Only plain decimal notation counts as a whole number here (no hex, inf or nan).
    bool plain = !s.empty();
    int separators = 0;
    for (char& c : s) {
        if (c == ',') c = '.';
        if (c == '.') ++separators;
        else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')) plain = false;
    }
    if (plain && separators <= 1) {
        char* stop = nullptr;
        const long double v = ::strtold_l(s.c_str(), &stop, CLocale());
        // Accepted only if parsing used up the whole text; "1-2" fails here.
        if (stop && *stop == '\0' && stop != s.c_str()) return v;
    }
    // Starts again from the original text, where a comma ends the number: "12.5 km" gives 12.5,
    // "12,5 km" gives 12.
    return ::strtold_l(text, nullptr, CLocale());
}

}  // namespace Helper
