/*
 * Moves measurement data into chart series: the line fillers collect points, give the series its
 * colour, swap in the new points and then fit the vertical axis. Single-line graphs share
 * FillSingle and differ in the colour and value they pass, FillLevelSeries handles up to six lines
 * at once, and FillMotoSeries plots against engine time. FillEventBands adds state bands that
 * reach up to the chart's current left maximum, so it belongs after the axis has been fitted.
 */
#include "domain/charts/widgets/ChartFill.h"

#include "domain/charts/widgets/ChartKit.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/Domain/DomainsList.h"
#include "foundation/Helper/AxisRange.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace Drawer {

namespace {

constexpr Config::TColor clRed = 0x0000FF;

// One point per list point, in list order: (Time, value, Id).
template <class Value>
std::vector<SChartPoint> PointsOf(TPoints& points, Config::TColor color, Value value) {
    std::vector<SChartPoint> out;
    auto it = points.Begin();  // loads the points when not loaded yet
    // Count is asked after Begin, which has loaded the list by then.
    out.reserve(static_cast<std::size_t>(points.Count()));
    for (; it != points.End(); ++it)
        out.push_back({it->Time().Val, value(*it), it->Id(), color});
    return out;
}

template <class Value>
void FillSingle(const Config::CGraphColors& colors, TPoints& points, CSeries& series, Config::TColor color,
                Value value) {
    SetUpChart(colors, series.Chart());
    series.SetColor(color);
    // Must come before the fit, which reads MinY and MaxY from the points now in the series.
    series.Replace(PointsOf(points, color, value));
    FitVerticalAxis(series);
}

}  // namespace

void SetUpChart(const Config::CGraphColors& colors, CChart& chart) {
    chart.SetBackColor(colors.m_BackColor);
    chart.SetBottomLabelsAsValues();
}

// lower and upper are passed through to VerticalRange, so they can widen the range but not narrow
// it, and they come back holding its limits before the margin. With null for both, the series
// alone and zero decide.
void FitVerticalAxis(CSeries& series, double* lower, double* upper) {
    const SAxisRange range = VerticalRange(series.MinY(), series.MaxY(), lower, upper);
    CVerticalAxis axis{series.Chart(), series.Axis()};
    Helper::SetAxisRange(axis, range.Min, range.Max);
}

void FillLevelSeries(const Config::CGraphColors& colors, TPoints& raw, CSeries& rawTotal, TPoints& filtered,
                     CSeries& filteredTotal, CSeries* rawTank1, CSeries* rawTank2, CSeries* filteredTank1,
                     CSeries* filteredTank2) {
    SetUpChart(colors, rawTotal.Chart());
    struct SLine {
        CSeries* Series;
        bool Shown;
        Config::TColor Color;
        double (Device::CDeviceData::*Value)() const;
        std::vector<SChartPoint> Points;
    };
    // In the order the level axis picks the line it is fitted through.
    SLine lines[] = {
        {&rawTotal, colors.m_ShowLevel, colors.m_LevelColor, &Device::CDeviceData::Level, {}},
        {&filteredTotal, colors.m_ShowFiltered, colors.m_FilteredColor, &Device::CDeviceData::Level, {}},
        {rawTank1, colors.m_ShowLevel1, colors.m_Level1Color, &Device::CDeviceData::Level1, {}},
        {rawTank2, colors.m_ShowLevel2, colors.m_Level2Color, &Device::CDeviceData::Level2, {}},
        {filteredTank1, colors.m_ShowFiltered1, colors.m_Filtered1Color, &Device::CDeviceData::Level1, {}},
        {filteredTank2, colors.m_ShowFiltered2, colors.m_Filtered2Color, &Device::CDeviceData::Level2, {}},
    };
    // Each list is walked once, filling its three lines side by side.
    const auto fill = [](TPoints& points, std::initializer_list<SLine*> group) {
        auto it = points.Begin();  // loads the points when not loaded yet
        for (SLine* l : group)
            if (l->Series && l->Shown) l->Points.reserve(static_cast<std::size_t>(points.Count()));
        for (; it != points.End(); ++it)
            for (SLine* l : group)
                if (l->Series && l->Shown)
                    l->Points.push_back({it->Time().Val, ((*it).*(l->Value))(), it->Id(), l->Color});
        // A hidden line is replaced too, with an empty vector, so points from an earlier fill
        // disappear once its show flag is off.
        for (SLine* l : group)
            if (l->Series) {
                l->Series->SetColor(l->Color);
                l->Series->Replace(std::move(l->Points));
            }
    };
    // The indices follow the array above, whose order sets precedence for the axis and does not
    // group lines by list. Reordering the array means changing these as well.
    fill(raw, {&lines[0], &lines[2], &lines[3]});
    fill(filtered, {&lines[1], &lines[4], &lines[5]});

    // The given series all count towards the bounds, while the axis fitted is that of the first
    // shown line. With the raw total reaching 60 and the filtered total 80, the raw total's axis
    // runs from 0 to 90: 80 plus an eighth of the span. With no line shown, the axis is not
    // refitted.
    double min = 0, max = 0;
    CSeries* fitted = nullptr;
    for (const SLine& l : lines) {
        if (!l.Series) continue;
        min = std::min(min, l.Series->MinY());
        max = std::max(max, l.Series->MaxY());
        if (!fitted && l.Shown) fitted = l.Series;
    }
    if (fitted) FitVerticalAxis(*fitted, &min, &max);
}

void FillSpeedSeries(const Config::CGraphColors& colors, TPoints& points, CSeries& series) {
    FillSingle(colors, points, series, colors.m_SpeedColor, [](const Device::CDeviceData& p) { return p.Speed(); });
}

void FillTachometerSeries(const Config::CGraphColors& colors, TPoints& points, CSeries& series) {
    FillSingle(colors, points, series, colors.m_TachometerColor,
               [](const Device::CDeviceData& p) { return p.Tachograph(); });
}

void FillTemperatureGraphFuel(const Config::CGraphColors& colors, TPoints& points, CSeries& series) {
    // An unknown temperature breaks the line rather than drawing its stand-in value.
    FillSingle(colors, points, series, clRed, [](const Device::CDeviceData& p) {
        return p.IsTemperatureValid() ? p.Temperature() : std::numeric_limits<double>::quiet_NaN();
    });
}

void FillStationSpeedSeries(const Config::CGraphColors& colors, TPoints& points, CSeries& series) {
    FillSingle(colors, points, series, clRed, [](const Device::CDeviceData& p) { return p.GasLeading(); });
}

void FillEventBands(const Config::CGraphColors& colors, CChart& chart, TPoints& points) {
    // The old bands go first, so LeftMax is read without them. The height is then stored in the
    // band points themselves: after a later change of the axis they keep the old height until this
    // is called again.
    RemoveBands(chart);
    const double top = chart.LeftMax();
    chart.SetBands(EventBands(colors, points, top));
}

void RemoveBands(CChart& chart) {
    chart.RemoveBands();
}

void FillMotoSeries(const Config::CGraphColors& colors, TPoints& raw, CSeries& rawSeries, TPoints& filtered,
                    CSeries& filteredSeries) {
    SetUpChart(colors, rawSeries.Chart());
    SMotoSeries moto = MotoSeries(colors, raw, filtered);
    rawSeries.SetColor(colors.m_LevelColor);
    rawSeries.Replace(std::move(moto.Raw));
    filteredSeries.SetColor(colors.m_FilteredColor);
    filteredSeries.Replace(std::move(moto.Filtered));
    // The filtered values alone set this range; the raw line does not widen it.
    FitVerticalAxis(filteredSeries);
}

}  // namespace Drawer
