#pragma once
// Moments of the date and time pickers: a TDateTime split into the picker's date and time of day
// and joined again (the date part from one picker, the time of day from the other).
#include "platform/system/DateTime.h"

class QDate;
class QTime;

namespace Helper {

QDate DateOf(const System::TDateTime& value);
// Rounded to the millisecond, as the pickers keep it.
QTime TimeOf(const System::TDateTime& value);
System::TDateTime JoinDateTime(const QDate& date, const QTime& time);

}  // namespace Helper
