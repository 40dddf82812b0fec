#pragma once
#include <string>
#include <vector>

namespace Device {

// n of DeviceData_<n>: the remainder of carId / 10 made non-negative.
int DeviceDataTableIndex(int carId);
// "DeviceData_<n>": the measurement table of a car.
std::string DeviceDataTableName(int carId);

// The archive: the points of every car's archived series.
extern const char* const kArchiveTable;

// Which of a car's stored points a period (no stored series chosen) takes: every one, live or
// archived (the readers: a car's history is whole, as if nothing had moved), the live ones
// alone (the writers, which never touch the archive), or the archived ones alone.
enum class EPeriodPoints { All, Live, Archived };

// Where a selection of a car's points is stored, the live table first. A stored series
// (seriesId != 0) lies in one table: the archive while it is archived, else its car's; a car's
// period in the tables of `period`. The one rule for every reader that picks its tables itself.
std::vector<std::string> PointTables(int carId, int seriesId, bool seriesArchived,
                                     EPeriodPoints period = EPeriodPoints::All);

}  // namespace Device
