/*
 * Handles positions as pairs of minutes of arc, longitude first and latitude second, and measures
 * between them. Points convert to flat metres or to text, while distances are computed on a
 * sphere, and PathLength adds those up along a list.
 */
#include "domain/sites/GpsPoint.h"

#include "domain/measurement/DeviceData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace GPS {

// A circumference of 40000 km over 21600 minutes gives about 1851.85 m.
const double MetresPerMinute = 40000000.0 / 21600.0;

namespace {

constexpr double RadPerMinute = 0.0002908882086657216;
// The comparison tolerance 1e-12 as the single-precision value it was always stored as.
const double Tolerance = static_cast<double>(1e-12f);

std::string CoordinateText(double minutesOfArc, char positive, char negative) {
    const double v = std::min(std::fabs(minutesOfArc), 21600.0);
    const long long whole = static_cast<long long>(v);
    // Digits are cut, not rounded: 3345.5 minutes of latitude print as N55'45.5000. Zero takes the
    // negative letter.
    const long long fraction = static_cast<long long>(v * 10000) % 10000;
    char buf[49];
    std::snprintf(buf, sizeof buf, "%c%d'%02d.%04d", minutesOfArc > 0 ? positive : negative,
                  static_cast<int>(whole / 60), static_cast<int>(whole % 60), static_cast<int>(fraction));
    return buf;
}

}  // namespace

PT::PT(const std::pair<long, long>& xy)
    : std::pair<double, double>(static_cast<double>(xy.first), static_cast<double>(xy.second)) {}

PT::PT(const std::pair<int, int>& xy) : std::pair<double, double>(xy.first, xy.second) {}

PT::PT(const Device::CDeviceData& point) : std::pair<double, double>(point.Longitude(), point.Latitude()) {}

double PT::ToSimpleX() const {
    // Meridians draw together towards the poles, so at latitude 3600 (60 degrees) a minute of
    // longitude counts half.
    return first * MetresPerMinute * std::cos(second * M_PI / 10800);
}

double PT::ToSimpleY() const {
    return second * MetresPerMinute;
}

bool PT::IsValidGPS() const {
    return std::fabs(first) > 1.0 && std::fabs(second) > 1.0;
}

std::string PT::ToString() const {
    return CoordinateText(second, 'N', 'S') + ", " + CoordinateText(first, 'E', 'W');
}

bool PT::operator==(const PT& other) const {
    // Each axis is compared on its own, with no wrap between 180 degrees east and west.
    return std::fabs(first - other.first) < Tolerance && std::fabs(second - other.second) < Tolerance;
}

}  // namespace GPS

namespace Alg {

// Haversine formula on inputs in minutes. One minute of latitude gives about 1853.8 m, slightly
// more than MetresPerMinute because the sphere's radius differs.
double GreatCircleDistance(const double& lat1, const double& lon1, const double& lat2, const double& lon2) {
    const double p1 = lat1 * GPS::RadPerMinute;
    const double p2 = lat2 * GPS::RadPerMinute;
    const double sLat = std::sin((p2 - p1) / 2);
    const double sLon = std::sin((lon2 * GPS::RadPerMinute - lon1 * GPS::RadPerMinute) / 2);
    // Rounding can carry a just past 1 for points half the globe apart.
    const double a = std::min(1.0, sLat * sLat + std::cos(p1) * std::cos(p2) * sLon * sLon);
    return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * 6372.795 * 1000;
}

}  // namespace Alg

namespace GPS {

double PathLength(const std::list<PT>& points) {
    double sum = 0;
    // Stays null until the first point is seen, so an empty list or a single point gives 0.
    const PT* previous = nullptr;
    for (const PT& point : points) {
        if (previous)
            sum += Alg::GreatCircleDistance(previous->Latitude(), previous->Longitude(), point.Latitude(),
                                            point.Longitude());
        previous = &point;
    }
    return sum;
}

}  // namespace GPS
