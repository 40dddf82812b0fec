#include "calccore/algorithms/GeoPoint.h"

#include "domain/measurement/DeviceData.h"
#include "foundation/Helper/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace GPS {

const double MetresPerMinute = 40000000.0 / 21600.0;

namespace {

constexpr double RadPerMinute = 0.0002908882086657216;
const double Tolerance = static_cast<double>(1e-12f);

std::string CoordinateText(double value, char positive, char negative)
{
    const double v = std::min(std::fabs(value), 21600.0);
    const long long whole = static_cast<long long>(v);
    const long long fraction = static_cast<long long>(v * 10000) % 10000;
    char buf[49];
    std::snprintf(buf, sizeof buf, "%c%d'%02d.%04d", value > 0 ? positive : negative, static_cast<int>(whole / 60),
                  static_cast<int>(whole % 60), static_cast<int>(fraction));
    return buf;
}

}  // namespace

PT PointOf(const Device::CDeviceData& point) { return PT(point.Latitude(), point.Longitude()); }

std::string PointText(const PT& point)
{
    return CoordinateText(point.Latitude(), 'N', 'S') + ", " + CoordinateText(point.Longitude(), 'E', 'W');
}

double ToSimpleX(const PT& point)
{
    return point.Longitude() * MetresPerMinute * std::cos(point.Latitude() * M_PI / 10800);
}

double ToSimpleY(const PT& point) { return point.Latitude() * MetresPerMinute; }

bool IsValidGPS(const PT& point) { return std::fabs(point.Longitude()) > 1.0 && std::fabs(point.Latitude()) > 1.0; }

bool IsSamePoint(const PT& a, const PT& b)
{
    return Helper::IsEqual(a.Longitude(), b.Longitude(), Tolerance) &&
           Helper::IsEqual(a.Latitude(), b.Latitude(), Tolerance);
}

void ToECEF(const PT& point, double& x, double& y, double& z)
{
    constexpr double a = 6378137.0;
    constexpr double e2 = 0.00669437999014;
    const double phi = point.Latitude() * RadPerMinute;
    const double lambda = point.Longitude() * RadPerMinute;
    const double s = std::sin(phi);
    const double n = a / std::sqrt(1 - e2 * s * s);
    x = n * std::cos(phi) * std::cos(lambda);
    y = n * std::cos(phi) * std::sin(lambda);
    z = n * (1 - e2) * s;
}

double PointsDistance(const PT& a, const PT& b)
{
    return static_cast<double>(Alg::GreatCircleDistance(a.Latitude(), a.Longitude(), b.Latitude(), b.Longitude()));
}

}  // namespace GPS

namespace Alg {

double SpatialDistance(const double& lat1, const double& lon1, const double& lat2, const double& lon2, const double& h1,
                       const double& h2)
{
    const double d = static_cast<double>(GreatCircleDistance(lat1, lon1, lat2, lon2));
    return std::sqrt(d * d + (h1 - h2) * (h1 - h2));
}

double PointDistance(const Device::CDeviceData& a, const Device::CDeviceData& b)
{
    if (!a.IsValidGPS() || !b.IsValidGPS()) return 0;
    if (a.IsHeightValid() && b.IsHeightValid())
        return SpatialDistance(a.Latitude(), a.Longitude(), b.Latitude(), b.Longitude(), a.Height(), b.Height());
    return static_cast<double>(GreatCircleDistance(a.Latitude(), a.Longitude(), b.Latitude(), b.Longitude()));
}

}  // namespace Alg
