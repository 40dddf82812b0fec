// Great-circle distances along paths.
#include "domain/sites/GpsPoint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the distance between two points for its scale, symmetry and zero, then that a path adds
// up its legs. Paths of no points or one point have length 0.
TEST(PathLength, DistancesOfPointsAndPaths) {
    // Metres in one minute of arc: half the circumference over 180 * 60 = 10800. Coordinates are
    // degrees and minutes run together, so 3345.25 to 3346.25 is one minute.
    const double minute = 6372.795 * 1000 * 3.14159265358979323846 / 10800;
    EXPECT_NEAR(minute, 1853.8, 0.05);
    double lat = 3345.25, lon = 2256.0, lat2 = 3346.25;
    EXPECT_DOUBLE_EQ(Alg::GreatCircleDistance(lat, lon, lat, lon), 0.0);
    EXPECT_NEAR(Alg::GreatCircleDistance(lat, lon, lat2, lon), minute, 1e-6);
    double a1 = 3300, b1 = 2200, a2 = 3310.5, b2 = 2230.25;
    EXPECT_DOUBLE_EQ(Alg::GreatCircleDistance(a1, b1, a2, b2), Alg::GreatCircleDistance(a2, b2, a1, b1));

    EXPECT_DOUBLE_EQ(GPS::PathLength({}), 0.0);
    EXPECT_DOUBLE_EQ(GPS::PathLength({GPS::PT(lat, lon)}), 0.0);
    const GPS::PT p1(3300, 2200), p2(3301, 2200), p3(3301, 2201);
    const double legs = Alg::GreatCircleDistance(3300, 2200, 3301, 2200) + Alg::GreatCircleDistance(3301, 2200, 3301, 2201);
    EXPECT_NEAR(GPS::PathLength({p1, p2, p3}), legs, 1e-9);
    EXPECT_GT(GPS::PathLength({p1, p2, p3}), GPS::PathLength({p1, p3}));
}

}  // namespace
