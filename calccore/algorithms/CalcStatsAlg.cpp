/*
 * Works out the figures of a period in steps that build on each other. CalcBasic walks the points
 * for times, distance, speeds and levels, AddAverageSpeed divides two of those, and
 * AddEventFigures walks the points again for consumption, leaving out fills and drains. Calc
 * detects these events itself, while CalcPoints is given them. Each step reads members the earlier
 * ones filled, so the order matters. Times, distance and volumes are added to what the members
 * already hold, so a new period needs a fresh object.
 */
#include "calccore/algorithms/CalcStatsAlg.h"

#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/PointSeries.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ParamText.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Trap/Trap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace Alg {

namespace {

const double Tolerance = static_cast<double>(1e-12f);

// Seconds of a span with its milliseconds.
double SpanToSeconds(const System::TDateTime& span) {
    const double v = span.Val;
    const double days = std::trunc(v);
    // Whole milliseconds drop the binary noise of the fraction: 1.5 days give 86400 + 43200 =
    // 129600 seconds.
    const long long ms = std::llround(std::fabs(v - days) * 86400000.0);
    return days * 86400 + static_cast<double>(ms) / 1000.0;
}

}  // namespace

System::TDateTime NormalizeDateTime(const System::TDateTime& value) {
    const double v = value.Val;
    const double mag = std::fabs(v);
    const double rounded = static_cast<double>(std::llround(mag * 86400000.0)) / 86400000.0;
    if (v < 0 && v <= -1) return -rounded;
    return rounded;
}

Config::CStoredParams CCalcStatsParams::Params() const {
    return {{1, Config::BoolToStr(m_IgnoreDischarges)}};
}

void CCalcStatsParams::RestoreState(const Config::CStoredParams& params) {
    auto it = params.find(1);
    // Without key 1 the setting held now stays. Text that does not begin with a number reads as 0,
    // so it turns the setting off.
    if (it != params.end()) m_IgnoreDischarges = std::atol(it->second.c_str()) != 0;
}

double CCalcStatsAlg::ConvertTime(const System::TDateTime& span) const {
    const double n = NormalizeDateTime(span).Val;
    const double days = std::trunc(n);
    long long ms = std::llround(std::fabs(n - days) * 86400000.0);
    // A fraction that rounds up to a full day is held at the last millisecond, so the clock part
    // stays below 24 hours.
    if (ms >= 86400000LL) ms = 86400000LL - 1;
    const long long secs = ms / 1000;
    // Milliseconds are dropped: 1.5 days give 24 + 12 = 36 hours, and half a second gives 0, which
    // the callers' tests for more than 0 hours treat as no time to divide by.
    return days * 24 + static_cast<double>(secs / 3600) + static_cast<double>(secs / 60 % 60) / 60.0 +
           static_cast<double>(secs % 60) / 3600.0;
}

// Clamps the consumption figures once they are all computed. A tank that starts at 50 and ends at
// 60 with no fill found gives a consumption of -10, which is reported as 0.
void CCalcStatsAlg::RemoveSubZeroes() {
    for (double* f : {&m_Consumption, &m_ConsumptionPer100, &m_ConsumptionPerHour, &m_ConsumptionPer100Moving,
                      &m_StationaryConsumption, &m_StationaryConsumptionPerHour})
        if (*f < 0) *f = 0;
}

void CCalcStatsAlg::CalcBasic(Device::CDataSession* series) {
    CPointSeries view(*series);
    CalcBasic(view, series->CarId());
}

void CCalcStatsAlg::CalcBasic(const CPointSeries& s, int carId) {
    m_CarId = carId;
    // The period set by CalcFigures or CalcPoints beforehand survives only when there are no
    // points. Otherwise the first and last points replace it.
    if (!s.Empty()) {
        m_From = s[0].Time();
        m_BeginFuel = s[0].Level();
        m_MaxSpeed = DBL_MIN;
        m_MaxFuel = DBL_MIN;
        m_MinFuel = DBL_MAX;
    }
    System::TDateTime prev = 0;
    for (std::size_t i = 0; i < s.Size(); ++i) {
        const Device::CDeviceData& p = s[i];
        m_To = p.Time();
        const double period = Helper::SecondsToDateTime(p.TimePeriod()).Val;
        // A point counts for the time since the one before, but at most for its own interval, so
        // gaps are not counted: points 600 seconds apart with an interval of 30 add 30 seconds.
        const double share = std::min(std::fabs(p.Time().Val - prev.Val), period);
        const bool under300 = p.TimePeriod() < 300;
        if (p.Engine()) {
            // The first point has no predecessor to limit its share, so its interval counts for
            // engine and moto time only when it is below 300 seconds.
            if (i == 0) {
                if (under300) m_EngineTime += period;
            } else {
                m_EngineTime += share;
            }
        }
        if (p.Path() > 0) m_MoveTime += share;
        if (p.MotoHours()) {
            if (i == 0) {
                if (under300) m_MotoTime += period;
            } else {
                m_MotoTime += share;
            }
        }
        m_Distance += p.Path() * 0.001;
        m_MaxSpeed = std::max(m_MaxSpeed, p.Speed());
        const double level = p.Level();
        m_EndFuel = level;
        m_MinFuel = std::min(m_MinFuel, level);
        m_MaxFuel = std::max(m_MaxFuel, level);
        prev = p.Time();
    }
    m_EngineTime = NormalizeDateTime(m_EngineTime);
    m_MoveTime = NormalizeDateTime(m_MoveTime);
    // Time with the engine off and no movement is not in this figure: 3 hours of engine time with
    // 2 hours of movement leave 1 hour.
    m_StationaryTime = NormalizeDateTime(m_EngineTime - m_MoveTime);
    m_MotoTime = NormalizeDateTime(m_MotoTime);
}

CCalcStatsAlg CCalcStatsAlg::Calc(Device::CDataSession* raw, Device::CDataSession* filtered) {
    try {
        CalcFigures(raw, filtered);
    } catch (...) {
        // An error nobody announced leaves a trap report; it goes on to the caller either way.
        SystemHelper::WriteTrap("CCalcStatsAlg::Calc");
        throw;
    }
    return *this;
}

void CCalcStatsAlg::CalcFigures(Device::CDataSession* raw, Device::CDataSession* filtered) {
    // In this order, so that a failure on the way leaves the figures computed before it.
    m_From = filtered->FromDate();
    m_To = filtered->ToDate();
    CPointSeries flt(*filtered);
    CalcBasic(flt, filtered->CarId());
    CCalcStatsParams params;
    params.MergeParams(Config::CConfigMgr::Instance().CarParams(filtered->CarId(), CCalcStatsParams::BaseConfig));
    AddAverageSpeed();
    // Both series are indexed once; the fill-ups found once serve the figures and the drains.
    std::unique_ptr<CPointSeries> srcView;
    const CPointSeries* src = &flt;
    // When both arguments are the same session, the filtered view serves as the source too.
    if (raw != filtered) {
        srcView = std::make_unique<CPointSeries>(*raw);
        src = srcView.get();
    }
    CLeadingDetectAlg leadingAlg;
    leadingAlg.m_SourceSession = raw;
    leadingAlg.m_FilteredSession = filtered;
    leadingAlg.RefreshParams(filtered);
    const CLeadingsList leadings = leadingAlg.DetectPoints(*src, flt);
    CDischargeDetectAlg dischargeAlg;
    dischargeAlg.m_SourceSession = raw;
    dischargeAlg.m_FilteredSession = filtered;
    dischargeAlg.RefreshParams(filtered);
    const CLeadingsList discharges = dischargeAlg.DetectPoints(*src, flt, leadings);
    AddEventFigures(flt, params, leadings, discharges);
}

CCalcStatsAlg CCalcStatsAlg::CalcPoints(const CPointSeries& s, int carId, const System::TDateTime& from,
                                        const System::TDateTime& to, const CCalcStatsParams& params,
                                        const CLeadingsList& leadings, const CLeadingsList& discharges) {
    m_From = from;
    m_To = to;
    CalcBasic(s, carId);
    AddAverageSpeed();
    AddEventFigures(s, params, leadings, discharges);
    return *this;
}

void CCalcStatsAlg::AddAverageSpeed() {
    const double moveHours = ConvertTime(m_MoveTime);
    if (moveHours > 0) m_AvgSpeed = m_Distance / moveHours;
}

void CCalcStatsAlg::AddEventFigures(const CPointSeries& s, const CCalcStatsParams& params,
                                    const CLeadingsList& leadings, const CLeadingsList& discharges) {
    for (const CLeadingInfo& e : leadings) m_Leadings += std::fabs(e.Volume);
    for (const CLeadingInfo& e : discharges) m_Discharges += std::fabs(e.Volume);
    // The tank's balance: 100 at the start, 60 at the end and 50 filled give 90. If 10 were
    // drained and drains are not ignored, 80 remain as consumption.
    m_Consumption = m_BeginFuel - m_EndFuel + m_Leadings;
    if (!params.m_IgnoreDischarges) m_Consumption -= m_Discharges;
    if (m_Distance > 0) m_ConsumptionPer100 = m_Consumption / m_Distance * 100;
    const double engineHours = ConvertTime(m_EngineTime);
    if (engineHours > 0) m_ConsumptionPerHour = m_Consumption / engineHours;

    // Latest end of the events begun so far. Points up to it are left out below, because level
    // changes during a fill or drain are not consumption.
    System::TDateTime guard = 0;
    // A negative value means no level is known yet, so the first point counted only sets the base
    // for the next difference.
    double prevLevel = -1;
    System::TDateTime prevTime = s.Empty() ? System::TDateTime(0) : s[0].Time();
    double levelSum = 0, pathSum = 0, standing = 0;
    auto drain = discharges.begin();
    auto fill = leadings.begin();
    for (std::size_t i = 0; i < s.Size(); ++i) {
        const Device::CDeviceData& p = s[i];
        // Both event lists are walked alongside the points, at most one event of each kind per
        // point, so they must be in time order.
        if (!params.m_IgnoreDischarges && drain != discharges.end() && drain->FromTime < p.Time()) {
            // The maximum keeps a long event in force when a later one ends sooner.
            guard = std::max(guard.Val, drain->ToTime.Val);
            ++drain;
        }
        if (fill != leadings.end() && fill->FromTime < p.Time()) {
            guard = std::max(guard.Val, fill->ToTime.Val);
            ++fill;
        }
        const double level = p.Level();
        if (p.Time() <= guard) {
            // The level is still followed inside an event, so the first point after it is compared
            // with the level the event left behind.
            prevLevel = level;
            continue;
        }
        // A point further from the one before than its own interval follows a break (the next
        // series of a period, a tracker switched off): the level changed over the break, not in
        // the point's interval, so the point starts afresh as a series' first point does.
        const bool afterBreak = i > 0 && SpanToSeconds(p.Time() - s[i - 1].Time()) > p.TimePeriod() + 1;
        if (prevLevel < 0 || afterBreak) {
            prevLevel = level;
            if (afterBreak) prevTime = p.Time();
            continue;
        }
        if (p.Engine() && p.Path() > 0) {
            levelSum += level - prevLevel;
            pathSum += p.Path();
        }
        if (p.Engine() && Helper::IsEqual(p.Path(), 0, Tolerance)) {
            m_StationaryConsumption += prevLevel - level;
            // Points inside an event do not move prevTime, so the difference can span the whole
            // event. The point's own interval caps it and keeps that span out of the standing
            // time.
            standing += std::min(static_cast<double>(p.TimePeriod()), SpanToSeconds(p.Time() - prevTime));
        }
        prevLevel = level;
        prevTime = p.Time();
    }
    // The summed change is negative when fuel is burnt, hence the minus. The 100000 stands for the
    // metres in 100 km: -20 over 80000 m gives 25.
    if (pathSum > 0) m_ConsumptionPer100Moving = levelSum * (-100000) / pathSum;
    // Seconds become hours: 2 used over 1800 seconds of standing give 4 per hour.
    if (standing > 0) m_StationaryConsumptionPerHour = m_StationaryConsumption * 3600 / standing;
    RemoveSubZeroes();
}

}  // namespace Alg
