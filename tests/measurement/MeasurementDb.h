#pragma once
// Helpers of the measurement database tests: plain statements, scalars, and the cars and
// series rows the points hang on.
#include "tests/support/SqlHelpers.h"

#include <string>

namespace MeasurementTest {

using Test::Count;
using Test::Exec;

// NULL reads as "<null>".
inline std::string Scalar(const std::string& sql) {
    return Test::Scalar(sql, "<null>");
}

inline long long Number(const std::string& sql) {
    return std::stoll(Scalar(sql));
}

inline void EnsureCar(int carId) {
    if (Count("from Cars where IDs = " + std::to_string(carId)) == 0)
        Exec("insert into Cars(IDs, Name) values (" + std::to_string(carId) + ", 'car " + std::to_string(carId) + "')");
}

// A DataSessions row of the car (made if missing); returns its id.
inline int NewSeries(int carId, int deviceId = 1, const char* first = "2020-01-01 00:00:00",
                     const char* last = "2020-01-02 00:00:00") {
    static int next = 100;
    EnsureCar(carId);
    const int id = ++next;
    Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (" + std::to_string(id) + ", " +
         std::to_string(deviceId) + ", " + std::to_string(carId) + ", '" + first + "', '" + last + "')");
    return id;
}

inline long long SessionsVersion() {
    return Number("select gen_id(GEN_SESSIONS_TABLE_DATA_VERSION, 0) from rdb$database");
}

}  // namespace MeasurementTest
