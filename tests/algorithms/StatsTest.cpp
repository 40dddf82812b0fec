// Shift statistics over fixed series with the events handed in.
#include "Synthetic.h"
#include "calccore/algorithms/CalcStatsAlg.h"
#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/PointSeries.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace AlgTest;

namespace {

// Times are in days, so the expected minutes are multiplied by this before they are compared.
constexpr double Minute = 1.0 / 1440;

// Runs the calculation for car 7 over a period from one hour before At(0) to one day after it.
// Fill-ups and drains are passed in ready-made, so no detection takes part and a test controls
// each event.
Alg::CCalcStatsAlg Stats(const std::vector<Device::CDeviceData>& pts, bool ignoreDischarges = true,
                         const Alg::CLeadingsList& fills = {}, const Alg::CLeadingsList& drains = {}) {
    Alg::CPointSeries s(pts);
    Alg::CCalcStatsParams params;
    params.m_IgnoreDischarges = ignoreDischarges;
    Alg::CCalcStatsAlg alg;
    return alg.CalcPoints(s, 7, At(-3600), At(86400), params, fills, drains);
}

// The sign of the volume tells the direction: the tests pass 50 for a fill-up and -20 for a drain.
Alg::CLeadingInfo Event(double fromSeconds, double toSeconds, double volume) {
    Alg::CLeadingInfo e;
    e.FromTime = At(fromSeconds);
    e.ToTime = At(toSeconds);
    e.Volume = volume;
    return e;
}

}  // namespace

TEST(Stats, EmptySeriesGivesThePeriodAndZeroes) {
    const auto r = Stats({});
    EXPECT_EQ(r.m_CarId, 7);
    EXPECT_DOUBLE_EQ(r.m_From.Val, At(-3600));
    EXPECT_DOUBLE_EQ(r.m_To.Val, At(86400));
    for (double v : {r.m_EngineTime.Val, r.m_MoveTime.Val, r.m_Distance, r.m_MaxSpeed, r.m_BeginFuel, r.m_MinFuel,
                     r.m_MaxFuel, r.m_Consumption, r.m_ConsumptionPerHour})
        EXPECT_EQ(v, 0.0);
}

// The three expected times are separate measures and need not add up: the single point of 600 s
// gives 0 engine minutes but 10 moving and 10 stationary ones. In the gap row the points are 7260
// s apart, yet each adds just its own 60 s period, so the engine time is 2 minutes and not 121.
TEST(Stats, TimeShares) {
    const struct {
        const char* Name;
        std::vector<Device::CDeviceData> Points;
        double EngineMinutes, MoveMinutes, StationaryMinutes;
    } rows[] = {
        {"SinglePointLongPeriod", {Point(1, 0, 100, 600, 500, true)}, 0, 10, 10},
        {"EveryPointCountsItsPeriod",
         {Point(1, 0, 100, 60, 0, true), Point(2, 60, 100, 60, 0, true), Point(3, 120, 100, 60, 0, true)},
         3,
         0,
         3},
        {"GapCountsOnlyThePeriod", {Point(1, 0, 100, 60, 0, true), Point(2, 7260, 100, 60, 0, true)}, 2, 0, 2},
        {"MovementWithoutEngine",
         {Point(1, 0, 100, 60, 0, true), Point(2, 60, 100, 21600, 100, false), Point(3, 21660, 100, 21600, 100, false)},
         1,
         360 + 1,
         360},
    };
    for (const auto& row : rows) {
        const auto r = Stats(row.Points);
        EXPECT_NEAR(r.m_EngineTime.Val, row.EngineMinutes * Minute, 1e-9) << row.Name;
        EXPECT_NEAR(r.m_MoveTime.Val, row.MoveMinutes * Minute, 1e-9) << row.Name;
        EXPECT_NEAR(r.m_StationaryTime.Val, row.StationaryMinutes * Minute, 1e-9) << row.Name;
    }
}

// Paths are in metres and the distance in kilometres: 1000 + 500 m give 1.5. The top speed comes
// from 1000 m in 60 s, which is 60 km/h. The average divides by the two minutes of the points that
// have a path, so it is 45 km/h; the standing points do not lower it.
TEST(Stats, LevelsDistanceAndSpeed) {
    std::vector<Device::CDeviceData> pts{Point(1, 0, 100, 60, 0, true), Point(2, 60, 80, 60, 1000, true),
                                         Point(3, 120, 120, 60, 500, true), Point(4, 180, 90, 60, 0, true)};
    const auto r = Stats(pts);
    EXPECT_DOUBLE_EQ(r.m_BeginFuel, 100);
    EXPECT_DOUBLE_EQ(r.m_EndFuel, 90);
    EXPECT_DOUBLE_EQ(r.m_MinFuel, 80);
    EXPECT_DOUBLE_EQ(r.m_MaxFuel, 120);
    EXPECT_DOUBLE_EQ(r.m_Distance, 1.5);
    EXPECT_NEAR(r.m_MaxSpeed, 60, 1e-9);
    EXPECT_NEAR(r.m_AvgSpeed, 1.5 / (2.0 / 60), 1e-9);
    // All speeds 0: the maximum is the smallest positive double, not 0.
    EXPECT_EQ(Stats({Point(1, 0, 100)}).m_MaxSpeed, DBL_MIN);
}

// The level falls from 100 to 40, and the 50 litres filled in between were burnt too: 60 + 50 =
// 110. When drains are not ignored, the 20 litres drained are taken off, which leaves 90. The
// drain total is reported as a positive number although its event has a negative volume.
TEST(Stats, ConsumptionWithFillUpsAndDrains) {
    std::vector<Device::CDeviceData> pts{Point(1, 0, 100, 60, 0, true), Point(2, 3600, 40, 60, 0, true)};
    const Alg::CLeadingsList fills{Event(600, 900, 50)};
    const Alg::CLeadingsList drains{Event(1200, 1300, -20)};
    const struct {
        bool Ignore;
        double Consumption;
    } rows[] = {{true, 110}, {false, 90}};
    for (const auto& row : rows) {
        const auto r = Stats(pts, row.Ignore, fills, drains);
        EXPECT_DOUBLE_EQ(r.m_Leadings, 50);
        EXPECT_DOUBLE_EQ(r.m_Discharges, 20);
        EXPECT_DOUBLE_EQ(r.m_Consumption, row.Consumption);
    }
}

TEST(Stats, FillUpPointsDoNotCountAsNegativeConsumption) {
    // Standing with the engine on: 100 -> 99 -> (fill-up) 150 -> 149.
    std::vector<Device::CDeviceData> pts{Point(1, 0, 100, 60, 0, true), Point(2, 60, 99, 60, 0, true),
                                         Point(3, 120, 150, 60, 0, true), Point(4, 180, 149, 60, 0, true)};
    const auto r = Stats(pts, true, {Event(60, 120, 51)});
    EXPECT_DOUBLE_EQ(r.m_StationaryConsumption, 2);
    // Two litres over the two 60 s steps outside the fill-up make 60 litres an hour; the step that
    // holds the fill-up adds neither fuel nor time.
    EXPECT_NEAR(r.m_StationaryConsumptionPerHour, 2 * 3600 / 120.0, 1e-9);
    // Without the fill-up the rise is negative consumption, shown as 0.
    const auto plain = Stats(pts);
    // Here the level goes from 100 to 149, which would be a consumption of -49.
    EXPECT_EQ(plain.m_StationaryConsumption, 0);
    EXPECT_EQ(plain.m_StationaryConsumptionPerHour, 0);
}

TEST(Stats, MovingConsumptionPer100) {
    std::vector<Device::CDeviceData> pts{Point(1, 0, 100, 60, 1000, true), Point(2, 60, 99, 60, 1000, true),
                                         Point(3, 120, 98, 60, 1000, true)};
    const auto r = Stats(pts);
    // The moving figure sets 2 litres against the 2000 m of the two steps between points, which is
    // 100 litres per 100 km. The total figure uses the path of all three points, 3 km, and gives
    // about 66.7.
    EXPECT_NEAR(r.m_ConsumptionPer100Moving, 2.0 * 100000 / 2000, 1e-9);
    EXPECT_NEAR(r.m_ConsumptionPer100, 2.0 / 3 * 100, 1e-9);
}

// Key 1 of the saved state holds the flag. An empty state leaves the current value alone instead
// of going back to a default, so the flag is still off after the second call.
TEST(Stats, ParamsRestore) {
    Alg::CCalcStatsParams p;
    p.RestoreState({{1, "0"}});
    EXPECT_FALSE(p.m_IgnoreDischarges);
    p.RestoreState({});
    EXPECT_FALSE(p.m_IgnoreDischarges);
    EXPECT_EQ(p.Params().at(1), "0");
}

TEST(Stats, ConvertTimeAndNormalize) {
    Alg::CCalcStatsAlg alg;
    // The result is in hours: 1.5 days are 36. The extra 0.4 ms would add about 1e-7 hours, far
    // over the tolerance, so the check fails if the milliseconds are kept.
    EXPECT_NEAR(alg.ConvertTime(1.5 + 0.0004 / 86400), 36.0, 1e-12);  // milliseconds are left out
    EXPECT_NEAR(alg.ConvertTime(90.0 / 86400), 0.025, 1e-12);
    // A negative value of less than one day loses its sign; from a whole day below zero on, as
    // with -1.25, the value stays as it is.
    EXPECT_NEAR(Alg::NormalizeDateTime(-0.25).Val, 0.25, 1e-12);
    EXPECT_NEAR(Alg::NormalizeDateTime(-1.25).Val, -1.25, 1e-12);
}
