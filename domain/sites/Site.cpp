#include "domain/sites/Site.h"

#include "domain/sites/GpsPoint.h"

namespace Site {

bool CSite::IsInside(const double& latitude, const double& longitude) const {
    // Compared as the double that SitesAtPoint subtracts, so both agree on a point on the edge.
    return static_cast<double>(Alg::GreatCircleDistance(latitude, longitude, m_Latitude, m_Longitude)) < m_Radius;
}

}  // namespace Site
