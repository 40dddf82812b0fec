/*
 * Searches a series for stops by trying its points in turn as the start of one. Execute settles
 * the parameters and builds the view, ExecutePoints turns the ids into positions and drives the
 * search, and CheckStopover judges one candidate and appends the stop it finds. The index of
 * moving points is built for a run and dropped after it. The list of stops is not cleared between
 * runs, so a second run on the same object returns the earlier stops as well.
 */
#include "calccore/algorithms/CalcStopoversAlg.h"

#include "calccore/algorithms/GeoPoint.h"
#include "calccore/algorithms/LeadingParams.h"
#include "calccore/algorithms/MoverIndex.h"
#include "calccore/algorithms/PointSeries.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ParamText.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Numeric.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace Alg {

namespace {

constexpr double OneSecond = 1.0 / 86400.0;

}  // namespace

CStopoverParams CStopoverParams::ForNewCar() {
    CStopoverParams p;
    p.m_MinDuration = Helper::EncodeTime(0, 5, 0, 0);
    p.m_Radius = 100;
    return p;
}

Config::CStoredParams CStopoverParams::Params() const {
    return {{2, TimeOfDayText(m_MinDuration)}, {3, Config::FloatToStr(m_Radius)}};
}

void CStopoverParams::RestoreState(const Config::CStoredParams& params) {
    m_MinDuration = Config::ParamAsDateTime(params, 2, 0);
    auto it = params.find(3);
    // A missing key sets the radius to 0 instead of keeping the one held. With 0, the next moving
    // point ends a stop at whatever distance it lies.
    m_Radius = it == params.end() ? 0 : Config::ParamToInt(it->second);
}

std::string CStopover::ToString() const {
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "CStopover: { this: %lx, FromTime: %s, ToTime: %s, MovingTime: %s, FirstDataId: %d, LastDataId: %d, "
                  "MovingId: %d }",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(this)),
                  Helper::DateTimeToText(FromTime).c_str(), Helper::DateTimeToText(ToTime).c_str(),
                  Helper::DateTimeToText(MovingTime).c_str(), FirstDataId, LastDataId, MovingId);
    return buf;
}

bool CStopover::operator==(const CStopover& o) const {
    return FirstDataId == o.FirstDataId && LastDataId == o.LastDataId && MovingId == o.MovingId;
}

CCalcStopoversAlg::CCalcStopoversAlg() = default;
CCalcStopoversAlg::~CCalcStopoversAlg() = default;

std::list<CStopover> CCalcStopoversAlg::Execute(Device::CDataSession* series, const int fromId, const int toId,
                                                CStopoverParams* params) {
    if (params) {
        m_Params.m_MinDuration = params->m_MinDuration;
        m_Params.m_Radius = params->m_Radius;
    } else {
        m_Params.MergeParams(Config::CConfigMgr::Instance().CarParams(series->CarId(), CStopoverParams::BaseConfig));
    }
    CPointSeries view(*series);
    return ExecutePoints(view, fromId, toId);
}

std::list<CStopover> CCalcStopoversAlg::ExecutePoints(const CPointSeries& s, const int fromId, const int toId) {
    const std::size_t n = s.Size();
    // An unknown fromId means no search at all, while an unknown toId leaves the search running to
    // the last point.
    const std::size_t first = fromId != 0 ? s.Find(fromId) : (n ? 0 : CPointSeries::npos);
    std::size_t last = n;
    if (toId != 0) {
        const std::size_t k = s.Find(toId);
        // The bound is exclusive, so one is added to keep the toId point itself in the search.
        if (k != CPointSeries::npos) last = k + 1;
    }
    if (first != CPointSeries::npos) {
        m_Index = std::make_unique<CMoverIndex>(s);
        std::size_t it = first;
        while (it < last) {
            it = CheckStopover(s, it, last);
            if (it >= last) break;
            // CheckStopover returns the candidate itself or the last point of the stop it found,
            // so this step makes the progress: after a stop over positions 4 to 9 the search
            // resumes at 10.
            ++it;
        }
        // CheckStopover matches the index to a series by address alone, and a later view could sit
        // at the same address, so the index must not outlast the run.
        m_Index.reset();
    }
    return m_Stopovers;
}

std::size_t CCalcStopoversAlg::CheckStopover(const CPointSeries& s, std::size_t from, std::size_t to) {
    const Device::CDeviceData& start = s[from];
    // Without a valid position there is no centre to measure the radius from.
    if (!start.IsValidGPS()) return from;
    CStopover stop;
    stop.FromTime = start.Time();
    stop.FirstDataId = start.Id();
    // Only moving points can end the stop, and of those only one beyond the radius. Without the
    // index of a run every point is looked at.
    std::size_t j = to;
    if (m_Index && &m_Index->Series() == &s) {
        j = m_Index->FirstMoverAway(from, to, m_Params.m_Radius);
    } else {
        for (std::size_t k = from + 1; k < to; ++k) {
            const Device::CDeviceData& p = s[k];
            if (IsMovingPoint(p) && GreatCircleDistance(start.Latitude(), start.Longitude(), p.Latitude(),
                                                        p.Longitude()) >= m_Params.m_Radius) {
                j = k;
                break;
            }
        }
    }
    if (j < to) {
        stop.MovingId = s[j].Id();
        stop.MovingTime = s[j].Time();
    } else {
        j = to;
    }
    // Relies on j lying beyond from. When the very next point is already away, the last stopped
    // point is the candidate itself.
    const Device::CDeviceData& lastStopped = s[j - 1];
    stop.LastDataId = lastStopped.Id();
    stop.ToTime = lastStopped.Time();
    // The duration reaches to the moving-away point when there is one. A stop from 10:00, last
    // seen standing at 10:04 and away at 10:06, lasts 6 minutes and passes a 5-minute minimum.
    const double duration = std::max(stop.ToTime.Val, stop.MovingTime.Val) - stop.FromTime.Val;
    if (duration > m_Params.m_MinDuration.Val) {
        // The stop is extended to one second before the car is seen away, so 10:04 becomes
        // 10:05:59. The maximum keeps the end from moving back when the two points are less than a
        // second apart.
        if (stop.MovingTime > stop.ToTime) stop.ToTime = std::max(stop.ToTime.Val, stop.MovingTime.Val - OneSecond);
        m_Stopovers.push_back(stop);
        const std::size_t k = s.Find(stop.LastDataId);
        // An id that is not found ends the search, because the size lies at or past the loop's
        // bound.
        return k == CPointSeries::npos ? s.Size() : k;
    }
    return from;
}

double CCalcStopoversAlg::CalcStopoverDistance(Device::CDataSession* series, const CStopover& stop) const {
    CPointSeries view(*series);
    return CalcStopoverDistance(view, stop);
}

double CCalcStopoversAlg::CalcStopoverDistance(const CPointSeries& s, const CStopover& stop) {
    if (stop.MovingId == 0) return 0;
    const std::size_t moving = s.Find(stop.MovingId);
    if (moving == CPointSeries::npos || !s[moving].IsValidGPS()) return 0;
    const GPS::PT end = GPS::PT(s[moving]);
    // Measures from the stop's first valid point. If none comes before the moving-away point,
    // start and end stay the same point.
    GPS::PT start = end;
    const std::size_t first = s.Find(stop.FirstDataId);
    if (first != CPointSeries::npos) {
        for (std::size_t i = first; i < s.Size() && i != moving; ++i) {
            if (s[i].IsValidGPS()) {
                start = GPS::PT(s[i]);
                break;
            }
        }
    }
    return GPS::PointsDistance(start, end);
}

}  // namespace Alg
