// What the graphs draw, computed without a chart: state colours, band sequences, the moto-hour
// series and the vertical ranges.
#include "domain/charts/ChartData.h"
#include "tests/charts/ChartPoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Config::TColor;
using Drawer::SChartPoint;
using Test::CChartPoints;
using Test::ChartPoint;
using Test::kChartDay;
using Test::kHour;

// A scheme whose state colours are all different, so that a wrong pick shows.
Config::CGraphColors DistinctColors() {
    // The scheme starts from the defaults for empty parameters, and six state colours are then
    // overwritten. The values 1 to 6 are repeated as plain literals in the tables below, so
    // renumbering one here means changing those rows too.
    Config::CGraphColors c = Config::CGraphColors::FromParams({});
    c.m_PowerOnColor = 0x000001;
    c.m_EngineOnColor = 0x000002;
    c.m_EngineOffColor = 0x000003;
    c.m_PowerOffColor = 0x000004;
    c.m_MovingColor = 0x000005;
    c.m_MotoColor = 0x000006;
    return c;
}

// The type is decided first. Types 1 and 4 keep their colour whatever the moto flag and speed say.
// For type 2 a speed above zero wins over moto, so 0.1 with moto gives 0x000005, while 0 or -1
// counts as standing. For type 3 the speed is ignored and only moto changes the colour. Any other
// type in the table gives 0xFFFFFF.
TEST(StateColor, ByTypeMotoFlagAndSpeed) {
    const Config::CGraphColors c = DistinctColors();
    struct Row {
        const char* name;
        unsigned char type;
        bool moto;
        double speed;
        TColor expected;
    } rows[] = {
        {"power on", 1, true, 10, 0x000001},
        {"engine on, standing", 2, false, 0, 0x000002},
        {"engine on, standing, moto", 2, true, 0, 0x000006},
        {"engine on, moving, moto", 2, true, 0.1, 0x000005},
        {"engine on, moving", 2, false, 3, 0x000005},
        {"engine on, negative speed", 2, false, -1, 0x000002},
        {"engine off", 3, false, 5, 0x000003},
        {"engine off, moto", 3, true, 5, 0x000006},
        {"power off", 4, true, 5, 0x000004},
        {"unknown 0", 0, false, 0, 0xFFFFFF},
        {"unknown 5", 5, true, 1, 0xFFFFFF},
    };
    for (const Row& r : rows) EXPECT_EQ(Drawer::StateColor(c, r.type, r.moto, r.speed), r.expected) << r.name;
    // A point carries an engine flag, not a type: on maps to 2 and off to 3, the two types whose
    // colour also depends on moto.
    EXPECT_EQ(Drawer::EngineStateType(ChartPoint(1, 0, 0, true)), 2);
    EXPECT_EQ(Drawer::EngineStateType(ChartPoint(1, 0, 0, false)), 3);
}

// An expected band corner, with its time in hours after kChartDay; the height and label are the
// same for all corners and are checked apart.
struct BandPoint {
    double hours;
    TColor color;
};

// The first point gives a corner in the start colour. When the colour changes, the finished run
// adds two corners, at its start and at the point of change. The last run adds only its end. With
// the engine on at 1 and 2, moving at 3 and 4 and off at 5, that gives on at 1 and 3, then moving
// at 3 and 5; the off run begins at the last point and adds nothing.
TEST(EventBands, RunsOfOneColourAreBoundedByTwoPoints) {
    const Config::CGraphColors c = DistinctColors();
    // These repeat the numbers set in DistinctColors and must stay equal to them.
    const TColor start = Drawer::kNoBandColor, on = 0x000002, off = 0x000003, moving = 0x000005, moto = 0x000006;
    struct Row {
        const char* name;
        std::vector<Device::CDeviceData> points;
        std::vector<BandPoint> expected;
    } rows[] = {
        {"no points", {}, {}},
        {"one point", {ChartPoint(1, 1, 0, true)}, {{1, start}}},
        {"standing with the engine on",
         {ChartPoint(1, 1, 0, true), ChartPoint(2, 2, 0, true), ChartPoint(3, 3, 0, true)},
         {{1, start}, {3, on}}},
        {"engine on, then moving, then off",
         {ChartPoint(1, 1, 0, true), ChartPoint(2, 2, 0, true), ChartPoint(3, 3, 0, true, 40),
          ChartPoint(4, 4, 0, true, 50), ChartPoint(5, 5, 0, false)},
         {{1, start}, {1, on}, {3, on}, {3, moving}, {5, moving}}},
        {"a change at the last point leaves no closing point",
         {ChartPoint(1, 1, 0, false), ChartPoint(2, 2, 0, false), ChartPoint(3, 3, 0, false, 0, true)},
         {{1, start}, {1, off}, {3, off}}},
        {"moto flag while standing, speed wins over it",
         {ChartPoint(1, 1, 0, true, 0, true), ChartPoint(2, 2, 0, true, 10, true), ChartPoint(3, 3, 0, true, 10, true)},
         {{1, start}, {1, moto}, {2, moto}, {3, moving}}},
    };
    for (Row& r : rows) {
        CChartPoints points;
        for (const Device::CDeviceData& p : r.points) points.Add(p);
        const std::vector<SChartPoint> bands = Drawer::EventBands(c, points, 123.5);
        // A wrong count ends the whole test here, since the loop below indexes both lists by the
        // same position.
        ASSERT_EQ(bands.size(), r.expected.size()) << r.name;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            // Times are sums of a day and a fraction, so they are compared with a tolerance; the
            // height is passed through unchanged and is compared exactly.
            EXPECT_NEAR(bands[i].X, kChartDay + r.expected[i].hours * kHour, 1e-9) << r.name << " #" << i;
            EXPECT_EQ(bands[i].Color, r.expected[i].color) << r.name << " #" << i;
            EXPECT_EQ(bands[i].Y, 123.5) << r.name << " #" << i;
            EXPECT_EQ(bands[i].Id, Drawer::kNoLabel) << r.name << " #" << i;
        }
    }
}

// A first point at time 0 (30.12.1899) opens no band of its own: a start of 0 means none yet.
TEST(EventBands, StartAtTimeZeroCountsAsNoStart) {
    const Config::CGraphColors c = DistinctColors();
    CChartPoints points;
    Device::CDeviceData a(1), b(2);
    a.SetTime(0.0);
    a.SetEngine(true);
    b.SetTime(0.5);
    points.Add(a).Add(b);
    const std::vector<SChartPoint> bands = Drawer::EventBands(c, points, 10);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].X, 0.0);
    EXPECT_EQ(bands[0].Color, Drawer::kNoBandColor);
    EXPECT_EQ(bands[1].X, 0.5);
    EXPECT_EQ(bands[1].Color, 0x000002) << "(0, on) is not added, (0.5, on) is";
}

// The bottom is zero or the lowest value, whichever is less. The margin above the top is an eighth
// of the span, but at least 0.5: 40 to 60 spans 0 to 60 and ends at 60 + 7.5 = 67.5, while 0.1 to
// 0.2 ends at 0.2 + 0.5 = 0.7.
TEST(VerticalRange, FromZeroToTheTopPlusAnEighth) {
    struct Row {
        const char* name;
        double minY, maxY;
        bool hasLower, hasUpper;
        double lower, upper;
        double expMin, expMax, expLower, expUpper;
    } rows[] = {
        {"empty series", 0, 0, false, false, 0, 0, 0, 0.5, 0, 0},
        {"levels 40 to 60", 40, 60, false, false, 0, 0, 0, 67.5, 0, 0},
        {"small span keeps half a unit", 0.1, 0.2, false, false, 0, 0, 0, 0.7, 0, 0},
        {"negative values", -8, 8, false, false, 0, 0, -8, 10, 0, 0},
        {"bounds widen the range", 10, 20, true, true, -4, 28, -4, 32, -4, 28},
        {"bounds inside are widened to the range", -2, 40, true, true, 0, 30, -2, 45.25, -2, 40},
        {"only an upper bound", 5, 10, false, true, 0, 100, 0, 112.5, 0, 100},
    };
    for (const Row& r : rows) {
        // The bounds are passed by pointer and may be rewritten, so each row works on copies. With
        // values -2 to 40, bounds of 0 and 30 come back as -2 and 40, and the top is 40 + 42 / 8 =
        // 45.25.
        double lower = r.lower, upper = r.upper;
        // A null pointer means that the bound is absent; its expected value in the row is then not
        // checked.
        const Drawer::SAxisRange range =
            Drawer::VerticalRange(r.minY, r.maxY, r.hasLower ? &lower : nullptr, r.hasUpper ? &upper : nullptr);
        EXPECT_DOUBLE_EQ(range.Min, r.expMin) << r.name;
        EXPECT_DOUBLE_EQ(range.Max, r.expMax) << r.name;
        if (r.hasLower) { EXPECT_DOUBLE_EQ(lower, r.expLower) << r.name; }
        if (r.hasUpper) { EXPECT_DOUBLE_EQ(upper, r.expUpper) << r.name; }
    }
}

std::vector<double> Xs(const std::vector<SChartPoint>& points) {
    std::vector<double> out;
    for (const SChartPoint& p : points) out.push_back(p.X);
    return out;
}

// X is the engine time gathered so far, not the time of day. Each counted interval adds a point at
// its closing end.
TEST(MotoSeries, EngineTimeAccumulatesOverIntervalsOpenedWithTheEngineOn) {
    const Config::CGraphColors c = Config::CGraphColors::FromParams({});
    // 10:00 on, 10:30 on, 11:00 off, 11:30 on.
    const auto series = [] {
        CChartPoints s;
        s.Add(ChartPoint(11, 10, 50, true))
            .Add(ChartPoint(12, 10.5, 49, true))
            .Add(ChartPoint(13, 11, 48, false))
            .Add(ChartPoint(14, 11.5, 47, true));
        return s;
    };
    // Two separate series with equal content, so filtering drops nothing in this first part.
    CChartPoints raw = series(), filtered = series();
    const Drawer::SMotoSeries moto = Drawer::MotoSeries(c, raw, filtered);
    // The intervals from 10:00 and 10:30 count, giving 0, 0.5 and 1 hour. The one from 11:00 opens
    // with the engine off, so the 11:30 point is not added.
    ASSERT_EQ(moto.Raw.size(), 3u);
    EXPECT_NEAR(moto.Raw[0].X, 0, 1e-12);
    EXPECT_NEAR(moto.Raw[1].X, 0.5 * kHour, 1e-9);
    EXPECT_NEAR(moto.Raw[2].X, 1.0 * kHour, 1e-9);
    // The value and label come from the 11:00 point, which closes the interval although its own
    // engine flag is off.
    EXPECT_EQ(moto.Raw[2].Y, 48);
    EXPECT_EQ(moto.Raw[2].Id, 13);
    EXPECT_EQ(moto.Raw[0].Color, c.m_LevelColor);
    // Exact equality is intended: both series must reach the same engine times, differing in
    // colour.
    EXPECT_EQ(Xs(moto.Filtered), Xs(moto.Raw));
    EXPECT_EQ(moto.Filtered[0].Color, c.m_FilteredColor);

    // A raw interval counts only when the filtered counterpart of its opening point has the
    // engine on too; one without a counterpart counts as engine off.
    CChartPoints raw2, filtered2;
    raw2.Add(ChartPoint(11, 10, 50, true))
        .Add(ChartPoint(12, 10.5, 49, true))
        .Add(ChartPoint(15, 11, 48, true))
        .Add(ChartPoint(16, 11.5, 47, false));
    // Point 12 is present with the engine off and point 15 is missing, one case for each way a raw
    // interval can drop. Point 16 has the engine on but is last, so it opens no interval.
    filtered2.Add(ChartPoint(11, 10, 50, true))
        .Add(ChartPoint(12, 10.5, 49, false))
        .Add(ChartPoint(16, 11.5, 47, true));
    const Drawer::SMotoSeries partial = Drawer::MotoSeries(c, raw2, filtered2);
    ASSERT_EQ(partial.Raw.size(), 2u) << "the intervals from 10:30 (filtered off) and 11:00 (no counterpart) drop";
    EXPECT_NEAR(partial.Raw[1].X, 0.5 * kHour, 1e-9);
    EXPECT_EQ(partial.Raw[1].Id, 12);
    // The filtered series goes by its own flags: 10:00 to 10:30 counts, and the interval opened by
    // point 12 does not.
    ASSERT_EQ(partial.Filtered.size(), 2u);
    EXPECT_NEAR(partial.Filtered[1].X, 0.5 * kHour, 1e-9);

    // Without points there is not even the opening point at zero hours.
    CChartPoints empty;
    const Drawer::SMotoSeries none = Drawer::MotoSeries(c, empty, empty);
    EXPECT_TRUE(none.Raw.empty());
    EXPECT_TRUE(none.Filtered.empty());
}

}  // namespace
