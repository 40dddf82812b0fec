#pragma once
// Alg::CDischargeDetectAlg: fuel drains, stretches in which the level falls faster than the
// engine burns fuel, outside any fill-up. The fill-up pipeline with the drain tests; the
// fill-ups of the same series are detected first (or handed in by a caller that has them).
#include "calccore/CalcCoreApi.h"
#include "calccore/algorithms/LeadingDetectAlg.h"

#include <vector>

namespace Alg {

class CALCCORE_API CDischargeDetectAlg : public CLeadingDetectAlg {
public:
    CDischargeDetectAlg() = default;

    CLeadingsList Detect(Device::CDataSession* source, Device::CDataSession* filtered);
    // The drains with the fill-ups already found on the same two series (the result of a
    // fill-up detector with the car's parameters): no second fill-up run.
    CLeadingsList DetectPoints(const CPointSeries& source, const CPointSeries& filtered, const CLeadingsList& leadings);
    // Sets the parameters in the form the user stores them (threshold positive); they count as
    // the car's stored ones.
    void SetParams(const CLeadingParams& params);
    // Whether the car's parameters are the drain defaults, stored or not. Such a car's drains
    // are found under the sensor noise of ordinary tanks: source rises within the noise do not
    // break a drain, falls interrupted for less than a minute are one drain, and each drain is
    // measured along the whole fall of the working series, as a fill-up is. A car with any
    // other value keeps the detection those parameters were chosen for.
    void SetCarDefaults(bool carDefaults) { m_CarDefaults = carDefaults; }
    bool CarDefaults() const { return m_CarDefaults; }

    // Drain defaults, then the car's values at base 1100; the threshold is negated.
    void RefreshParams(Device::CDataSession* series) override;
    bool IsActionDetect(const Device::CDeviceData& prev, const Device::CDeviceData& cur) const override;
    bool IsCanUnion(const Device::CDeviceData& first, const Device::CDeviceData& last) const override;

    CLeadingsList::const_iterator FindLeading(const Device::CDeviceData& point) const;
    void RemoveInLeading(CLeadingsList* drains);
    // The median drop rate (litres per hour) of the series; 0 when no point falls or stays.
    double CalcAvgCosts(Device::CDataSession* series) const;
    static double CalcAvgCosts(const CPointSeries& series);
    // The spread (litres, one standard deviation) of the level's change from one point to the
    // next, estimated robustly from the median change: 0 for a series of fewer than two points.
    static double StepNoise(const CPointSeries& series);

    CLeadingsList m_Leadings;

private:
    // Moves each drain's ends out along the working series for as long as its level keeps
    // falling (within a few minutes and the fill-up between), joins drains that then meet, and
    // measures them again.
    void ExtendAlongFall(const CPointSeries& w, CLeadingsList* drains) const;

    // During a run: the fill-ups in order of their end times, for a search by bisection.
    std::vector<CLeadingsList::const_iterator> m_ByEnd;
    bool m_CarDefaults = false;
};

// Whole seconds of a time span: days x 86400 plus the seconds of its time of day, without the
// milliseconds.
CALCCORE_API long long WholeSpanSeconds(const System::TDateTime& span);

}  // namespace Alg
