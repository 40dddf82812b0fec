/*
 * Turns a typed scale into metres and a scale in metres into text, words the duration of a stop,
 * and moves a map's scale by one zoom step. Reading looks for a unit letter in either alphabet and
 * parses what stands before it; a bad number ends in an exception, a missing unit in an empty
 * result. The functions keep no state of their own, while ZoomStep changes the map it is given.
 */
#include "station/map/MapTexts.h"

#include "calccore/algorithms/CalcStopoversAlg.h"
#include "foundation/Helper/Format.h"
#include "platform/system/Exception.h"
#include "domain/geocanvas/Map.h"

#include <fmt/format.h>

#include <QString>

#include <algorithm>
#include <cmath>

namespace MapWindow {

namespace {

// 1-based position of the last of the needles found, 0 when none: both alphabets count.
int LastPos(const QString& text, std::initializer_list<const char*> needles) {
    int best = 0;
    for (const char* needle : needles) {
        const int at = text.indexOf(QString::fromUtf8(needle));
        if (at >= 0) best = std::max(best, at + 1);
    }
    return best;
}

double ReadNumber(const QString& part, char decimalSeparator) {
    QString text = part.trimmed();
    // Only the system separator is a decimal point, as StrToFloat reads it.
    if (decimalSeparator != '.' && text.contains('.')) text.clear();
    text.replace(QChar(decimalSeparator), '.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) throw System::Exception(fmt::format("'{}' is not a valid floating point value", part.trimmed().toStdString()));
    return value;
}

}  // namespace

std::optional<double> ScaleFromText(const std::string& text, char decimalSeparator) {
    const QString upper = QString::fromStdString(text).toUpper();
    // "1,5 км" gives k = 5 and m = 6, so the four characters before the unit are read and 1.5
    // becomes 1500. Kilometres must be tested first, since their unit contains the letter for
    // metres.
    const int k = LastPos(upper, {"КМ", "KM"});
    const int m = LastPos(upper, {"М", "M"});
    if (k == 0 && m == 0) return std::nullopt;
    if (k == 0) return ReadNumber(upper.left(m - 1), decimalSeparator);
    return ReadNumber(upper.left(k - 1), decimalSeparator) * 1000.0;
}

std::string ScaleText(double metres, char decimalSeparator) {
    double v = metres;
    std::string unit = " m";
    if (v >= 1000) {
        v *= 0.001;
        unit = " km";
    }
    return Helper::FormatFloat("0.#", v, decimalSeparator) + " " + unit;
}

std::string StopDurationText(const System::TDateTime& fromTime, const System::TDateTime& toTime,
                             const System::TDateTime& movingTime) {
    const double end = std::max(static_cast<double>(toTime), static_cast<double>(movingTime));
    const double d = end - fromTime;
    // Whole milliseconds of the span, as DecodeTime splits it.
    long long ms = std::llround(std::fabs(d) * 86400000.0);
    // A span of 1.5 days is 129600000 ms; taking off the whole day leaves 12 hours, and `hours`
    // becomes 24 + 12 = 36.
    const long long days = static_cast<long long>(d);
    ms -= std::llabs(days) * 86400000LL;
    int h = static_cast<int>(ms / 3600000);
    int m = static_cast<int>(ms / 60000 % 60);
    int s = static_cast<int>(ms / 1000 % 60);
    long long hours = days * 24 + h;
    if (hours > 0) {
        // Seconds are rounded away in the hours form: 1 h 59 min 30 s gives minute 60, which is
        // carried to 2 h 0 min.
        if (s >= 30) ++m;
        if (m == 60) {
            m = 0;
            ++hours;
        }
        return fmt::format("Длит.: {} час {} мин", hours, m);
    }
    if (m > 0) return fmt::format("Длит.: {} мин {} сек", m, s);
    return fmt::format("Длит.: {} сек", s);
}

void ZoomStep(GPS::CMap& map, double factor) {
    double s = map.Scale();
    for (int i = 0; i < 10; ++i) {
        // Grows from the last try, not from the map's answer: for a map that stays at 100, a
        // factor of 1.5 tries 150, then 225, then 337.5.
        s *= factor;
        const double before = map.Scale();
        map.SetScale(s);
        if (std::fabs(map.Scale() - before) >= 1e-12) break;
    }
}

std::string StopDurationText(const Alg::CStopover& stop) {
    return StopDurationText(stop.FromTime, stop.ToTime, stop.MovingTime);
}

}  // namespace MapWindow
