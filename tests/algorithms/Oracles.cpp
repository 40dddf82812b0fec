/*
 * Finds stops and speed-limit lines by plain scanning, so that tests can hold the results of
 * faster code against them. The stop search takes one start point after another and walks forward
 * to the first moving point far enough away. The line search tries the remembered line, then the
 * others in order. Neither keeps state between calls, so the caller carries the line hint from
 * point to point.
 */
#include "Oracles.h"

#include "calccore/algorithms/SpeedLineIndex.h"
#include "foundation/Helper/Numeric.h"

#include <algorithm>

namespace AlgTest {

std::list<Alg::CStopover> LiteralStopovers(const std::vector<Device::CDeviceData>& pts, double minDuration,
                                           double radius) {
    std::list<Alg::CStopover> stops;
    const double eps = static_cast<double>(1e-12f);
    const std::size_t n = pts.size();
    auto findId = [&](int id) {
        std::size_t found = n;
        for (std::size_t k = 0; k < n; ++k)
            if (pts[k].Id() == id) found = k;
        return found;
    };
    std::size_t it = 0;
    while (it < n) {
        std::size_t next = it;
        const Device::CDeviceData& start = pts[it];
        if (start.IsValidGPS()) {
            Alg::CStopover s;
            s.FromTime = start.Time();
            s.FirstDataId = start.Id();
            std::size_t j = it + 1;
            // When no such mover exists, j ends at n, the moving fields keep their defaults and
            // the stop runs to the last point.
            for (; j < n; ++j) {
                const Device::CDeviceData& p = pts[j];
                if (p.IsValidGPS() && !Helper::IsEqual(p.SpeedMps(), 0, eps) &&
                    static_cast<double>(Alg::GreatCircleDistance(start.Latitude(), start.Longitude(), p.Latitude(),
                                                                 p.Longitude())) >= radius) {
                    s.MovingId = p.Id();
                    s.MovingTime = p.Time();
                    break;
                }
            }
            s.LastDataId = pts[j - 1].Id();
            s.ToTime = pts[j - 1].Time();
            // The comparison is strict, so 60 s with a minimum of 60 s is no stop. With the last
            // parked point at 30 s and the mover at 60 s, ToTime becomes 59 s.
            if (std::max(s.ToTime.Val, s.MovingTime.Val) - s.FromTime.Val > minDuration) {
                if (s.MovingTime > s.ToTime) s.ToTime = std::max(s.ToTime.Val, s.MovingTime.Val - 1.0 / 86400);
                stops.push_back(s);
                // An accepted stop is skipped whole and the search goes on at its mover; a
                // rejected start moves it on by one point.
                next = findId(s.LastDataId);
            }
        }
        if (next >= n) break;
        it = next + 1;
    }
    return stops;
}

std::size_t LiteralFindLine(const std::vector<SpeedLimit::CSpeedLimitLine>& lines, const GPS::PT& point,
                            std::size_t hint) {
    // A remembered line that is still near wins over a lower index. The hint must be npos or a
    // valid index into `lines`.
    if (hint != static_cast<std::size_t>(-1) && Alg::IsNearLine(lines[hint], point)) return hint;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i != hint && Alg::IsNearLine(lines[i], point)) return i;
    return static_cast<std::size_t>(-1);
}

}  // namespace AlgTest
