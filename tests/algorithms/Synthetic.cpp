/*
 * Builds a repeatable drive as a chain of phases, each lasting a drawn number of points. The phase
 * changes the running position, heading and fuel level, and each point is then written from that
 * state with jitter and noise added on top. All randomness comes from one seeded generator, so an
 * extra draw anywhere changes every point after it.
 */
#include "Synthetic.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace AlgTest {

std::vector<Device::CDeviceData> SyntheticDrive(const SyntheticOptions& o) {
    std::mt19937 rng(o.Seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.15);
    std::vector<Device::CDeviceData> out;
    out.reserve(o.Points);
    double level = 250, lat = 3345.0, lon = 2257.0, heading = 0;
    // Phases: 0 driving, 1 parked, 2 filling up, 3 draining.
    int phase = 1;
    long remaining = 30;
    double rate = 0;
    for (std::size_t i = 0; i < o.Points; ++i) {
        // The first 30 points are parked: `remaining` goes from 30 to 0 over them, and point index
        // 30 picks a new phase.
        if (remaining-- <= 0) {
            const double r = unit(rng);
            // A phase other than driving is always followed by driving, so parkings, fill-ups and
            // drains never touch each other.
            if (phase != 0) {
                phase = 0;
                remaining = 60 + static_cast<long>(unit(rng) * 600);
            } else if (r < 0.55) {
                phase = 1;
                remaining = o.LongParkings ? 1000 + static_cast<long>(unit(rng) * 2000)
                                           : 20 + static_cast<long>(unit(rng) * 200);
            } else if (r < 0.8) {
                phase = 2;
                rate = (40 + unit(rng) * 160) / 12;
                remaining = 12;
            } else {
                phase = 3;
                rate = (20 + unit(rng) * 40) / 6;
                remaining = 6;
            }
        }
        Device::CDeviceData p(static_cast<int>(i + 1));
        p.SetTime(At(static_cast<double>(i) * o.Interval));
        p.SetTimePeriod(o.Interval);
        double path = 0;
        switch (phase) {
            case 0:
                path = 80 + unit(rng) * 200;
                heading += (unit(rng) - 0.5) * 0.3;
                lat += std::cos(heading) * path / 1852.0;
                lon += std::sin(heading) * path / 1200.0;
                // 0.0003 litres a metre is 30 litres per 100 km.
                level -= path * 0.0003;
                p.SetEngine(true);
                break;
            case 1:
                if (o.ParkedJitter > 0) path = unit(rng) * o.ParkedJitter;
                break;
            case 2:
                level = std::min(400.0, level + rate);
                break;
            case 3:
                level = std::max(0.0, level - rate);
                p.SetEngine(unit(rng) < 0.5);
                break;
        }
        if (level < 30) level = 30;
        p.SetPath(path);
        // The jitter goes into the reported latitude and not into `lat`, so a parked car wavers
        // around one place and does not drift away. A ParkedJitter of 3 m moves the point by at
        // most 1.5 m to either side.
        const double jitter = o.ParkedJitter > 0 ? o.ParkedJitter / 1852.0 : 0.0004;
        p.SetLatitude(lat + (phase == 1 ? (unit(rng) - 0.5) * jitter : 0));
        p.SetLongitude(lon);
        p.SetLevel1(level + noise(rng));
        out.push_back(p);
    }
    return out;
}

}  // namespace AlgTest
