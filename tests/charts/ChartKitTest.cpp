// The chart kit and the chart fills, offscreen: series contents and colours, axis ranges,
// band sequences, stairs, the moto-hour chart and a rendered picture of a fuel graph.
#include "domain/charts/widgets/ChartFill.h"
#include "domain/charts/widgets/ChartKit.h"
#include "tests/charts/ChartPoints.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WidgetApp.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QImage>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Config::TColor;
using Drawer::CChart;
using Drawer::CSeries;
using Drawer::SChartPoint;
using Test::CChartPoints;
using Test::ChartPoint;
using Test::kChartDay;
using Test::kHour;

// A value not measured.
const double kGap = std::numeric_limits<double>::quiet_NaN();

class ChartKit : public ::testing::Test {
protected:
    void SetUp() override { ::Test::WidgetApp(); }
    Config::CGraphColors colors = Config::CGraphColors::FromParams({});
};

// Tank levels (tank 1, tank 2) one hour apart.
CChartPoints Levels(const std::vector<std::pair<double, double>>& levels, int firstId = 1) {
    CChartPoints points;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        Device::CDeviceData p = ChartPoint(firstId + static_cast<int>(i), static_cast<double>(i), levels[i].first);
        p.SetLevel2(levels[i].second);
        points.Add(p);
    }
    return points;
}

struct SLevelChart {
    CChart chart;
    CSeries& rawTotal = chart.AddSeries("raw", 0);
    CSeries& filteredTotal = chart.AddSeries("filtered", 0);
    CSeries& raw1 = chart.AddSeries("raw 1", 0);
    CSeries& raw2 = chart.AddSeries("raw 2", 0);
    CSeries& filtered1 = chart.AddSeries("filtered 1", 0);
    CSeries& filtered2 = chart.AddSeries("filtered 2", 0);
};

TEST_F(ChartKit, LevelSeriesFillTheShownLinesAndFitTheLevelAxis) {
    struct Row {
        const char* name;
        std::function<void(Config::CGraphColors&)> scheme;
        std::vector<std::pair<double, double>> raw, filtered;
        bool tanks;  // the four tank lines are present
        double expMin, expMax;
        std::vector<int> counts;  // raw, filtered, raw 1, raw 2, filtered 1, filtered 2
    } rows[] = {
        {"levels between 40 and 60",
         [](auto&) {},
         {{40, 0}, {60, 0}, {50, 0}},
         {{45, 0}, {55, 0}, {50, 0}},
         false,
         0,
         67.5,
         {3, 3, 0, 0, 0, 0}},
        {"empty lists", [](auto&) {}, {}, {}, true, 0, 0.5, {0, 0, 0, 0, 0, 0}},
        {"all six lines off keep the axis",
         [](auto& c) {
             c.m_ShowLevel = c.m_ShowFiltered = c.m_ShowLevel1 = c.m_ShowLevel2 = c.m_ShowFiltered1 =
                 c.m_ShowFiltered2 = false;
         },
         {{40, 1}},
         {{40, 1}},
         true,
         100,
         200,
         {0, 0, 0, 0, 0, 0}},
        // The range spans every present line (the filtered total reaches 81) though it is
        // fitted through the first shown one, the raw total.
        {"every line counts towards the range",
         [](auto&) {},
         {{10, 20}, {12, 20}},
         {{11, 70}, {11, 60}},
         true,
         0,
         91.125,
         {2, 2, 2, 2, 2, 2}},
        {"only filtered tank 2 shown",
         [](auto& c) {
             c.m_ShowLevel = c.m_ShowFiltered = c.m_ShowLevel1 = c.m_ShowLevel2 = c.m_ShowFiltered1 = false;
         },
         {{10, 30}},
         {{0, -4}, {0, 36}},
         true,
         -4,
         41,
         {0, 0, 0, 0, 0, 2}},
        {"tank lines absent",
         [](auto& c) { c.m_ShowLevel = false; },
         {{10, 30}},
         {{11, 29}},
         false,
         0,
         45,
         {0, 1, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        Config::CGraphColors c = colors;
        r.scheme(c);
        SLevelChart g;
        g.chart.SetLeftRange(100, 200);  // a range above the new one must give way in order
        CChartPoints raw = Levels(r.raw, 1), filtered = Levels(r.filtered, 1);
        if (r.tanks)
            Drawer::FillLevelSeries(c, raw, g.rawTotal, filtered, g.filteredTotal, &g.raw1, &g.raw2, &g.filtered1,
                                    &g.filtered2);
        else
            Drawer::FillLevelSeries(c, raw, g.rawTotal, filtered, g.filteredTotal);
        EXPECT_DOUBLE_EQ(g.chart.LeftMin(), r.expMin) << r.name;
        EXPECT_DOUBLE_EQ(g.chart.LeftMax(), r.expMax) << r.name;
        EXPECT_FALSE(g.chart.LeftAutoScale()) << r.name;
        const CSeries* all[] = {&g.rawTotal, &g.filteredTotal, &g.raw1, &g.raw2, &g.filtered1, &g.filtered2};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(all[i]->Count(), r.counts[i]) << r.name << ", line " << i;
            EXPECT_EQ(all[i]->Line()->count(), r.counts[i]) << r.name << ", drawn line " << i;
        }
        EXPECT_EQ(g.chart.BackColor(), c.m_BackColor) << r.name;
        EXPECT_TRUE(g.chart.BottomLabelsAsValues()) << r.name;
    }
}

TEST_F(ChartKit, LevelPointsCarryTimeValueIdAndTheirLinesColour) {
    colors.m_LevelColor = 0x010101;
    colors.m_FilteredColor = 0x020202;
    colors.m_Level1Color = 0x030303;
    colors.m_Level2Color = 0x040404;
    colors.m_Filtered1Color = 0x050505;
    colors.m_Filtered2Color = 0x060606;
    SLevelChart g;
    CChartPoints raw = Levels({{10, 5}, {12, 6}}, 100), filtered = Levels({{11, 5.5}, {11.5, 6}}, 200);
    Drawer::FillLevelSeries(colors, raw, g.rawTotal, filtered, g.filteredTotal, &g.raw1, &g.raw2, &g.filtered1,
                            &g.filtered2);
    struct Row {
        const char* name;
        CSeries& series;
        TColor color;
        double y1;
        int id1;
    } rows[] = {
        {"raw total", g.rawTotal, 0x010101, 18, 101},
        {"filtered total", g.filteredTotal, 0x020202, 17.5, 201},
        {"raw 1", g.raw1, 0x030303, 12, 101},
        {"raw 2", g.raw2, 0x040404, 6, 101},
        {"filtered 1", g.filtered1, 0x050505, 11.5, 201},
        {"filtered 2", g.filtered2, 0x060606, 6, 201},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(r.series.Count(), 2) << r.name;
        EXPECT_EQ(r.series.Color(), r.color) << r.name;
        EXPECT_EQ(r.series.Line()->pen().color(), Drawer::ToQColor(r.color)) << r.name;
        EXPECT_EQ(r.series.Point(1).Color, r.color) << r.name;
        EXPECT_DOUBLE_EQ(r.series.Point(1).Y, r.y1) << r.name;
        EXPECT_EQ(r.series.Point(1).Id, r.id1) << r.name;
        EXPECT_NEAR(r.series.Point(1).X, kChartDay + kHour, 1e-12) << r.name;
    }
    // A second fill replaces the points rather than adding to them.
    CChartPoints shorter = Levels({{1, 1}}, 300);
    Drawer::FillLevelSeries(colors, shorter, g.rawTotal, shorter, g.filteredTotal, &g.raw1, &g.raw2, &g.filtered1,
                            &g.filtered2);
    EXPECT_EQ(g.rawTotal.Count(), 1);
    EXPECT_EQ(g.filtered2.Line()->count(), 1);
    EXPECT_DOUBLE_EQ(g.chart.LeftMax(), 2.5);
}

TEST_F(ChartKit, SingleSeriesFillsTakeOneValueEachInTheirColour) {
    colors.m_SpeedColor = 0x112233;
    colors.m_TachometerColor = 0x445566;
    CChartPoints points;
    for (int i = 0; i < 3; ++i) {
        Device::CDeviceData p = ChartPoint(7 + i, i, 0, true, 20.0 * i);
        p.SetTachograph(1000 + 500 * i);
        p.SetTemperature(i == 2 ? 300 : -10 + i);
        p.SetGasLeading(100 * i);
        points.Add(p);
    }
    using Fill = void (*)(const Config::CGraphColors&, Drawer::TPoints&, CSeries&);
    struct Row {
        const char* name;
        Fill fill;
        TColor color;
        std::vector<double> values;
        double axisMin, axisMax;
    } rows[] = {
        {"speed", &Drawer::FillSpeedSeries, 0x112233, {0, 20, 40}, 0, 45},
        {"engine revolutions", &Drawer::FillTachometerSeries, 0x445566, {1000, 1500, 2000}, 0, 2250},
        // 300 stands for no temperature: a break in the line, outside the axis' range.
        {"temperature", &Drawer::FillTemperatureGraphFuel, 0x0000FF, {-10, -9, kGap}, -10, -8.5},
        {"dispensed fuel", &Drawer::FillStationSpeedSeries, 0x0000FF, {0, 100, 200}, 0, 225},
    };
    for (const Row& r : rows) {
        CChart chart;
        CSeries& s = chart.AddSeries(r.name, 0);
        s.Add({kChartDay, 999, 1, 0});  // cleared by the fill
        r.fill(colors, points, s);
        ASSERT_EQ(s.Count(), 3) << r.name;
        for (int i = 0; i < 3; ++i) {
            const double want = r.values[static_cast<std::size_t>(i)];
            if (std::isnan(want)) EXPECT_TRUE(std::isnan(s.Point(i).Y)) << r.name << " #" << i;
            else EXPECT_DOUBLE_EQ(s.Point(i).Y, want) << r.name << " #" << i;
            EXPECT_EQ(s.Point(i).Id, 7 + i) << r.name;
            EXPECT_EQ(s.Point(i).Color, r.color) << r.name;
        }
        EXPECT_EQ(s.Color(), r.color) << r.name;
        EXPECT_DOUBLE_EQ(chart.LeftMin(), r.axisMin) << r.name;
        EXPECT_DOUBLE_EQ(chart.LeftMax(), r.axisMax) << r.name;
    }
}

TEST_F(ChartKit, UnknownValuesBreakTheLine) {
    const struct {
        const char* Name;
        std::vector<double> Values;
        bool Stairs;
        std::vector<int> Stretches;  // points drawn per line
        double Min, Max;
    } rows[] = {
        {"none unknown", {1, 2, 3, 4}, false, {4}, 1, 4},
        {"a gap inside", {1, 2, kGap, kGap, 5, 6}, false, {2, 2}, 1, 6},
        {"two gaps", {1, kGap, 3, kGap, 5}, false, {1, 1, 1}, 1, 5},
        {"gaps at both ends", {kGap, 2, 3, kGap}, false, {2}, 2, 3},
        // A stair holds its value up to the next point only where both are known.
        {"stairs", {1, 2, kGap, 4, 5}, true, {3, 3}, 1, 5},
        {"all unknown", {kGap, kGap}, false, {0}, 0, 0},
    };
    for (const auto& row : rows) {
        CChart chart;
        CSeries& s = chart.AddSeries(row.Name, 0);
        s.SetStairs(row.Stairs);
        std::vector<SChartPoint> points;
        for (std::size_t i = 0; i < row.Values.size(); ++i)
            points.push_back({kChartDay + static_cast<double>(i) / 24, row.Values[i], static_cast<int>(i + 1), 0});
        s.Replace(points);
        EXPECT_EQ(s.Count(), static_cast<int>(row.Values.size())) << row.Name;
        EXPECT_DOUBLE_EQ(s.MinY(), row.Min) << row.Name;
        EXPECT_DOUBLE_EQ(s.MaxY(), row.Max) << row.Name;
        int drawn = 0;
        for (int n : row.Stretches) drawn += n;
        EXPECT_EQ(s.LineCount(), drawn) << row.Name;
        // The stretches are separate lines: no segment joins the two sides of a gap.
        int lines = 0;
        for (QAbstractSeries* line : chart.Chart()->series())
            if (auto* l = qobject_cast<QLineSeries*>(line); l && l->count() > 0) ++lines;
        const int wanted = static_cast<int>(std::count_if(row.Stretches.begin(), row.Stretches.end(), [](int n) { return n > 0; }));
        EXPECT_EQ(lines, wanted) << row.Name;
        // Hiding the series hides every stretch; known values are drawn again when the gap goes.
        s.SetVisible(false);
        for (QAbstractSeries* line : chart.Chart()->series()) EXPECT_FALSE(line->isVisible()) << row.Name;
        s.SetVisible(true);
        s.Replace({{kChartDay, 1, 1, 0}, {kChartDay + 1, 2, 2, 0}});
        EXPECT_EQ(s.LineCount(), row.Stairs ? 3 : 2) << row.Name;
    }
}

TEST_F(ChartKit, FitVerticalAxisOfAnEmptySeriesRunsToHalf) {
    CChart chart;
    CSeries& s = chart.AddSeries("empty", 0);
    chart.SetLeftRange(500, 900);
    Drawer::FitVerticalAxis(s);
    EXPECT_DOUBLE_EQ(chart.LeftMin(), 0);
    EXPECT_DOUBLE_EQ(chart.LeftMax(), 0.5);
}

// The fuel graph's speed has an axis of its own: fitting it leaves the level axis, and so the
// top of the bands, where the level fill put them.
TEST_F(ChartKit, SeriesOnTheRightAxisFitThatAxisOnly) {
    CChart chart;
    CSeries& level = chart.AddSeries("level", 0);
    EXPECT_FALSE(chart.RightAxisShown());
    CSeries& speed = chart.AddSeries("speed", 0, Drawer::EYAxis::Right);
    EXPECT_TRUE(chart.RightAxisShown());
    CChartPoints points;
    points.Add(ChartPoint(1, 0, 40, true, 0)).Add(ChartPoint(2, 1, 60, true, 80));
    Drawer::FillLevelSeries(colors, points, level, points, chart.AddSeries("filtered", 0));
    Drawer::FillSpeedSeries(colors, points, speed);
    EXPECT_DOUBLE_EQ(chart.AxisMax(Drawer::EYAxis::Left), 67.5);
    EXPECT_DOUBLE_EQ(chart.AxisMax(Drawer::EYAxis::Right), 90);
    EXPECT_FALSE(chart.AxisAutoScale(Drawer::EYAxis::Right));
    Drawer::FillEventBands(colors, chart, points);
    EXPECT_DOUBLE_EQ(chart.BandPoints().front().Y, 67.5);

    // An axis left to scale itself follows its own series only.
    CChart autoChart;
    autoChart.AddSeries("left", 0).Replace({{kChartDay, 5, 1, 0}, {kChartDay + 1, 7, 2, 0}});
    autoChart.AddSeries("right", 0, Drawer::EYAxis::Right)
        .Replace({{kChartDay, 100, 1, 0}, {kChartDay + 1, 300, 2, 0}});
    EXPECT_DOUBLE_EQ(autoChart.AxisMin(Drawer::EYAxis::Left), 5);
    EXPECT_DOUBLE_EQ(autoChart.AxisMax(Drawer::EYAxis::Left), 7);
    EXPECT_DOUBLE_EQ(autoChart.AxisMin(Drawer::EYAxis::Right), 100);
    EXPECT_DOUBLE_EQ(autoChart.AxisMax(Drawer::EYAxis::Right), 300);
    EXPECT_DOUBLE_EQ(autoChart.BottomMin(), kChartDay);
    EXPECT_DOUBLE_EQ(autoChart.BottomMax(), kChartDay + 1);
}

// A time axis shows the clock time as recorded (local time), on both sides of a change of the
// zone's offset (the tests run in Europe/Moscow, which moved its clocks in 2010).
TEST_F(ChartKit, TimeAxisPositionsAreTheLocalClockTimes) {
    CChart chart;
    const QDate base(1899, 12, 30);
    struct Row {
        QDate date;
        QTime time;
    } rows[] = {
        {{2010, 3, 27}, {23, 59, 59, 999}},
        {{2010, 3, 28}, {1, 30}},
        {{2010, 3, 28}, {3, 30}},
        {{2010, 7, 1}, {12, 0, 0, 1}},
        {{2010, 10, 31}, {4, 0}},
        {{2010, 10, 30}, {23, 0}},
        {{2025, 12, 9}, {0, 0}},
        {{2025, 12, 9}, {10, 15, 30}},
        {{1999, 1, 1}, {0, 0, 0, 500}},
    };
    // Walked twice, the second time backwards, so that an offset kept from the previous point
    // cannot stand in for the right one.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < static_cast<int>(std::size(rows)); ++k) {
            const Row& r = rows[pass ? std::size(rows) - 1 - k : k];
            const double days = static_cast<double>(base.daysTo(r.date)) + r.time.msecsSinceStartOfDay() / 86400000.0;
            const QDateTime expected(r.date, r.time);
            EXPECT_NEAR(chart.ToChartX(days), static_cast<double>(expected.toMSecsSinceEpoch()), 0.5)
                << expected.toString(Qt::ISODateWithMs).toStdString();
        }
}

// A zoom dragged with the mouse ends between minutes; the axis then runs between whole minutes
// (10:00 to 11:31 for 10:00:30 to 11:30:20), and the kit's own range with it: the marked value
// stands on the drawn line and a position reads the time the axis shows there. An empty chart
// stands on 30.12.1899, when Moscow kept its local mean time (+2:30:17): its axis still starts
// on the local midnight, not 43 seconds before.
TEST_F(ChartKit, AnAxisBetweenWholeMinutesIsTheRangeMarksAndClicksUse) {
    CChart chart;
    chart.SetTimeFormat("hh:mm");
    auto* axis = qobject_cast<QDateTimeAxis*>(chart.Chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->min(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(axis->max(), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));

    CSeries& level = chart.AddSeries("level", 0);
    std::vector<SChartPoint> points;
    for (int minute = 0; minute <= 24 * 60; ++minute)
        points.push_back({kChartDay + minute / 1440.0, 100 - 0.01 * minute + (minute % 7) * 0.1, minute + 1, 0});
    level.Replace(points);
    chart.SetSize(QSizeF(640, 300));
    chart.SetBottomRange(kChartDay + (10 * 60 + 0.5) / 1440, kChartDay + (11 * 60 + 30 + 20.0 / 60) / 1440);
    const QDate day = QDate(1899, 12, 30).addDays(static_cast<qint64>(kChartDay));
    EXPECT_EQ(axis->min(), QDateTime(day, QTime(10, 0)));
    EXPECT_EQ(axis->max(), QDateTime(day, QTime(11, 31)));
    const QRectF plot = chart.PlotArea();
    EXPECT_NEAR(chart.XAtPosition(QPointF(plot.left(), 0)), kChartDay + 10 * kHour, 0.5 / 86400);
    EXPECT_NEAR(chart.XAtPosition(QPointF(plot.right(), 0)), kChartDay + (11 * 60 + 31) / 1440.0, 0.5 / 86400);
    const SChartPoint& at = points[10 * 60 + 1];  // 10:01, near the left edge
    chart.SetMarkedId(at.Id);
    const std::vector<Drawer::SMarkLabel> marks = chart.MarkLabels();
    ASSERT_EQ(marks.size(), 1u);
    const QPointF drawn = chart.Chart()->mapToPosition(QPointF(chart.ToChartX(at.X), at.Y), level.Line());
    EXPECT_NEAR(marks[0].At.x(), drawn.x(), 0.5);
    EXPECT_NEAR(marks[0].At.y(), drawn.y(), 0.5);
}

// A value axis at round steps takes the step of a wider range before the range: Qt Charts lays
// its labels out as the range changes, and a step kept from 0-0.5 l over 0-200 l would be two
// thousand labels laid out (and thrown away) at every fill.
TEST_F(ChartKit, RoundStepAxisNeverLaysOutThousandsOfTicks) {
    CChart chart;
    auto* left = qobject_cast<QValueAxis*>(chart.Chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(left, nullptr);
    int most = 0;
    // Connected before the kit's own step handler: sees the axis as Qt Charts lays it out.
    QObject::connect(left, &QValueAxis::rangeChanged, left, [&](qreal min, qreal max) {
        most = std::max(most, static_cast<int>((max - min) / left->tickInterval()) + 1);
    });
    Drawer::LabelAtRoundSteps(left, 5);
    CSeries& level = chart.AddSeries("level", 0);
    for (const double top : {0.5, 200.0, 30.0, 5000.0}) {
        level.Replace({{kChartDay, 0, 1, 0}, {kChartDay + kHour, top * 0.9, 2, 0}, {kChartDay + 2 * kHour, top, 3, 0}});
        chart.SetLeftRange(0, top * 1.125);
    }
    EXPECT_GT(most, 0);
    EXPECT_LE(most, 11);
}

TEST_F(ChartKit, BandsReachTheLevelAxisTopAndReplaceEachOther) {
    colors.m_EngineOnColor = 0x00FFFF;
    colors.m_MovingColor = 0x00FF00;
    colors.m_EngineOffColor = 0x808080;
    SLevelChart g;
    CChartPoints points;
    points.Add(ChartPoint(1, 0, 40, true))
        .Add(ChartPoint(2, 1, 50, true, 30))
        .Add(ChartPoint(3, 2, 60, true, 30))
        .Add(ChartPoint(4, 3, 55, false));
    Drawer::FillLevelSeries(colors, points, g.rawTotal, points, g.filteredTotal);
    Drawer::FillEventBands(colors, g.chart, points);
    ASSERT_TRUE(g.chart.HasBands());
    const std::vector<SChartPoint>& bands = g.chart.BandPoints();
    const std::vector<std::pair<double, TColor>> expected = {
        {0, Drawer::kNoBandColor}, {0, 0x00FFFF}, {1, 0x00FFFF}, {1, 0x00FF00}, {3, 0x00FF00}};
    ASSERT_EQ(bands.size(), expected.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_NEAR(bands[i].X, kChartDay + expected[i].first * kHour, 1e-12) << i;
        EXPECT_EQ(bands[i].Color, expected[i].second) << i;
        EXPECT_DOUBLE_EQ(bands[i].Y, 67.5) << "the top of the level axis, " << i;
    }
    // One band layer at most: a second fill replaces the first.
    CChartPoints one;
    one.Add(ChartPoint(9, 5, 0, false));
    Drawer::FillEventBands(colors, g.chart, one);
    EXPECT_EQ(g.chart.BandPoints().size(), 1u);
    int bandItems = 0;
    for (QGraphicsItem* item : g.chart.Chart()->childItems()) bandItems += item->zValue() == 1.5 ? 1 : 0;
    EXPECT_EQ(bandItems, 1);
    Drawer::RemoveBands(g.chart);
    EXPECT_FALSE(g.chart.HasBands());
    EXPECT_TRUE(g.chart.BandPoints().empty());
    EXPECT_EQ(g.chart.SeriesCount(), 6) << "removing bands leaves the other series";
}

TEST_F(ChartKit, StairsDoubleThePointsAndKeepTheirIds) {
    CChart chart;
    CSeries& s = chart.AddSeries("stairs", 0);
    s.SetStairs(true);
    const double d = kChartDay;
    s.Replace({{d + 1, 10, 101, 0}, {d + 2, 20, 102, 0}, {d + 4, 5, 103, 0}});
    ASSERT_EQ(s.Line()->count(), 5);
    EXPECT_EQ(s.DrawnCount(), 5);
    const QList<QPointF> drawn = s.Line()->points();
    const double ms = 86400000.0;
    EXPECT_DOUBLE_EQ(drawn[1].x() - drawn[0].x(), ms) << "the held value runs to the next point's time";
    EXPECT_DOUBLE_EQ(drawn[1].y(), 10);
    EXPECT_DOUBLE_EQ(drawn[2].y(), 20);
    EXPECT_DOUBLE_EQ(drawn[3].y(), 20);
    EXPECT_DOUBLE_EQ(drawn[4].x() - drawn[3].x(), 0);
    const int expectedPoint[] = {0, 0, 1, 1, 2};
    for (int d = 0; d < 5; ++d) EXPECT_EQ(s.Point(s.PointAtDrawn(d)).Id, 101 + expectedPoint[d]) << "drawn " << d;
    EXPECT_EQ(s.PointAtDrawn(5), -1);
    // Appending one point keeps the doubling; switching stairs off draws the points as they are.
    s.Add({d + 5, 7, 104, 0});
    EXPECT_EQ(s.Line()->count(), 7);
    s.SetStairs(false);
    EXPECT_EQ(s.Line()->count(), 4);
    EXPECT_EQ(s.PointAtDrawn(3), 3);
    struct Row {
        double x;
        int point;
    } at[] = {{0.5, 0}, {1, 0}, {2.9, 1}, {4, 2}, {9, 3}};
    for (const Row& r : at) EXPECT_EQ(s.PointAtX(d + r.x), r.point) << r.x;
}

TEST_F(ChartKit, MotoChartAccumulatesEngineHours) {
    CChart chart(CChart::EXAxis::Value);
    CSeries& raw = chart.AddSeries("fuel", 0);
    CSeries& filtered = chart.AddSeries("filtered", 0);
    CChartPoints points;
    points.Add(ChartPoint(1, 10, 80, true))
        .Add(ChartPoint(2, 10.5, 70, true))
        .Add(ChartPoint(3, 11, 60, false))
        .Add(ChartPoint(4, 11.5, 50, true));
    Drawer::FillMotoSeries(colors, points, raw, points, filtered);
    ASSERT_EQ(raw.Count(), 3);
    const double expected[] = {0, 0.5 * kHour, kHour};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(raw.Point(i).X, expected[i], 1e-9) << i;
        EXPECT_NEAR(raw.Line()->at(i).x(), expected[i], 1e-9) << "a value axis draws days as they are, " << i;
    }
    EXPECT_EQ(raw.Color(), colors.m_LevelColor);
    EXPECT_EQ(filtered.Color(), colors.m_FilteredColor);
    EXPECT_EQ(filtered.Count(), 3);
    EXPECT_DOUBLE_EQ(chart.LeftMin(), 0);
    EXPECT_DOUBLE_EQ(chart.LeftMax(), 90);
}

// Fraction of the pixels of a region that have the colour.
double Share(const QImage& image, const QRect& region, QColor color) {
    int hits = 0, all = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x, ++all)
            hits += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
    return all ? static_cast<double>(hits) / all : 0;
}

TEST_F(ChartKit, FuelGraphWithBandsRendersToPng) {
    colors.m_EngineOnColor = 0x00FFFF;   // yellow
    colors.m_MovingColor = 0x00FF00;     // lime
    colors.m_EngineOffColor = 0xFF8080;  // light blue
    colors.m_LevelColor = 0x000000;
    colors.m_FilteredColor = 0x0000FF;
    SLevelChart g;
    CChartPoints raw, filtered;
    for (int i = 0; i <= 48; ++i) {
        const bool moving = i >= 16 && i < 32;
        const bool engine = i < 32;
        const double level = 200 - 2 * i;
        raw.Add(ChartPoint(i + 1, i * 0.5, level + (i % 2 ? 3 : -3), engine, moving ? 60 : 0));
        filtered.Add(ChartPoint(i + 1, i * 0.5, level, engine, moving ? 60 : 0));
    }
    Drawer::FillLevelSeries(colors, raw, g.rawTotal, filtered, g.filteredTotal);
    Drawer::FillEventBands(colors, g.chart, filtered);
    g.chart.SetBottomRange(kChartDay, kChartDay + 24 * kHour);

    const std::string folder = ::Test::MakeTempFolder("torvel-charts");
    const QString file = QString::fromStdString(folder + "/fuel.png");
    g.chart.SetSize(QSizeF(900, 500));  // so that the plot area below is the picture's
    ASSERT_TRUE(g.chart.Picture(QSize(900, 500)).save(file, "PNG"));
    QImage image(file);
    if (!std::getenv("KEEP_CHART_PNG")) std::filesystem::remove_all(folder);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(900, 500));

    const QRect plot = g.chart.PlotArea().toAlignedRect().intersected(image.rect());
    ASSERT_GT(plot.width(), 400);
    ASSERT_GT(plot.height(), 200);
    // The thirds of the day: engine on standing (0-8 h), moving (8-16 h), engine off (16-24 h).
    const auto third = [&](int k) {
        const int w = plot.width() / 3;
        return QRect(plot.left() + k * w + 10, plot.top() + 5, w - 20, plot.height() - 10);
    };
    EXPECT_GT(Share(image, third(0), QColor(255, 255, 0)), 0.5);
    EXPECT_GT(Share(image, third(1), QColor(0, 255, 0)), 0.5);
    EXPECT_GT(Share(image, third(2), QColor(128, 128, 255)), 0.5);
    EXPECT_LT(Share(image, third(1), QColor(255, 255, 0)), 0.01) << "no band spills over its time";
    // The level lines are drawn over the bands.
    EXPECT_GT(Share(image, plot, QColor(255, 0, 0)), 0.0005) << "filtered line";
    EXPECT_GT(Share(image, plot, QColor(0, 0, 0)), 0.0005) << "raw line";

    // The same chart in a view follows the view's size.
    QWidget window;
    QGraphicsView* view = g.chart.CreateView(&window);
    view->resize(400, 300);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(g.chart.Chart()->size().toSize(), QSize(400, 300));
}

}  // namespace

#include <QtCharts/QCategoryAxis>

namespace {

// A running-time axis reads hours and minutes at a round step, all hours counted, and follows
// its range (a zoom).
struct CHoursRow {
    const char* Name;
    double Min, Max;  // days
    std::vector<std::string> Labels;
};

class ChartKitHours : public ::testing::TestWithParam<CHoursRow> {
protected:
    void SetUp() override { ::Test::WidgetApp(); }
};

TEST_P(ChartKitHours, LabelsReadHoursAndMinutes) {
    const CHoursRow& row = GetParam();
    Drawer::CChart chart(Drawer::CChart::EXAxis::Hours);
    chart.AddSeries("fuel", 0);
    chart.SetBottomRange(row.Min, row.Max);
    QStringList labels;
    for (QAbstractAxis* axis : chart.Chart()->axes(Qt::Horizontal))
        if (auto* hours = qobject_cast<QCategoryAxis*>(axis)) labels = hours->categoriesLabels();
    std::vector<std::string> texts;
    for (const QString& l : labels) texts.push_back(l.toStdString());
    EXPECT_EQ(texts, row.Labels);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ChartKitHours,
    ::testing::Values(CHoursRow{"five_hours", 0, 5.0 / 24, {"00:00", "01:00", "02:00", "03:00", "04:00", "05:00"}},
                      CHoursRow{"half_an_hour", 2.0 / 24, 2.5 / 24, {"02:00", "02:05", "02:10", "02:15", "02:20", "02:25", "02:30"}},
                      CHoursRow{"past_a_day", 1, 2, {"24:00", "27:00", "30:00", "33:00", "36:00", "39:00", "42:00", "45:00", "48:00"}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

#include <QLocale>

namespace {

// The values of the marked point: litres to a tenth with the user's separator, each label
// inside the plot and clear of every other. Three lines on a 0-100 axis; each holds `Before`
// until the marked point, which holds `At`.
struct CMarkLine {
    double Before, At;
};

struct CMarkRow {
    const char* Name;
    std::vector<CMarkLine> Lines;
    int Marked;                      // index of the marked point, 0-10
    std::vector<std::string> Texts;  // the labels drawn, in series order
    bool Below;                      // the first drawn label hangs below its point
};

class ChartKitMarks : public ::testing::TestWithParam<CMarkRow> {
protected:
    void SetUp() override {
        ::Test::WidgetApp();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void TearDown() override { QLocale::setDefault(::Test::OperatorLocale()); }
};

TEST_P(ChartKitMarks, ShowOneDecimalAndNeverCoverEachOtherOrTheAxes) {
    const CMarkRow& row = GetParam();
    CChart chart(CChart::EXAxis::Value);
    for (std::size_t s = 0; s < row.Lines.size(); ++s) {
        CSeries& series = chart.AddSeries(QString("line %1").arg(s), 0);
        series.SetMarkDecimals(s == 2 ? -1 : 1);  // the third writes the value as it is
        std::vector<SChartPoint> points;
        for (int i = 0; i <= 10; ++i)
            points.push_back(
                {static_cast<double>(i), i < row.Marked ? row.Lines[s].Before : row.Lines[s].At, 100 + i, 0});
        series.Replace(points);
    }
    chart.SetLeftRange(0, 100);
    chart.SetBottomRange(0, 10);
    chart.SetSize(QSizeF(600, 400));
    chart.SetMarkedId(100 + row.Marked);

    std::vector<Drawer::SMarkLabel> labels = chart.MarkLabels();
    const QRectF plot = chart.PlotArea();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(plot.contains(labels[i].Box)) << labels[i].Text.toStdString();
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].Box.intersects(labels[j].Box))
                << labels[i].Text.toStdString() << " / " << labels[j].Text.toStdString();
    }
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.Series < b.Series; });
    std::vector<std::string> texts;
    for (const auto& label : labels) texts.push_back(label.Text.toStdString());
    EXPECT_EQ(texts, row.Texts);
    if (!labels.empty()) {
        EXPECT_EQ(labels.front().Box.top() > labels.front().At.y(), row.Below);
    }

    // Drawn, the chart shows the labels where they were laid out.
    const QImage picture = chart.Picture(QSize(600, 400));
    for (const auto& label : labels)
        EXPECT_EQ(picture.pixelColor(QPointF(label.Box.left() + 2, label.Box.center().y()).toPoint()),
                  QColor(255, 255, 225))
            << label.Text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChartKitMarks,
    ::testing::Values(CMarkRow{"apart", {{30, 30.04}, {70, 70.06}}, 5, {"30,0", "70,1"}, false},
                      // Raw and filtered level a litre apart: the filtered line jumped, its value stays.
                      CMarkRow{"close_larger_change_kept", {{50, 50.02}, {40, 50.46}}, 5, {"50,5"}, false},
                      CMarkRow{"close_equal_change_first_kept", {{50, 50}, {50.3, 50.3}}, 5, {"50,0"}, false},
                      CMarkRow{
                          "three_close_one_apart", {{50, 51}, {50, 51.2}, {20, 20.25}}, 5, {"51,2", "20,25"}, false},
                      CMarkRow{"at_the_top_hangs_below", {{99, 99.5}}, 5, {"99,5"}, true},
                      CMarkRow{"at_the_left_end_inside", {{40, 40}}, 0, {"40,0"}, false},
                      CMarkRow{"at_the_right_end_inside", {{40, 41.26}}, 10, {"41,3"}, false},
                      CMarkRow{"not_measured_no_label", {{40, kGap}}, 5, {}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

#include <QGraphicsTextItem>
#include <QtCharts/QValueAxis>

namespace {

// The numbers a drawn chart shows left of its plot area, top down.
std::vector<std::string> LeftAxisLabels(CChart& chart) {
    const QRectF plot = chart.PlotArea();
    std::vector<std::pair<double, std::string>> found;
    for (QGraphicsItem* item : chart.Chart()->scene()->items()) {
        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible()) continue;
        const QRectF box = text->sceneBoundingRect();
        const QString label = text->toPlainText();
        if (box.right() <= plot.left() + 1 && !label.isEmpty() && label.front().isDigit())
            found.emplace_back(box.center().y(), label.toStdString());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> labels;
    for (const auto& f : found) labels.push_back(f.second);
    return labels;
}

class ChartKitAxes : public ChartKit {
protected:
    void SetUp() override {
        ChartKit::SetUp();
        m_Locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void TearDown() override { QLocale::setDefault(m_Locale); }

private:
    QLocale m_Locale;
};

// A tank holding under two litres, on screen as a view labels its level axis: the steps
// below a litre read with the user's comma.
TEST_F(ChartKitAxes, ASmallRangeOnScreenReadsWithTheUsersSeparator) {
    SLevelChart g;
    CChartPoints raw, filtered;
    for (int i = 0; i <= 48; ++i) {
        const double level = 1.8 - 0.03 * i;
        raw.Add(ChartPoint(i + 1, i * 0.5, level + (i % 2 ? 0.05 : -0.05)));
        filtered.Add(ChartPoint(i + 1, i * 0.5, level));
    }
    Drawer::FillLevelSeries(colors, raw, g.rawTotal, filtered, g.filteredTotal);
    g.chart.SetBottomRange(kChartDay, kChartDay + 24 * kHour);
    g.chart.SetLeftRange(0, 2);
    QValueAxis* left = nullptr;
    for (QAbstractAxis* axis : g.chart.Chart()->axes(Qt::Vertical))
        if (axis->alignment() == Qt::AlignLeft) left = qobject_cast<QValueAxis*>(axis);
    ASSERT_NE(left, nullptr);
    Drawer::LabelAtRoundSteps(left, 5);

    QWidget window;
    QGraphicsView* view = g.chart.CreateView(&window);
    view->resize(600, 400);
    window.resize(600, 400);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(LeftAxisLabels(g.chart), (std::vector<std::string>{"2,0", "1,5", "1,0", "0,5", "0,0"}));
}

}  // namespace

namespace {

// The time axis above the plot tells the date over the time, at a step that keeps its labels
// apart and whole from an hour to a month, on a window's chart and on a narrow one.
struct CTopAxisRow {
    const char* Name;
    double From, Days;  // the series' span, from kChartDay
    double PointMinutes;
    QSize Size;
    int MinLabels, MinDays;  // at least so many labels, and days among them
};

class ChartKitTopAxis : public ::testing::TestWithParam<CTopAxisRow> {
protected:
    void SetUp() override { ::Test::WidgetApp(); }
};

TEST_P(ChartKitTopAxis, LabelsCarryTheDayAndStandApart) {
    const CTopAxisRow& row = GetParam();
    CChart chart;
    chart.SetTimeFormat("hh:mm");
    CSeries& level = chart.AddSeries("level", 0);
    std::vector<SChartPoint> points;
    const double from = kChartDay + row.From;
    for (int i = 0; from + i * row.PointMinutes / 1440 <= from + row.Days; ++i)
        points.push_back({from + i * row.PointMinutes / 1440, 100 - 0.001 * i + (i % 7) * 0.1, i + 1, 0});
    level.Replace(points);
    chart.SetTopTimeAxis("Дата и время");
    chart.SetSize(row.Size);

    EXPECT_EQ(chart.TopTimeAxisTitle().toStdString(), "Дата и время");
    const std::vector<Drawer::STimeLabel> labels = chart.TopTimeLabels();
    ASSERT_GE(static_cast<int>(labels.size()), row.MinLabels);
    const QRectF plot = chart.PlotArea();
    const QRectF whole(QPointF(0, 0), QSizeF(row.Size));
    const QRectF title = chart.TopTimeAxisTitleBox();
    EXPECT_TRUE(whole.contains(title));
    EXPECT_GE(title.width(), QFontMetricsF(chart.Chart()->axes(Qt::Horizontal).value(0)->titleFont())
                                 .horizontalAdvance("Дата и время"));
    const QFontMetricsF metrics(chart.Chart()->axes(Qt::Horizontal).value(0)->labelsFont());
    const QDate base(1899, 12, 30);
    std::set<std::string> days;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Drawer::STimeLabel& label = labels[i];
        SCOPED_TRACE(label.Text.toStdString());
        const long long minute = std::llround(label.X * 1440);
        const QDateTime at(base.addDays(minute / 1440), QTime(0, 0).addSecs(static_cast<int>(minute % 1440) * 60));
        EXPECT_EQ(label.Text, at.toString("dd.MM\nhh:mm"));
        days.insert(at.toString("dd.MM").toStdString());
        EXPECT_GE(label.X, level.Points().front().X - 1.0 / 1440);
        EXPECT_LE(label.X, level.Points().back().X + 1.0 / 1440);
        // Whole, inside the chart, between the title and the plot.
        for (const QString& line : label.Text.split('\n')) EXPECT_GE(label.Box.width(), metrics.horizontalAdvance(line));
        EXPECT_GE(label.Box.height(), 2 * metrics.height());
        EXPECT_TRUE(whole.contains(label.Box));
        EXPECT_LE(label.Box.bottom(), plot.top());
        EXPECT_GE(label.Box.top(), title.bottom());
        if (i > 0) {
            EXPECT_LT(labels[i - 1].Box.right(), label.Box.left()) << "after " << labels[i - 1].Text.toStdString();
            // One round step all along.
            EXPECT_EQ(std::llround((label.X - labels[i - 1].X) * 1440), std::llround((labels[1].X - labels[0].X) * 1440));
        }
    }
    EXPECT_GE(static_cast<int>(days.size()), row.MinDays);

    // Drawn where laid out: ink in every label and in the title.
    const QImage picture = chart.Picture(row.Size);
    const auto inked = [&](const QRectF& box) {
        for (int y = static_cast<int>(box.top()); y < static_cast<int>(box.bottom()); ++y)
            for (int x = static_cast<int>(box.left()); x < static_cast<int>(box.right()); ++x)
                if (picture.pixelColor(x, y).lightness() < 128) return true;
        return false;
    };
    EXPECT_TRUE(inked(title));
    for (const auto& label : labels) EXPECT_TRUE(inked(label.Box)) << label.Text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ChartKitTopAxis,
    ::testing::Values(CTopAxisRow{"one_hour", 10.25 / 24, 1.0 / 24, 10.0 / 60, QSize(640, 300), 4, 1},
                      CTopAxisRow{"one_day", 0, 1 - 10.0 / 86400, 1, QSize(640, 300), 4, 1},
                      CTopAxisRow{"thirty_days", 0, 30, 10, QSize(640, 300), 4, 4},
                      CTopAxisRow{"thirty_days_window", 0, 30, 10, QSize(1120, 260), 8, 8},
                      CTopAxisRow{"thirty_days_narrow", 0, 30, 10, QSize(320, 240), 2, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
