#pragma once
// Numbers for a person to read, written alike by every view, list and report: the decimal
// separator of the user's locale (QLocale's default, "," on a Russian desktop) and a space
// between thousands where the picture groups. Never for a number that is stored or parsed
// again: those stay locale-free (Format.h).
#include <string>

class QString;

namespace Helper {

// The user's decimal separator; '.' when the locale's is not a single ASCII character.
char UserDecimalSeparator();

// value by a format picture of Format.h ("0.0", "#,##0.###", "" for the general form).
std::string UserNumber(const std::string& picture, double value);

// A number a person typed (blanks around it allowed) with the user's decimal separator, and with
// pointToo a point as well (where the locale does not group by points). A group separator is
// refused ("12,500" where the point is decimal, "1 500" anywhere): which of the two a comma was
// meant as cannot be told. False, value untouched, for any other text and for a value that is
// not finite.
bool ReadUserNumber(const QString& text, double& value, bool pointToo = false);

}  // namespace Helper
