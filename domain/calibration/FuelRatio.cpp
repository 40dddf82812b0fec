/*
 * Compares calibration points with a tolerance, so that GasLevels differing only by rounding count
 * as equal and leave the order to Ratio.
 */
#include "domain/calibration/FuelRatio.h"

#include "foundation/Helper/Numeric.h"

namespace Device {

bool CFuelRatio::IsEqualValues(const CFuelRatio& o) const
{
    return Helper::IsEqual(GasLevel, o.GasLevel, kFuelRatioEps) && Helper::IsEqual(Ratio, o.Ratio, kFuelRatioEps);
}

bool CFuelRatio::operator<(const CFuelRatio& o) const
{
    if (Helper::IsEqual(GasLevel, o.GasLevel, kFuelRatioEps))
        return Ratio < o.Ratio;
    return GasLevel < o.GasLevel;
}

}  // namespace Device
