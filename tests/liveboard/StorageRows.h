#pragma once
// Rows the storage tests write behind the storage thread's back: a new point of a series, and
// the series' change mark the thread polls.
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/SqlHelpers.h"

#include <string>

namespace LiveBoardTest {

inline void AddPoint(int series, int car, double time, double lat, double lon) {
    Device::CDataSession s(series);
    s.SetCarId(car);
    Device::CDeviceData p(0);
    p.SetTime(time);
    p.SetTimePeriod(10);
    p.SetLatitude(lat);
    p.SetLongitude(lon);
    s.InsertToDB(&p);
}

inline void SetLastChanged(int series, double time) {
    ::Test::Exec("update DataSessions set LastChanged = '" + Helper::DateTimeToText(time) +
                 "' where IDs = " + std::to_string(series));
}

}  // namespace LiveBoardTest
