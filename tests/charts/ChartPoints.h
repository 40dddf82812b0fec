#pragma once
// Point lists for chart tests, built in memory: the list reads no database.
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"

#include <initializer_list>

namespace Test {

constexpr double kChartDay = 46000.0;  // 9 December 2025
constexpr double kHour = 1.0 / 24;

class CChartPoints : public Device::CDataSession {
public:
    CChartPoints() { SetLoaded(true); }
    void RefreshFromDB() override {}
    CChartPoints& Add(const Device::CDeviceData& p) {
        AppendItem(p);
        return *this;
    }
};

// A point at kChartDay + hours with the given id, level of tank 1, engine, speed (km/h) and
// moto-hour flag.
inline Device::CDeviceData ChartPoint(int id, double hours, double level1 = 0, bool engine = false, double speedKmh = 0,
                                      bool moto = false) {
    Device::CDeviceData p(id);
    p.SetTime(kChartDay + hours * kHour);
    p.SetLevel1(level1);
    p.SetEngine(engine);
    p.SetSpeed(speedKmh);
    p.SetMotoHours(moto);
    return p;
}

}  // namespace Test
