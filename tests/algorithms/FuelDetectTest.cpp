// Fill-ups, drains, tanker fills and their parameter records.
#include "Synthetic.h"
#include "calccore/algorithms/CalcGasLeadingAlg.h"
#include "calccore/algorithms/CalcStatsAlg.h"
#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/PointSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace AlgTest;
using Alg::CLeadingInfo;
using Alg::CLeadingsList;
using Alg::CPointSeries;

namespace {

// One wanted event: the ids of its first and last point and a signed volume, positive for fill-ups
// and tanker fills, negative for drains.
struct Expected {
    int FirstId;
    int LastId;
    double Volume;
};

std::vector<Expected> Summary(const CLeadingsList& list) {
    std::vector<Expected> out;
    for (const CLeadingInfo& e : list) out.push_back({e.FirstDataId, e.LastDataId, e.Volume});
    return out;
}

// Compares events by position, so their order counts as well as their content. The size check
// returns from this helper alone when it fails, which keeps g[i] in range; the calling test then
// carries on with its next statement.
void ExpectEvents(const CLeadingsList& got, const std::vector<Expected>& want) {
    const auto g = Summary(got);
    ASSERT_EQ(g.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g[i].FirstId, want[i].FirstId) << "event " << i;
        EXPECT_EQ(g[i].LastId, want[i].LastId) << "event " << i;
        EXPECT_NEAR(g[i].Volume, want[i].Volume, 1e-9) << "event " << i;
    }
}

// Runs a fresh detector for each call, so no state passes from one table row to the next. The
// temperature flag belongs to the run and is therefore read after DetectPoints.
CLeadingsList FillUps(const std::vector<Device::CDeviceData>& src, const std::vector<Device::CDeviceData>& flt,
                      const Alg::CLeadingParams& params, bool* tempError = nullptr) {
    CPointSeries s(src), f(flt);
    Alg::CLeadingDetectAlg alg;
    alg.m_Params = params;
    CLeadingsList result = alg.DetectPoints(s, f);
    if (tempError) *tempError = alg.m_TempError;
    return result;
}

// The fill-ups are an input here: they remove the drains lying inside them and keep falls on both
// sides of them from being joined. An empty list switches both effects off.
CLeadingsList Drains(const std::vector<Device::CDeviceData>& src, const std::vector<Device::CDeviceData>& flt,
                     const Alg::CLeadingParams& params, const CLeadingsList& leadings) {
    CPointSeries s(src), f(flt);
    Alg::CDischargeDetectAlg alg;
    alg.SetParams(params);
    return alg.DetectPoints(s, f, leadings);
}

// Takes the series by value, so the caller's points keep their speed. The index counts from 0
// while the ids of Levels count from 1: index 2 is the point with id 3.
std::vector<Device::CDeviceData> WithSpeed(std::vector<Device::CDeviceData> pts, std::size_t index, double kmh) {
    pts[index].SetSpeed(kmh);
    return pts;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parameter records

TEST(LeadingParams, SavedAndRestoredRecordKeepsItsValues) {
    Alg::CLeadingParams p;
    p.m_MinInterval = 1.0 + 2.0 / 24;  // 1 day 2 hours: only the time of day is written
    p.m_Threshold = 12.345678;
    p.m_RoundStep = 0.5;
    p.m_EngineHourCost = 33.25;
    p.m_MaxSpeed = 90;
    p.m_UseFiltered = false;
    p.m_CheckFiltered = true;
    p.m_CheckSource = true;
    p.m_RecalcBySource = true;
    p.m_MaxTempError = 7;
    const auto stored = p.Params();
    // 26 hours come back as 2 hours, because the day part is lost in the text. An interval of a
    // day or more does not survive saving.
    EXPECT_EQ(stored.at(1), "02:00:00");
    // Restoring into the drain record shows that both record types read the same keys.
    Alg::CDischargeParams back;
    back.RestoreState(stored);
    EXPECT_NEAR(back.m_MinInterval.Val, 2.0 / 24, 1e-9);
    EXPECT_DOUBLE_EQ(back.m_Threshold, 12.345678);
    EXPECT_DOUBLE_EQ(back.m_RoundStep, 0.5);
    EXPECT_DOUBLE_EQ(back.m_EngineHourCost, 33.25);
    EXPECT_DOUBLE_EQ(back.m_MaxSpeed, 90);
    EXPECT_FALSE(back.m_UseFiltered);
    EXPECT_TRUE(back.m_CheckFiltered && back.m_CheckSource && back.m_RecalcBySource);
    EXPECT_EQ(back.m_MaxTempError, 7);
}

// RestoreState does not leave absent keys alone: it sets them to the fill-up defaults. A drain
// record starts with the source check on, and restoring a record that holds only key 2, the
// threshold, turns it off.
TEST(LeadingParams, MissingKeysTakeFillUpDefaultsAlsoForDrains) {
    Alg::CDischargeParams p;
    ASSERT_TRUE(p.m_CheckSource);
    p.RestoreState({{2, "25"}});
    EXPECT_DOUBLE_EQ(p.m_Threshold, 25.0);
    EXPECT_DOUBLE_EQ(p.m_RoundStep, 0.01);
    EXPECT_DOUBLE_EQ(p.m_EngineHourCost, 0.0);
    EXPECT_FALSE(p.m_CheckSource);
    EXPECT_TRUE(p.m_UseFiltered);
    EXPECT_EQ(p.m_MaxTempError, 50);
}

// Key 8 holds the source check. A number other than zero, even a negative one, means true, and
// text that is no number means false.
TEST(LeadingParams, FlagTexts) {
    const struct {
        const char* Text;
        bool Value;
    } rows[] = {{"1", true}, {"2", true}, {"-1", true}, {"0", false}, {"abc", false}};
    for (const auto& row : rows) {
        Alg::CLeadingParams p;
        p.RestoreState({{8, row.Text}});
        EXPECT_EQ(p.m_CheckSource, row.Value) << row.Text;
    }
}

// Unlike RestoreState, MergeParams overwrites only the keys it is given: key 3 changes the
// rounding step from 2 to 0.5 and the threshold stays at 30.
TEST(LeadingParams, MergeKeepsValuesTheCarNeverStored) {
    Alg::CLeadingParams p;
    p.m_Threshold = 30;
    p.m_RoundStep = 2;
    p.MergeParams({{3, "0.5"}});
    EXPECT_DOUBLE_EQ(p.m_Threshold, 30);
    EXPECT_DOUBLE_EQ(p.m_RoundStep, 0.5);
}

// ---------------------------------------------------------------------------------------------
// Fill-ups

struct FillUpCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* Name;
    std::vector<double> Levels;
    double Threshold;
    double RoundStep;
    double MinIntervalMinutes;
    std::vector<Expected> Want;
};

class FillUpTable : public testing::TestWithParam<FillUpCase> {};

// The same series serves as source and filtered, so the outcome hangs on the rise, the threshold,
// the rounding and the joining alone. Intervals are kept in days, hence the division by 1440
// minutes.
TEST_P(FillUpTable, Detects) {
    const FillUpCase& c = GetParam();
    Alg::CLeadingParams p;
    p.m_Threshold = c.Threshold;
    p.m_RoundStep = c.RoundStep;
    p.m_MinInterval = c.MinIntervalMinutes / 1440.0;
    const auto pts = Levels(c.Levels);
    ExpectEvents(FillUps(pts, pts, p), c.Want);
}

INSTANTIATE_TEST_SUITE_P(
    Rises, FillUpTable,
    testing::Values(
        FillUpCase{"Empty", {}, 10, 0.01, 0, {}}, FillUpCase{"SinglePoint", {100}, 10, 0.01, 0, {}},
        FillUpCase{"RiseFromBaseToTop", {100, 100, 105, 112, 112}, 10, 0.01, 0, {{2, 4, 12.0}}},
        FillUpCase{"BelowThreshold", {100, 100, 109.99, 109.99}, 10, 0.01, 0, {}},
        FillUpCase{"AtThreshold", {100, 100, 110, 110}, 10, 0.01, 0, {{2, 3, 10.0}}},
        FillUpCase{"TwoSmallRisesApart", {100, 104, 108, 108, 108, 108, 108, 108, 112, 116}, 10, 0.01, 0, {}},
        FillUpCase{
            "TwoSmallRisesJoined", {100, 104, 108, 108, 108, 108, 108, 108, 112, 116}, 10, 0.01, 10, {{1, 10, 16.0}}},
        FillUpCase{"TinyRiseNotJoined", {100, 100.5, 100.5, 100.5, 106.5, 112.5}, 10, 0.01, 10, {{4, 6, 12.0}}},
        FillUpCase{"RoundedBelowThreshold", {100, 100, 113, 113}, 12, 10, 0, {}},
        FillUpCase{"RoundedDown", {100, 100, 114.9, 114.9}, 10, 10, 0, {{2, 3, 10.0}}},
        FillUpCase{"FallIsNoFillUp", {200, 150, 150}, 10, 0.01, 0, {}}),
    [](const testing::TestParamInfo<FillUpCase>& info) { return std::string(info.param.Name); });

// A rise at the last point counts as temperature drift when that point covers one second, the
// engine is off and the difference stays under 50. From 289 to 300 is 11, so it is dropped and
// flagged; from 289 to 339 is exactly 50 and remains a fill-up.
TEST(FillUps, TemperatureDriftAtTheEndOfThePeriod) {
    const struct {
        const char* Name;
        int LastPeriod;
        bool Engine;
        double LastLevel;
        bool TempError;
        std::size_t Events;
    } rows[] = {
        {"OneSecondEngineOff", 1, false, 300, true, 0},
        {"TwoSeconds", 2, false, 300, false, 1},
        {"EngineOn", 1, true, 300, false, 1},
        {"DifferenceOfExactlyFifty", 1, false, 339, false, 1},
    };
    for (const auto& row : rows) {
        auto pts = Levels({289, 289, 289});
        Device::CDeviceData last = Point(4, 180, row.LastLevel, row.LastPeriod, 0, row.Engine);
        pts.push_back(last);
        bool tempError = false;
        const auto got = FillUps(pts, pts, Alg::CLeadingParams(), &tempError);
        EXPECT_EQ(tempError, row.TempError) << row.Name;
        EXPECT_EQ(got.size(), row.Events) << row.Name;
    }
}

// A negative limit turns the check off, so even 300 passes. The limit itself is still allowed;
// 90.1 against 90 rejects the rise.
TEST(FillUps, SpeedCheck) {
    const struct {
        const char* Name;
        double MaxSpeed;
        double PointSpeed;
        std::size_t Events;
    } rows[] = {
        {"Off", -180, 300, 1},
        {"AtLimit", 90, 90, 1},
        {"AboveLimit", 90, 90.1, 0},
    };
    for (const auto& row : rows) {
        Alg::CLeadingParams p;
        p.m_MaxSpeed = row.MaxSpeed;
        const auto pts = WithSpeed(Levels({100, 100, 112, 112}), 2, row.PointSpeed);
        EXPECT_EQ(FillUps(pts, pts, p).size(), row.Events) << row.Name;
    }
}

// The speed check also covers the pause between two rises. Points 1 to 3 and 5 to 7 rise by 8
// litres each and join to 16; with point 4 at 120 they stay apart, and neither half reaches the
// default threshold.
TEST(FillUps, FastPointInTheGapKeepsEventsApart) {
    Alg::CLeadingParams p;
    p.m_MaxSpeed = 90;
    p.m_MinInterval = 10 / 1440.0;
    const std::vector<double> levels{100, 104, 108, 108, 108, 112, 116};
    const auto slow = Levels(levels);
    ExpectEvents(FillUps(slow, slow, p), {{1, 7, 16.0}});
    const auto fast = WithSpeed(slow, 3, 120);
    EXPECT_TRUE(FillUps(fast, fast, p).empty());
}

// Each flag checks its own series only. A source fall of just 0.01 at point 4 splits the filtered
// rise of 12 litres into parts too small for the threshold, whereas a flat source step does not
// interrupt it.
TEST(FillUps, SeriesDirectionChecks) {
    const struct {
        const char* Name;
        bool CheckSource;
        bool CheckFiltered;
        std::vector<double> Source;
        std::size_t Events;
    } rows[] = {
        {"SourceFallsEndsTheFillUp", true, false, {100, 100, 106, 105.99, 112}, 0},
        {"SourceStaysFlat", true, false, {100, 100, 106, 106, 112}, 1},
        {"UncheckedSourceFalls", false, false, {100, 100, 106, 105.99, 112}, 1},
        {"FilteredCheckUsesTheFilteredSeries", false, true, {100, 100, 106, 105.99, 112}, 1},
    };
    const auto filtered = Levels({100, 100, 106, 109, 112});
    for (const auto& row : rows) {
        Alg::CLeadingParams p;
        p.m_CheckSource = row.CheckSource;
        p.m_CheckFiltered = row.CheckFiltered;
        EXPECT_EQ(FillUps(Levels(row.Source), filtered, p).size(), row.Events) << row.Name;
    }
}

// The filtered series alone would give 10 litres from point 1. The source has its minimum of 48 at
// point 2 and its maximum of 60, so the event starts at point 2 and holds 12. It ends at point 4,
// although the source reaches 60 at point 3 already.
TEST(FillUps, RecalcBySourceStretchesToSourceExtremes) {
    Alg::CLeadingParams p;
    p.m_RecalcBySource = true;
    ExpectEvents(FillUps(Levels({50, 48, 60, 60}), Levels({50, 52, 56, 60}), p), {{2, 4, 12.0}});
}

// The filtered series is flat, so an event can only come from the source.
TEST(FillUps, DetectsOnTheSourceWhenTheCarSaysSo) {
    Alg::CLeadingParams p;
    p.m_UseFiltered = false;
    ExpectEvents(FillUps(Levels({100, 100, 120}), Levels({100, 100, 100}), p), {{2, 3, 20.0}});
}

// The source keeps ids 1, 2, 5 and 6, in reverse, so neither its length nor its order matches the
// filtered series. With the speed and source checks on, the two rises of 8 litres must still join
// across the absent points 3 and 4.
TEST(FillUps, IdsMissingFromTheSourceDoNotRunOffTheSeries) {
    Alg::CLeadingParams p;
    p.m_MaxSpeed = 90;
    p.m_CheckSource = true;
    p.m_MinInterval = 10 / 1440.0;
    auto source = Levels({100, 104, 108, 108, 112, 116});
    source.erase(source.begin() + 2, source.begin() + 4);  // the gap's points are absent
    std::reverse(source.begin(), source.end());            // and the rest lie in reverse
    const auto filtered = Levels({100, 104, 108, 108, 112, 116});
    ExpectEvents(FillUps(source, filtered, p), {{1, 6, 16.0}});
}

// ---------------------------------------------------------------------------------------------
// Drains

TEST(Drains, DropRateAndThreshold) {
    // The threshold is compared with the size of the fall and includes its own value: 9 litres
    // miss a threshold of 10, and 10 litres meet it. The volume is reported with a minus sign.
    const struct {
        const char* Name;
        std::vector<double> Levels;
        double Threshold;
        std::vector<Expected> Want;
    } rows[] = {
        {"FastFall", {200, 200, 150, 150}, 10, {{2, 3, -50.0}}},
        {"OrdinaryConsumption", {200, 199.5, 199, 198.5}, 10, {}},
        {"BelowThreshold", {200, 200, 191, 191}, 10, {}},
        {"AtThreshold", {200, 200, 190, 190}, 10, {{2, 3, -10.0}}},
    };
    for (const auto& row : rows) {
        Alg::CDischargeParams p;
        p.m_Threshold = row.Threshold;
        const auto pts = Levels(row.Levels);
        SCOPED_TRACE(row.Name);
        ExpectEvents(Drains(pts, pts, p, {}), row.Want);
    }
}

// The fall from 200 to 150 lies between points 2 and 3, at 60 and 120 seconds. A fill-up with
// exactly these ends removes it; one that ends at 119 seconds does not contain it, so the drain
// stays.
TEST(Drains, InsideAFillUpIsRemovedEndsIncluded) {
    const auto pts = Levels({200, 200, 150, 150, 150});
    const struct {
        const char* Name;
        double FromSeconds, ToSeconds;
        std::size_t Drains;
    } rows[] = {{"ExactSpan", 60, 120, 0}, {"WiderSpan", 0, 240, 0}, {"EndsEarly", 60, 119, 1}};
    for (const auto& row : rows) {
        CLeadingInfo fill;
        fill.FromTime = At(row.FromSeconds);
        fill.ToTime = At(row.ToSeconds);
        EXPECT_EQ(Drains(pts, pts, Alg::CDischargeParams(), {fill}).size(), row.Drains) << row.Name;
    }
}

// An interval of one day joins the falls of 15 and 13 litres into one of 28. The fill-up at 240
// seconds is a single instant at point 5, on the flat stretch: it contains neither fall, yet it
// must stop the join.
TEST(Drains, FillUpBetweenTwoFallsKeepsThemApart) {
    Alg::CDischargeParams p;
    p.m_MinInterval = 1.0;
    const auto pts = Levels({200, 200, 190, 185, 185, 185, 180, 172});
    ExpectEvents(Drains(pts, pts, p, {}), {{2, 8, -28.0}});
    CLeadingInfo fill;
    fill.FromTime = At(240);
    fill.ToTime = At(240);
    ExpectEvents(Drains(pts, pts, p, {fill}), {{2, 4, -15.0}, {6, 8, -13.0}});
}

// The source rises from 190 to 191 between points 3 and 4, so that step is cut out and the fall
// breaks in two. Volumes still come from the filtered series: the second part is 180 to 170, not
// the source's 191 to 170, and the 10 litres of the cut step belong to neither.
TEST(Drains, SourceRiseIsNoPartOfADrain) {
    const auto filtered = Levels({200, 200, 190, 180, 170, 170});
    ExpectEvents(Drains(filtered, filtered, Alg::CDischargeParams(), {}), {{2, 5, -30.0}});
    const auto source = Levels({200, 200, 190, 191, 170, 170});
    ExpectEvents(Drains(source, filtered, Alg::CDischargeParams(), {}), {{2, 3, -10.0}, {4, 5, -10.0}});
}

// The result is the median rate of fall. With the flat step counted as 0, the first row has rates
// of about 0, 10, 20 and 30, whose upper middle is 20. A series without falls or with a single
// point gives 0.
TEST(Drains, AverageCosts) {
    // Rates over 60-second points: a fall of 1/6 litre is 10 litres per hour.
    const struct {
        const char* Name;
        std::vector<double> Levels;
        double Want;
    } rows[] = {
        {"EvenCountTakesUpperMiddle", {100, 100 - 1.0 / 6, 100 - 1.0 / 6, 99.333, 99.0}, 20},
        {"OddCount", {100, 100 - 1.0 / 6, 99.333, 99.0}, 20},
        {"OnlyRises", {100, 101, 102}, 0},
        {"SinglePoint", {100}, 0},
    };
    for (const auto& row : rows) {
        const auto pts = Levels(row.Levels);
        CPointSeries s(pts);
        // The tolerance takes up the rounded levels of the table: 99.333 to 99.0 in a minute is
        // 19.98 litres per hour, not 20.
        EXPECT_NEAR(Alg::CDischargeDetectAlg::CalcAvgCosts(s), row.Want, 0.1) << row.Name;
    }
}

TEST(Drains, RemovedInFillUpsAsByTheWalkOverAllFillUps) {
    // Fill-up lists in time order and in any order, overlapping or nested.
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> start(0, 10000), length(0, 600);
    int removed = 0;
    for (int round = 0; round < 40; ++round) {
        const bool ordered = round % 2 == 0;
        CLeadingsList fills;
        double t = 0;
        for (int i = 0; i < 30; ++i) {
            CLeadingInfo f;
            const double a = ordered ? t + length(rng) : start(rng);
            f.FromTime = At(a);
            f.ToTime = At(a + length(rng));
            t = f.ToTime.Val;
            fills.push_back(f);
        }
        CLeadingsList drains;
        for (int i = 0; i < 200; ++i) {
            CLeadingInfo d;
            const double a = start(rng) * (ordered ? 2 : 1);
            d.FromTime = At(a);
            // Drains last up to 150 seconds and fill-ups up to 600, so that a drain can often fit
            // inside a fill-up.
            d.ToTime = At(a + length(rng) / 4);
            // The index serves as a tag that shows which drains were kept and in what order.
            d.FirstDataId = i;
            drains.push_back(d);
        }
        Alg::CDischargeDetectAlg alg;
        // RemoveInLeading is called without DetectPoints, so the fill-ups it works against have to
        // be set by hand.
        alg.m_Leadings = fills;
        // The list is trimmed in place; the untouched one is still needed for the reference below.
        CLeadingsList kept = drains;
        alg.RemoveInLeading(&kept);
        // The reference states the rule in its plainest form: a drain goes if at least one fill-up
        // contains it, with equal ends counting as contained.
        std::vector<int> want;
        for (const auto& d : drains)
            if (std::none_of(fills.begin(), fills.end(),
                             [&](const CLeadingInfo& f) { return f.FromTime <= d.FromTime && d.ToTime <= f.ToTime; }))
                want.push_back(d.FirstDataId);
        std::vector<int> got;
        for (const auto& d : kept) got.push_back(d.FirstDataId);
        EXPECT_EQ(got, want) << round;
        removed += static_cast<int>(drains.size() - kept.size());
    }
    // Without this bound the comparison could pass on lists in which no drain ever meets a
    // fill-up.
    EXPECT_GT(removed, 100);
}

TEST(Drains, FillUpsInTimeOrderSearchedByBisectionGiveTheWalksResult) {
    // A fill-up list in time order is searched by bisection during a run; one more fill-up,
    // dated before the series and put last, breaks the order, so the run walks the list, and
    // it can never be the one found. Both runs give the same drains.
    // Minute points: flats, falls of 5 litres (300 litres per hour) and rises of 30 litres over
    // three points, mixed so that falls on both sides of a fill-up lie within the join interval.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> levels{300};
    // A draw adds 4.5 litres through rises and takes 1.75 through falls on average, so the level
    // climbs towards the cap of 800, where rises only make up for earlier falls. The last rise may
    // carry the series up to two points past 6000.
    while (levels.size() < 6000) {
        const double r = unit(rng);
        if (r < 0.5) {
            levels.push_back(levels.back());
        } else if (r < 0.85) {
            levels.push_back(std::max(50.0, levels.back() - 5));
        } else {
            for (int k = 0; k < 3; ++k) levels.push_back(std::min(800.0, levels.back() + 10));
        }
    }
    const auto pts = Levels(levels);
    const CLeadingsList fills = FillUps(pts, pts, Alg::CLeadingParams());
    ASSERT_GT(fills.size(), 100u);
    CLeadingsList unordered = fills;
    CLeadingInfo early;
    early.FromTime = early.ToTime = At(-86400);
    unordered.push_back(early);
    // Zero leaves the falls unjoined; the longer intervals make the search for a fill-up between
    // two falls matter.
    for (const double minutes : {0.0, 5.0, 30.0}) {
        Alg::CDischargeParams drain;
        drain.m_MinInterval = minutes / 1440.0;
        const auto bisected = Summary(Drains(pts, pts, drain, fills));
        const auto walked = Summary(Drains(pts, pts, drain, unordered));
        // Must stop the test on a mismatch, since the loop below indexes both lists by the size of
        // the first.
        ASSERT_EQ(bisected.size(), walked.size()) << minutes;
        ASSERT_GT(bisected.size(), 2u) << minutes;
        for (std::size_t i = 0; i < bisected.size(); ++i) {
            EXPECT_EQ(bisected[i].FirstId, walked[i].FirstId) << minutes;
            EXPECT_EQ(bisected[i].LastId, walked[i].LastId) << minutes;
            // Compared without a tolerance: the way a fill-up is looked up must not affect the
            // arithmetic.
            EXPECT_EQ(bisected[i].Volume, walked[i].Volume) << minutes;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Tanker fills

TEST(TankerFills, CounterRuns) {
    // The volume is the sum of the counter readings in a run. Readings 5 and 7 give 12 litres,
    // while the later 3 alone stays below the threshold. From point 3 to point 6 are 180 seconds,
    // so an interval of 200 joins them to 15. A run still open at the last point is reported, and
    // a reading of 1e-13 counts as zero.
    const struct {
        const char* Name;
        std::vector<double> Counter;
        double MinIntervalSeconds;
        std::vector<Expected> Want;
    } rows[] = {
        {"TwoRunsOneBelowThreshold", {0, 5, 7, 0, 0, 3, 0}, 0, {{2, 3, 12.0}}},
        {"JoinedAcrossPause", {0, 5, 7, 0, 0, 3, 0}, 200, {{2, 6, 15.0}}},
        {"EndsWhileDispensing", {0, 0, 6, 6}, 0, {{3, 4, 12.0}}},
        {"TinyReadingIsZero", {0, 1e-13, 0}, 0, {}},
        {"Empty", {}, 0, {}},
        {"AllZero", {0, 0, 0}, 0, {}},
    };
    for (const auto& row : rows) {
        // The level stays at 100 throughout, so events can only come from the counter.
        std::vector<Device::CDeviceData> pts = Levels(std::vector<double>(row.Counter.size(), 100));
        for (std::size_t i = 0; i < pts.size(); ++i) pts[i].SetGasLeading(row.Counter[i]);
        Alg::CCalcGasLeadingAlg alg;
        alg.m_Params.m_MinInterval = row.MinIntervalSeconds / 86400;
        CPointSeries s(pts);
        SCOPED_TRACE(row.Name);
        ExpectEvents(alg.ExecutePoints(s), row.Want);
    }
}

// ---------------------------------------------------------------------------------------------
// The same series stored as the import would store it (pieces per shift, other ids, lists in
// another order of ids) gives the same events.

namespace {

// Leaves out the point ids, which differ between the two forms of the series, and compares the
// rest exactly, since storing in pieces must not change a single bit.
struct Figures {
    double From, To, Volume;
    bool operator==(const Figures& o) const { return From == o.From && To == o.To && Volume == o.Volume; }
};

std::vector<Figures> FiguresOf(const CLeadingsList& list) {
    std::vector<Figures> out;
    for (const auto& e : list) out.push_back({e.FromTime.Val, e.ToTime.Val, e.Volume});
    return out;
}

}  // namespace

TEST(FuelProperty, WholeSeriesEqualsItsStoredPieces) {
    SyntheticOptions o;
    o.Points = 20000;
    const auto whole = SyntheticDrive(o);
    Alg::CLeadingParams fill;
    fill.m_CheckSource = true;
    fill.m_MinInterval = 5 / 1440.0;
    Alg::CDischargeParams drain;

    const CLeadingsList wholeFills = FillUps(whole, whole, fill);
    const CLeadingsList wholeDrains = Drains(whole, whole, drain, wholeFills);
    // Makes sure that there are enough events to compare; two empty lists would be equal as well.
    ASSERT_GT(wholeFills.size(), 5u);
    ASSERT_GT(wholeDrains.size(), 2u);

    // Pieces of one shift each (8 hours of 10-second points), each stored with ids of its own;
    // the concatenation is what a view over the stored series holds.
    const struct {
        const char* Name;
        bool Shuffle;
    } layouts[] = {{"AscendingIds", false}, {"ScatteredIds", true}};
    std::mt19937 rng(7);
    for (const auto& layout : layouts) {
        std::vector<Device::CDeviceData> joined;
        // 2880 points to a piece, so 20000 points make six full pieces and a last one of 2720.
        // Pieces are cut by count, so an event may lie across a border.
        const std::size_t shift = 8 * 360;
        int nextId = 500000;
        for (std::size_t from = 0; from < whole.size(); from += shift) {
            const std::size_t to = std::min(whole.size(), from + shift);
            std::vector<int> ids(to - from);
            std::iota(ids.begin(), ids.end(), nextId);
            // The extra 1000 leaves a hole between the id ranges of neighbouring pieces, so ids
            // stay unique but not consecutive.
            nextId += static_cast<int>(ids.size()) + 1000;
            // Shuffles ids within one piece while the points keep their time order. A detector
            // that took a larger id for a later point would fail on this layout.
            if (layout.Shuffle) std::shuffle(ids.begin(), ids.end(), rng);
            for (std::size_t i = from; i < to; ++i) {
                Device::CDeviceData p = whole[i];
                p.SetId(ids[i - from]);
                joined.push_back(p);
            }
        }
        const CLeadingsList fills = FillUps(joined, joined, fill);
        EXPECT_EQ(FiguresOf(fills), FiguresOf(wholeFills)) << layout.Name;
        // The drains get the fill-ups found on the joined series itself, so ids and points belong
        // together.
        const CLeadingsList drains = Drains(joined, joined, drain, fills);
        EXPECT_EQ(FiguresOf(drains), FiguresOf(wholeDrains)) << layout.Name;

        // The statistics over the stored pieces, with the events found on them.
        CPointSeries w(whole), j(joined);
        Alg::CCalcStatsAlg a, b;
        const Alg::CCalcStatsParams params;
        // Each call gets the events of its own series, because their point ids exist only there.
        const auto x = a.CalcPoints(w, 1, 0, 0, params, wholeFills, wholeDrains);
        const auto y = b.CalcPoints(j, 1, 0, 0, params, fills, drains);
        // Both arrays must list the figures in the same order, as they are compared by index and a
        // failure names only that index.
        const double wantFigures[] = {x.m_EngineTime,
                                      x.m_MoveTime,
                                      x.m_Distance,
                                      x.m_Leadings,
                                      x.m_Discharges,
                                      x.m_Consumption,
                                      x.m_ConsumptionPer100Moving,
                                      x.m_StationaryConsumption};
        const double gotFigures[] = {y.m_EngineTime,
                                     y.m_MoveTime,
                                     y.m_Distance,
                                     y.m_Leadings,
                                     y.m_Discharges,
                                     y.m_Consumption,
                                     y.m_ConsumptionPer100Moving,
                                     y.m_StationaryConsumption};
        for (std::size_t k = 0; k < std::size(wantFigures); ++k)
            EXPECT_EQ(gotFigures[k], wantFigures[k]) << layout.Name << " figure " << k;
        // Shows that the fill-ups reached the statistics, so the equal figures are not merely
        // zeros.
        EXPECT_GT(x.m_Leadings, 0);
    }
}
