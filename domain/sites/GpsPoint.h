#pragma once
// GPS::PT: a geographic point as a value, coordinates in minutes of arc (degrees x 60),
// latitude positive north, longitude positive east. Alg::GreatCircleDistance: metres between
// two such positions. Both are shared by the reference data and the trip algorithms.
#include <string>

namespace GPS {

class PT {
public:
    // The value that stands for "no coordinate".
    static constexpr double NoCoordinate = 999666999.0;

    PT() = default;
    PT(double latitude, double longitude) : m_Latitude(latitude), m_Longitude(longitude) {}

    double Latitude() const { return m_Latitude; }
    double Longitude() const { return m_Longitude; }
    PT& SetLatitude(const double& value) {
        m_Latitude = value;
        return *this;
    }
    PT& SetLongitude(const double& value) {
        m_Longitude = value;
        return *this;
    }

    // Each coordinate as "%c%d'%02d.%04d" (hemisphere letter, degrees, minutes,
    // ten-thousandths of a minute), latitude first, separated by a blank.
    std::string ToString() const;

private:
    double m_Latitude = NoCoordinate;
    double m_Longitude = NoCoordinate;
};

}  // namespace GPS

namespace Alg {

// Haversine distance in metres (earth radius 6372.795 km) of two positions in minutes of arc.
long double GreatCircleDistance(const double& lat1, const double& lon1, const double& lat2, const double& lon2);

}  // namespace Alg
