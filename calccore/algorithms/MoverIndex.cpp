#include "calccore/algorithms/MoverIndex.h"

#include "calccore/algorithms/PointSeries.h"
#include "domain/sites/GpsPoint.h"
#include "foundation/Helper/Numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Alg {

namespace {

const double Tolerance = static_cast<double>(1e-12f);
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double RadPerMinute = 0.0002908882086657216;
// Metres per minute of arc on the sphere of the great-circle distance.
constexpr double SphereMetresPerMinute = 6372795.0 * RadPerMinute;
// Where geometry on the sphere holds: a latitude beyond the poles proves nothing.
constexpr double PoleMinutes = 5400.0;
// Room for the rounding of the distance formula against the bound.
constexpr double RelativeMargin = 1e-9;
constexpr double AbsoluteMargin = 1e-6;
// Movers tried one by one before the tree is asked: while driving the next one answers.
constexpr std::size_t Probe = 8;

}  // namespace

bool IsMovingPoint(const Device::CDeviceData& p) {
    return p.IsValidGPS() && !Helper::IsEqual(p.SpeedMps(), 0, Tolerance);
}

CMoverIndex::CMoverIndex(const CPointSeries& s) : m_Series(&s) {
    const std::size_t n = s.Size();
    m_NextMover.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        m_NextMover[i] = static_cast<std::uint32_t>(m_Movers.size());
        if (IsMovingPoint(s[i])) {
            m_Movers.push_back(static_cast<std::uint32_t>(i));
            m_Lat.push_back(s[i].Latitude());
            m_Lon.push_back(s[i].Longitude());
        }
    }
    m_NextMover[n] = static_cast<std::uint32_t>(m_Movers.size());

    const std::size_t buckets = (m_Movers.size() + Bucket - 1) / Bucket;
    m_Leaves = 1;
    while (m_Leaves < buckets) m_Leaves *= 2;
    m_Tree.assign(2 * m_Leaves, Box{Inf, -Inf, Inf, -Inf});
    for (std::size_t k = 0; k < m_Movers.size(); ++k) {
        Box& b = m_Tree[m_Leaves + k / Bucket];
        const double lat = m_Lat[k], lon = m_Lon[k];
        if (std::fabs(lat) <= PoleMinutes) {
            b.Lat0 = std::min(b.Lat0, lat);
            b.Lat1 = std::max(b.Lat1, lat);
        } else {
            b.Lat0 = -Inf;
            b.Lat1 = Inf;
        }
        b.Lon0 = std::min(b.Lon0, lon);
        b.Lon1 = std::max(b.Lon1, lon);
    }
    for (std::size_t node = m_Leaves; node-- > 1;) {
        const Box& l = m_Tree[2 * node];
        const Box& r = m_Tree[2 * node + 1];
        m_Tree[node] =
            Box{std::min(l.Lat0, r.Lat0), std::max(l.Lat1, r.Lat1), std::min(l.Lon0, r.Lon0), std::max(l.Lon1, r.Lon1)};
    }
}

bool CMoverIndex::IsFar(std::size_t mover, double lat, double lon, double cosLat, double radius) const {
    // A point certainly inside the radius needs no trigonometry.
    if (cosLat >= 0) {
        const double bound =
            SphereMetresPerMinute * (std::fabs(lat - m_Lat[mover]) + cosLat * std::fabs(lon - m_Lon[mover]));
        if (std::fabs(m_Lat[mover]) <= PoleMinutes && bound * (1 + RelativeMargin) + AbsoluteMargin < radius)
            return false;
    }
    return GreatCircleDistance(lat, lon, m_Lat[mover], m_Lon[mover]) >= radius;
}

bool CMoverIndex::AllNear(const Box& b, double lat, double lon, double cosLat, double radius) {
    if (b.Lat0 > b.Lat1) return true;
    // Along the candidate's parallel, then along the meridian: a path no shorter than the
    // great circle to any point of the box.
    const double dLat = std::max(std::fabs(lat - b.Lat0), std::fabs(lat - b.Lat1));
    const double dLon = std::max(std::fabs(lon - b.Lon0), std::fabs(lon - b.Lon1));
    const double bound = SphereMetresPerMinute * (dLat + cosLat * dLon);
    return bound * (1 + RelativeMargin) + AbsoluteMargin < radius;
}

std::size_t CMoverIndex::Search(std::size_t node, std::size_t lo, std::size_t hi, std::size_t qLo, std::size_t qHi,
                                double lat, double lon, double cosLat, double radius) const {
    // The node holds the movers [lo, hi).
    if (hi <= qLo || lo >= qHi || AllNear(m_Tree[node], lat, lon, cosLat, radius)) return m_Movers.size();
    if (node >= m_Leaves) {
        for (std::size_t k = std::max(lo, qLo), e = std::min(hi, qHi); k < e; ++k)
            if (IsFar(k, lat, lon, cosLat, radius)) return k;
        return m_Movers.size();
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::size_t left = Search(2 * node, lo, mid, qLo, qHi, lat, lon, cosLat, radius);
    if (left != m_Movers.size()) return left;
    return Search(2 * node + 1, mid, hi, qLo, qHi, lat, lon, cosLat, radius);
}

std::size_t CMoverIndex::FirstMoverAway(std::size_t from, std::size_t to, double radius) const {
    const std::size_t n = m_Series->Size();
    if (to > n) to = n;
    if (from + 1 >= to) return to;
    const Device::CDeviceData& start = (*m_Series)[from];
    const double lat = start.Latitude(), lon = start.Longitude();
    // Beyond the poles the bounds prove nothing: every point gets the exact test.
    const double cosLat = std::fabs(lat) <= PoleMinutes ? std::cos(lat * RadPerMinute) : -1.0;
    std::size_t k = m_NextMover[from + 1];
    const std::size_t end = m_NextMover[to];
    for (std::size_t tried = 0; k < end && tried < Probe; ++k, ++tried)
        if (IsFar(k, lat, lon, cosLat, radius)) return m_Movers[k];
    if (k >= end) return to;
    if (cosLat < 0) {
        for (; k < end; ++k)
            if (IsFar(k, lat, lon, cosLat, radius)) return m_Movers[k];
        return to;
    }
    const std::size_t found = Search(1, 0, m_Leaves * Bucket, k, end, lat, lon, cosLat, radius);
    return found < end ? m_Movers[found] : to;
}

}  // namespace Alg
