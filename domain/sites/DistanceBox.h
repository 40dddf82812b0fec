#pragma once
// Alg::CDistanceBox: the spans of latitude and longitude around a position beyond which every
// position lies farther from it than a given distance by Alg::GreatCircleDistance. A search for
// the nearest of many points narrows the box to the nearest distance found so far and computes
// the distance only for the points inside, which gives the same winner, ties included:
//   Alg::CDistanceBox box(lat, lon);
//   for (p : points) if (!box.Farther(p.lat, p.lon)) { d = distance; if (d < best) box.Narrow(best = d); }
// Coordinates in minutes of arc, distances in metres.
#include <cmath>
#include <limits>

namespace Alg {

class CDistanceBox {
public:
    // Around the position, as yet unbounded: no position is farther.
    CDistanceBox(double latitude, double longitude) : m_Latitude(latitude), m_Longitude(longitude) {}

    // Every position farther than metres, by more than the rounding of the distance's sums,
    // lies outside the box from now on.
    void Narrow(double metres);

    // The position lies farther than the distance the box was narrowed to, so its distance need
    // not be computed. False for any position at that distance or nearer, and for coordinates
    // no globe has (the distance's sums repeat there, so nothing is certain).
    bool Farther(double latitude, double longitude) const {
        if (!(std::fabs(latitude) <= 5400 && std::fabs(longitude) <= 10800)) return false;
        const double across = std::fabs(longitude - m_Longitude);
        return std::fabs(latitude - m_Latitude) > m_LatitudeSpan ||
               (across > 10800 ? 21600 - across : across) > m_LongitudeSpan;
    }

private:
    double m_Latitude, m_Longitude;
    // Minutes of arc either way.
    double m_LatitudeSpan = std::numeric_limits<double>::infinity();
    double m_LongitudeSpan = std::numeric_limits<double>::infinity();
};

}  // namespace Alg
