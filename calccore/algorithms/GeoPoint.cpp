/*
 * Converts positions in minutes of arc to metres, as earth-centred coordinates or as distances.
 * PointDistance rules out points without a fix, then settles identical positions, and only then
 * computes a haversine, through SpatialDistance when both heights are valid.
 */
#include "calccore/algorithms/GeoPoint.h"

#include "calccore/devicefiles/PointProcessing.h"
#include "domain/measurement/DeviceData.h"

#include <cmath>

namespace GPS {

namespace {
// This is pi / (180 * 60): 5400 minutes, or 90 degrees, give pi / 2.
constexpr double RadPerMinute = 0.0002908882086657216;
}

void ToECEF(const PT& point, double& x, double& y, double& z) {
    constexpr double a = 6378137.0;
    constexpr double e2 = 0.00669437999014;
    const double phi = point.Latitude() * RadPerMinute;
    const double lambda = point.Longitude() * RadPerMinute;
    const double s = std::sin(phi);
    const double n = a / std::sqrt(1 - e2 * s * s);
    x = n * std::cos(phi) * std::cos(lambda);
    y = n * std::cos(phi) * std::sin(lambda);
    // The factor accounts for the flattening: at the pole z is a * sqrt(1 - e2), about 6356752 m,
    // against 6378137 m at the equator. No height is added, so the result lies on the ellipsoid
    // itself.
    z = n * (1 - e2) * s;
}

double PointsDistance(const PT& a, const PT& b) {
    return Alg::GreatCircleDistance(a.Latitude(), a.Longitude(), b.Latitude(), b.Longitude());
}

}  // namespace GPS

namespace Alg {

double SpatialDistance(const double& lat1, const double& lon1, const double& lat2, const double& lon2, const double& h1,
                       const double& h2) {
    // The readers' haversine: the same formula, cheaper for the short steps between points.
    const double d = DeviceFiles::GreatCircleDistance(lat1, lon1, lat2, lon2);
    const double dh = h1 - h2;
    // Distance and height difference are treated as the legs of a right triangle: 30 m along and
    // 40 m up give 50 m.
    return dh == 0 ? d : std::sqrt(d * d + dh * dh);
}

double PointDistance(const Device::CDeviceData& a, const Device::CDeviceData& b) {
    if (!a.IsValidGPS() || !b.IsValidGPS()) return 0;
    const bool heights = a.IsHeightValid() && b.IsHeightValid();
    // A standing car repeats its position exactly; a climb in place still counts.
    if (a.Latitude() == b.Latitude() && a.Longitude() == b.Longitude())
        return heights ? std::fabs(a.Height() - b.Height()) : 0;
    if (heights)
        return SpatialDistance(a.Latitude(), a.Longitude(), b.Latitude(), b.Longitude(), a.Height(), b.Height());
    return DeviceFiles::GreatCircleDistance(a.Latitude(), a.Longitude(), b.Latitude(), b.Longitude());
}

}  // namespace Alg
