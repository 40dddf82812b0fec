#pragma once
// Text conversions of Portwarden's forms: UTF-8 std::string <-> QString.
#include <QString>

#include <string>

namespace Portwarden {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

inline std::string S(const QString& s) {
    return s.toStdString();
}

}  // namespace Portwarden
