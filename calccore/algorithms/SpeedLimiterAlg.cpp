/*
 * Compares each point's speed with the limit that applies there and sums up the speeding. The
 * session overloads fetch the car's maximum and the limit lines, then hand a view to the static
 * ones. CalcOverspeeds records only the speeding points by Id, while CalcPoints calls it first and
 * then walks the series again for times, paths and top speed.
 */
#include "calccore/algorithms/SpeedLimiterAlg.h"

#include "calccore/algorithms/GeoPoint.h"
#include "calccore/algorithms/PointSeries.h"
#include "calccore/algorithms/SpeedLineIndex.h"
#include "domain/measurement/DataSession.h"
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "foundation/Config/ConfigMgr.h"

#include <algorithm>
#include <list>
#include <unordered_set>

namespace Alg {

namespace {

CSpeedLineIndex AllLines() {
    SpeedLimit::CSpeedLimitsRef ref;
    std::list<SpeedLimit::CSpeedLimitLine> lines;
    // Held while the lines are copied and the index is built. Declared after ref, so the lock is
    // released before ref is destroyed.
    SystemHelper::CCSGuard guard(ref.Lock());
    for (auto it = ref.Begin(); it != ref.End(); ++it) lines.push_back(*it);
    return CSpeedLineIndex(lines);
}

}  // namespace

double CSpeedLimiterAlg::MaxSpeed(const int carId) const {
    return Config::CConfigMgr::Instance().MaxSpeed(carId);
}

void CSpeedLimiterAlg::CalcOverspeeds(Device::CDataSession* series, CResult* result) {
    const double carMax = MaxSpeed(series->CarId());
    const CSpeedLineIndex lines = AllLines();
    CPointSeries view(*series);
    CalcOverspeeds(view, carMax, lines, result);
}

CSpeedLimiterAlg::CResult CSpeedLimiterAlg::Calc(Device::CDataSession* series) {
    const double carMax = MaxSpeed(series->CarId());
    const CSpeedLineIndex lines = AllLines();
    CPointSeries view(*series);
    return CalcPoints(view, carMax, lines);
}

// Entries are added to the given result without clearing it, so a reused result keeps the earlier
// ones.
void CSpeedLimiterAlg::CalcOverspeeds(const CPointSeries& s, double carMax, const CSpeedLineIndex& lines,
                                      CResult* result) {
    std::size_t remembered = CSpeedLineIndex::npos;
    for (std::size_t i = 0; i < s.Size(); ++i) {
        const Device::CDeviceData& p = s[i];
        const std::size_t line = lines.FindLine(GPS::PT(p), remembered);
        double limit = carMax;
        if (line != CSpeedLineIndex::npos) {
            // The line's limit replaces the car's maximum even when it is higher: with a maximum
            // of 90 and a line of 110, a speed of 100 is not speeding. A speed equal to the limit
            // is not either.
            limit = lines.Line(line).MaxSpeed();
            remembered = line;
        }
        if (p.Speed() > limit) result->Overspeeds[p.Id()] = limit;
    }
}

CSpeedLimiterAlg::CResult CSpeedLimiterAlg::CalcPoints(const CPointSeries& s, double carMax,
                                                       const CSpeedLineIndex& lines) {
    CResult r;
    r.AllowedSpeed = carMax;
    CalcOverspeeds(s, carMax, lines, &r);
    // The result keeps its ordered map; the walk asks a hash of the same ids.
    std::unordered_set<int> speeding;
    speeding.reserve(r.Overspeeds.size());
    for (const auto& entry : r.Overspeeds) speeding.insert(entry.first);
    double pending = 0;
    for (std::size_t i = 0; i < s.Size(); ++i) {
        const Device::CDeviceData& p = s[i];
        r.TopSpeed = std::max(r.TopSpeed, p.Speed());
        // Path since the last speeding point waits here and joins IntervalPath only when another
        // speeding point follows. For paths 10, 20, 30, 40, 50 with the second and fourth
        // speeding, IntervalPath is 20 + 70 = 90, OverspeedPath 60 and TotalPath 150; the final 50
        // is dropped.
        if (r.IsOverspeed) pending += p.Path();
        if (speeding.count(p.Id())) {
            if (!r.IsOverspeed) {
                r.FromTime = p.Time();
                // The addition above was skipped for the first speeding point, so its own path is
                // set here, before the flag goes up.
                pending = p.Path();
            }
            r.IsOverspeed = true;
            r.OverspeedPath += p.Path();
            r.ToTime = p.Time();
            r.IntervalPath += pending;
            pending = 0;
        }
        r.TotalPath += p.Path();
    }
    return r;
}

}  // namespace Alg
