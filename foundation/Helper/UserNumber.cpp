/*
 * Formats and reads numbers by the default QLocale, which is looked up on each call, so a changed
 * default takes effect at once.
 */
#include "foundation/Helper/UserNumber.h"

#include "foundation/Helper/Format.h"

#include <QLocale>

#include <cmath>

namespace Helper {

char UserDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point.at(0).unicode() < 0x80 ? point.at(0).toLatin1() : '.';
}

std::string UserNumber(const std::string& picture, double value) {
    return FormatFloat(picture, value, UserDecimalSeparator(), ' ');
}

bool ReadUserNumber(const QString& text, double& value, bool pointToo) {
    const QString trimmed = text.trimmed();
    const auto readIn = [&](QLocale locale) {
        locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
        bool ok = false;
        const double read = locale.toDouble(trimmed, &ok);
        if (!ok || !std::isfinite(read)) return false;
        value = read;
        return true;
    };
    // With a decimal comma, "1.5" fails here and, given pointToo, is read as 1.5 by the C locale
    // below.
    if (readIn(QLocale())) return true;
    // Where the point groups thousands, it is no decimal separator either.
    return pointToo && QLocale().groupSeparator() != QStringLiteral(".") && readIn(QLocale::c());
}

}  // namespace Helper
