#pragma once
// The period choice of the archive dialog: older than one or three months (open start), or a
// period of whole days; and whether a series lies in it (both ends inclusive).
#include "platform/system/DateTime.h"

namespace Alg {

enum class EArchiveChoice { OlderThan1Month, OlderThan3Months, Period };

// from 0 (open) to now - 30 / 90 days, or pickedFrom to pickedTo; from at 00:00:00.000 and to
// at 23:59:59.999 of their days.
void ArchivePeriod(EArchiveChoice choice, const System::TDateTime& now, const System::TDateTime& pickedFrom,
                   const System::TDateTime& pickedTo, System::TDateTime& from, System::TDateTime& to);
bool SeriesInPeriod(const System::TDateTime& seriesFrom, const System::TDateTime& seriesTo,
                    const System::TDateTime& from, const System::TDateTime& to);

}  // namespace Alg
