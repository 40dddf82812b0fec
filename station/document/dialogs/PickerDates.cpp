/*
 * Converts between a TDateTime and Qt's separate date and time values by way of calendar parts.
 */
#include "station/document/dialogs/PickerDates.h"

#include "foundation/Helper/DateTimeHelper.h"

#include <QDate>
#include <QTime>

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
    // An invalid time counts as midnight, since its hour() and the other parts would put -1 into
    // EncodeTime.
    const QTime t = time.isValid() ? time : QTime(0, 0);
    return EncodeDate(date.year(), date.month(), date.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

}  // namespace Helper
