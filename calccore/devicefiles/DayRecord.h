#pragma once
// The leading fields that TVK03, TVK04, TVK06 and TVK07 records share: the UTC date and time
// as yy mm dd hh mm ss in bytes 0..5, latitude in bytes 7..10 and longitude in bytes 11..14
// (degrees, minutes and ten-thousandths of a minute, little-endian), positions in minutes of arc.
#include "calccore/devicefiles/DateCodec.h"

#include <cstdint>

namespace DeviceFiles {

// Seconds since 1970 of the record's time fields; false for an impossible date.
inline bool DayRecordSeconds(const uint8_t* r, int64_t& seconds) {
    return FieldsToSeconds(2000 + r[0], r[1], r[2], r[3], r[4], r[5], seconds);
}

// Local time of the record; false for an impossible date.
inline bool DayRecordTime(const uint8_t* r, CLocalClock& clock, System::TDateTime& local) {
    int64_t utc;
    if (!DayRecordSeconds(r, utc)) return false;
    local = clock.UtcToLocal(utc);
    return true;
}

inline double DayRecordLatitude(const uint8_t* r) {
    return r[7] * 60.0 + r[8] + (r[9] | (r[10] << 8)) * 0.0001;
}

inline double DayRecordLongitude(const uint8_t* r) {
    return r[11] * 60.0 + r[12] + (r[13] | (r[14] << 8)) * 0.0001;
}

}  // namespace DeviceFiles
