#pragma once
// Placing new points into a car's series: period and distance from the point before, gap
// points and events where the series breaks off, calibration. Shared by the TVK06, TVK07 and
// TVK04 readers; no reader state.
#include "domain/measurement/CarEvent.h"
#include "domain/measurement/DeviceData.h"

#include <list>

namespace DeviceFiles {

class ICalibration;
class IStoredSeries;

// Great-circle distance in metres of two positions in minutes of arc.
double GreatCircleDistance(const double& lat1, const double& lon1, const double& lat2, const double& lon2);
// Seconds between two times counted from their calendar fields (milliseconds dropped).
int WholeSecondsBetween(const System::TDateTime& from, const System::TDateTime& to);
bool IsSameTime(const System::TDateTime& a, const System::TDateTime& b);  // < 0.5 ms apart
// True for the artificial events that the import writes together with a point of its own (a
// GPS break, the switch-off points, the ignition points around a pause): the stored point at
// their time is the import's, not a measurement. Other artificial events (ignition derived from
// the engine flag, the state repeated at a shift's first point) sit on measured points, which
// must survive when the seam around them is taken back.
bool HasOwnPoint(const Device::CCarEvent& e);

// Takes back the seam at `t` before data that fills a gap is joined: walks the car's stored
// points before and after `t` while each carries an artificial event (as `countsAsArtificial`
// judges); those events go, and the point with them where the import made it itself. A point
// that comes back unchanged after its removal ends the walk.
void TakeBackSeam(IStoredSeries& stored, int carId, const System::TDateTime& t,
                  bool (*countsAsArtificial)(const Device::CCarEvent&));

constexpr double kBreakMetres = 250;
// A jump between two points is a break in the GPS data when it is longer than kBreakMetres and
// than a car covers at this speed in the points' interval: at 10-second points 250 m is only
// 90 km/h, and a car on a highway would lose its mileage and stand still at every point.
constexpr double kBreakMetresPerSecond = 150 / 3.6;
double BreakMetres(int periodSeconds);
constexpr int kPauseSeconds = 300;
constexpr int kAfterPauseSeconds = 60;
constexpr int kStoredWindowDays = 30;

struct CPointProcessing {
    using Points = std::list<Device::CDeviceData>;
    using Events = std::list<Device::CCarEvent>;

    // Newest stored point of the car within 30 days before the point, else the point one
    // second earlier.
    static Device::CDeviceData PrevStoredPoint(IStoredSeries* stored, int carId, const Device::CDeviceData& point);
    // Oldest stored point after the time; row id 0 (at 1 January 3000) when none.
    static Device::CDeviceData NextStoredPoint(IStoredSeries* stored, int carId, const System::TDateTime& t);

    // Sets p's period and path from prev, appends gap points and events for a break (> 250 m)
    // or a pause (> 300 s), then appends p calibrated. Gap points are new rows unless they
    // take over a set-aside artificial row.
    static void PushPointWithGaps(const ICalibration& tracker, const Device::CDeviceData& prev, Device::CDeviceData& p,
                                  Points& points, Events& events, Points* artificialPoints, Events* artificialEvents);
    static void PushPoint(const ICalibration& tracker, const Device::CDeviceData& p, Points& points,
                          Points* artificialPoints);
    static void PushEvent(const Device::CCarEvent& e, Events& events, Events* artificialEvents);
    // Puts an artificial ignition event with the first point's engine state at the front when
    // no event comes before that point.
    static void AddFirstState(const Points& points, Events& events);
};

}  // namespace DeviceFiles
