#pragma once
// Alg::CCalcStopoversAlg: the stops of a measurement series, stretches during which the car
// stayed within a radius of the stretch's first point for longer than a minimum time, with the
// car's stop parameters (Alg::CStopoverParams, base 1300). Callers construct it in place from
// this declaration: parameters first, then the list of stops found so far.
#include "calccore/CalcCoreApi.h"
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>

namespace Device {
class CDataSession;
}

namespace Alg {

class CMoverIndex;
class CPointSeries;

class CALCCORE_API CStopoverParams : public Config::CStorableParams {
public:
    static constexpr int BaseConfig = 1300;

    CStopoverParams() = default;
    // What a car gets stored when it is made (by the import or in the car list): stands of more
    // than 5 minutes within 100 m. Traffic lights and queues stay below 5 minutes; unloading,
    // lunch and night parkings last longer; 100 m holds a parked car's GPS drift and is left
    // within one 10-second point at any town speed. The class defaults (0, 0) stay what a
    // car without stored values is analysed with.
    static CStopoverParams ForNewCar();
    Config::CStoredParams Params() const override;
    void RestoreState(const Config::CStoredParams& params) override;

    System::TDateTime m_MinDuration;  // key 2: a stop lasts longer than this
    double m_Radius = 0;              // key 3: metres
};

struct CALCCORE_API CStopover {
    System::TDateTime FromTime;
    System::TDateTime ToTime;
    System::TDateTime MovingTime;  // 0 when the series ended during the stop
    int FirstDataId = 0;
    int LastDataId = 0;
    int MovingId = 0;  // 0 when there is no moving-away point

    std::string ToString() const;
    // Equal ids; the times are not compared.
    bool operator==(const CStopover& other) const;
    bool operator!=(const CStopover& other) const { return !(*this == other); }
};

class CALCCORE_API CCalcStopoversAlg {
public:
    CCalcStopoversAlg();
    ~CCalcStopoversAlg();
    CCalcStopoversAlg(const CCalcStopoversAlg&) = delete;
    CCalcStopoversAlg& operator=(const CCalcStopoversAlg&) = delete;

    // fromId / toId 0: from the first / to the last point. A null params: the car's stored ones.
    std::list<CStopover> Execute(Device::CDataSession* series, const int fromId, const int toId,
                                 CStopoverParams* params);
    // The same over a view with the parameters held now.
    std::list<CStopover> ExecutePoints(const CPointSeries& series, const int fromId, const int toId);
    // Examines the candidate at `from` (scanning up to `to`); appends a stop when there is one and
    // returns the position at which the search goes on.
    std::size_t CheckStopover(const CPointSeries& series, std::size_t from, std::size_t to);
    double CalcStopoverDistance(Device::CDataSession* series, const CStopover& stop) const;
    static double CalcStopoverDistance(const CPointSeries& series, const CStopover& stop);

    CStopoverParams m_Params;
    std::list<CStopover> m_Stopovers;

private:
    // The points that can end a stop, indexed for the run in progress.
    std::unique_ptr<CMoverIndex> m_Index;
};

}  // namespace Alg
