#pragma once
// Measurement series made up for the algorithm tests and benchmarks: points built from a few
// values, and long synthetic drives with fill-ups, drains, parkings and sensor noise.
#include "domain/measurement/DeviceData.h"

#include <cstdint>
#include <vector>

namespace AlgTest {

constexpr double BaseDay = 46000.0;  // a day in 2025
constexpr double Second = 1.0 / 86400.0;

inline double At(double seconds) {
    return BaseDay + seconds * Second;
}

inline Device::CDeviceData Point(int id, double seconds, double level, int period = 60, double path = 0,
                                 bool engine = false) {
    Device::CDeviceData p(id);
    p.SetTime(At(seconds));
    p.SetTimePeriod(period);
    p.SetLevel1(level);
    p.SetPath(path);
    p.SetEngine(engine);
    return p;
}

// Levels at points 60 s apart, ids from 1.
inline std::vector<Device::CDeviceData> Levels(const std::vector<double>& levels, int period = 60) {
    std::vector<Device::CDeviceData> out;
    for (std::size_t i = 0; i < levels.size(); ++i)
        out.push_back(Point(static_cast<int>(i + 1), 60.0 * static_cast<double>(i), levels[i], period));
    return out;
}

struct SyntheticOptions {
    std::size_t Points = 100000;
    int Interval = 10;          // seconds between points
    bool LongParkings = false;  // parkings of several hours (the stops' worst case)
    // Path of the GPS jitter while parked, at most this many metres a point: 0 leaves parked
    // points at speed 0; more makes them creep within a few metres, as unfiltered trackers do.
    double ParkedJitter = 0;
    std::uint32_t Seed = 12345;
};

// A car driving and parking with a tank of 400 l: consumption while the engine runs, fill-ups
// of 40 to 200 l over a few minutes, drains of 20 to 60 l, sensor noise of a few tenths of a
// litre and GPS jitter. Ids run from 1.
std::vector<Device::CDeviceData> SyntheticDrive(const SyntheticOptions& options);

}  // namespace AlgTest
