#pragma once
// Number and date-time texts written with the class library's format pictures, as reports and
// views print them ("##0.###", "0.00", "dd.mm.yyyy hh:nn:ss"). Locale-free: the separators are
// arguments, never read from the process.
#include "platform/system/DateTime.h"

#include <string>

namespace Helper {

// Picture: up to three sections "positive;negative;zero". In a section '0' is a digit that is
// always written, '#' one written only when significant, the first '.' the decimal point, a ','
// before it switches thousands grouping on, text in '...' or "..." and any other character are
// copied. An empty picture gives the general form (up to 15 significant digits). Halves round
// away from zero; a value that rounds to zero carries no minus sign.
std::string FormatFloat(const std::string& picture, double value, char decimalSeparator = '.',
                        char thousandSeparator = ',');

// Picture letters (case-insensitive): d, dd; m, mm (minutes right after an hour); yy, yyyy;
// h, hh; n, nn; s, ss; z, zzz; quoted text and other characters are copied.
std::string FormatDateTime(const std::string& picture, const System::TDateTime& value);

}  // namespace Helper
