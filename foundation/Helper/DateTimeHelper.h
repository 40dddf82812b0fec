#pragma once
// Date and time helpers over System::TDateTime (days since 1899-12-30, local time), and the
// date-time texts of the user interface and the database layer ("dd.mm.yyyy hh:nn:ss.zzz").
#include "platform/system/DateTime.h"

#include <string>

namespace Helper {

// Calendar parts of a time stamp; the time of day is rounded to the millisecond.
struct DateTimeParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
DateTimeParts DecodeDateTime(const System::TDateTime& value);

// Throw System::Exception ("Invalid argument to date encode" / "... time encode") for values
// out of range: year 1..9999, a real day of the month; hours < 24, minutes and seconds < 60,
// milliseconds < 1000.
System::TDateTime EncodeDate(int year, int month, int day);
System::TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// The current local time.
System::TDateTime Now();

System::TDateTime DatePart(const System::TDateTime& value);  // the same day at 00:00:00.000
System::TDateTime TimePart(const System::TDateTime& value);  // the time of day alone
bool IsSameTimeOfDay(const System::TDateTime& a, const System::TDateTime& b);
// True when the two differ by less than half a second.
bool IsEqualDateTime(const System::TDateTime& a, const System::TDateTime& b);

// seconds / 86400 days plus the time of day of the remainder.
System::TDateTime SecondsToDateTime(int seconds);
System::TDateTime MillisecondsToDateTime(int milliseconds);

// "dd.mm.yyyy" at midnight, "dd.mm.yyyy hh:nn:ss.zzz" with milliseconds, else "dd.mm.yyyy hh:nn:ss".
std::string DateTimeToText(const System::TDateTime& value);

// Reads "d.m.y", "h:n[:s[.z]]" or both, the date first; two-digit years are years of the
// current century; the empty text is 0. Throws System::Exception
// "Date/time convert errror: '<text>'" for malformed text, and the encode errors above for
// values out of range.
System::TDateTime TextToDateTime(const std::string& text);

// Splits a date-time text into day, month, year and hours, minutes, seconds, milliseconds;
// parts absent from the text keep their values. False for malformed text (also for a number
// beyond the range of short).
bool ParseDateTimeGroups(const char* text, short date[3], short time[4]);

}  // namespace Helper
