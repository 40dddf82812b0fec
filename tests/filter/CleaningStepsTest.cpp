// The cleaning steps over runs of points. Every point here has id 0, as points not stored yet
// have: the steps must tell them apart by position.
#include "domain/filter/CleaningSteps.h"
#include "domain/filter/FilterParams.h"
#include "domain/filter/LinearFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using Device::CDeviceData;
using Device::CFilterParams;
using Filter::TPoints;

// Point times are in days, as kSecond shows: one second is 1/86400. Offsets in seconds must be
// multiplied by kSecond before they are added to kT0.
const double kT0 = 45000.0;
const double kSecond = 1.0 / 86400;

// Any tank number other than 1 reads level 2. The values come back in point order, so a whole
// series can be compared with one vector.
std::vector<double> Levels(const TPoints& points, int tank) {
    std::vector<double> out;
    for (const CDeviceData& p : points) out.push_back(tank == 1 ? p.Level1() : p.Level2());
    return out;
}

// Builds points 10 s apart, one for each value of l1, which alone sets the length. Where l2 is
// shorter or left out, level 2 is 0; values of l2 beyond the end of l1 are ignored.
TPoints LevelSeries(const std::vector<double>& l1, const std::vector<double>& l2 = {}) {
    TPoints points;
    for (std::size_t i = 0; i < l1.size(); ++i) {
        CDeviceData p(0);
        p.SetTime(kT0 + i * 10 * kSecond);
        p.SetLevel1(l1[i]);
        p.SetLevel2(i < l2.size() ? l2[i] : 0);
        points.push_back(p);
    }
    return points;
}

// The table pins how far ahead a changed level is compared. For 100, 150, 150, 150, 100, window 2
// lets the first 150 see only more 150s, so the rise stands; window 3 reaches the final 100 and
// the run is flattened. A later reading between the two levels decides by distance: 120 is 20 from
// 100 and 30 from 150, so the 150 goes, while 125 is equally far from both and the 150 stays.
TEST(LevelSpikes, Table) {
    struct Row {
        const char* Name;
        std::vector<double> Level1, Level2;
        int Window;
        std::vector<double> Expected1, Expected2;
    } rows[] = {
        {"two readings away and back", {100, 150, 150, 100}, {}, 5, {100, 100, 100, 100}, {}},
        {"three away, window 2: stands", {100, 150, 150, 150, 100}, {}, 2, {100, 150, 150, 150, 100}, {}},
        {"three away, window 3: removed", {100, 150, 150, 150, 100}, {}, 3, {100, 100, 100, 100, 100}, {}},
        {"a rise that stays (fill-up)",
         {100, 150, 150, 150, 150, 150, 150},
         {},
         5,
         {100, 150, 150, 150, 150, 150, 150},
         {}},
        {"tie keeps the new level", {100, 150, 125}, {}, 5, {100, 150, 125}, {}},
        {"closer to the old level", {100, 150, 120}, {}, 5, {100, 100, 120}, {}},
        {"a drop and back", {100, 60, 100, 100}, {}, 5, {100, 100, 100, 100}, {}},
        {"last point always stands", {100, 100, 100, 150}, {}, 5, {100, 100, 100, 150}, {}},
        {"tanks judged apart", {100, 150, 100, 100}, {50, 80, 80, 80}, 5, {100, 100, 100, 100}, {50, 80, 80, 80}},
        {"single point", {100}, {}, 5, {100}, {}},
    };
    // The step rewrites the points in place, so each row builds its own series. The trace puts the
    // row's name into any failure message.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        TPoints points = LevelSeries(r.Level1, r.Level2);
        Filter::RemoveLevelSpikes(points.begin(), points.end(), r.Window);
        EXPECT_EQ(Levels(points, 1), r.Expected1);
        // An empty Expected2 means that level 2 is not checked for this row, not that no points
        // are expected.
        if (!r.Expected2.empty()) {
            EXPECT_EQ(Levels(points, 2), r.Expected2);
        }
    }
}

// One point of the engine and moto-hour tables.
struct EnginePoint {
    bool Engine;
    // Raw2 is written to raw values 0 and 1 and AInput1 to raw value 8, so a row can drive the
    // digital inputs and the analog one separately. Path above 0 is what mode 4 takes as moving.
    double Raw2, AInput1, Path;
    int Period;
    double Lat;  // with a fix when not 0 (longitude = latitude)
};

// Points are 10 s apart whatever Period says: Period is only the value stored in the point. A row
// can therefore claim a 1 s period without changing the time order.
TPoints EngineSeries(const std::vector<EnginePoint>& rows) {
    TPoints points;
    int i = 0;
    for (const EnginePoint& r : rows) {
        CDeviceData p(0);
        p.SetTime(kT0 + 10 * kSecond * i++);
        p.SetEngine(r.Engine);
        // Both inputs get the same number, so a row cannot show a mode reading the wrong one of
        // the two.
        p.SetRawValue(0, r.Raw2);  // input 1 follows input 2 here, for the moto-hour modes
        p.SetRawValue(1, r.Raw2);
        p.SetRawValue(8, r.AInput1);
        p.SetTimePeriod(r.Period);
        p.SetPath(r.Path);
        p.SetLatitude(r.Lat);
        p.SetLongitude(r.Lat);
        points.push_back(p);
    }
    return points;
}

// Beyond the on/off flag, the rows check what being off does to a point: path becomes 0 and the
// position is taken from the last on point. In the mode 2 row, readings 12, 12, 12, 5 against
// threshold 10 give on, off, on, off, the second being off for its 1 s period. The latitudes then
// read 3000, 3000, 3002, 3002.
TEST(EngineState, Modes) {
    struct Row {
        const char* Name;
        // Ignition is the number of points that must come out on before the result is applied; 0
        // asks for none. With readings 13, 13, 5 and threshold 12 two points are on: a required 2
        // applies the result, a required 3 leaves flags, paths and positions as recorded.
        int Mode, Threshold, Ignition;
        std::vector<EnginePoint> Points;
        std::vector<bool> Engine;
        std::vector<double> Path, Lat;
    } rows[] = {
        {"mode 1: always on, nothing else changes",
         1,
         -20,
         0,
         {{false, 0, 0, 0, 10, 3000}, {false, 0, 0, 40, 10, 3001}},
         {true, true},
         {0, 40},
         {3000, 3001}},
        {"mode 2: tank-2 input against the threshold; off with a 1 s period",
         2,
         10,
         0,
         {{true, 12, 0, 30, 10, 3000},
          {false, 12, 0, 30, 1, 3001},
          {false, 12, 0, 30, 10, 3002},
          {true, 5, 0, 30, 10, 3003}},
         {true, false, true, false},
         {30, 0, 30, 0},
         {3000, 3000, 3002, 3002}},
        {"mode 3: as recorded; off points stand at the last on point",
         3,
         -20,
         0,
         {{true, 0, 0, 30, 10, 3000}, {false, 0, 0, 30, 10, 3001}, {false, 0, 0, 30, 10, 3002}},
         {true, false, false},
         {30, 0, 0},
         {3000, 3000, 3000}},
        {"mode 4: on while moving",
         4,
         -20,
         0,
         {{false, 0, 0, 30, 10, 3000}, {true, 0, 0, 0, 10, 3001}, {false, 0, 0, 20, 10, 3002}},
         {true, false, true},
         {30, 0, 20},
         {3000, 3000, 3002}},
        {"mode 5: analog input; first off points without a fix keep theirs",
         5,
         12,
         0,
         {{true, 0, 5, 30, 10, 0}, {true, 0, 5, 30, 10, 3001}, {true, 0, 5, 30, 10, 3002}, {true, 0, 13, 30, 10, 3003}},
         {false, false, false, true},
         {0, 0, 0, 30},
         {0, 3001, 3001, 3003}},
        {"mode 5: too few ignition points, nothing changes",
         5,
         12,
         3,
         {{false, 0, 13, 30, 10, 3000}, {true, 0, 13, 30, 10, 3001}, {true, 0, 5, 30, 10, 3002}},
         {false, true, true},
         {30, 30, 30},
         {3000, 3001, 3002}},
        {"mode 5: enough ignition points",
         5,
         12,
         2,
         {{false, 0, 13, 30, 10, 3000}, {true, 0, 13, 30, 10, 3001}, {true, 0, 5, 30, 10, 3002}},
         {true, true, false},
         {30, 30, 0},
         {3000, 3001, 3001}},
        {"mode 9: as recorded",
         9,
         -20,
         0,
         {{true, 0, 0, 30, 10, 3000}, {false, 0, 0, 30, 10, 3001}},
         {true, false},
         {30, 0},
         {3000, 3000}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        CFilterParams params;
        params.m_EngineMode = r.Mode;
        params.m_EngineThreshold = r.Threshold;
        params.m_IgnitionPoints = r.Ignition;
        TPoints points = EngineSeries(r.Points);
        Filter::CalcEngineState(points.begin(), points.end(), params);
        std::vector<bool> engine;
        std::vector<double> path, lat, speed;
        for (const CDeviceData& p : points) {
            engine.push_back(p.Engine());
            path.push_back(p.Path());
            // Rounding lets whole-number latitudes be compared exactly even if storing them leaves
            // a small error.
            lat.push_back(std::round(p.Latitude()));
            // Rows with an ignition count are left out because, when too few points are on, a
            // point recorded as off keeps its path of 30, and nothing is reset.
            if (!p.Engine() && r.Ignition == 0) {
                EXPECT_EQ(p.Speed(), 0);
            }
        }
        EXPECT_EQ(engine, r.Engine);
        EXPECT_EQ(path, r.Path);
        EXPECT_EQ(lat, r.Lat);
    }
}

// Checks that the required count is itself enough. The recorded flags alternate, so the two
// outcomes cannot be confused: applying the result with nine on would turn on points 1, 3, 5 and
// 7, which were recorded as off.
TEST(EngineState, IgnitionThresholdBoundary) {
    // Nine of ten points come out on with ten required: the recorded flags stay; ten apply.
    for (int onPoints : {9, 10}) {
        std::vector<EnginePoint> rows;
        // 13.0 is above the threshold of 12 and 1.0 below it, so exactly the first onPoints points
        // come out on.
        for (int i = 0; i < 10; ++i) rows.push_back({i % 2 == 0, 0, i < onPoints ? 13.0 : 1.0, 30, 10, 3000.0 + i});
        TPoints points = EngineSeries(rows);
        CFilterParams params;
        params.m_EngineMode = 5;
        params.m_EngineThreshold = 12;
        params.m_IgnitionPoints = 10;
        Filter::CalcEngineState(points.begin(), points.end(), params);
        int i = 0;
        for (const CDeviceData& p : points) {
            // With ten on, every point is on; with nine, the recorded pattern of even points on
            // must still be there.
            const bool expected = onPoints == 10 ? true : i % 2 == 0;
            EXPECT_EQ(p.Engine(), expected) << onPoints << " on, point " << i;
            ++i;
        }
    }
}

// The limits come from the default parameters, since only the mode is set. Input 2 at 20 runs and
// at 19.9 does not, so the limit itself counts as running. In mode 3 a 1 s period stops the hours
// only when the engine is off: 25 with the engine off gives false, 20 with it on gives true.
TEST(MotoHours, Modes) {
    struct Row {
        const char* Name;
        int Mode;
        std::vector<EnginePoint> Points;
        std::vector<bool> Expected;
    } rows[] = {
        {"mode 10: follows the engine", 10, {{true, 0, 0, 0, 10, 0}, {false, 0, 0, 0, 10, 0}}, {true, false}},
        {"mode 3: analog input; engine off with 1 s period never runs",
         3,
         {{false, 0, 25, 0, 10, 0}, {false, 0, 25, 0, 1, 0}, {true, 0, 15, 0, 10, 0}, {true, 0, 20, 0, 1, 0}},
         {true, false, false, true}},
        {"mode 1: input 1", 1, {{true, 30, 0, 0, 10, 0}, {true, 10, 0, 0, 10, 0}}, {true, false}},
        {"mode 2: input 2", 2, {{true, 20, 0, 0, 10, 0}, {true, 19.9, 0, 0, 10, 0}}, {true, false}},
        {"mode 4: stays false", 4, {{true, 30, 30, 0, 10, 0}}, {false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        CFilterParams params;
        params.m_MotoHoursMode = static_cast<signed char>(r.Mode);
        TPoints points = EngineSeries(r.Points);
        Filter::CalcMotoHours(points.begin(), points.end(), params);
        std::vector<bool> got;
        for (const CDeviceData& p : points) got.push_back(p.MotoHours());
        EXPECT_EQ(got, r.Expected);
    }
}

// A drift series: one point every 10 s; path in metres (0 stands), latitude (0: no fix).
struct DriftPoint {
    double Path, Lat;
};

// Builds points 10 s apart with a matching period, so the position in the list times ten is the
// age in seconds that the time windows work on.
TPoints DriftSeries(const std::vector<DriftPoint>& rows) {
    TPoints points;
    int i = 0;
    for (const DriftPoint& r : rows) {
        CDeviceData p(0);
        p.SetTime(kT0 + 10 * kSecond * i++);
        p.SetTimePeriod(10);
        p.SetPath(r.Path);
        p.SetLatitude(r.Lat);
        // A point without a fix has both coordinates 0. With a fix the longitude is constant, so
        // latitude alone tells which point a position was copied from.
        p.SetLongitude(r.Lat == 0 ? 0 : 2000);
        // Ties height to latitude, so the test can tell whether a copied position brought its own
        // height along.
        p.SetHeight(r.Lat / 10);
        points.push_back(p);
    }
    return points;
}

// A moving point stands as moving when enough moving neighbours lie before it or after it; either
// check is enough. With counts of 3, point 11 has only 8 and 9 behind it and 12 and 13 ahead,
// because point 10 has no fix and does not count, so it becomes standing. Point 12 has 8, 9 and 11
// behind it and stays moving.
TEST(CoordChanges, Cases) {
    // Standing at 3000, a lone moving point, six standing points, a run of six moving points
    // (one of them without a fix), standing again. Point 11 is judged standing, yet point 12
    // still counts it as a moving neighbour: decisions read the points as they were.
    const std::vector<DriftPoint> base = {
        {0, 3000},  {50, 3001}, {0, 3002}, {0, 3003},  {0, 3004},  {0, 3005},  {0, 3006}, {0, 3007},
        {40, 3008}, {40, 3009}, {40, 0},   {40, 3011}, {40, 3012}, {40, 3013}, {0, 3014},
    };
    struct Row {
        const char* Name;
        // A count of 0 switches that direction off; it does not mean that zero neighbours are
        // enough. With both at 0 the step leaves the points alone.
        int PrevCount, NextCount;
        std::vector<DriftPoint> Points;
        // A standing point takes the position of the last point kept before it, skipping any
        // without a fix: point 11 gets 3009 from point 9, not the 0 of point 10. Point 10 itself
        // keeps its path and its missing position.
        std::vector<double> Path, Lat;
    } rows[] = {
        {"defaults",
         3,
         3,
         base,
         {0, 0, 0, 0, 0, 0, 0, 0, 40, 40, 40, 0, 40, 40, 0},
         {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3008, 3009, 0, 3009, 3012, 3013, 3013}},
        {"only the backward check",
         3,
         0,
         base,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 40, 40, 0},
         {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 0, 3000, 3012, 3013, 3013}},
        {"only the forward check",
         0,
         3,
         base,
         {0, 0, 0, 0, 0, 0, 0, 0, 40, 40, 40, 0, 0, 0, 0},
         {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3008, 3009, 0, 3009, 3009, 3009, 3009}},
        {"both counts 0: nothing changes",
         0,
         0,
         base,
         {0, 50, 0, 0, 0, 0, 0, 0, 40, 40, 40, 40, 40, 40, 0},
         {3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3009, 0, 3011, 3012, 3013, 3014}},
        {"points before the first fix and after the last untouched",
         3,
         3,
         {{30, 0}, {0, 3000}, {20, 3001}, {0, 3002}, {30, 0}},
         {30, 0, 0, 0, 30},
         {0, 3000, 3000, 3000, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        CFilterParams params;
        params.m_PrevGPSCount = r.PrevCount;
        params.m_NextGPSCount = r.NextCount;
        TPoints points = DriftSeries(r.Points);
        // True is expected even in the row where nothing changes: the result does not report
        // whether points were altered. The series without any fix, further down, gives false.
        EXPECT_TRUE(Filter::FilterCoordChanges(points.begin(), points.end(), params));
        std::vector<double> path, lat;
        for (const CDeviceData& p : points) {
            path.push_back(p.Path());
            lat.push_back(std::round(p.Latitude()));
            if (p.Path() == 0) {
                EXPECT_EQ(p.Speed(), 0);
            }
            // Points without a fix have no position to compare the height with.
            if (p.Latitude() != 0) {
                EXPECT_NEAR(p.Height(), p.Latitude() / 10, 1e-6);  // height travels with the position
            }
        }
        EXPECT_EQ(path, r.Path);
        EXPECT_EQ(lat, r.Lat);
    }

    // With no fix in the whole series there is no position to hold, so the step reports false and
    // must leave the path of 10 as it was.
    TPoints noFix = DriftSeries({{10, 0}, {0, 0}});
    EXPECT_FALSE(Filter::FilterCoordChanges(noFix.begin(), noFix.end(), CFilterParams()));
    EXPECT_EQ(noFix.front().Path(), 10);
}

// Both windows leave the neighbours at 10 s and 30 s inside, which makes two of the three
// required. Window 60 adds the one exactly 60 s back and the last point keeps its path of 40;
// window 50 misses it and the path becomes 0. Times are fractions of a day, so the difference may
// not be exactly 60 s after rounding, and the limit has to hold regardless.
TEST(CoordChanges, WindowEdgeIsInside) {
    // The last point (60 s) has moving neighbours 10 s, 30 s and exactly 60 s back: the third
    // one counts only when the window reaches it.
    std::vector<DriftPoint> rows = {{40, 3000}, {0, 3001}, {0, 3002}, {40, 3003}, {0, 3004}, {40, 3005}, {40, 3006}};
    for (int window : {50, 60}) {
        CFilterParams params;
        params.m_PrevGPSTime = window;
        // Leaves the backward count as the only thing that can keep a point moving.
        params.m_NextGPSCount = 0;
        params.m_PrevGPSCount = 3;
        TPoints points = DriftSeries(rows);
        Filter::FilterCoordChanges(points.begin(), points.end(), params);
        EXPECT_EQ(std::prev(points.end())->Path(), window == 60 ? 40 : 0) << window;
    }
}

// The expected values fit a limit of 100 km/h gained in T100 seconds. With 10, a 3 s step allows
// 30 km/h: 25 passes and 36 is replaced by the last accepted speed, 0. The next 36 comes 6 s after
// that accepted point, where 60 is allowed, so it stands. In the run from 20, the gains of 100,
// 105 and 110 exceed 30, 60 and 90, so all three are replaced.
TEST(Acceleration, Cases) {
    struct Row {
        const char* Name;
        int T100;
        std::vector<double> Speeds;   // km/h
        std::vector<double> Seconds;  // time of each point
        // Kept equal to the gap between the points of the row, so period and times agree.
        int Period;
        std::vector<double> Expected;
    } rows[] = {
        {"0 to 36 km/h in 3 s: too steep", 10, {0, 36}, {0, 3}, 3, {0, 0}},
        {"0 to 25 km/h in 3 s: plausible", 10, {0, 25}, {0, 3}, 3, {0, 25}},
        {"t100 0: no limit", 0, {0, 200}, {0, 3}, 3, {0, 200}},
        {"t100 negative: no limit", -5, {0, 200}, {0, 3}, 3, {0, 200}},
        {"after a replaced point the span since the accepted one counts", 10, {0, 36, 36}, {0, 3, 6}, 3, {0, 0, 36}},
        {"a run of spikes becomes flat", 10, {20, 120, 125, 130}, {0, 3, 6, 9}, 3, {20, 20, 20, 20}},
        {"drops are never limited", 10, {100, 0, 0}, {0, 1, 2}, 1, {100, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        TPoints points;
        for (std::size_t i = 0; i < r.Speeds.size(); ++i) {
            CDeviceData p(0);
            p.SetTime(kT0 + r.Seconds[i] * kSecond);
            p.SetTimePeriod(r.Period);
            p.SetSpeed(r.Speeds[i]);
            points.push_back(p);
        }
        CFilterParams params;
        params.m_MinAccelTime = r.T100;
        Filter::LimitAcceleration(points.begin(), points.end(), params);
        std::vector<double> got;
        for (const CDeviceData& p : points) got.push_back(p.Speed());
        EXPECT_EQ(got, r.Expected);
    }
}

// Each point's level 2 receives the sum of its own rate and all later ones: rates 1, 2, 3 give
// 1+2+3 = 6, 2+3 = 5 and 3. The total therefore stands at the first point.
TEST(FuelRate, SumsFromEachPointToTheEnd) {
    TPoints points = LevelSeries({0, 0, 0}, {0, 0, 0});
    double rate = 1;
    for (CDeviceData& p : points) p.SetFuelRate(rate++);
    Filter::AccumulateFuelRate(points.begin(), points.end());
    EXPECT_EQ(Levels(points, 2), (std::vector<double>{6, 5, 3}));
}

// Smoothing of both levels: the filter's worked example on each level, and points out of time
// order smoothed as filters fed in list order smooth them.
TEST(SmoothLevels, AsTheLinearFilterOnBothLevels) {
    // With points a minute apart and a 3 minute window, an inner point here gets half of its own
    // value and a quarter of each neighbour: 30 gives 15 with 7.5 on both sides. The end points
    // keep their own values, so the final 100 stays and gives 25 to the point before it.
    TPoints points = LevelSeries({0, 0, 30, 0, 0}, {0, 0, 0, 0, 100});
    // LevelSeries spaces points 10 s apart; stretching each offset from kT0 by six makes that 60
    // s.
    for (CDeviceData& p : points)  // one minute apart
        p.SetTime(kT0 + (p.Time().Val - kT0) * 6);
    Filter::SmoothLevels(points.begin(), points.end(), 3.0 / 1440);
    EXPECT_EQ(Levels(points, 1), (std::vector<double>{0, 7.5, 15, 7.5, 0}));
    EXPECT_EQ(Levels(points, 2), (std::vector<double>{0, 0, 0, 25, 100}));

    // Minutes 2 and 1, and 5 and 4, are swapped, so sorting the points by time before smoothing
    // could give other values than feeding them in this order.
    const std::vector<double> minutes = {0, 2, 1, 3, 5, 4};
    const std::vector<double> values = {10, 40, 20, 80, 30, 60};
    TPoints unordered = LevelSeries(values, values);
    Filter::CLinearFilter reference(0, 2.0 / 1440);
    auto p = unordered.begin();
    for (std::size_t i = 0; i < minutes.size(); ++i, ++p) {
        p->SetTime(kT0 + minutes[i] / 1440);
        // The reference is fed the time read back from the point, so both sides work on the same
        // stored value.
        reference.Add(values[i], p->Time());
    }
    // The window must equal the one given to the reference, or the two results cannot be compared.
    Filter::SmoothLevels(unordered.begin(), unordered.end(), 2.0 / 1440);
    std::vector<double> expected;
    for (unsigned i = 0; i < values.size(); ++i) {
        // Passing the reference value through a point gives it the same rounding as the smoothed
        // levels, which allows an exact comparison.
        CDeviceData stored(0);
        stored.SetLevel1(reference.FilteredValue(i));  // kept as a multiple of 0.001, as a level is
        expected.push_back(stored.Level1());
    }
    EXPECT_EQ(Levels(unordered, 1), expected);
    EXPECT_EQ(Levels(unordered, 2), expected);
}

}  // namespace
