// Drains of a car that stores no drain parameters, on days as trackers report them: 10-second
// points, a level sensor with noise, fill-ups over minutes, slow night drains, driving with its
// consumption and the smoothing window a new car gets from the import.
#include "Synthetic.h"
#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/PointSeries.h"
#include "domain/filter/CleaningSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace AlgTest;
using Alg::CLeadingInfo;
using Alg::CLeadingsList;
using Alg::CPointSeries;

namespace {

struct SDay {
    double ParkedNoise;        // litres, one standard deviation
    double DrivingNoise = 3;   // litres
    double DrainLitres = 0;    // 0: no drain
    double DrainMinutes = 8;
    double DrainStart = 22 * 3600.0;  // seconds of the day
    std::uint32_t Seed = 1;
};

struct SDayTruth {
    double FillFrom = 7 * 3600 + 300, FillLitres = 135, FillMinutes = 4;
};

bool Driving(double t) {
    return (t >= 7 * 3600 + 1200 && t < 12 * 3600) || (t >= 13 * 3600 && t < 18 * 3600);
}

// Parked until 07:20 with a fill-up at 07:05, driving until the lunch stop at 12:00 and again
// from 13:00 to 18:00 at 15 l/h, then the night parking with the drain.
std::vector<Device::CDeviceData> FieldDay(const SDay& day) {
    const SDayTruth truth;
    std::mt19937 rng(day.Seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::vector<Device::CDeviceData> out;
    double level = 150;
    for (int i = 0; i < 8640; ++i) {
        const double t = i * 10.0;
        const bool driving = Driving(t);
        if (driving) level -= 15.0 / 360.0;
        if (t > truth.FillFrom && t <= truth.FillFrom + truth.FillMinutes * 60)
            level += truth.FillLitres / (truth.FillMinutes * 6);
        if (day.DrainLitres > 0 && t > day.DrainStart && t <= day.DrainStart + day.DrainMinutes * 60)
            level -= day.DrainLitres / (day.DrainMinutes * 6);
        Device::CDeviceData p = Point(i + 1, t, level + unit(rng) * (driving ? day.DrivingNoise : day.ParkedNoise), 10);
        p.SetEngine(driving);
        p.SetSpeed(driving ? 50 : 0);
        out.push_back(p);
    }
    return out;
}

std::vector<Device::CDeviceData> Smoothed(const std::vector<Device::CDeviceData>& raw, double seconds) {
    Filter::TPoints points(raw.begin(), raw.end());
    Filter::SmoothLevels(points.begin(), points.end(), seconds * Second);
    return {points.begin(), points.end()};
}

struct SRun {
    CLeadingsList FillUps, Drains;
};

// `plain`: the rule of a car whose drain parameters differ from the defaults.
SRun Detect(const std::vector<Device::CDeviceData>& raw, const std::vector<Device::CDeviceData>& filtered,
            bool plain) {
    CPointSeries s(raw), f(filtered);
    SRun run;
    Alg::CLeadingDetectAlg fillUps;
    run.FillUps = fillUps.DetectPoints(s, f);
    Alg::CDischargeDetectAlg drains;
    drains.SetParams(Alg::CDischargeParams());
    drains.SetCarDefaults(!plain);
    run.Drains = drains.DetectPoints(s, f, run.FillUps);
    return run;
}

std::string Describe(const CLeadingsList& list) {
    std::string text;
    for (const CLeadingInfo& e : list)
        text += std::to_string(e.FirstDataId) + ".." + std::to_string(e.LastDataId) + " " + std::to_string(e.Volume) + "; ";
    return text;
}

struct SDrainRow {
    double Litres, Minutes;
};
const SDrainRow kDrains[] = {{20, 15}, {30, 10}, {45.5, 8}, {49, 8}, {60, 5}, {90, 3}};
const double kParkedNoise[] = {0, 0.5, 1, 2};
// A new car's smoothing window from the import, 90 s or 5 minutes by its address, with the
// largest parked noise it is tried with: 90 s of 2-litre noise leaves the smoothed level
// jumping by more than a slow drain moves it in 10 s.
const struct {
    double Seconds, MaxNoise;
} kWindows[] = {{90, 1}, {300, 2}};

}  // namespace

TEST(NoisyDrains, EachDrainIsOneRowFromItsStartWithinALitreAndFillUpsStayExact) {
    std::uint32_t seed = 1;
    for (const auto& [window, maxNoise] : kWindows)
        for (double noise : kParkedNoise)
            for (const SDrainRow& drain : kDrains) {
                if (noise > maxNoise) continue;
                SDay day{noise};
                day.DrainLitres = drain.Litres;
                day.DrainMinutes = drain.Minutes;
                day.Seed = seed++;
                const auto raw = FieldDay(day);
                const SRun run = Detect(raw, Smoothed(raw, window), false);
                SCOPED_TRACE("window " + std::to_string(window) + " s, noise " + std::to_string(noise) + " l, drain " +
                             std::to_string(drain.Litres) + " l over " + std::to_string(drain.Minutes) + " min: " +
                             Describe(run.Drains));
                EXPECT_EQ(run.Drains.size(), 1u);
                if (run.Drains.size() != 1u) continue;
                const CLeadingInfo& d = run.Drains.front();
                // Measured along the whole fall: the row's ends follow the smoothed level down,
                // so it starts no later than the drain and holds all of it.
                EXPECT_NEAR(d.Volume, -drain.Litres, 1.0);
                EXPECT_LE(d.FromTime.Val, At(day.DrainStart));
                // The row covers the drain itself, not the driving before it.
                EXPECT_GE(d.ToTime.Val, At(day.DrainStart + drain.Minutes * 60 - 60));
                EXPECT_GE(d.FromTime.Val, At(day.DrainStart - window - 180));
                ASSERT_EQ(run.FillUps.size(), 1u) << Describe(run.FillUps);
                EXPECT_NEAR(run.FillUps.front().Volume, SDayTruth().FillLitres, 2.0);
            }
}

TEST(NoisyDrains, NoDrainOnParkedOrDrivingNoise) {
    std::uint32_t seed = 100;
    for (const auto& [window, maxNoise] : kWindows)
        for (double noise : kParkedNoise)
            for (int repeat = 0; repeat < 3; ++repeat) {
                SDay day{noise};
                day.Seed = seed++;
                const auto raw = FieldDay(day);
                const SRun run = Detect(raw, Smoothed(raw, window), false);
                EXPECT_TRUE(run.Drains.empty()) << "window " << window << " s, noise " << noise << ": "
                                                << Describe(run.Drains);
            }
}

TEST(NoisyDrains, StepNoiseOfTheSource) {
    const struct {
        const char* Name;
        double Sigma;
    } rows[] = {{"Clean", 0}, {"Half", 0.5}, {"Two", 2}};
    for (const auto& row : rows) {
        SDay day{row.Sigma, row.Sigma};
        const auto raw = FieldDay(day);
        CPointSeries s(raw);
        // A step of two independent readings spreads sqrt(2) sigma.
        EXPECT_NEAR(Alg::CDischargeDetectAlg::StepNoise(s), row.Sigma * std::sqrt(2.0), 0.1 + 0.05 * row.Sigma)
            << row.Name;
    }
}

// The row of a drain runs from the last point before the working level starts to fall to the
// first point after which it falls no more: not a point short at either end.
TEST(NoisyDrains, TheRowEndsWhereTheFallEnds) {
    for (const auto& [window, maxNoise] : kWindows)
        for (const SDrainRow& drain : kDrains) {
            SDay day{0};
            day.DrainLitres = drain.Litres;
            day.DrainMinutes = drain.Minutes;
            const auto raw = FieldDay(day);
            const auto filtered = Smoothed(raw, window);
            const SRun run = Detect(raw, filtered, false);
            SCOPED_TRACE("window " + std::to_string(window) + " s, drain " + std::to_string(drain.Litres) + " l over " +
                         std::to_string(drain.Minutes) + " min: " + Describe(run.Drains));
            ASSERT_EQ(run.Drains.size(), 1u);
            const CPointSeries w(filtered);
            const std::size_t first = w.Find(run.Drains.front().FirstDataId);
            const std::size_t last = w.Find(run.Drains.front().LastDataId);
            ASSERT_TRUE(first != CPointSeries::npos && last != CPointSeries::npos && first > 0 && last + 1 < w.Size());
            EXPECT_LE(w[first - 1].Level(), w[first].Level() + 1e-9) << "the row starts after the fall has begun";
            EXPECT_GE(w[last + 1].Level(), w[last].Level() - 1e-9) << "the row ends before the fall is over";
        }
}
