#include "domain/sites/DistanceBox.h"

#include <algorithm>

namespace Alg {

namespace {

constexpr double kRadiansPerMinute = M_PI / 10800;
constexpr double kEarthRadius = 6372.795 * 1000;
// Far beyond the rounding of the distance's sines and sums (some 1e-15 of it, and 1e-16 of a
// radian where two close coordinates are taken apart).
constexpr double kRelative = 1e-9, kAbsolute = 1e-12;

double Widened(double radians) {
    return radians * (1 + kRelative) + kAbsolute;
}

}  // namespace

void CDistanceBox::Narrow(double metres) {
    if (!(metres >= 0) || !(std::fabs(m_Latitude) <= 5400 && std::fabs(m_Longitude) <= 10800)) return;
    // A central angle is never less than the latitudes' difference.
    const double angle = Widened(metres / kEarthRadius);
    if (angle >= M_PI) return;
    m_LatitudeSpan = std::min(m_LatitudeSpan, Widened(angle) / kRadiansPerMinute);
    // Within that latitude span a position's cosine of latitude is at least that at the span's
    // end nearer the pole; a longitude difference whose half sine squared times both cosines
    // exceeds the angle's half sine squared puts the position farther.
    const double own = std::fabs(m_Latitude) * kRadiansPerMinute;
    const double reach = own + Widened(Widened(angle));
    if (reach >= M_PI / 2) return;
    const double half = std::sin(angle / 2);
    const double ratio = half * half / (std::cos(own) * std::cos(reach));
    if (ratio >= 1) return;
    m_LongitudeSpan = std::min(m_LongitudeSpan, Widened(2 * std::asin(std::sqrt(ratio))) / kRadiansPerMinute);
}

}  // namespace Alg
