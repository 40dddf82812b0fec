// The linear filter: its worked examples exactly, and the fast computation against the
// point-by-point walk on random series with equal times and breaks; the in-place smoothing of
// the filtered series against the same walk.
#include "domain/filter/LinearFilter.h"
#include "domain/filter/SlidingSmoother.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using Filter::CLinearFilter;

const double kMinute = 1.0 / 1440;
const double kT0 = 45000.0;

struct ExampleRow {
    const char* Name;
    std::vector<double> Values;
    std::vector<double> Minutes;  // times, in minutes from kT0
    double WindowMinutes;
    std::vector<double> BreakMinutes;
    std::vector<double> Expected;
};

std::vector<double> Results(CLinearFilter& f, std::size_t n) {
    std::vector<double> out;
    for (unsigned i = 0; i < n; ++i) out.push_back(f.FilteredValue(i));
    return out;
}

TEST(LinearFilter, Examples) {
    const ExampleRow rows[] = {
        {"spike, 3 min window", {0, 0, 30, 0, 0}, {0, 1, 2, 3, 4}, 3, {}, {0, 7.5, 15, 7.5, 0}},
        {"break between 3rd and 4th", {0, 0, 30, 0, 0}, {0, 1, 2, 3, 4}, 3, {2.5}, {0, 7.5, 22.5, 0, 0}},
        {"windows shrink at the end", {0, 0, 0, 0, 100}, {0, 1, 2, 3, 4}, 60, {}, {0, 0, 50.0 / 3, 25, 100}},
        {"window 0, two share a time", {10, 20, 30, 40}, {0, 0, 1, 2}, 0, {}, {10, 17.5, 30, 40}},
        {"single value", {42}, {0}, 60, {}, {42}},
        {"constant", {5, 5, 5, 5, 5, 5}, {0, 1, 2, 3, 4, 5}, 60, {}, {5, 5, 5, 5, 5, 5}},
        {"straight line, equal steps", {1, 3, 5, 7, 9, 11}, {0, 1, 2, 3, 4, 5}, 60, {}, {1, 3, 5, 7, 9, 11}},
    };
    for (const ExampleRow& r : rows) {
        SCOPED_TRACE(r.Name);
        CLinearFilter f(5, r.WindowMinutes * kMinute);
        for (std::size_t i = 0; i < r.Values.size(); ++i) f.Add(r.Values[i], kT0 + r.Minutes[i] * kMinute);
        std::set<System::TDateTime> breaks;
        for (double b : r.BreakMinutes) breaks.insert(kT0 + b * kMinute);
        if (!breaks.empty()) f.SetBreaks(breaks);
        const std::vector<double> got = Results(f, r.Values.size());
        const std::vector<double> literal = f.CalcLiteral();
        for (std::size_t i = 0; i < r.Expected.size(); ++i) {
            EXPECT_NEAR(got[i], r.Expected[i], 1e-9) << "index " << i;
            EXPECT_NEAR(literal[i], r.Expected[i], 1e-9) << "literal, index " << i;
        }
    }
}

TEST(LinearFilter, MaxIntervalKeepsTimeOfDay) {
    struct Row {
        const char* Name;
        double Given, Kept;
    } rows[] = {
        {"1 day 6 hours", 1.25, 0.25},
        {"exactly 1 day", 1.0, 0.0},
        {"23:59:59.999", 86399999.0 / 86400000.0, 86399999.0 / 86400000.0},
    };
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(CLinearFilter(0, r.Given).MaxTimeInterval().Val, r.Kept) << r.Name;
    EXPECT_EQ(CLinearFilter(0, 0.5).Length(), 1u);
    EXPECT_EQ(CLinearFilter(7, 0.5).Length(), 7u);
}

TEST(LinearFilter, AddAfterReadRecomputesAll) {
    CLinearFilter f(0, 3 * kMinute);
    for (int i = 0; i < 4; ++i) f.Add(0, kT0 + i * kMinute);
    EXPECT_DOUBLE_EQ(f.FilteredValue(3), 0);  // the last value, unchanged
    f.Add(40, kT0 + 4 * kMinute);
    // Point 3 now has a neighbour after it: (0 + (0 + 40) / 2) / 2.
    EXPECT_DOUBLE_EQ(f.FilteredValue(3), 10);
    EXPECT_DOUBLE_EQ(f.FilteredValue(4), 40);
}

// Random series: irregular steps with runs of equal times, random windows and breaks (some
// exactly at point times), and the lengths near the ends of the series where the point counts
// bound the windows.
TEST(LinearFilter, FastEqualsLiteralOnRandomSeries) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> level(0, 900);
    std::uniform_int_distribution<int> step(0, 40);  // seconds; 0 repeats a time
    std::uniform_real_distribution<double> windowHours(0, 30);
    for (int series = 0; series < 60; ++series) {
        const std::size_t n = 1 + series * 37 % 900;
        CLinearFilter f(0, windowHours(rng) / 24);
        std::vector<System::TDateTime> times;
        double t = kT0;
        for (std::size_t i = 0; i < n; ++i) {
            t += step(rng) / 86400.0;
            times.push_back(t);
            f.Add(std::round(level(rng) * 1000) / 1000, t);
        }
        std::set<System::TDateTime> breaks;
        const int nBreaks = series % 5;
        for (int b = 0; b < nBreaks; ++b) {
            std::uniform_int_distribution<std::size_t> at(0, n - 1);
            // Half of the breaks sit exactly on a point's time, the others between points.
            breaks.insert(b % 2 ? times[at(rng)] : System::TDateTime(times[at(rng)].Val + 3.0 / 86400));
        }
        if (!breaks.empty()) f.SetBreaks(breaks);
        const std::vector<double> literal = f.CalcLiteral();
        for (unsigned i = 0; i < n; ++i)
            ASSERT_NEAR(f.FilteredValue(i), literal[i], 1e-9) << "series " << series << ", index " << i;
    }
}

// Two value rows smoothed side by side in place, as the filtered series smooths its two levels,
// against the walk of one filter per row: random steps with runs of equal times, windows from
// 0 to beyond a day, series long enough for the sums to be refreshed many times.
TEST(SlidingSmoother, EqualsLiteralOnRandomSeries) {
    std::mt19937_64 rng(1612);
    std::uniform_real_distribution<double> level(0, 900);
    std::uniform_int_distribution<int> step(0, 40);
    std::uniform_real_distribution<double> windowHours(0, 30);
    struct Element {
        double Time;
        std::array<double, 2> Values;
    };
    for (int series = 0; series < 40; ++series) {
        const std::size_t n = series < 3 ? static_cast<std::size_t>(series) + 1 : 1 + series * 53 % 3000;
        const double window = series % 7 == 0 ? 0 : windowHours(rng) / 24;
        std::vector<Element> elements;
        CLinearFilter f1(0, window), f2(0, window);
        double t = kT0;
        for (std::size_t i = 0; i < n; ++i) {
            t += step(rng) / 86400.0;
            const Element e{t, {std::round(level(rng) * 1000) / 1000, level(rng)}};
            elements.push_back(e);
            f1.Add(e.Values[0], t);
            f2.Add(e.Values[1], t);
        }
        const std::vector<double> literal1 = f1.CalcLiteral(), literal2 = f2.CalcLiteral();
        using It = std::vector<Element>::iterator;
        Filter::SmoothInPlace<2>(
            elements.begin(), elements.end(), window, [](It e) { return e->Time; }, [](It e) { return e->Values; },
            [](It e, const std::array<double, 2>& v) { e->Values = v; });
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(elements[i].Values[0], literal1[i], 1e-9) << "series " << series << ", index " << i;
            ASSERT_NEAR(elements[i].Values[1], literal2[i], 1e-9) << "series " << series << ", index " << i;
        }
    }
}

}  // namespace
