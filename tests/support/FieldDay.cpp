#include "tests/support/FieldDay.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace Test {

namespace {

constexpr int kStep = 10;  // seconds between points
constexpr double kPi = 3.14159265358979323846;

enum class EState { Parked, Idling, Driving };

EState StateAt(double hours) {
    using namespace FieldDayPlan;
    if (hours < kWarmUp || hours >= kHome) return EState::Parked;
    if (hours < kLeave) return EState::Idling;
    if (hours >= kStationIn && hours < kStationOut) return EState::Parked;
    if (hours >= kDeliveryFrom && hours < kDeliveryTo) return EState::Parked;
    if (hours >= kLunchFrom && hours < kLunchTo) return EState::Parked;
    return EState::Driving;
}

}  // namespace

std::vector<CFieldPoint> FieldDay(double day) {
    using namespace FieldDayPlan;
    std::mt19937 random(static_cast<unsigned>(day));
    std::normal_distribution<double> unit(0.0, 1.0);
    std::vector<CFieldPoint> points;
    points.reserve(86400 / kStep);

    double lat = kGarageLat, lon = kGarageLon;
    double level = 92;  // litres really in the tank
    for (int second = 0; second < 86400; second += kStep) {
        const double hours = second / 3600.0;
        const EState state = StateAt(hours);
        double speed = 0, rpm = 0;
        if (state == EState::Driving) {
            const bool highway = hours >= kSpeedingFrom && hours < kSpeedingTo;
            // A red light every eleven minutes of town driving, fifty seconds long.
            const bool redLight = !highway && second % 660 < 50;
            if (highway)
                speed = 100 + 4 * std::sin(second / 90.0) + unit(random);
            else if (!redLight)
                speed = std::max(5.0, 50 + 15 * std::sin(2 * kPi * second / 420.0) + 3 * unit(random));
            rpm = speed > 0 ? 1100 + speed * 16 + 40 * unit(random) : 760 + 20 * unit(random);
        } else if (state == EState::Idling) {
            rpm = 820 + 25 * unit(random);
        }
        const bool engine = state != EState::Parked;

        // Out in the morning, back towards the garage in the afternoon, winding a little.
        const double metres = speed / 3.6 * kStep;
        double heading = 0.5 + 0.7 * std::sin(second / 3000.0);
        if (hours >= kLunchTo) heading += kPi;
        lat += metres * std::cos(heading) / 1852.0;
        lon += metres * std::sin(heading) / (1852.0 * std::cos(lat / 60.0 * kPi / 180.0));

        if (engine) level -= speed > 0 ? metres / 1000.0 * 0.2 : 1.6 / 360.0;
        if (hours >= kFillFrom && hours < kFillTo) level += kFillLitres * kStep / ((kFillTo - kFillFrom) * 3600);
        if (hours >= kDrainFrom && hours < kDrainTo) level -= kDrainLitres * kStep / ((kDrainTo - kDrainFrom) * 3600);
        // The float swings while the truck moves; standing, only the electronics' noise.
        const double noise = (speed > 0 ? 1.5 : engine ? 0.8 : 0.4) * unit(random);
        const double jitter = engine ? 0.0 : 0.0008 * unit(random);  // GPS wander when parked

        CFieldPoint p{day + second / 86400.0, lon + jitter, lat + jitter, speed, std::max(0.0, level + noise),
                      engine ? 1 : 0};
        p.Rpm = std::max(0.0, rpm);
        // Points travel in packets of six; a packet leaves when its last point is taken.
        p.RecvDelay = 15 + (5 - (second / kStep) % 6) * kStep;
        points.push_back(p);
    }
    return points;
}

}  // namespace Test
