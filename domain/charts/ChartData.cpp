/*
 * Turns measurement points into plain chart records without touching a chart. EventBands
 * classifies points through EngineStateType and StateColor and emits records where the colour
 * changes. MotoSeries replaces clock time by accumulated engine-on time, and VerticalRange derives
 * axis limits from extremes the caller supplies. Nothing computed here is kept between calls.
 */
#include "domain/charts/ChartData.h"

#include "domain/measurement/DeviceData.h"
#include "foundation/Domain/DomainsList.h"
#include "foundation/Helper/Numeric.h"

#include <algorithm>

namespace Drawer {

namespace {
constexpr Config::TColor clWhite = 0xFFFFFF;
}

unsigned char EngineStateType(const Device::CDeviceData& point) {
    return point.Engine() ? stEngineOn : stEngineOff;
}

// Motion outranks the moto flag, but only with the engine on: moto at 3 m/s gives the moving
// colour, moto at 0 the moto colour. With the engine off, speed is ignored.
Config::TColor StateColor(const Config::CGraphColors& colors, unsigned char type, bool moto, double speed) {
    switch (type) {
        case stPowerOn:
            return colors.m_PowerOnColor;
        case stEngineOn:
            if (speed > 0) return colors.m_MovingColor;
            return moto ? colors.m_MotoColor : colors.m_EngineOnColor;
        case stEngineOff:
            return moto ? colors.m_MotoColor : colors.m_EngineOffColor;
        case stPowerOff:
            return colors.m_PowerOffColor;
        default:
            return clWhite;
    }
}

std::vector<SChartPoint> EventBands(const Config::CGraphColors& colors, TPoints& points, double top) {
    std::vector<SChartPoint> out;
    Config::TColor current = kNoBandColor;
    double start = 0, t = 0;
    for (auto it = points.Begin(); it != points.End(); ++it) {
        t = it->Time().Val;
        const Config::TColor color = StateColor(colors, EngineStateType(*it), it->MotoHours(), it->SpeedMps());
        if (color == current) continue;
        // A start of 0 means no run is open yet, so the first point closes none. Colours A, A, B,
        // B at times 1 to 4 give (1, kNoBandColor), (1, A), (3, A), (4, B).
        if (!Helper::IsEqual(start, 0, 1e-12)) out.push_back({start, top, kNoLabel, current});
        out.push_back({t, top, kNoLabel, current});
        start = t;
        current = color;
    }
    if (start != t) out.push_back({t, top, kNoLabel, current});
    return out;
}

SMotoSeries MotoSeries(const Config::CGraphColors& colors, TPoints& raw, TPoints& filtered) {
    SMotoSeries out;
    double acc = 0, prevTime = 0;
    bool prevEngine = false;
    int prevId = 0;
    auto first = raw.Begin();
    if (first != raw.End()) {
        prevTime = first->Time().Val;
        prevEngine = first->Engine();
        prevId = first->Id();
    }
    for (auto p = raw.Begin(); p != raw.End(); ++p) {
        if (prevEngine) {
            auto counterpart = filtered.Find(prevId);
            if (counterpart != filtered.End() && counterpart->Engine()) {
                acc += p->Time().Val - prevTime;
                out.Raw.push_back({acc, p->Level(), p->Id(), colors.m_LevelColor});
            }
        }
        prevTime = p->Time().Val;
        prevEngine = p->Engine();
        prevId = p->Id();
    }
    acc = 0;
    prevEngine = false;
    auto ffirst = filtered.Begin();
    if (ffirst != filtered.End()) {
        prevTime = ffirst->Time().Val;
        prevEngine = ffirst->Engine();
    }
    // The first point is measured against itself and adds 0. Engine on, on, off, on, on at days 0
    // to 4 puts days 0, 1, 2 and 4 at X = 0, 1, 2 and 3; day 3 gets no point because the interval
    // before it opened with the engine off.
    for (auto p = filtered.Begin(); p != filtered.End(); ++p) {
        if (prevEngine) {
            acc += p->Time().Val - prevTime;
            out.Filtered.push_back({acc, p->Level(), p->Id(), colors.m_FilteredColor});
        }
        prevTime = p->Time().Val;
        prevEngine = p->Engine();
    }
    return out;
}

SAxisRange VerticalRange(double minY, double maxY, double* lower, double* upper) {
    double lo = std::min(minY, 0.0), hi = maxY;
    if (lower) {
        lo = std::min(lo, *lower);
        *lower = lo;
    }
    if (upper) {
        hi = std::max(hi, *upper);
        *upper = hi;
    }
    // A span of 0 to 80 gets a margin of 10, so the axis ends at 90. Below a span of 4 the fixed
    // 0.5 takes over, which keeps the range from collapsing when all values are 0.
    const double margin = std::max((hi - lo) * 0.125, 0.5);
    return {lo, hi + margin};
}

}  // namespace Drawer
