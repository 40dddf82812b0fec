#pragma once
// TDateTime and Qt's dates and times: the one conversion every picker, grid and chart uses.
// Rounded to the millisecond, as the pickers keep it; a moment that rounds up to midnight is the
// next day's 00:00. A negative value keeps its date in the whole part and its time of day in the
// absolute fraction, as the time stamps have always been read (DecodeDateTime).
#include "platform/system/DateTime.h"

class QDate;
class QDateTime;
class QTime;

namespace Helper {

QDate DateOf(const System::TDateTime& value);
QTime TimeOf(const System::TDateTime& value);
// The date from one picker and the time of day from another; an invalid time counts as 00:00.
System::TDateTime JoinDateTime(const QDate& date, const QTime& time);

QDateTime ToQDateTime(const System::TDateTime& value);
System::TDateTime FromQDateTime(const QDateTime& value);

// A duration or time of day alone (day 0), as the time pickers edit it.
System::TDateTime TimeOfDay(const QTime& time);

}  // namespace Helper
