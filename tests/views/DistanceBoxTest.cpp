// The box a nearest-point search narrows: never out of it what lies at its distance or nearer,
// out of it in every direction what lies half as far again.
#include "domain/sites/DistanceBox.h"
#include "domain/sites/GpsPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

struct CCentre {
    const char* Name;
    double Latitude, Longitude;  // minutes of arc
};

const CCentre kCentres[] = {
    {"Moscow", 3345, 2256},          {"the equator", 0, 0},         {"80 north", 4800, 1000},
    {"60 south", -3600, -4000},      {"by the date line", 3000, 10790}, {"the other side of it", -2000, -10795},
};

// Positions about the centre from a centimetre to 3000 km off in either coordinate, as clicks,
// tracks and stray fixes lie; each on the box's very edge, the box narrowed to its distance.
TEST(DistanceBox, APositionAtTheDistanceOrNearerIsNeverOutside) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> power(-5.0, 3.2), side(-1.0, 1.0);
    for (const CCentre& c : kCentres) {
        SCOPED_TRACE(c.Name);
        for (int i = 0; i < 20000; ++i) {
            const double latitude = std::clamp(c.Latitude + side(random) * std::pow(10.0, power(random)), -5400.0, 5400.0);
            double longitude = c.Longitude + side(random) * std::pow(10.0, power(random)) * (i % 2 ? 1 : 4);
            if (longitude > 10800) longitude -= 21600;
            if (longitude < -10800) longitude += 21600;
            const double d = Alg::GreatCircleDistance(c.Latitude, c.Longitude, latitude, longitude);
            Alg::CDistanceBox box(c.Latitude, c.Longitude);
            box.Narrow(d);
            ASSERT_FALSE(box.Farther(latitude, longitude))
                << latitude << "," << longitude << " at " << d << " m";
        }
    }
}

// Narrowed to 10 m, 1 km or 100 km, the box leaves out positions north, south, east and west
// half as far again (along the parallel, which is longer than the great circle), and keeps
// positions that no globe has, whose distance it cannot tell.
TEST(DistanceBox, APositionHalfAsFarAgainIsOutsideInEveryDirection) {
    constexpr double kMinute = 6372.795 * 1000 * M_PI / 10800;  // metres of a minute of latitude
    for (const CCentre& c : kCentres) {
        SCOPED_TRACE(c.Name);
        for (const double metres : {10.0, 1000.0, 100000.0}) {
            SCOPED_TRACE(metres);
            Alg::CDistanceBox box(c.Latitude, c.Longitude);
            EXPECT_FALSE(box.Farther(c.Latitude + 5000, c.Longitude)) << "not narrowed yet";
            box.Narrow(metres);
            const double north = 1.5 * metres / kMinute;
            const double east = north / std::cos(c.Latitude * M_PI / 10800);
            double eastward = c.Longitude + east, westward = c.Longitude - east;
            if (eastward > 10800) eastward -= 21600;
            if (westward < -10800) westward += 21600;
            EXPECT_TRUE(box.Farther(c.Latitude + north, c.Longitude)) << "north";
            EXPECT_TRUE(box.Farther(c.Latitude - north, c.Longitude)) << "south";
            EXPECT_TRUE(box.Farther(c.Latitude, eastward)) << "east";
            EXPECT_TRUE(box.Farther(c.Latitude, westward)) << "west";
            EXPECT_FALSE(box.Farther(c.Latitude + north / 2, c.Longitude + east / 3)) << "nearer";
            EXPECT_FALSE(box.Farther(c.Latitude + 21600 * 2, c.Longitude)) << "beyond the pole";
            EXPECT_FALSE(box.Farther(c.Latitude, c.Longitude + 21600 * 2)) << "beyond the date line";
            EXPECT_FALSE(box.Farther(NAN, c.Longitude)) << "no latitude";
        }
    }
    // Around no position on the globe nothing is ever left out.
    Alg::CDistanceBox nowhere(999666999.0, 999666999.0);
    nowhere.Narrow(10);
    EXPECT_FALSE(nowhere.Farther(3345, 2256));
}

}  // namespace
