#pragma once
// Alg::CSpeedLimiterAlg: the points of a series at which the car was faster than allowed (the
// limit of the speed-limit line whose corridor holds the point, else the car's maximum speed),
// and the speeding summed over the series.
#include "calccore/CalcCoreApi.h"
#include "platform/system/DateTime.h"

#include <map>

namespace Device {
class CDataSession;
}

namespace Alg {

class CPointSeries;
class CSpeedLineIndex;

class CALCCORE_API CSpeedLimiterAlg {
public:
    struct CResult {
        System::TDateTime FromTime;  // first speeding point; 0 when none
        System::TDateTime ToTime;    // last speeding point; 0 when none
        double TopSpeed = 0;         // km/h, of all points
        double AllowedSpeed = 0;     // the car's maximum speed
        double IntervalPath = 0;     // metres from the first to the last speeding point
        double OverspeedPath = 0;    // metres of the speeding points
        double TotalPath = 0;        // metres of all points
        bool IsOverspeed = false;
        std::map<int, double> Overspeeds;  // point Id -> the allowed speed it exceeded
    };

    double MaxSpeed(const int carId) const;
    CResult Calc(Device::CDataSession* series);
    void CalcOverspeeds(Device::CDataSession* series, CResult* result);

    // The same over a view, with the car's maximum speed and the lines given.
    static CResult CalcPoints(const CPointSeries& series, double carMax, const CSpeedLineIndex& lines);
    static void CalcOverspeeds(const CPointSeries& series, double carMax, const CSpeedLineIndex& lines,
                               CResult* result);
};

}  // namespace Alg
