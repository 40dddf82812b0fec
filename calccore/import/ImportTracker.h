#pragma once
// Alg::CImportTracker: a tracker (Torvel::CTorvel) as the device-file readers see it, with its
// calibration tables loaded on first use.
#include "calccore/devicefiles/Interfaces.h"

namespace Torvel {
class CTorvel;
}

namespace Alg {

class CImportTracker : public DeviceFiles::ITracker {
public:
    explicit CImportTracker(Torvel::CTorvel& tracker) : m_Tracker(tracker) {}
    double PathRatio() const override;
    double GasRatio() const override;
    double TachRatio() const override;
    double FuelRateRatio() const override;
    double Level(int tank, double raw) const override;
    int Id() const override;
    int CarId() const override;
    std::string Identifier() const override;
    int FirmwareVersion() const override;
    bool IsGasStation() const override;

private:
    Torvel::CTorvel& m_Tracker;
};

}  // namespace Alg
