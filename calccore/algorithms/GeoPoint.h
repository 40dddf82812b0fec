#pragma once
// Geodetic helpers of the trip algorithms over the shared point value GPS::PT (minutes of arc):
// earth-centred coordinates and the distances between points and measurement points. GPS::PT
// itself and Alg::GreatCircleDistance live with the reference data.
#include "calccore/CalcCoreApi.h"
#include "domain/sites/GpsPoint.h"

namespace Device {
class CDeviceData;
}

namespace GPS {

// Earth-centred coordinates on the WGS-84 ellipsoid, metres.
CALCCORE_API void ToECEF(const PT& point, double& x, double& y, double& z);
// Great-circle distance of the two positions, metres.
CALCCORE_API double PointsDistance(const PT& a, const PT& b);

}  // namespace GPS

namespace Alg {

// Great-circle distance combined with the height difference, metres.
CALCCORE_API double SpatialDistance(const double& lat1, const double& lon1, const double& lat2, const double& lon2,
                                    const double& h1, const double& h2);
// 0 when either point has no fix; with both heights known, the spatial distance.
CALCCORE_API double PointDistance(const Device::CDeviceData& a, const Device::CDeviceData& b);

}  // namespace Alg
