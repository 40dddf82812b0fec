// Times of the fuel and trip algorithms on synthetic series of 100,000 and 1,000,000 points
// (10-second interval, fill-ups, drains, parkings, level noise and GPS jitter), and the growth
// from the smaller to the larger series. A timed program: each figure is the best of a few runs.
//
//   bench_algorithms [points...]      (default: 100000 1000000)
#include "Synthetic.h"
#include "calccore/algorithms/CalcStatsAlg.h"
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/PointSeries.h"
#include "calccore/algorithms/SpeedLimiterAlg.h"
#include "calccore/algorithms/SpeedLineIndex.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

using Points = std::vector<Device::CDeviceData>;

double BestSeconds(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// The filtered form of a series as the views hand it in: levels smoothed over a short window.
Points Smoothed(const Points& source) {
    Points out = source;
    const std::size_t half = 3;
    double sum = 0;
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        while (hi < source.size() && hi <= i + half) sum += source[hi++].Level1();
        while (lo + half < i) sum -= source[lo++].Level1();
        out[i].SetLevel1(sum / static_cast<double>(hi - lo));
    }
    return out;
}

// 1,000 short roads of two to four vertices scattered over the region the drive covers, with
// town and motorway limits and widths of 10 to 60 m.
std::list<SpeedLimit::CSpeedLimitLine> Roads(const Points& drive, std::size_t count) {
    double minLat = 1e9, maxLat = -1e9, minLon = 1e9, maxLon = -1e9;
    for (const auto& p : drive) {
        minLat = std::min(minLat, p.Latitude());
        maxLat = std::max(maxLat, p.Latitude());
        minLon = std::min(minLon, p.Longitude());
        maxLon = std::max(maxLon, p.Longitude());
    }
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::size_t> pick(0, drive.size() - 1);
    std::uniform_real_distribution<double> step(-0.6, 0.6), width(10, 60);
    std::list<SpeedLimit::CSpeedLimitLine> lines;
    for (std::size_t i = 0; i < count; ++i) {
        // Half of the roads lie along the drive, so that points fall into corridors.
        const auto& anchor = drive[pick(rng)];
        double lat = i % 2 ? anchor.Latitude() : minLat + (maxLat - minLat) * (step(rng) + 0.6) / 1.2;
        double lon = i % 2 ? anchor.Longitude() : minLon + (maxLon - minLon) * (step(rng) + 0.6) / 1.2;
        std::list<GPS::PT> pts{GPS::PT(lat, lon)};
        for (std::size_t k = 1 + i % 3; k > 0; --k) {
            lat += step(rng);
            lon += step(rng);
            pts.push_back(GPS::PT(lat, lon));
        }
        SpeedLimit::CSpeedLimitLine line;
        line.SetId(static_cast<int>(i + 1));
        line.SetMaxSpeed(i % 3 ? 60 : 90);
        line.SetWidth(width(rng));
        line.SetPoints(pts);
        lines.push_back(line);
    }
    return lines;
}

struct Figures {
    double Fuel = 0, FuelRepeated = 0, Stops = 0, StopsWorst = 0, StopsWorstJitter = 0, Speeding = 0;
    std::size_t Fills = 0, Drains = 0, StopCount = 0, WorstStopCount = 0, JitterStopCount = 0, Overspeeds = 0;
};

double FuelRun(const Points& src, const Points& flt, bool repeated, Figures* f) {
    return BestSeconds(3, [&] {
        Alg::CPointSeries s(src), w(flt);
        Alg::CLeadingDetectAlg fills;
        Alg::CLeadingParams fillParams;
        fillParams.m_MinInterval = 5 / 1440.0;
        fills.m_Params = fillParams;
        const Alg::CLeadingsList leadings = fills.DetectPoints(s, w);
        if (repeated) {
            // The fill-ups found again by the drain detector and twice by the statistics.
            for (int k = 0; k < 3; ++k) {
                Alg::CLeadingDetectAlg again;
                again.m_Params = fillParams;
                if (again.DetectPoints(s, w).size() != leadings.size()) std::abort();
            }
        }
        Alg::CDischargeDetectAlg drains;
        drains.SetParams(Alg::CDischargeParams());
        const Alg::CLeadingsList discharges = drains.DetectPoints(s, w, leadings);
        Alg::CCalcStatsAlg stats;
        const Alg::CCalcStatsAlg r = stats.CalcPoints(w, 1, 0, 0, Alg::CCalcStatsParams(), leadings, discharges);
        if (r.m_Distance <= 0) std::abort();
        f->Fills = leadings.size();
        f->Drains = discharges.size();
    });
}

double StopsRun(const Points& pts, double minDuration, double radius, std::size_t* count) {
    return BestSeconds(3, [&] {
        Alg::CPointSeries s(pts);
        Alg::CCalcStopoversAlg alg;
        alg.m_Params.m_MinDuration = minDuration;
        alg.m_Params.m_Radius = radius;
        *count = alg.ExecutePoints(s, 0, 0).size();
    });
}

Figures Run(std::size_t n) {
    Figures f;
    AlgTest::SyntheticOptions o;
    o.Points = n;
    const Points src = AlgTest::SyntheticDrive(o);
    const Points flt = Smoothed(src);

    f.Fuel = FuelRun(src, flt, false, &f);
    f.FuelRepeated = FuelRun(src, flt, true, &f);

    // Ordinary parameters: 10 minutes, 100 m.
    f.Stops = StopsRun(src, 10 / 1440.0, 100, &f.StopCount);

    // The worst case of the literal scan: parkings of 3 to 8 hours, all shorter than the minimum
    // duration of 9 hours, so that every parked point is a rejected candidate; once standing
    // still (speed 0), once creeping with GPS jitter of up to 3 m a point.
    AlgTest::SyntheticOptions worst = o;
    worst.LongParkings = true;
    const Points parked = AlgTest::SyntheticDrive(worst);
    f.StopsWorst = StopsRun(parked, 9 / 24.0, 100, &f.WorstStopCount);
    worst.ParkedJitter = 3;
    const Points creeping = AlgTest::SyntheticDrive(worst);
    f.StopsWorstJitter = StopsRun(creeping, 9 / 24.0, 100, &f.JitterStopCount);

    const Alg::CSpeedLineIndex lines(Roads(src, 1000));
    std::size_t overspeeds = 0;
    f.Speeding = BestSeconds(3, [&] {
        Alg::CPointSeries s(src);
        overspeeds = Alg::CSpeedLimiterAlg::CalcPoints(s, 90, lines).Overspeeds.size();
    });
    f.Overspeeds = overspeeds;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
    if (sizes.empty()) sizes = {100000, 1000000};

    std::vector<Figures> all;
    for (std::size_t n : sizes) {
        const Figures f = Run(n);
        all.push_back(f);
        std::printf("%zu points (10 s interval)\n", n);
        std::printf("  fill-ups + drains + statistics, fill-ups found once : %8.3f s  (%zu fill-ups, %zu drains)\n",
                    f.Fuel, f.Fills, f.Drains);
        std::printf("  the same with the fill-ups found four times        : %8.3f s\n", f.FuelRepeated);
        std::printf("  stops, 10 min / 100 m                               : %8.3f s  (%zu stops)\n", f.Stops,
                    f.StopCount);
        std::printf("  stops, parkings shorter than 9 h, standing still    : %8.3f s  (%zu stops)\n", f.StopsWorst,
                    f.WorstStopCount);
        std::printf("  stops, parkings shorter than 9 h, GPS creeping      : %8.3f s  (%zu stops)\n",
                    f.StopsWorstJitter, f.JitterStopCount);
        std::printf("  speeding against 1,000 lines                        : %8.3f s  (%zu speeding points)\n",
                    f.Speeding, f.Overspeeds);
    }
    for (std::size_t i = 1; i < all.size(); ++i) {
        const double k = static_cast<double>(sizes[i]) / static_cast<double>(sizes[0]);
        std::printf("growth for %.0fx the points: fuel %.1fx, stops %.1fx, stops worst %.1fx / %.1fx, speeding %.1fx\n",
                    k, all[i].Fuel / all[0].Fuel, all[i].Stops / all[0].Stops, all[i].StopsWorst / all[0].StopsWorst,
                    all[i].StopsWorstJitter / all[0].StopsWorstJitter, all[i].Speeding / all[0].Speeding);
    }
    // Seconds per million points of the largest size, and how the work grows with the points.
    const Figures& last = all.back();
    const double millions = static_cast<double>(sizes.back()) / 1e6;
    std::printf("ratio fuel_s_per_mpoints %.3f\n", last.Fuel / millions);
    std::printf("ratio stops_s_per_mpoints %.3f\n", last.Stops / millions);
    std::printf("ratio stops_worst_s_per_mpoints %.3f\n", last.StopsWorstJitter / millions);
    std::printf("ratio speeding_s_per_mpoints %.3f\n", last.Speeding / millions);
    if (all.size() > 1) {
        const double k = static_cast<double>(sizes.back()) / static_cast<double>(sizes[0]);
        std::printf("ratio fuel_growth_per_size_growth %.2f\n", last.Fuel / all[0].Fuel / k);
        std::printf("ratio stops_growth_per_size_growth %.2f\n", last.Stops / all[0].Stops / k);
    }
    return 0;
}
