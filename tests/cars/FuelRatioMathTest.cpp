// Reading-to-litres conversion of a calibration table and the ordering of its points.
#include "domain/calibration/FuelRatio.h"

#include <gtest/gtest.h>

#include <vector>

using Device::CFuelRatio;

namespace {

// The reading comes first here, while the CFuelRatio constructor takes id, litres and then the
// reading; the test below swaps them.
struct Point {
    double ratio;
    double litres;
};

struct LevelRow {
    const char* name;
    std::vector<Point> table;
    double reading;
    double litres;
};

class GasLevelTest : public ::testing::TestWithParam<LevelRow> {};

TEST_P(GasLevelTest, Converts)
{
    std::vector<CFuelRatio> points;
    for (const Point& p : GetParam().table)
        points.emplace_back(0, p.litres, p.ratio);
    EXPECT_NEAR(Device::GasLevelOf(points.begin(), points.end(), GetParam().reading), GetParam().litres, 1e-9);
}

// Litres rise by 0.2 per unit of reading in the first segment and by 0.1 in the second, so using
// the wrong segment shows in the result.
const std::vector<Point> kThree = {{100, 10}, {200, 30}, {400, 50}};
// The reading 200 occurs twice with different litres, a step over which no slope can be computed.
const std::vector<Point> kStep = {{100, 10}, {200, 30}, {200, 35}};

// Between points the line is followed: 150 gives 10 + 50 * 0.2 = 20. Past the end the last slope
// goes on, so 500 gives 50 + 100 * 0.1 = 60, but after a step the last litres, 35, are kept. A
// single point is scaled through zero, 50 * 100 / 200 = 25, unless its reading is 0, where
// dividing is impossible and its litres are returned.
INSTANTIATE_TEST_SUITE_P(
    Rows, GasLevelTest,
    ::testing::Values(LevelRow{"below_first_is_flat", kThree, 50, 10},
                      LevelRow{"at_first", kThree, 100, 10},
                      LevelRow{"interpolated", kThree, 150, 20},
                      LevelRow{"interpolated_second_segment", kThree, 300, 40},
                      LevelRow{"at_last", kThree, 400, 50},
                      LevelRow{"extrapolated", kThree, 500, 60},
                      LevelRow{"one_point_below", {{200, 50}}, 100, 25},
                      LevelRow{"one_point_above", {{200, 50}}, 400, 100},
                      LevelRow{"one_point_at_zero", {{0, 50}}, 1234, 50},
                      LevelRow{"empty_table", {}, 300, 0},
                      LevelRow{"step_before", kStep, 150, 20},
                      LevelRow{"step_at", kStep, 200, 30},
                      LevelRow{"step_above", kStep, 300, 35}),
    [](const auto& info) { return std::string(info.param.name); });

struct OrderRow {
    const char* name;
    CFuelRatio a;
    CFuelRatio b;
    bool less;
};

class FuelRatioOrderTest : public ::testing::TestWithParam<OrderRow> {};

TEST_P(FuelRatioOrderTest, Orders)
{
    EXPECT_EQ(GetParam().a < GetParam().b, GetParam().less);
}

// Litres decide first and the reading breaks ties. Litres differing by 1e-13 count as a tie, so in
// the third row 100 against 50 decides, and the first point is not less.
INSTANTIATE_TEST_SUITE_P(
    Rows, FuelRatioOrderTest,
    ::testing::Values(OrderRow{"litres_first", {0, 10, 500}, {0, 20, 100}, true},
                      OrderRow{"litres_greater", {0, 20, 100}, {0, 10, 500}, false},
                      OrderRow{"equal_litres_by_reading", {0, 10, 100}, {0, 10 + 1e-13, 50}, false},
                      OrderRow{"equal_litres_lower_reading", {0, 10, 50}, {0, 10, 100}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FuelRatio, EqualityUsesIdAndToleratedValues)
{
    const CFuelRatio a(1, 10.0, 100.0);
    // IsEqualValues leaves the id out, while == needs the same id as well; both forgive
    // differences of 1e-13, but 0.001 is a change.
    EXPECT_TRUE(a.IsEqualValues(CFuelRatio(2, 10.0 + 1e-13, 100.0)));
    EXPECT_FALSE(a == CFuelRatio(2, 10.0, 100.0));
    EXPECT_TRUE(a == CFuelRatio(1, 10.0, 100.0 - 1e-13));
    EXPECT_TRUE(a != CFuelRatio(1, 10.0, 100.001));
}

}  // namespace
