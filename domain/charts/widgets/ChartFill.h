#pragma once
// Filling the chart kit's series from measurement points, coloured by a user's scheme: fuel
// levels (raw and filtered, total and per tank), speed, engine revolutions, temperature,
// dispensed fuel, the engine and motion bands, and the fuel level against engine hours. Every
// fill clears and refills its series; point lists that are not loaded load themselves.
// GUI thread only.
#include "domain/charts/ChartData.h"

namespace Drawer {

class CChart;
class CSeries;

// The back wall takes the scheme's background; bottom labels show values.
void SetUpChart(const Config::CGraphColors& colors, CChart& chart);

// Sets the series' vertical axis to [min(lowest Y, 0, *lower), max(highest Y,
// *upper) + an eighth of the span, at least 0.5], automatic scaling off. Given bounds are
// widened to the range's ends (before the margin).
void FitVerticalAxis(CSeries& series, double* lower = nullptr, double* upper = nullptr);

// The level lines of the raw and of the filtered points; the tank lines may be null. The
// level axis is fitted over every present line through the first line that is shown; when no
// line is shown it keeps its range.
void FillLevelSeries(const Config::CGraphColors& colors, TPoints& raw, CSeries& rawTotal, TPoints& filtered,
                     CSeries& filteredTotal, CSeries* rawTank1 = nullptr, CSeries* rawTank2 = nullptr,
                     CSeries* filteredTank1 = nullptr, CSeries* filteredTank2 = nullptr);

void FillSpeedSeries(const Config::CGraphColors& colors, TPoints& points, CSeries& series);           // km/h
void FillTachometerSeries(const Config::CGraphColors& colors, TPoints& points, CSeries& series);      // rpm
void FillTemperatureGraphFuel(const Config::CGraphColors& colors, TPoints& points, CSeries& series);  // in red
void FillStationSpeedSeries(const Config::CGraphColors& colors, TPoints& points, CSeries& series);    // in red

// Replaces the chart's bands with those of the points, up to the left axis's current maximum
// (set it first, by a level or temperature fill).
void FillEventBands(const Config::CGraphColors& colors, CChart& chart, TPoints& points);
void RemoveBands(CChart& chart);

// Fuel level against accumulated engine time (days) on a chart with a value bottom axis; the
// vertical axis is fitted to the filtered series.
void FillMotoSeries(const Config::CGraphColors& colors, TPoints& raw, CSeries& rawSeries, TPoints& filtered,
                    CSeries& filteredSeries);

}  // namespace Drawer
