#pragma once
// Test::StoredFieldPoint: a field day's point as a tracker's record is stored, for the fixtures
// and benchmarks that write field days straight into the points tables.
#include "domain/measurement/DeviceData.h"
#include "tests/support/FieldDay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Test {

// points[i] with its period from the point before it (1 s for the first), the path from its
// speed, the engine from the ignition or the motion, and a fix of nine satellites. Row id 0.
inline Device::CDeviceData StoredFieldPoint(const std::vector<CFieldPoint>& points, std::size_t i) {
    const CFieldPoint& p = points[i];
    Device::CDeviceData point(0);
    point.SetTime(System::TDateTime(p.Time));
    const int period = i == 0 ? 1 : std::max(1, static_cast<int>(std::lround((p.Time - points[i - 1].Time) * 86400)));
    point.SetTimePeriod(period);
    point.SetPath(p.Speed / 3.6 * period);
    point.SetSpeed(p.Speed);
    point.SetLevel1(p.Fuel1);
    const bool engine = (p.Inputs & 1) != 0 || p.Speed > 0;
    point.SetEngine(engine);
    // The engine's voltage on the second tank's input as well, so the state reads the same
    // whichever engine mode a car is set to.
    point.SetRawValue(1, engine ? 27.0 : 0.0);
    point.SetLongitude(p.Lon);
    point.SetLatitude(p.Lat);
    point.SetSattelites(9);
    point.SetHDOP(1.0);
    if (p.Rpm > 0) point.SetTachograph(p.Rpm);
    if (p.RecvDelay >= 0) point.SetRecvDate(System::TDateTime(p.Time + p.RecvDelay / 86400.0));
    return point;
}

}  // namespace Test
