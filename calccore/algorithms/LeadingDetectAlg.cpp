/*
 * Finds stretches of a series in which the fuel level keeps moving in one direction, given by the
 * sign of m_Threshold. DetectPoints collects the raw runs, joins neighbours in two rounds,
 * optionally measures them again on the source series and drops what stays under the threshold.
 * Events name their end points by Id, so each step looks the positions up again. m_Source and
 * m_Filtered are set only while DetectPoints runs, and the pulse checks and the checks over an Id
 * range pass without them. CDischargeDetectAlg reuses the pipeline with a negated threshold and
 * its own IsActionDetect and IsCanUnion.
 */
#include "calccore/algorithms/LeadingDetectAlg.h"

#include "calccore/algorithms/PointSeries.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/Numeric.h"

#include <cfloat>
#include <cmath>
#include <optional>

namespace Alg {

namespace {

const double Tolerance = static_cast<double>(1e-12f);

CLeadingInfo EventOf(const Device::CDeviceData& first, const Device::CDeviceData& last) {
    CLeadingInfo info;
    info.FromTime = first.Time();
    info.ToTime = last.Time();
    info.Volume = 0;
    info.FirstDataId = first.Id();
    info.LastDataId = last.Id();
    return info;
}

}  // namespace

CLeadingsList CLeadingDetectAlg::Detect(Device::CDataSession* source, Device::CDataSession* filtered) {
    m_SourceSession = source;
    m_FilteredSession = filtered;
    // The car's own choice of series must count on a fresh detector too, so the parameters
    // are loaded before the working series is chosen (both series belong to the same car).
    RefreshParams(filtered);
    CPointSeries src(*source);
    std::optional<CPointSeries> flt;
    // When both sessions are the same object, one view serves in both roles.
    if (filtered != source) flt.emplace(*filtered);
    return DetectPoints(src, flt ? *flt : src);
}

CLeadingsList CLeadingDetectAlg::DetectPoints(const CPointSeries& source, const CPointSeries& filtered) {
    m_Source = &source;
    m_Filtered = &filtered;
    const CPointSeries& w = m_Params.m_UseFiltered ? filtered : source;
    // This must precede FindIncrement, which reads m_TempError. It looks at the source even when
    // the filtered series is the working one.
    CheckTempError(source);
    CLeadingsList increments;
    FindIncrement(w, &increments);
    CalcFuel(w, &increments);
    CLeadingsList events;
    // Joining comes before the first cut: with a threshold of 10, rises of 6 and 5 with a level
    // stretch between them can become one of 11, while each alone would be dropped.
    UnionIntervals(w, increments, &events, false);
    // A joined event still carries the volume of its first piece, so volumes are taken anew after
    // each round.
    CalcFuel(w, &events);
    RemoveZeroes(&events);
    CLeadingsList joined;
    UnionIntervals(w, events, &joined, true);
    events.swap(joined);
    CalcFuel(w, &events);
    // This follows the last CalcFuel, which would replace the volumes measured on the source by
    // those of the working series.
    RecalcBySource(&events);
    RemoveZeroes(&events);
    RoundFuel(&events);
    // Rounding may move a volume across the threshold, so the cut is repeated on the rounded
    // values.
    RemoveZeroes(&events);
    m_Source = nullptr;
    m_Filtered = nullptr;
    return events;
}

void CLeadingDetectAlg::RefreshParams(Device::CDataSession* series) {
    m_Params.MergeParams(Config::CConfigMgr::Instance().CarParams(series->CarId(), CLeadingParams::BaseConfig));
}

bool CLeadingDetectAlg::IsChanged(const double& from, const double& to, const double& threshold) const {
    // The sign of the threshold picks the direction: with 10, a change of +12 counts; with -10,
    // only a change of -10 or lower does. A threshold of 0 accepts an unchanged level as well.
    return threshold >= 0 ? to - from >= threshold : to - from <= threshold;
}

bool CLeadingDetectAlg::IsActionDetect(const Device::CDeviceData& prev, const Device::CDeviceData& cur) const {
    // Only the sign of the threshold matters here: a tiny step in its direction is enough, but an
    // unchanged level is not.
    return IsChanged(prev.Level(), cur.Level(), std::copysign(DBL_EPSILON, m_Params.m_Threshold));
}

bool CLeadingDetectAlg::IsCanUnion(const Device::CDeviceData& first, const Device::CDeviceData& last) const {
    return IsActionDetect(first, last);
}

void CLeadingDetectAlg::FindIncrement(const CPointSeries& w, CLeadingsList* out) const {
    const std::size_t n = w.Size();
    if (n == 0) return;
    std::size_t end = n;
    // The doubtful last point is left out, since the scan stops before its position.
    if (m_TempError) {
        const std::size_t last = w.Find(w[n - 1].Id());
        if (last != CPointSeries::npos) end = last;
    }
    // Positions stand for the copies of the points; two positions name different points when
    // the points differ by Id or value.
    auto differ = [&](std::size_t a, std::size_t b) { return a != b && w[a] != w[b]; };
    std::size_t start = 0, prev = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const Device::CDeviceData& cur = w[i];
        const Device::CDeviceData& p = w[prev];
        // A failed step closes the run at prev and opens a new one at the current point. Levels
        // 10, 10, 15, 20, 20 give one event, from the second point to the fourth, if the other
        // checks pass. At i = 0 a point is compared with itself, which can yield no event because
        // start equals prev.
        if (!IsActionDetect(p, cur) || !CheckSpeed(p) || !CheckSpeed(cur) || !CheckPulses(p, cur)) {
            if (differ(start, prev)) out->push_back(EventOf(w[start], w[prev]));
            start = i;
        }
        prev = i;
    }
    // A run that lasts to the end of the scan has no failed step to close it.
    if (differ(start, prev)) out->push_back(EventOf(w[start], w[prev]));
}

void CLeadingDetectAlg::CalcFuel(const CPointSeries& w, CLeadingsList* list) const {
    for (CLeadingInfo& e : *list) {
        const std::size_t first = w.Find(e.FirstDataId);
        const std::size_t last = w.Find(e.LastDataId);
        // An event whose ends are not in the series has no volume and is dropped later.
        e.Volume = first == CPointSeries::npos || last == CPointSeries::npos ? 0.0 : w[last].Level() - w[first].Level();
    }
}

void CLeadingDetectAlg::UnionIntervals(const CPointSeries& w, const CLeadingsList& in, CLeadingsList* out,
                                       const bool secondPass) const {
    if (in.empty()) return;
    auto it = in.begin();
    CLeadingInfo cur = *it;
    for (++it; it != in.end(); ++it) {
        const CLeadingInfo& next = *it;
        const std::size_t a = w.Find(cur.FirstDataId);
        const std::size_t b = w.Find(cur.LastDataId);
        const std::size_t c = w.Find(next.LastDataId);
        const std::size_t d = w.Find(next.FirstDataId);
        bool join = false;
        if (a != CPointSeries::npos && b != CPointSeries::npos && c != CPointSeries::npos && d != CPointSeries::npos) {
            // In the first round, a gap whose level does not itself move the event's way is
            // bridged only between pieces that each exceed a tenth of the threshold, unless
            // m_JoinEveryGap is set: with a threshold of 10, both must be over 1. The second round
            // needs no such test, as the small events are gone by then.
            const bool significant = secondPass || m_JoinEveryGap || IsActionDetect(w[b], w[d]) ||
                                     (std::fabs(cur.Volume) > std::fabs(0.1 * m_Params.m_Threshold) &&
                                      std::fabs(next.Volume) > std::fabs(0.1 * m_Params.m_Threshold));
            // The next piece must also carry the level beyond the end of the current one: after a
            // rise from 10 to 20, one from 5 to 15 is not joined, although 10 to 15 is a rise
            // overall. The walks over the source come last, so cheaper tests can spare them.
            join = next.FromTime - cur.ToTime < m_Params.m_MinInterval && IsCanUnion(w[a], w[c]) &&
                   IsActionDetect(w[b], w[c]) && significant && CheckSpeed(w[b].Id(), w[d].Id()) &&
                   CheckPulses(w[b].Id(), w[d].Id());
        }
        if (join) {
            // The grown event stays current and can take in the following one too.
            cur.ToTime = next.ToTime;
            cur.LastDataId = next.LastDataId;
        } else {
            out->push_back(cur);
            cur = next;
        }
    }
    out->push_back(cur);
}

void CLeadingDetectAlg::RemoveZeroes(CLeadingsList* list) const {
    list->remove_if([this](const CLeadingInfo& e) { return !IsChanged(0, e.Volume, m_Params.m_Threshold); });
}

void CLeadingDetectAlg::RoundFuel(CLeadingsList* list) const {
    for (CLeadingInfo& e : *list) e.Volume = Helper::RoundToStep(e.Volume, m_Params.m_RoundStep);
}

void CLeadingDetectAlg::CheckTempError(const CPointSeries& source) {
    m_TempError = false;
    const std::size_t n = source.Size();
    if (n < 2) return;
    const Device::CDeviceData& l = source[n - 1];
    const Device::CDeviceData& p = source[n - 2];
    // A limit of 0 turns this off, since no difference is below 0. ExtendAlongFall of the drain
    // detector relies on the same flag.
    m_TempError =
        std::abs(m_Params.m_MaxTempError) > std::fabs(l.Level() - p.Level()) && l.TimePeriod() == 1 && !l.Engine();
}

bool CLeadingDetectAlg::CheckSpeed(const Device::CDeviceData& point) const {
    // A negative limit switches the speed check off.
    return m_Params.m_MaxSpeed < 0 || point.Speed() <= m_Params.m_MaxSpeed;
}

// Visits the source points from firstId to lastId, both included, until visit returns false. An
// unknown first Id visits nothing and counts as passed; a last Id that is unknown or lies before
// the first extends the walk to the end of the series. Callers must make sure that m_Source is
// set.
template <class F>
bool CLeadingDetectAlg::WalkSource(int firstId, int lastId, F&& visit) const {
    const CPointSeries& s = *m_Source;
    const std::size_t first = s.Find(firstId);
    if (first == CPointSeries::npos) return true;
    std::size_t last = s.Find(lastId);
    if (last == CPointSeries::npos || last < first) last = s.Size() - 1;
    for (std::size_t i = first; i <= last; ++i)
        if (!visit(i, last)) return false;
    return true;
}

bool CLeadingDetectAlg::CheckSpeed(const int firstId, const int lastId) const {
    if (m_Params.m_MaxSpeed < 0 || m_Source == nullptr) return true;
    return WalkSource(firstId, lastId, [this](std::size_t i, std::size_t) { return CheckSpeed((*m_Source)[i]); });
}

bool CLeadingDetectAlg::DirectionHolds(const CPointSeries& series, int prevId, int curId, double tolerance) const {
    const std::size_t a = series.Find(prevId);
    const std::size_t b = series.Find(curId);
    // A point the series does not hold gives no evidence against the event.
    if (a == CPointSeries::npos || b == CPointSeries::npos) return true;
    const double la = series[a].Level();
    const double lb = series[b].Level();
    // With a tolerance of 3, a dip of 2 within a rise is accepted; a tolerance of 0 leaves the
    // strict test below.
    if (tolerance > 0 && std::fabs(lb - la) <= tolerance) return true;
    // Unlike in IsActionDetect, an unchanged level passes: only a move the other way contradicts
    // the event.
    return Helper::IsEqual(la, lb, Tolerance) || IsChanged(la, lb, std::copysign(DBL_EPSILON, m_Params.m_Threshold));
}

bool CLeadingDetectAlg::CheckPulses(const Device::CDeviceData& prev, const Device::CDeviceData& cur) const {
    bool ok = true;
    if (m_Params.m_CheckFiltered && m_Filtered) ok = DirectionHolds(*m_Filtered, prev.Id(), cur.Id(), 0) && ok;
    if (m_Params.m_CheckSource && m_Source) ok = DirectionHolds(*m_Source, prev.Id(), cur.Id(), m_SourceTolerance) && ok;
    return ok;
}

bool CLeadingDetectAlg::CheckPulses(const int firstId, const int lastId) const {
    if (m_Source == nullptr) return true;
    return WalkSource(firstId, lastId, [this](std::size_t i, std::size_t last) {
        // The final point has no successor, so testing for it first keeps i + 1 within the series.
        return i == last || CheckPulses((*m_Source)[i], (*m_Source)[i + 1]);
    });
}

void CLeadingDetectAlg::RecalcBySource(CLeadingsList* list) const {
    if (!m_Params.m_RecalcBySource || m_Source == nullptr) return;
    const CPointSeries& s = *m_Source;
    for (CLeadingInfo& e : *list) {
        std::size_t low = CPointSeries::npos, high = CPointSeries::npos;
        WalkSource(e.FirstDataId, e.LastDataId, [&](std::size_t i, std::size_t) {
            // Equal levels move the position on, so the latest one wins: for 10, 10, 30, 30 the
            // low is the second point and the high the fourth.
            if (low == CPointSeries::npos || s[i].Level() <= s[low].Level()) low = i;
            if (high == CPointSeries::npos || s[i].Level() >= s[high].Level()) high = i;
            return true;
        });
        // Nothing was visited because the source lacks the first point; the event keeps the values
        // of the working series.
        if (low == CPointSeries::npos) continue;
        const Device::CDeviceData& lo = s[low];
        const Device::CDeviceData& hi = s[high];
        // The sign found on the working series decides which extreme is the start: a rise runs
        // from low to high, a fall from high to low with a volume of zero or less.
        if (e.Volume > 0) {
            e.FirstDataId = lo.Id();
            e.FromTime = lo.Time();
            e.LastDataId = hi.Id();
            e.ToTime = hi.Time();
            e.Volume = hi.Level() - lo.Level();
        } else {
            e.FirstDataId = hi.Id();
            e.FromTime = hi.Time();
            e.LastDataId = lo.Id();
            e.ToTime = lo.Time();
            e.Volume = lo.Level() - hi.Level();
        }
    }
}

}  // namespace Alg
