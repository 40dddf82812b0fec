#pragma once
// Alg::CCalcGasLeadingAlg: the fills of a fuel tanker, from the dispensed-litres counter of its
// points: runs of non-zero readings joined across short pauses and summed. Callers construct it
// in place: its only member is the fill-up parameter record.
#include "calccore/CalcCoreApi.h"
#include "calccore/algorithms/LeadingParams.h"

namespace Device {
class CDataSession;
}

namespace Alg {

class CPointSeries;

class CALCCORE_API CCalcGasLeadingAlg {
public:
    CLeadingsList Execute(Device::CDataSession* series);
    // The same with the parameters held now.
    CLeadingsList ExecutePoints(const CPointSeries& series) const;
    void RefreshParams(Device::CDataSession* series);

    void FindNonZeroes(const CPointSeries& series, CLeadingsList* out) const;
    void UnionIntervals(const CPointSeries& series, const CLeadingsList& in, CLeadingsList* out) const;
    void CalcFuel(const CPointSeries& series, CLeadingsList* list) const;
    void RemoveZeroes(CLeadingsList* list) const;
    void RoundFuel(CLeadingsList* list) const;
    bool IsChanged(const double& from, const double& to, const double& threshold) const;

    CLeadingParams m_Params;
};

}  // namespace Alg
