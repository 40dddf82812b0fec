#pragma once
// Calendar fields <-> System::TDateTime and UTC <-> local time for the device data readers.
// Readers key records by UTC seconds and convert to local time only for the point's Time.
#include "platform/system/DateTime.h"

#include <cstdint>

namespace DeviceFiles {

constexpr double kOneSecond = 1.0 / 86400.0;
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a TDateTime

bool IsValidDate(int y, int m, int d);
bool IsValidTime(int h, int mi, int s);
// False for fields that do not form a date and time.
bool EncodeDateTime(int y, int mo, int d, int h, int mi, int s, System::TDateTime& out);
// Seconds since 1970 of the fields taken as UTC; false for invalid fields.
bool FieldsToSeconds(int y, int mo, int d, int h, int mi, int s, int64_t& out);

struct CDateFields {
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
};
CDateFields DecodeDateTime(const System::TDateTime& t);
// Whole seconds since 1970 of a time's calendar fields (wall clock), milliseconds dropped.
int64_t WholeSeconds(const System::TDateTime& t);
inline System::TDateTime SecondsToDateTime(int64_t s) {
    return kUnixEpochDays + s / 86400.0;
}
// "dd.mm.yyyy hh:mm:ss"
void FormatDateTime(const System::TDateTime& t, char* buf, unsigned size);

// UTC -> local time through the process's time zone rules (localtime_r), caching the offset of
// whole UTC hours that contain no clock change, so a file's conversions cost two zone look-ups
// per hour of data. Not thread-safe: one per reader.
class CLocalClock {
public:
    // Local time of a UTC instant as seconds since 1970 (local wall clock).
    int64_t UtcToLocalSeconds(int64_t utc);
    System::TDateTime UtcToLocal(int64_t utc) { return SecondsToDateTime(UtcToLocalSeconds(utc)); }
    // The UTC instants whose local wall clock reads local: 0, 1 or 2 (the repeated hour).
    int LocalToUtc(int64_t local, int64_t out[2]);

private:
    int64_t Offset(int64_t utc);
    int64_t m_HourStart = INT64_MIN;
    int64_t m_HourOffset = 0;
};

// Current local time of the computer.
System::TDateTime NowLocal();

}  // namespace DeviceFiles
