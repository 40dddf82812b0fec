#pragma once
// Text forms of the numbers that parameter classes store, and their readers. All of them are
// locale-free: "%f" always has a decimal point, whatever the user's locale.
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

#include <cstddef>
#include <string>

namespace Config {

std::string IntToStr(int value);              // "%d"
std::string BoolToStr(bool value);            // "0" or "1"
std::string FloatToStr(const double& value);  // "%f", six decimals
std::string UIntToStr(unsigned value);        // "%u"
std::string UIntToFloatStr(unsigned value);   // "%f" of the value as an unsigned 32-bit number
std::string CharToParam(signed char value);   // "%f" of the 8-bit value taken as signed

// The leading decimal integer of the text (leading blanks and a sign allowed), as C atol reads
// it, kept to its low 32 bits; 0 when the text does not begin with a number. "1.000000" -> 1.
int ParamToInt(const std::string& text);
// The leading real number of the text (sign, digits, fraction, exponent); 0 when none.
double ParamToDouble(const std::string& text);

// Reading a stored parameter set: the key's text as the reader named reads it, or the default
// when the key is missing.
std::string ParamAsText(const CStoredParams& params, int key, const std::string& def);
int ParamAsInt(const CStoredParams& params, int key, int def);
bool ParamAsBool(const CStoredParams& params, int key, bool def);  // ParamToInt(text) != 0

// "dd.mm.yyyy" at midnight, "dd.mm.yyyy hh:nn:ss" on a whole second, else
// "dd.mm.yyyy hh:nn:ss.zzz". A negative value (a date before 30.12.1899) keeps its time of day
// as the absolute fraction, so ParamAsDateTime reads it back to the same value.
std::string DateTimeToParam(System::TDateTime value);
// The default when the key is missing; else the text as "dd.mm.yyyy hh:nn:ss[.zzz]" (either
// half optional). A text whose groups parse but hold out-of-range values is read as a number of
// days. A text not in that shape raises System::Exception "Date/time convert errror: '%s'".
System::TDateTime ParamAsDateTime(const CStoredParams& params, int key, System::TDateTime def);

// The first `count` code points of a UTF-8 text (stored values are cut to 256 characters).
std::string CutToChars(const std::string& text, std::size_t count);

}  // namespace Config
