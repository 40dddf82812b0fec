/*
 * Turns a typed map scale into metres and formats scales, coordinates and point ages for display.
 * ParseScaleEntry finds the unit first and hands the text before it to ReadNumber; CoordinateText
 * runs each axis through Coordinate. No function keeps state, and the decimal separator comes in
 * as a parameter.
 */
#include "liveboard/LiveBoardText.h"

#include "foundation/Helper/Format.h"

#include <QLocale>
#include <QString>

#include <fmt/format.h>
#include <cmath>
#include <cstdio>

namespace LiveBoard {

namespace {

// 1-based position of the first occurrence, 0 when absent (the larger of the two spellings wins).
int LastPos(const QString& text, const QString& a, const QString& b) {
    return static_cast<int>(std::max(text.indexOf(a), text.indexOf(b))) + 1;
}

bool ReadNumber(QString number, char localeDecimal, double& value) {
    number = number.trimmed();
    if (number.isEmpty()) return false;
    // The user's separator, the comma of the box's own items and the point are all decimal
    // separators here; thousands grouping is not part of the documented forms.
    if (localeDecimal != '.') number.replace(QChar(localeDecimal), QChar('.'));
    // The C locale takes commas for thousands grouping, so "1,500" would read as 1500 without
    // this; here it gives 1.5. "1.234,5" ends up with two points and is rejected.
    number.replace(QChar(','), QChar('.'));
    bool ok = false;
    value = QLocale::c().toDouble(number, &ok);
    return ok && std::isfinite(value);
}

// Cuts the fraction off rather than rounding it: 3345.5 gives "N55'45.5000".
std::string Coordinate(const char* letter, double v) {
    const int n = static_cast<int>(v);
    const int fraction = static_cast<int>(static_cast<long long>(v * 10000) % 10000);
    return fmt::format("{}{}'{:02d}.{:04d}", letter, n / 60, n % 60, fraction);
}

}  // namespace

CScaleEntry ParseScaleEntry(const std::string& text, char localeDecimal) {
    const QString upper = QString::fromStdString(text).toUpper();
    const int kmPos = LastPos(upper, QString::fromUtf8("КМ"), QStringLiteral("KM"));
    const int mPos = LastPos(upper, QString::fromUtf8("М"), QStringLiteral("M"));
    CScaleEntry entry;
    if (kmPos <= 0 && mPos <= 0) return entry;
    double value = 0;
    // "КМ" also contains "М", so kilometres must win: "1,5 км" has kmPos 5, the four characters
    // before it read as 1.5, and the result is 1500 m.
    const bool km = kmPos > 0;
    if (!ReadNumber(upper.left((km ? kmPos : mPos) - 1), localeDecimal, value)) {
        entry.Kind = CScaleEntry::Unreadable;
        return entry;
    }
    entry.Kind = CScaleEntry::Value;
    entry.Metres = km ? value * 1000 : value;
    return entry;
}

std::string ScaleText(double metres, char localeDecimal) {
    double value = metres;
    const char* unit = " m";
    if (value >= 1000) {
        value *= 0.001;
        unit = " km";
    }
    return Helper::FormatFloat("0.#", value, localeDecimal) + " " + unit;
}

std::string CoordinateText(double latitude, double longitude) {
    return Coordinate("N", latitude) + ", " + Coordinate("E", longitude);
}

std::string AgeText(const System::TDateTime& age) {
    // Val counts days; the small addend keeps a product just under a whole minute from losing that
    // minute.
    const long long minutes = static_cast<long long>(std::floor(age.Val * 1440 + 1e-6));
    if (minutes < 60) return fmt::format("{} мин", std::max(0LL, minutes));
    if (minutes < 24 * 60) return fmt::format("{} ч {:02d} мин", minutes / 60, minutes % 60);
    return fmt::format("{} дн {} ч", minutes / 1440, (minutes % 1440) / 60);
}

}  // namespace LiveBoard
