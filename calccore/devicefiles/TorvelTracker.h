#pragma once
// DeviceFiles::CTorvelTracker: a tracker (Torvel::CTorvel) as the readers see it. Its settings
// are read once when the object is made and its calibration tables when first needed, so the
// per-point calibration parses no parameter text and takes no lock. One reader run, one thread.
#include "calccore/devicefiles/Interfaces.h"
#include "domain/calibration/FuelRatio.h"

#include <optional>
#include <vector>

namespace Torvel {
class CTorvel;
}

namespace DeviceFiles {

class CTorvelTracker : public ITracker {
public:
    // Keeps a reference to the tracker for its calibration tables: it must outlive this object.
    explicit CTorvelTracker(Torvel::CTorvel& tracker);

    double PathRatio() const override { return m_PathRatio; }
    double GasRatio() const override { return m_GasRatio; }
    double TachRatio() const override { return m_TachRatio; }
    double FuelRateRatio() const override { return m_FuelRateRatio; }
    // Loads the tank's table from the database when the tracker has not loaded it yet.
    double Level(int tank, double raw) const override;
    int Id() const override { return m_Id; }
    int CarId() const override { return m_CarId; }
    std::string Identifier() const override { return m_Identifier; }
    int FirmwareVersion() const override { return m_Firmware; }
    bool IsGasStation() const override { return m_GasStation; }

private:
    Torvel::CTorvel& m_Tracker;
    int m_Id, m_CarId, m_Firmware;
    std::string m_Identifier;
    bool m_GasStation;
    double m_PathRatio, m_GasRatio, m_TachRatio, m_FuelRateRatio;
    mutable std::optional<std::vector<Device::CFuelRatio>> m_Tanks[2];
};

}  // namespace DeviceFiles

namespace Device {
class CDeviceData;
// The calibration of one point with the tracker's settings (see the ICalibration form). Works
// on a copy of the tracker: tables it has not loaded are read from the database each call.
void CalcDeviceData(const Torvel::CTorvel& tracker, CDeviceData& point);
}  // namespace Device
