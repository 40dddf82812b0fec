#pragma once
namespace DeviceFiles {
class ICalibration;
}

namespace Device {
class CDeviceData;

// Recomputes the point's calibrated values from its raw inputs with the tracker's settings:
// Path, Level1/Level2, GasLeading, Tachograph and FuelRate (through the rounding setters).
void CalcDeviceData(const DeviceFiles::ICalibration& tracker, CDeviceData& point);

}  // namespace Device
