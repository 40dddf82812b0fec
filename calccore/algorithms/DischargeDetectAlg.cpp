#include "calccore/algorithms/DischargeDetectAlg.h"

#include "calccore/algorithms/PointSeries.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/Config/ConfigMgr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Alg {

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
    if (filtered == source) return DetectPoints(src, src, leadings.DetectPoints(src, src));
    CPointSeries flt(*filtered);
    return DetectPoints(src, flt, leadings.DetectPoints(src, flt));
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
    CLeadingsList drains = CLeadingDetectAlg::DetectPoints(source, filtered);
    m_ByEnd.clear();
    RemoveInLeading(&drains);
    return drains;
}

void CDischargeDetectAlg::SetParams(const CLeadingParams& params) {
    static_cast<CLeadingParams&>(m_Params) = params;
    m_Params.m_Threshold = -m_Params.m_Threshold;
}

void CDischargeDetectAlg::RefreshParams(Device::CDataSession* series) {
    static_cast<CLeadingParams&>(m_Params) = CDischargeParams();
    m_Params.MergeParams(Config::CConfigMgr::Instance().CarParams(series->CarId(), CDischargeParams::BaseConfig));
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
