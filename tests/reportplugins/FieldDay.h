#pragma once
// A day of a dump truck as its tracker records it: a point every 10 seconds, the fuel level with
// the sensor's noise (about ±1 l parked, ±3 l driving), four runs from the base to a quarry 30 km
// east and back, a stop at the quarry each run, a lunch at the base with a fill-up over four
// minutes, a drain over eight minutes in the night parking, and a few minutes above 90 km/h.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace PluginTest {

struct CFieldDay {
    double Day = 0;           // TDateTime of midnight
    double StartFuel = 180;   // litres at 00:00
    double FillUp = 120;      // litres, 12:30 to 12:34
    double Drain = 60;        // litres, from DrainAt over 8 minutes
    double DrainAt = 2;       // hour of the night
    unsigned Seed = 1;
};

// Base and quarry, minutes of arc (one minute of longitude is about 1045 m here).
constexpr double kFieldLat = 55.75 * 60;
constexpr double kFieldBaseLon = 37.6 * 60;
constexpr double kFieldQuarryLon = kFieldBaseLon + 30000 / 1045.0;

// The points of the day (the station fixture's CPoint); `fuel` is the true level at the end
// (without noise).
template <class TPoint>
std::vector<TPoint> FieldDay(const CFieldDay& d, double* fuel = nullptr) {
    std::mt19937 random(d.Seed);
    std::normal_distribution<double> parkedNoise(0, 0.5), drivingNoise(0, 1.5), speedNoise(0, 3);
    const int runStarts[] = {7 * 60, 9 * 60, 13 * 60 + 30, 15 * 60 + 30};  // minutes
    constexpr double kLeg = 36, kQuarry = 20;                              // minutes
    constexpr double kLitresPerKm = 0.25;
    double level = d.StartFuel;
    std::vector<TPoint> points;
    for (int s = 0; s < 86400; s += 10) {
        const double minute = s / 60.0;
        double lon = kFieldBaseLon, speed = 0;
        for (int start : runStarts) {
            const double t = minute - start;
            if (t < 0 || t >= 2 * kLeg + kQuarry) continue;
            if (t < kLeg) {
                lon = kFieldBaseLon + (kFieldQuarryLon - kFieldBaseLon) * t / kLeg;
                speed = t >= 15 && t < 18 && start == runStarts[0] ? 95 : 50;
            } else if (t < kLeg + kQuarry) {
                lon = kFieldQuarryLon;
            } else {
                lon = kFieldQuarryLon - (kFieldQuarryLon - kFieldBaseLon) * (t - kLeg - kQuarry) / kLeg;
                speed = 50;
            }
        }
        if (speed > 0) {
            speed = std::max(5.0, speed + speedNoise(random));
            level -= speed / 360.0 * kLitresPerKm;
        }
        if (minute >= 12 * 60 + 30 && minute < 12 * 60 + 34) level += d.FillUp / 24;
        if (minute >= d.DrainAt * 60 && minute < d.DrainAt * 60 + 8) level -= d.Drain / 48;
        const double noise = speed > 0 ? drivingNoise(random) : parkedNoise(random);
        points.push_back({d.Day + s / 86400.0, lon, kFieldLat, speed, std::round((level + noise) * 10) / 10,
                          speed > 0 ? 1 : 0});
    }
    if (fuel) *fuel = level;
    return points;
}

}  // namespace PluginTest
