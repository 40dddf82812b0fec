#pragma once
// Alg::CCalcStatsAlg: the summary figures of one car over one period (times, distance, speeds,
// levels, fill-ups, drains and consumption rates). Callers read the members directly, so their
// order and types are part of the interface. Alg::CCalcStatsParams: the car's one statistics
// setting at base 1800.
#include "calccore/CalcCoreApi.h"
#include "calccore/algorithms/LeadingParams.h"
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

namespace Device {
class CDataSession;
}

namespace Alg {

class CPointSeries;

class CALCCORE_API CCalcStatsParams : public Config::CStorableParams {
public:
    static constexpr int BaseConfig = 1800;

    CCalcStatsParams() = default;
    Config::CStoredParams Params() const override;
    void RestoreState(const Config::CStoredParams& params) override;

    bool m_IgnoreDischarges = true;  // key 1
};

class CALCCORE_API CCalcStatsAlg {
public:
    CCalcStatsAlg() = default;

    CCalcStatsAlg Calc(Device::CDataSession* raw, Device::CDataSession* filtered);
    // The figures from views of both series with the events already found on them; `from` and
    // `to` are the filtered series' period.
    CCalcStatsAlg CalcPoints(const CPointSeries& filtered, int carId, const System::TDateTime& from,
                             const System::TDateTime& to, const CCalcStatsParams& params, const CLeadingsList& leadings,
                             const CLeadingsList& discharges);
    void CalcBasic(Device::CDataSession* series);
    void CalcBasic(const CPointSeries& series, int carId);
    double ConvertTime(const System::TDateTime& span) const;
    void RemoveSubZeroes();

    int m_CarId = -1;
    System::TDateTime m_From;
    System::TDateTime m_To;
    System::TDateTime m_EngineTime;
    System::TDateTime m_MoveTime;
    System::TDateTime m_StationaryTime;
    System::TDateTime m_MotoTime;
    double m_Distance = 0;
    double m_AvgSpeed = 0;
    double m_MaxSpeed = 0;
    double m_BeginFuel = 0;
    double m_EndFuel = 0;
    double m_MinFuel = 0;
    double m_MaxFuel = 0;
    double m_Leadings = 0;
    double m_Discharges = 0;
    double m_Consumption = 0;
    double m_ConsumptionPer100 = 0;
    double m_ConsumptionPerHour = 0;
    double m_ConsumptionPer100Moving = 0;
    double m_StationaryConsumption = 0;
    double m_StationaryConsumptionPerHour = 0;

private:
    // Calc's work; what it computed before a failure stays in the object.
    void CalcFigures(Device::CDataSession* raw, Device::CDataSession* filtered);
    void AddAverageSpeed();
    // The fill-up and drain volumes, the consumption and its rates.
    void AddEventFigures(const CPointSeries& filtered, const CCalcStatsParams& params, const CLeadingsList& leadings,
                         const CLeadingsList& discharges);
};

// The value rebuilt from its date and its time of day rounded to whole milliseconds; a value
// between -1 and 0 days comes out as its absolute value.
CALCCORE_API System::TDateTime NormalizeDateTime(const System::TDateTime& value);

}  // namespace Alg
