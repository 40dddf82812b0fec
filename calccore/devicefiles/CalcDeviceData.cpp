/*
 * Turns a point's raw inputs into calibrated values, using the ratios and level tables of its
 * tracker.
 */
#include "calccore/devicefiles/CalcDeviceData.h"

#include "calccore/devicefiles/Interfaces.h"

namespace Device {

void CalcDeviceData(const DeviceFiles::ICalibration& tracker, CDeviceData& point) {
    point.SetPath(point.RawValue(2) * tracker.PathRatio());
    point.SetLevel1(tracker.Level(0, point.RawValue(0)));
    point.SetLevel2(tracker.Level(1, point.RawValue(1)));
    // Counters a tracker does not have stay 0: no need to compute and round them.
    const double gas = point.RawValue(5), tach = point.RawValue(6), rate = point.RawValue(7);
    // The second test lets a zero input overwrite a value left from an earlier calculation.
    if (gas != 0 || point.GasLeading() != 0) point.SetGasLeading(gas * tracker.GasRatio());
    if (tach != 0 || point.Tachograph() != 0) point.SetTachograph(tach * tracker.TachRatio());
    if (rate != 0 || point.FuelRate() != 0) {
        double flow = tracker.FuelRateRatio();
        // A ratio near zero would blow up the division; with 1.45, a raw rate of 29 gives 20.
        if (flow < 0.1) flow = 1.45;
        point.SetFuelRate(rate / flow);
    }
}

}  // namespace Device
