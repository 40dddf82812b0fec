#pragma once
// Alg::CLeadingDetectAlg: fuel fill-ups of a measurement series (stretches in which the level
// rises by at least the car's threshold), with the plausibility tests that keep sloshing,
// driving, temperature drift and sensor jumps out. Alg::CDischargeDetectAlg runs the same
// pipeline with its own three table operations. Other modules build this object inline: the
// member order and the three virtual slots are part of the interface.
//
// Detect(series, series) loads the car's parameters and then runs DetectPoints, which works on
// point views with the parameters the object holds (tests and callers that already hold the
// views use it directly).
#include "calccore/CalcCoreApi.h"
#include "calccore/algorithms/LeadingParams.h"

#include <utility>
#include <vector>

namespace Device {
class CDataSession;
class CDeviceData;
}  // namespace Device

namespace Alg {

class CPointSeries;

class CALCCORE_API CLeadingDetectAlg {
public:
    CLeadingDetectAlg() = default;
    // Not virtual: the imported table has no slot for it; owners destroy the type they made.
    ~CLeadingDetectAlg() = default;

    CLeadingsList Detect(Device::CDataSession* source, Device::CDataSession* filtered);
    // The pipeline on views of the two series with the parameters held now.
    CLeadingsList DetectPoints(const CPointSeries& source, const CPointSeries& filtered);

    // Loads the car's stored values at base 1000 over the values held now.
    virtual void RefreshParams(Device::CDataSession* series);
    virtual bool IsActionDetect(const Device::CDeviceData& prev, const Device::CDeviceData& cur) const;
    virtual bool IsCanUnion(const Device::CDeviceData& first, const Device::CDeviceData& last) const;

    bool IsChanged(const double& from, const double& to, const double& threshold) const;

    void FindIncrement(const CPointSeries& series, CLeadingsList* out) const;
    void CalcFuel(const CPointSeries& series, CLeadingsList* list) const;
    void UnionIntervals(const CPointSeries& series, const CLeadingsList& in, CLeadingsList* out,
                        const bool secondPass) const;
    void RemoveZeroes(CLeadingsList* list) const;
    void RoundFuel(CLeadingsList* list) const;

    // Plausibility tests; the Id forms walk the source series.
    void CheckTempError(const CPointSeries& source);
    bool CheckSpeed(const Device::CDeviceData& point) const;
    bool CheckSpeed(const int firstId, const int lastId) const;
    bool CheckPulses(const Device::CDeviceData& prev, const Device::CDeviceData& cur) const;
    bool CheckPulses(const int firstId, const int lastId) const;
    void RecalcBySource(CLeadingsList* list) const;

    CLeadingParams m_Params;
    Device::CDataSession* m_SourceSession = nullptr;
    Device::CDataSession* m_FilteredSession = nullptr;
    bool m_TempError = false;

protected:
    // The views of the run in progress.
    const CPointSeries* m_Source = nullptr;
    const CPointSeries* m_Filtered = nullptr;
    // Litres the source level may move against the event's direction between two points and
    // still pass the source check: its sensor noise. 0, the rule as stored parameters expect.
    double m_SourceTolerance = 0;
    // Every gap shorter than the minimum interval may be joined in the first pass too, however
    // small the events beside it: false, the rule as stored parameters expect.
    bool m_JoinEveryGap = false;

private:
    // The positions walked from firstId to lastId, both included: none when firstId is missing,
    // up to the series' end when lastId is missing or lies before firstId.
    template <class F>
    bool WalkSource(int firstId, int lastId, F&& visit) const;
    bool DirectionHolds(const CPointSeries& series, int prevId, int curId, double tolerance) const;
};

}  // namespace Alg
