#include "calccore/devicefiles/CalcDeviceData.h"

#include "calccore/devicefiles/Interfaces.h"

namespace Device {

void CalcDeviceData(const DeviceFiles::ICalibration& tracker, CDeviceData& point)
{
    point.SetPath(point.RawValue(2) * tracker.PathRatio());
    point.SetLevel1(tracker.Level(0, point.RawValue(0)));
    point.SetLevel2(tracker.Level(1, point.RawValue(1)));
    point.SetGasLeading(point.RawValue(5) * tracker.GasRatio());
    point.SetTachograph(point.RawValue(6) * tracker.TachRatio());
    double flow = tracker.FuelRateRatio();
    if (flow < 0.1) flow = 1.45;
    point.SetFuelRate(point.RawValue(7) / flow);
}

}  // namespace Device
