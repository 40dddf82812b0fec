#pragma once
// What the graphs draw from measurement points, computed without any chart: the colour of an
// engine/motion state, the colour bands along the time axis, the fuel level against
// accumulated engine time, and the vertical range that fits a series. The chart kit
// (widgets/) only draws these records.
#include "foundation/Config/GraphColors.h"
#include "foundation/Domain/CompactList.h"

#include <vector>

namespace Device {
class CDeviceData;
}
namespace Domain {
template <class T, class Items>
class CDomainsList;
}  // namespace Domain

namespace Drawer {

// A measurement series' points (Device::TPointsList).
using TPoints = Domain::CDomainsList<Device::CDeviceData, Domain::CCompactList<Device::CDeviceData>>;

// Band state types: 1 power on, 2 engine on, 3 engine off, 4 power off.
enum EStateType : unsigned char { stPowerOn = 1, stEngineOn = 2, stEngineOff = 3, stPowerOff = 4 };

// 1193046 (hex 123456): the colour of the first band point, "no colour yet".
constexpr Config::TColor kNoBandColor = 0x123456;
// Ids of points that carry no label (band points).
constexpr int kNoLabel = -2147483647 - 1;

struct SChartPoint {
    double X;
    double Y;
    int Id;  // the point's id, shown as its label; kNoLabel for none
    Config::TColor Color;
};

struct SAxisRange {
    double Min, Max;
};

unsigned char EngineStateType(const Device::CDeviceData& point);
// speed in m/s.
Config::TColor StateColor(const Config::CGraphColors& colors, unsigned char type, bool moto, double speed);

// The band points over the points (loaded first when not loaded), all at height `top`: each run
// of one state colour is bounded by two points of that colour; the first point carries
// kNoBandColor.
std::vector<SChartPoint> EventBands(const Config::CGraphColors& colors, TPoints& points, double top);

// Fuel level against accumulated engine time (days): an interval counts when the point opening
// it has the engine on (raw pass: and its filtered counterpart, found by id, too; a raw point
// without a counterpart counts as engine off).
struct SMotoSeries {
    std::vector<SChartPoint> Raw, Filtered;
};
SMotoSeries MotoSeries(const Config::CGraphColors& colors, TPoints& raw, TPoints& filtered);

// The vertical range of a series whose values span [minY, maxY] (0, 0 when empty): from
// min(minY, 0, *lower) to max(maxY, *upper) plus an eighth of the span, at least 0.5. A given
// bound is widened to the range's end before the margin.
SAxisRange VerticalRange(double minY, double maxY, double* lower = nullptr, double* upper = nullptr);

}  // namespace Drawer
