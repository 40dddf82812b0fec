/*
 * Converts both ways through calendar and clock fields: DecodeDateTime splits a value, and
 * JoinDateTime puts day number and day fraction together again.
 */
#include "foundation/Helper/PickerDates.h"

#include "foundation/Helper/DateTimeHelper.h"

#include <QDateTime>

namespace Helper {

QDate DateOf(const System::TDateTime& value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return QDate(p.Year, p.Month, p.Day);
}

QTime TimeOf(const System::TDateTime& value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return QTime(p.Hour, p.Minute, p.Second, p.Millisecond);
}

System::TDateTime JoinDateTime(const QDate& date, const QTime& time)
{
    const double day = EncodeDate(date.year(), date.month(), date.day());
    // Day -2 at 06:00 gives -2 - 0.25 = -2.25; adding would give -1.75, which reads back as day -1
    // at 18:00.
    const double part = TimeOfDay(time);
    // Before the epoch the time of day counts away from zero, as DecodeDateTime reads it.
    return day < 0 ? day - part : day + part;
}

QDateTime ToQDateTime(const System::TDateTime& value)
{
    return QDateTime(DateOf(value), TimeOf(value));
}

System::TDateTime FromQDateTime(const QDateTime& value)
{
    return JoinDateTime(value.date(), value.time());
}

System::TDateTime TimeOfDay(const QTime& time)
{
    // The getters of an invalid QTime return -1, so midnight is substituted before encoding.
    const QTime t = time.isValid() ? time : QTime(0, 0);
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

}  // namespace Helper
