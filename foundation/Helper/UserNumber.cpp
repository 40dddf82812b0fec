#include "foundation/Helper/UserNumber.h"

#include "foundation/Helper/Format.h"

#include <QLocale>

namespace Helper {

char UserDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point.at(0).unicode() < 0x80 ? point.at(0).toLatin1() : '.';
}

std::string UserNumber(const std::string& picture, double value) {
    return FormatFloat(picture, value, UserDecimalSeparator(), ' ');
}

}  // namespace Helper
