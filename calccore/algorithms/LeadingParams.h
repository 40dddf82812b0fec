#pragma once
// Alg::CLeadingInfo: one detected fill-up, drain or tanker fill. Alg::CLeadingParams and
// Alg::CDischargeParams: the per-car detection settings at the car parameter bases 1000 and
// 1100. Other modules read these records inline: the field order is part of the interface.
#include "calccore/CalcCoreApi.h"
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

#include <list>

namespace Alg {

struct CLeadingInfo {
    System::TDateTime FromTime;
    System::TDateTime ToTime;
    double Volume = 0;  // litres: last level minus first level (negative for drains)
    int FirstDataId = 0;
    int LastDataId = 0;
};

using CLeadingsList = std::list<CLeadingInfo>;

class CALCCORE_API CLeadingParams : public Config::CStorableParams {
public:
    static constexpr int BaseConfig = 1000;

    CLeadingParams();

    Config::CStoredParams Params() const override;
    void RestoreState(const Config::CStoredParams& params) override;

    System::TDateTime m_MinInterval;  // key 1: events closer than this are joined
    double m_Threshold;               // key 2: least volume; its sign is the direction
    double m_RoundStep;               // key 3
    double m_EngineHourCost;          // key 4: drains only, litres per hour
    bool m_UseFiltered;               // key 7
    double m_MaxSpeed;                // key 5: km/h, negative = no speed check
    bool m_CheckFiltered;             // key 6
    bool m_CheckSource;               // key 8
    bool m_RecalcBySource;            // key 9
    int m_MaxTempError;               // key 10: whole litres
};

class CALCCORE_API CDischargeParams : public CLeadingParams {
public:
    static constexpr int BaseConfig = 1100;

    CDischargeParams();
    explicit CDischargeParams(const CLeadingParams& other);
};

// The long time format of a stored duration: "hh:nn:ss" of its time of day.
CALCCORE_API std::string TimeOfDayText(const System::TDateTime& value);

}  // namespace Alg
