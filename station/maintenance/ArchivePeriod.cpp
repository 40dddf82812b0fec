/*
 * Turns an archive choice into bounds on whole days and tests a series against them.
 */
#include "station/maintenance/ArchivePeriod.h"

#include "foundation/Helper/DateTimeHelper.h"

namespace Alg {

void ArchivePeriod(EArchiveChoice choice, const System::TDateTime& now, const System::TDateTime& pickedFrom,
                   const System::TDateTime& pickedTo, System::TDateTime& from, System::TDateTime& to) {
    // Written before the picked dates are read, so the outputs must not be the same objects as
    // pickedFrom and pickedTo.
    from = 0.0;
    to = now;
    switch (choice) {
        case EArchiveChoice::OlderThan1Month:
            to = now.Val - 30;
            break;
        case EArchiveChoice::OlderThan3Months:
            to = now.Val - 90;
            break;
        case EArchiveChoice::Period:
            from = pickedFrom;
            to = pickedTo;
            break;
    }
    // Whole part is the day: 45000.6 less 30 gives 44970.6, so the end becomes the last
    // millisecond of day 44970.
    from = Helper::DatePart(from);
    to = Helper::DatePart(to).Val + Helper::EncodeTime(23, 59, 59, 999).Val;
}

bool SeriesInPeriod(const System::TDateTime& seriesFrom, const System::TDateTime& seriesTo,
                    const System::TDateTime& from, const System::TDateTime& to) {
    return seriesFrom.Val >= from.Val && seriesTo.Val <= to.Val;
}

}  // namespace Alg
