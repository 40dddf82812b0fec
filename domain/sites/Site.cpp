#include "domain/sites/Site.h"

#include "domain/sites/GpsPoint.h"

namespace Site {

bool CSite::IsInside(const double& latitude, const double& longitude) const
{
    return Alg::GreatCircleDistance(latitude, longitude, m_Latitude, m_Longitude) < m_Radius;
}

}  // namespace Site
