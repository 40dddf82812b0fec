#pragma once
// Numbers for a person to read, written alike by every view, list and report: the decimal
// separator of the user's locale (QLocale's default, "," on a Russian desktop) and a space
// between thousands where the picture groups. Never for a number that is stored or parsed
// again: those stay locale-free (Format.h).
#include <string>

namespace Helper {

// The user's decimal separator; '.' when the locale's is not a single ASCII character.
char UserDecimalSeparator();

// value by a format picture of Format.h ("0.0", "#,##0.###", "" for the general form).
std::string UserNumber(const std::string& picture, double value);

}  // namespace Helper
