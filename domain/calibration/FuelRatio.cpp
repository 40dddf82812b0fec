#include "domain/calibration/FuelRatio.h"

namespace Device {

bool CFuelRatio::IsEqualValues(const CFuelRatio& o) const
{
    return std::fabs(GasLevel - o.GasLevel) < kFuelRatioEps && std::fabs(Ratio - o.Ratio) < kFuelRatioEps;
}

bool CFuelRatio::operator<(const CFuelRatio& o) const
{
    if (std::fabs(GasLevel - o.GasLevel) < kFuelRatioEps)
        return Ratio < o.Ratio;
    return GasLevel < o.GasLevel;
}

}  // namespace Device
