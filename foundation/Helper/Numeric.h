#pragma once
// Comparisons and rounding of measured values, and the tolerant text-to-number reading.

namespace Helper {

// True when |a - b| < epsilon (strictly).
bool IsEqual(const double& a, const double& b, double epsilon);

// Nearest multiple of step, halves away from zero: sign(value) * floor((|value| + step/2) / step) * step.
double RoundToStep(const double& value, const double& step);

// Reads the whole text as a number with either "." or "," as the decimal separator (leading
// and trailing blanks allowed); when that fails, the leading number of the text as atof reads
// it in the C locale (0 when there is none). Never fails; independent of the process locale.
long double StrToDouble(const char* text);

}  // namespace Helper
