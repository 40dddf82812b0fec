#include "calccore/algorithms/DischargeDetectAlg.h"

#include "calccore/algorithms/PointSeries.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/Config/ConfigMgr.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace Alg {

namespace {

// Falls of a car without stored parameters: a pause shorter than this within a fall is noise
// on the working series' rate; the ends are followed out for at most this long, about the
// half width of a new car's smoothing window, so that driving before or after adds little.
constexpr double kJoinGap = 60.0 / 86400.0;
constexpr double kExtendSpan = 180.0 / 86400.0;
// A source rise of more than this many step spreads is a real rise, not noise.
constexpr double kNoiseSpreads = 4.0;

}  // namespace

long long WholeSpanSeconds(const System::TDateTime& span) {
    const double v = span.Val;
    const double days = std::trunc(v);
    long long ms = std::llround(std::fabs(v - days) * 86400000.0);
    long long whole = static_cast<long long>(std::fabs(days));
    if (ms >= 86400000LL) {
        ms -= 86400000LL;
        ++whole;
    }
    const long long secs = whole * 86400 + ms / 1000;
    return v < 0 ? -secs : secs;
}

CLeadingsList CDischargeDetectAlg::Detect(Device::CDataSession* source, Device::CDataSession* filtered) {
    m_SourceSession = source;
    m_FilteredSession = filtered;
    CLeadingDetectAlg leadings;
    leadings.RefreshParams(filtered);
    RefreshParams(filtered);
    CPointSeries src(*source);
    std::optional<CPointSeries> flt;
    if (filtered != source) flt.emplace(*filtered);
    const CPointSeries& f = flt ? *flt : src;
    return DetectPoints(src, f, leadings.DetectPoints(src, f));
}

CLeadingsList CDischargeDetectAlg::DetectPoints(const CPointSeries& source, const CPointSeries& filtered,
                                                const CLeadingsList& leadings) {
    m_Leadings = leadings;
    // Fill-ups come in time order, so their end times ascend and the first one that ends at or
    // after a moment is found by bisection; a list in another order is searched from the start.
    m_ByEnd.clear();
    bool ascending = true;
    for (auto it = m_Leadings.cbegin(); it != m_Leadings.cend(); ++it) {
        if (!m_ByEnd.empty() && it->ToTime < m_ByEnd.back()->ToTime) ascending = false;
        m_ByEnd.push_back(it);
    }
    if (!ascending) m_ByEnd.clear();
    CLeadingsList drains;
    if (m_CarDefaults) {
        // The run's own settings go back whatever happens, so the record stays the car's.
        struct SRestore {
            CDischargeDetectAlg& Alg;
            System::TDateTime MinInterval;
            ~SRestore() {
                Alg.m_Params.m_MinInterval = MinInterval;
                Alg.m_SourceTolerance = 0;
                Alg.m_JoinEveryGap = false;
            }
        } restore{*this, m_Params.m_MinInterval};
        m_Params.m_MinInterval = std::max(m_Params.m_MinInterval.Val, kJoinGap);
        m_SourceTolerance = kNoiseSpreads * StepNoise(source);
        m_JoinEveryGap = true;
        drains = CLeadingDetectAlg::DetectPoints(source, filtered);
        ExtendAlongFall(m_Params.m_UseFiltered ? filtered : source, &drains);
    } else {
        drains = CLeadingDetectAlg::DetectPoints(source, filtered);
    }
    m_ByEnd.clear();
    RemoveInLeading(&drains);
    return drains;
}

void CDischargeDetectAlg::ExtendAlongFall(const CPointSeries& w, CLeadingsList* drains) const {
    const std::size_t n = w.Size();
    if (n == 0 || drains->empty()) return;
    // The last point is left out as the scan left it out.
    const std::size_t lastUsable = m_TempError ? n - 2 : n - 1;
    struct SSpan {
        std::size_t First, Last;
    };
    std::vector<SSpan> spans;
    for (const CLeadingInfo& d : *drains) {
        std::size_t first = w.Find(d.FirstDataId), last = w.Find(d.LastDataId);
        if (first == CPointSeries::npos || last == CPointSeries::npos || last < first) continue;
        const double from = w[first].Time().Val, to = w[last].Time().Val;
        const std::size_t floor = spans.empty() ? 0 : spans.back().Last;
        while (first > floor && w[first - 1].Level() > w[first].Level() &&
               from - w[first - 1].Time().Val <= kExtendSpan && FindLeading(w[first - 1]) == FindLeading(w[first]))
            --first;
        while (last < lastUsable && w[last + 1].Level() < w[last].Level() &&
               w[last + 1].Time().Val - to <= kExtendSpan && FindLeading(w[last + 1]) == FindLeading(w[last]))
            ++last;
        if (!spans.empty() && first <= spans.back().Last) spans.back().Last = std::max(spans.back().Last, last);
        else spans.push_back({first, last});
    }
    drains->clear();
    for (const SSpan& s : spans) {
        CLeadingInfo d;
        d.FromTime = w[s.First].Time();
        d.ToTime = w[s.Last].Time();
        d.FirstDataId = w[s.First].Id();
        d.LastDataId = w[s.Last].Id();
        drains->push_back(d);
    }
    CalcFuel(w, drains);
    RoundFuel(drains);
    RemoveZeroes(drains);
}

double CDischargeDetectAlg::StepNoise(const CPointSeries& series) {
    if (series.Size() < 2) return 0;
    std::vector<double> steps;
    steps.reserve(series.Size() - 1);
    for (std::size_t i = 1; i < series.Size(); ++i) steps.push_back(std::fabs(series[i].Level() - series[i - 1].Level()));
    auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    // The median of |x| is 0.6745 standard deviations of a normal x.
    return *mid * 1.4826;
}

void CDischargeDetectAlg::SetParams(const CLeadingParams& params) {
    static_cast<CLeadingParams&>(m_Params) = params;
    m_Params.m_Threshold = -m_Params.m_Threshold;
    m_CarDefaults = false;
}

void CDischargeDetectAlg::RefreshParams(Device::CDataSession* series) {
    static_cast<CLeadingParams&>(m_Params) = CDischargeParams();
    const Config::CStoredParams stored =
        Config::CConfigMgr::Instance().CarParams(series->CarId(), CDischargeParams::BaseConfig);
    m_Params.MergeParams(stored);
    // The defaults the car dialogs show mean the same rule stored or not: OK on a dialog left
    // as it was must not change the drains found.
    m_CarDefaults = m_Params.Params() == CDischargeParams().Params();
    m_Params.m_Threshold = -m_Params.m_Threshold;
}

bool CDischargeDetectAlg::IsActionDetect(const Device::CDeviceData& prev, const Device::CDeviceData& cur) const {
    return cur.CostPerHour(prev.Level()) > m_Params.m_EngineHourCost;
}

bool CDischargeDetectAlg::IsCanUnion(const Device::CDeviceData& first, const Device::CDeviceData& last) const {
    const long long s = WholeSpanSeconds(last.Time() - first.Time());
    const double rate = s == 0 ? 0.0 : (first.Level() - last.Level()) * 3600 / static_cast<double>(s);
    return rate > m_Params.m_EngineHourCost && FindLeading(first) == FindLeading(last);
}

CLeadingsList::const_iterator CDischargeDetectAlg::FindLeading(const Device::CDeviceData& point) const {
    if (!m_ByEnd.empty()) {
        auto it = std::partition_point(m_ByEnd.begin(), m_ByEnd.end(),
                                       [&](CLeadingsList::const_iterator f) { return f->ToTime < point.Time(); });
        return it == m_ByEnd.end() ? m_Leadings.cend() : *it;
    }
    return std::find_if(m_Leadings.begin(), m_Leadings.end(),
                        [&](const CLeadingInfo& f) { return !(f.ToTime < point.Time()); });
}

void CDischargeDetectAlg::RemoveInLeading(CLeadingsList* drains) {
    // A drain lies within some fill-up when, of the fill-ups that begin at or before it, the
    // latest end is not before its end: fill-ups sorted by start with the running maximum of
    // their ends answer each drain by bisection.
    std::vector<std::pair<double, double>> spans;
    spans.reserve(m_Leadings.size());
    for (const CLeadingInfo& f : m_Leadings) spans.emplace_back(f.FromTime.Val, f.ToTime.Val);
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) spans[i].second = std::max(spans[i].second, spans[i - 1].second);
    drains->remove_if([&](const CLeadingInfo& d) {
        auto it = std::partition_point(spans.begin(), spans.end(),
                                       [&](const std::pair<double, double>& f) { return f.first <= d.FromTime.Val; });
        return it != spans.begin() && d.ToTime.Val <= std::prev(it)->second;
    });
}

double CDischargeDetectAlg::CalcAvgCosts(Device::CDataSession* series) const {
    CPointSeries view(*series);
    return CalcAvgCosts(view);
}

double CDischargeDetectAlg::CalcAvgCosts(const CPointSeries& series) {
    std::vector<double> rates;
    for (std::size_t i = 1; i < series.Size(); ++i) {
        const double rate = series[i].CostPerHour(series[i - 1].Level());
        if (rate >= 0) rates.push_back(rate);
    }
    // Without a rate there is no median to take.
    if (rates.empty()) return 0;
    auto mid = rates.begin() + static_cast<std::ptrdiff_t>(rates.size() / 2);
    std::nth_element(rates.begin(), mid, rates.end());
    return *mid;
}

}  // namespace Alg
