/*
 * Turns the amounts dispensed at each point of a series into a list of fills. Execute refreshes
 * the parameters for the car, and ExecutePoints then runs the steps in a fixed order, handing one
 * list from step to step. Joining comes before summing, so each volume is computed over the fill's
 * final bounds. The steps share only m_Params, which they read and do not change.
 */
#include "calccore/algorithms/CalcGasLeadingAlg.h"

#include "calccore/algorithms/PointSeries.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/Numeric.h"

namespace Alg {

namespace {
const double Tolerance = static_cast<double>(1e-12f);
}

CLeadingsList CCalcGasLeadingAlg::Execute(Device::CDataSession* series) {
    RefreshParams(series);
    CPointSeries view(*series);
    return ExecutePoints(view);
}

CLeadingsList CCalcGasLeadingAlg::ExecutePoints(const CPointSeries& series) const {
    CLeadingsList runs, fills;
    FindNonZeroes(series, &runs);
    UnionIntervals(series, runs, &fills);
    CalcFuel(series, &fills);
    // The threshold is tested on the exact sum. Rounding first could lift a small fill over it or
    // push a larger one under it.
    RemoveZeroes(&fills);
    RoundFuel(&fills);
    return fills;
}

void CCalcGasLeadingAlg::RefreshParams(Device::CDataSession* series) {
    m_Params.MergeParams(Config::CConfigMgr::Instance().CarParams(series->CarId(), CLeadingParams::BaseConfig));
}

void CCalcGasLeadingAlg::FindNonZeroes(const CPointSeries& series, CLeadingsList* out) const {
    std::size_t first = CPointSeries::npos;
    auto close = [&](std::size_t last) {
        CLeadingInfo run;
        run.FromTime = series[first].Time();
        run.ToTime = series[last].Time();
        run.FirstDataId = series[first].Id();
        run.LastDataId = series[last].Id();
        out->push_back(run);
        first = CPointSeries::npos;
    };
    for (std::size_t i = 0; i < series.Size(); ++i) {
        const bool zero = Helper::IsEqual(series[i].GasLeading(), 0, Tolerance);
        // A zero closes the open run at the point before it: readings 0, 5, 7, 0 give one run over
        // positions 1 to 2.
        if (zero && first != CPointSeries::npos)
            close(i - 1);
        else if (!zero && first == CPointSeries::npos)
            first = i;
    }
    // A run still open when the points end is closed at the last point.
    if (first != CPointSeries::npos) close(series.Size() - 1);
}

void CCalcGasLeadingAlg::UnionIntervals(const CPointSeries&, const CLeadingsList& in, CLeadingsList* out) const {
    if (in.empty()) return;
    auto it = in.begin();
    CLeadingInfo cur = *it;
    for (++it; it != in.end(); ++it) {
        // The pause is measured from the last non-zero point of one run to the first of the next.
        // A pause equal to m_MinInterval keeps the runs apart.
        if (it->FromTime - cur.ToTime < m_Params.m_MinInterval) {
            cur.ToTime = it->ToTime;
            cur.LastDataId = it->LastDataId;
        } else {
            out->push_back(cur);
            cur = *it;
        }
    }
    out->push_back(cur);
}

void CCalcGasLeadingAlg::CalcFuel(const CPointSeries& series, CLeadingsList* list) const {
    for (CLeadingInfo& fill : *list) {
        fill.Volume = 0;
        const std::size_t first = series.Find(fill.FirstDataId);
        std::size_t last = series.Find(fill.LastDataId);
        // A fill whose first point is not found keeps volume 0, which RemoveZeroes drops when the
        // threshold is above 0.
        if (first == CPointSeries::npos) continue;
        if (last == CPointSeries::npos || last < first) last = series.Size() - 1;
        for (std::size_t i = first; i <= last; ++i) fill.Volume += series[i].GasLeading();
    }
}

bool CCalcGasLeadingAlg::IsChanged(const double& from, const double& to, const double& threshold) const {
    // The sign of the threshold gives the direction: 10 asks for a rise of at least 10, -10 for a
    // drop of at least 10. With 0, an unchanged value passes too.
    return threshold >= 0 ? to - from >= threshold : to - from <= threshold;
}

void CCalcGasLeadingAlg::RemoveZeroes(CLeadingsList* list) const {
    list->remove_if([this](const CLeadingInfo& f) { return !IsChanged(0, f.Volume, m_Params.m_Threshold); });
}

void CCalcGasLeadingAlg::RoundFuel(CLeadingsList* list) const {
    for (CLeadingInfo& f : *list) f.Volume = Helper::RoundToStep(f.Volume, m_Params.m_RoundStep);
}

}  // namespace Alg
