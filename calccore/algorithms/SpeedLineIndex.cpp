/*
 * Finds the speed-limit line whose corridor holds a point without measuring the distance to each
 * line. The constructor converts vertices to earth-centred coordinates and files line numbers
 * under the grid cells their boxes cover, or in the list of wide lines. A query tries the hinted
 * line, then looks up the point's cell and tests that cell's lines together with the wide ones.
 * IsNearLine makes the same box and distance test for a single line with no index, converting its
 * vertices on the spot.
 */
#include "calccore/algorithms/SpeedLineIndex.h"

#include "calccore/algorithms/GeoPoint.h"
#include "foundation/Helper/Geometry.h"

#include <cmath>

namespace Alg {

namespace {

// Grid cells of 6 minutes of arc; a line covering more cells than this is kept aside.
constexpr double CellSize = 6.0;
constexpr long long MaxCellsPerLine = 4096;

bool InBox(const SpeedLimit::CSpeedLimitLine& line, const GPS::PT& p) {
    return p.Latitude() >= line.BoundMin().Latitude() && p.Latitude() <= line.BoundMax().Latitude() &&
           p.Longitude() >= line.BoundMin().Longitude() && p.Longitude() <= line.BoundMax().Longitude();
}

// Rounds down, so 13 falls in cell 2 and -1 in cell -1. The clamp keeps the cast and CellKey in
// range, and the negated test also sends NaN to the lowest cell.
long long CellOf(double v) {
    const double c = std::floor(v / CellSize);
    if (!(c > -1e9)) return -1000000000LL;
    if (c > 1e9) return 1000000000LL;
    return static_cast<long long>(c);
}

// Clamped cells take 2000000001 values, fewer than the multiplier, so two different cells cannot
// share a key; the largest product, about 4e18, still fits 64 bits.
std::int64_t CellKey(long long lat, long long lon) {
    return static_cast<std::int64_t>(lat) * 4000000001LL + static_cast<std::int64_t>(lon);
}

template <class Vertices>
bool NearVertices(const Vertices& vs, double half, double x, double y, double z) {
    for (std::size_t k = 0; k < vs.size(); ++k) {
        const auto& v = vs[k];
        // The first vertex is tested alone so that a one-vertex line still has a corridor.
        if (k == 0) {
            const double d = std::sqrt((v.X - x) * (v.X - x) + (v.Y - y) * (v.Y - y) + (v.Z - z) * (v.Z - z));
            if (d <= half) return true;
        } else {
            const auto& u = vs[k - 1];
            // A segment shrunk to the point itself turns the segment distance into a
            // point-to-segment distance.
            if (Helper::SegmentsDistance(x, y, z, x, y, z, v.X, v.Y, v.Z, u.X, u.Y, u.Z) <= half) return true;
        }
    }
    return false;
}

struct ECEFPoint {
    double X, Y, Z;
};

}  // namespace

bool IsNearLine(const SpeedLimit::CSpeedLimitLine& line, const GPS::PT& point) {
    if (!InBox(line, point)) return false;
    double x, y, z;
    GPS::ToECEF(point, x, y, z);
    std::vector<ECEFPoint> vs;
    for (const GPS::PT& p : line.Points()) {
        ECEFPoint v;
        GPS::ToECEF(p, v.X, v.Y, v.Z);
        vs.push_back(v);
    }
    return NearVertices(vs, line.Width() / 2, x, y, z);
}

CSpeedLineIndex::CSpeedLineIndex(const std::list<SpeedLimit::CSpeedLimitLine>& lines)
    : m_Lines(lines.begin(), lines.end()) {
    m_ECEF.resize(m_Lines.size());
    for (std::size_t i = 0; i < m_Lines.size(); ++i) {
        const SpeedLimit::CSpeedLimitLine& line = m_Lines[i];
        for (const GPS::PT& p : line.Points()) {
            Vec v;
            GPS::ToECEF(p, v.X, v.Y, v.Z);
            m_ECEF[i].push_back(v);
        }
        const long long lat0 = CellOf(line.BoundMin().Latitude()), lat1 = CellOf(line.BoundMax().Latitude());
        const long long lon0 = CellOf(line.BoundMin().Longitude()), lon1 = CellOf(line.BoundMax().Longitude());
        if (lat1 < lat0 || lon1 < lon0) continue;  // an empty box holds no point
        // A box of 64 by 64 cells still goes to the grid. Clamped cells keep this product within
        // 64 bits.
        if ((lat1 - lat0 + 1) * (lon1 - lon0 + 1) > MaxCellsPerLine) {
            m_Wide.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        for (long long a = lat0; a <= lat1; ++a)
            for (long long b = lon0; b <= lon1; ++b) m_Grid[CellKey(a, b)].push_back(static_cast<std::uint32_t>(i));
    }
}

bool CSpeedLineIndex::IsNear(std::size_t i, const GPS::PT& point) const {
    const SpeedLimit::CSpeedLimitLine& line = m_Lines[i];
    if (!InBox(line, point)) return false;
    double x, y, z;
    GPS::ToECEF(point, x, y, z);
    return NearVertices(m_ECEF[i], line.Width() / 2, x, y, z);
}

// A cell with no lines is remembered too, as nullptr. The remembered pointer stays valid because
// m_Grid does not change after construction.
const std::vector<std::uint32_t>* CSpeedLineIndex::Candidates(const GPS::PT& point) const {
    const std::int64_t key = CellKey(CellOf(point.Latitude()), CellOf(point.Longitude()));
    if (m_HasLast && key == m_LastCell) return m_LastList;
    auto it = m_Grid.find(key);
    m_LastCell = key;
    m_LastList = it == m_Grid.end() ? nullptr : &it->second;
    m_HasLast = true;
    return m_LastList;
}

// The hint must be npos or below Size(), since IsNear indexes m_Lines with it.
std::size_t CSpeedLineIndex::FindLine(const GPS::PT& point, std::size_t hint) const {
    if (hint != npos && IsNear(hint, point)) return hint;
    const std::vector<std::uint32_t>* cell = Candidates(point);
    // Merge the cell's lines and the wide ones in list order; the first near one wins.
    std::size_t a = 0, b = 0;
    const std::size_t na = cell ? cell->size() : 0, nb = m_Wide.size();
    while (a < na || b < nb) {
        std::size_t i;
        // Both lists ascend because the constructor adds i in rising order, and a line sits in one
        // or the other: cell {1, 4} with wide {2} is tried as 1, 2, 4.
        if (b >= nb || (a < na && (*cell)[a] < m_Wide[b]))
            i = (*cell)[a++];
        else
            i = m_Wide[b++];
        if (i != hint && IsNear(i, point)) return i;
    }
    return npos;
}

}  // namespace Alg
