#pragma once
// Geodetic helpers of the trip algorithms over the shared point value GPS::PT (minutes of arc):
// the coordinate text, plane coordinates, earth-centred coordinates and the distances between
// measurement points. GPS::PT itself and Alg::GreatCircleDistance live with the reference data.
#include "calccore/CalcCoreApi.h"
#include "domain/sites/GpsPoint.h"

#include <string>

namespace Device {
class CDeviceData;
}

namespace GPS {

// Metres per minute of arc: 40,000 km spread over 21,600 minutes.
extern CALCCORE_API const double MetresPerMinute;

// The position of a measurement point.
CALCCORE_API PT PointOf(const Device::CDeviceData& point);
// Latitude then longitude, each "%c%d'%02d.%04d" (clamped to 360 degrees, truncated), joined
// by ", ": "N55'45.5000, E37'36.1234".
CALCCORE_API std::string PointText(const PT& point);
// Metres east of the zero meridian on a plane true to scale at the point's latitude.
CALCCORE_API double ToSimpleX(const PT& point);
// Metres north of the equator.
CALCCORE_API double ToSimpleY(const PT& point);
CALCCORE_API bool IsValidGPS(const PT& point);
// Both coordinates within 1e-12 (as a float).
CALCCORE_API bool IsSamePoint(const PT& a, const PT& b);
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
