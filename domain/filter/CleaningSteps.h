#pragma once
// The cleaning steps of a filtered series, each over a run of points in measurement order.
// They change the points in place and work by position only (never by point id), so points
// that are not stored yet (id 0) are cleaned like any other. Every decision reads the values a
// point had before the step; what a step writes into one point never sways the decision about
// another, except where a step says so (the spike filter's reference).
#include "domain/measurement/DeviceData.h"
#include "foundation/Domain/CompactList.h"

namespace Device {
class CFilterParams;
}

namespace Filter {

// The container of a series' points.
using TPoints = Domain::CCompactList<Device::CDeviceData>;
using TPointIt = TPoints::iterator;

// Flattens short excursions of Level1 and Level2 separately: a change at a point stands only
// when each of the next `window` points stays on its side of the previous level, does not
// return to it, and is at least as close to the new level as to the old one.
void RemoveLevelSpikes(TPointIt first, TPointIt last, int window);

// Both fuel levels smoothed by the linear filter of that maximum interval, without breaks, as
// two filters fed with every point's level and time would smooth them. Points out of time
// order go through such filters; in order, one pass keeps only the levels a window still
// needs, so smoothing needs no copy of the series.
void SmoothLevels(TPointIt first, TPointIt last, System::TDateTime maxTimeInterval);

// The engine flag by the engine mode; engine-off points lose their distance and take the
// position of the last engine-on point (or of the first engine-off point with a fix). In modes
// 2 and 5 nothing changes unless at least m_IgnitionPoints points come out engine-on.
void CalcEngineState(TPointIt first, TPointIt last, const Device::CFilterParams& params);

// The moto-hour flag by the moto-hour mode (reads the engine flag CalcEngineState left).
void CalcMotoHours(TPointIt first, TPointIt last, const Device::CFilterParams& params);

// Suppresses GPS drift while standing: a moving point with a fix counts as movement only with
// enough moving neighbours in the window before or after it; other points with a fix take the
// position of the last point that counted. Returns false (and changes nothing) when no point
// has a fix.
bool FilterCoordChanges(TPointIt first, TPointIt last, const Device::CFilterParams& params);

// Cuts speed rises steeper than the car's 0-100 km/h time allows: such a point gets the speed
// of the last plausible point.
void LimitAcceleration(TPointIt first, TPointIt last, const Device::CFilterParams& params);

// Level2 of each point plus the FuelRate counted from that point to the end, its own included.
void AccumulateFuelRate(TPointIt first, TPointIt last);

}  // namespace Filter
