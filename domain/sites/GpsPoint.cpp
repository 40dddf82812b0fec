#include "domain/sites/GpsPoint.h"

#include <cmath>
#include <cstdio>

namespace GPS {

namespace {

std::string CoordinateText(double minutesOfArc, char positive, char negative) {
    const char letter = minutesOfArc < 0 ? negative : positive;
    // Rounded once to ten-thousandths so that 59.99995 carries into the next minute.
    const long long units = std::llround(std::fabs(minutesOfArc) * 10000.0);
    const long long degrees = units / (60 * 10000);
    const long long minutes = (units / 10000) % 60;
    const long long fraction = units % 10000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c%lld'%02lld.%04lld", letter, degrees, minutes, fraction);
    return buf;
}

}  // namespace

std::string PT::ToString() const {
    return CoordinateText(m_Latitude, 'N', 'S') + " " + CoordinateText(m_Longitude, 'E', 'W');
}

}  // namespace GPS

namespace Alg {

long double GreatCircleDistance(const double& lat1, const double& lon1, const double& lat2, const double& lon2) {
    constexpr long double kRadPerMinute = 3.14159265358979323846264338327950288L / 10800.0L;
    const long double p1 = lat1 * kRadPerMinute;
    const long double p2 = lat2 * kRadPerMinute;
    const long double dLat = (lat2 - lat1) * kRadPerMinute;
    const long double dLon = (lon2 - lon1) * kRadPerMinute;
    const long double sLat = std::sin(dLat / 2);
    const long double sLon = std::sin(dLon / 2);
    long double a = sLat * sLat + std::cos(p1) * std::cos(p2) * sLon * sLon;
    if (a > 1.0L) a = 1.0L;
    return 6372.795L * 2.0L * std::atan2(std::sqrt(a), std::sqrt(1.0L - a)) * 1000.0L;
}

}  // namespace Alg
