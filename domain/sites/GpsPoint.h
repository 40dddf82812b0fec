#pragma once
// GPS::PT: a geographic point as a value, coordinates in minutes of arc (degrees x 60),
// latitude positive north, longitude positive east. It is a pair whose `first` is the longitude
// (X) and whose `second` is the latitude (Y). Alg::GreatCircleDistance: metres between two such
// positions. Both are shared by the reference data, the maps and the trip algorithms.
#include <list>
#include <string>
#include <utility>

namespace Device {
class CDeviceData;
}

namespace GPS {

// Metres per minute of arc: 40,000 km spread over 21,600 minutes.
extern const double MetresPerMinute;

class PT : public std::pair<double, double> {
public:
    // The value that stands for "no coordinate".
    static constexpr double NoCoordinate = 999666999.0;

    PT() : std::pair<double, double>(NoCoordinate, NoCoordinate) {}
    // Latitude first, as sites, tasks and speed-limit lines hand their points over.
    PT(double latitude, double longitude) : std::pair<double, double>(longitude, latitude) {}
    // (longitude, latitude).
    PT(const std::pair<double, double>& xy) : std::pair<double, double>(xy) {}
    PT(const std::pair<long, long>& xy);
    PT(const std::pair<int, int>& xy);
    // The position of a measurement point.
    explicit PT(const Device::CDeviceData& point);

    double X() const { return first; }
    double Y() const { return second; }
    double Longitude() const { return first; }
    double Latitude() const { return second; }
    void SetX(const double& value) { first = value; }
    void SetY(const double& value) { second = value; }
    PT& SetLongitude(const double& value) {
        first = value;
        return *this;
    }
    PT& SetLatitude(const double& value) {
        second = value;
        return *this;
    }

    // Metres east of the zero meridian on a plane true to scale at the point's latitude.
    double ToSimpleX() const;
    // Metres north of the equator.
    double ToSimpleY() const;
    // Both coordinates above 1 minute in absolute value (the default point passes).
    bool IsValidGPS() const;

    // Latitude, ", ", longitude; each "%c%d'%02d.%04d" (hemisphere letter, degrees, minutes,
    // ten-thousandths of a minute, all truncated), an absolute value above 21600 minutes
    // printed as 21600: "N55'45.5000, E37'36.1234".
    std::string ToString() const;

    // Both coordinates within 1e-12 (taken as a float).
    bool operator==(const PT& other) const;
    bool operator!=(const PT& other) const { return !(*this == other); }
};

// Metres along the polyline through the points in order; 0 for fewer than two points.
double PathLength(const std::list<PT>& points);

}  // namespace GPS

namespace Alg {

// Haversine distance in metres (earth radius 6372.795 km) of two positions in minutes of arc.
double GreatCircleDistance(const double& lat1, const double& lon1, const double& lat2, const double& lon2);

}  // namespace Alg
