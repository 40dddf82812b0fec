// Geographic point helpers, stops, speeding, travel sheets and task checking.
#include "Oracles.h"
#include "Synthetic.h"
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "calccore/algorithms/CalcTasksAlg.h"
#include "calccore/algorithms/GeoPoint.h"
#include "calccore/algorithms/MoverIndex.h"
#include "calccore/algorithms/PointSeries.h"
#include "calccore/algorithms/ProcessTravelSheetAlg.h"
#include "calccore/algorithms/SpeedLimiterAlg.h"
#include "calccore/algorithms/SpeedLineIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>

using namespace AlgTest;

namespace {

// The path is made from the speed: 30 km/h over a period of 30 s gives 250 m, and a speed of 0
// gives a point that stands still. The period is independent of the spacing of the points, which
// the caller sets through `seconds`.
Device::CDeviceData GpsPoint(int id, double seconds, double lat, double lon, double kmh = 0, int period = 30) {
    Device::CDeviceData p = Point(id, seconds, 100, period, kmh * period / 3.6);
    p.SetLatitude(lat);
    p.SetLongitude(lon);
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Geographic point

TEST(GeoPoint, Text) {
    // Coordinates are minutes of arc: 3345.5 is 55 * 60 + 45.5, printed as 55 degrees and 45.5
    // minutes. Zero takes the letters S and W, because N and E need a positive value. Magnitudes
    // beyond 360 degrees (21600 minutes), the missing-coordinate value among them, are printed as
    // 360 with zero minutes, and the sign still picks the letter.
    const struct {
        double Lat, Lon;
        const char* Want;
    } rows[] = {
        {3345.5, 2256.123456, "N55'45.5000, E37'36.1234"},
        {0, 0, "S0'00.0000, W0'00.0000"},
        {-3345.5, -10.25, "S55'45.5000, W0'10.2500"},
        // Truncated, not rounded: 59.99999 minutes stay in their degree.
        {59.99999, 1.00009, "N0'59.9999, E0'01.0000"},
        {GPS::PT::NoCoordinate, GPS::PT::NoCoordinate, "N360'00.0000, E360'00.0000"},
        {21600.5, -30000, "N360'00.0000, W360'00.0000"},
    };
    for (const auto& row : rows) EXPECT_EQ(GPS::PT(row.Lat, row.Lon).ToString(), row.Want) << row.Want;
    EXPECT_EQ(GPS::PT().ToString(), "N360'00.0000, E360'00.0000");
}

TEST(GeoPoint, PairLayoutAndConstructors) {
    // `first` is the longitude (X), `second` the latitude (Y), whatever the pair's type.
    const GPS::PT fromDoubles(std::make_pair(2256.5, 3345.25));
    const GPS::PT fromLongs(std::make_pair(2256L, 3345L));
    // Negative integers show that the sign survives the conversion to double.
    const GPS::PT fromInts(std::make_pair(-2256, -3345));
    const struct {
        const char* Name;
        GPS::PT Point;
        double Lon, Lat;
    } rows[] = {
        {"Default", GPS::PT(), 999666999.0, 999666999.0}, {"LatitudeFirst", GPS::PT(3345.25, 2256.5), 2256.5, 3345.25},
        {"PairOfDoubles", fromDoubles, 2256.5, 3345.25},  {"PairOfLongs", fromLongs, 2256, 3345},
        {"PairOfInts", fromInts, -2256, -3345},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.Point.first, row.Lon) << row.Name;
        EXPECT_EQ(row.Point.second, row.Lat) << row.Name;
        EXPECT_EQ(row.Point.X(), row.Lon) << row.Name;
        EXPECT_EQ(row.Point.Longitude(), row.Lon) << row.Name;
        EXPECT_EQ(row.Point.Y(), row.Lat) << row.Name;
        EXPECT_EQ(row.Point.Latitude(), row.Lat) << row.Name;
    }
    // The expected values are read back from the measurement and not written as literals, so the
    // check holds whatever precision the measurement stores.
    Device::CDeviceData d(4);
    d.SetLatitude(3345.12345);
    d.SetLongitude(-2256.5);
    const GPS::PT ofData(d);
    EXPECT_EQ(ofData.Latitude(), d.Latitude());
    EXPECT_EQ(ofData.Longitude(), d.Longitude());
    GPS::PT moved;
    moved.SetX(1.5);
    moved.SetY(2.5);
    // The two-argument constructor takes the latitude first, so X = 1.5 and Y = 2.5 appear here in
    // reverse order.
    EXPECT_EQ(moved, GPS::PT(2.5, 1.5));
}

TEST(GeoPoint, ValidityAndEquality) {
    // Validity asks that each coordinate be more than 1 minute away from zero, on either side: 0.5
    // and -1.0 fail, -1.01 passes. A default point passes as well, since its large placeholder
    // meets that rule, so this check does not tell whether a point was ever set.
    EXPECT_TRUE(GPS::PT().IsValidGPS());
    EXPECT_FALSE(GPS::PT(3000, 0.5).IsValidGPS());
    EXPECT_FALSE(GPS::PT(-1.0, 3000).IsValidGPS());
    EXPECT_TRUE(GPS::PT(-1.01, -3000).IsValidGPS());
    // Near 2000 neighbouring doubles are about 2.3e-13 apart, so adding 1e-13 gives back the same
    // number. The 1e-11 used below does change the value, and must already count as a difference.
    EXPECT_TRUE(GPS::PT(3000, 2000) == GPS::PT(3000, 2000 + 1e-13));
    EXPECT_FALSE(GPS::PT(3000, 2000) != GPS::PT(3000, 2000 + 1e-13));
    EXPECT_FALSE(GPS::PT(3000, 2000) == GPS::PT(3000, 2000 + 1e-11));
    EXPECT_TRUE(GPS::PT(3000, 2000) != GPS::PT(3000 + 1e-11, 2000));
}

TEST(GeoPoint, PlaneAndEarthCentredCoordinates) {
    // This is 40,000 km divided by the 21600 minutes of a full circle. It differs from the 1853.77
    // m a minute that the great-circle distances use, so lengths from the two must not be mixed.
    EXPECT_DOUBLE_EQ(GPS::MetresPerMinute, 1851.851851851852);
    EXPECT_DOUBLE_EQ(GPS::PT(1.0, 0).ToSimpleY(), 1851.851851851852);
    EXPECT_DOUBLE_EQ(GPS::PT(0, 1.0).ToSimpleX(), 1851.851851851852);
    // 3600 minutes are 60 degrees north, where the cosine halves the length of a minute of
    // longitude.
    EXPECT_NEAR(GPS::PT(3600, 1.0).ToSimpleX(), 1851.851851851852 / 2, 1e-9);
    // 5400 minutes are 90 degrees. The large numbers are the equatorial and polar radii of the
    // WGS-84 ellipsoid in metres. At the south pole the longitude of 1234 must have no effect, as
    // X and Y are both 0 there.
    const struct {
        const char* Name;
        double Lat, Lon, X, Y, Z;
    } rows[] = {
        {"EquatorZeroMeridian", 0, 0, 6378137, 0, 0},
        {"NorthPole", 5400, 0, 0, 0, 6356752.314},
        {"EquatorNinetyEast", 0, 5400, 0, 6378137, 0},
        {"SouthPole", -5400, 1234, 0, 0, -6356752.314},
        // 45 N 45 E: N = a / sqrt(1 - e2 / 2).
        {"FortyFive", 2700, 2700, 3194419.145, 3194419.145, 4487348.409},
    };
    for (const auto& row : rows) {
        double x, y, z;
        GPS::ToECEF(GPS::PT(row.Lat, row.Lon), x, y, z);
        EXPECT_NEAR(x, row.X, 1e-3) << row.Name;
        EXPECT_NEAR(y, row.Y, 1e-3) << row.Name;
        EXPECT_NEAR(z, row.Z, 1e-3) << row.Name;
    }
}

TEST(GeoPoint, GreatCircleDistance) {
    // One minute of arc on a sphere of radius 6372.795 km: the second factor is pi / 10800, and
    // the product is about 1853.77 m.
    const double arc = 6372.795 * 1000 * 0.0002908882086657216;
    // The same point must give exactly 0, hence its zero tolerance. At 60 degrees north the wanted
    // value is only close to half an arc, because the great circle leaves the parallel, so that
    // row allows a millimetre. The antipodes are 10800 minutes apart, half the circumference,
    // where rounding in a distance formula shows most.
    const struct {
        const char* Name;
        double Lat1, Lon1, Lat2, Lon2, Want, Tolerance;
    } rows[] = {
        {"OneMinuteAlongAMeridian", 3000, 2000, 3001, 2000, arc, 1e-6},
        {"SamePoint", 3000, 2000, 3000, 2000, 0, 0},
        {"OneMinuteOfLongitudeAtSixtyNorth", 3600, 0, 3600, 1, arc / 2, 1e-3},
        {"Antipodes", 0, 0, 0, 10800, 6372795 * M_PI, 1e-3},
    };
    // Both entry points are held to the same values, so neither can take its arguments in another
    // order or use another radius.
    for (const auto& row : rows) {
        EXPECT_NEAR(Alg::GreatCircleDistance(row.Lat1, row.Lon1, row.Lat2, row.Lon2), row.Want, row.Tolerance)
            << row.Name;
        EXPECT_NEAR(GPS::PointsDistance(GPS::PT(row.Lat1, row.Lon1), GPS::PT(row.Lat2, row.Lon2)), row.Want,
                    row.Tolerance)
            << row.Name;
    }
}

TEST(GeoPoint, MeasurementPointDistance) {
    // A height of -1 or less means that none is set; the calls below pass -2 for it.
    auto at = [](double lat, double height) {
        Device::CDeviceData p;
        p.SetLatitude(lat);
        p.SetLongitude(2000);
        if (height > -1) p.SetHeight(height);
        return p;
    };
    const double arc = 6372.795 * 1000 * 0.0002908882086657216;
    EXPECT_NEAR(Alg::PointDistance(at(3000, -2), at(3001, -2)), arc, 1e-3);
    EXPECT_NEAR(arc, 1853.77, 0.01);
    // The height counts as the second leg of a right triangle: 1853.77 m along the ground and 100
    // m up give about 1856.5 m. On the next line one point has no height, so the ground distance
    // stands alone instead of a height of 0 being assumed.
    EXPECT_NEAR(Alg::PointDistance(at(3000, 0), at(3001, 100)), std::sqrt(arc * arc + 100 * 100), 1e-3);
    EXPECT_NEAR(Alg::PointDistance(at(3000, 0), at(3001, -2)), arc, 1e-3);
    Device::CDeviceData noFix;
    // A point without a fix gives 0 and not the distance from some default position.
    EXPECT_EQ(Alg::PointDistance(noFix, at(3001, 0)), 0);
}

// ---------------------------------------------------------------------------------------------
// Stops

namespace {

// The minimum duration is in days and the radius in metres. Ids of 0 ask for the whole series;
// other values limit the search to the points between those ids.
std::list<Alg::CStopover> Stops(const std::vector<Device::CDeviceData>& pts, double minDuration, double radius,
                                int fromId = 0, int toId = 0) {
    Alg::CPointSeries s(pts);
    Alg::CCalcStopoversAlg alg;
    alg.m_Params.m_MinDuration = minDuration;
    alg.m_Params.m_Radius = radius;
    return alg.ExecutePoints(s, fromId, toId);
}

// A car arriving at 30 km/h, points 30 s apart (250 m each), then parked for `parkedPoints`, then
// driving off.
std::vector<Device::CDeviceData> ArriveParkLeave(int parkedPoints) {
    std::vector<Device::CDeviceData> pts;
    double lat = 3000;
    // 250 m expressed in minutes of latitude, about 0.135. It has to match the path that 30 km/h
    // gives in 30 s, so that positions and speeds tell the same story.
    const double step = 250.0 / 1853.77;
    int id = 1;
    double t = 0;
    // The latitude is raised before the point is built, so the parked points that follow share the
    // place of the fifth and last arriving point.
    for (int i = 0; i < 5; ++i, t += 30) pts.push_back(GpsPoint(id++, t, lat += step, 2000, 30));
    for (int i = 0; i < parkedPoints; ++i, t += 30) pts.push_back(GpsPoint(id++, t, lat, 2000, 0));
    for (int i = 0; i < 3; ++i, t += 30) pts.push_back(GpsPoint(id++, t, lat += step, 2000, 30));
    return pts;
}

}  // namespace

// Points 1 to 4 each see a mover 250 m away after 30 s and are rejected. Point 5 is still moving
// itself, but points 6 to 25 stand at its place and point 26 is the first mover beyond 100 m, 630
// s later. A start point therefore needs a fix, not a speed of 0.
TEST(Stops, ArrivingCarStopsAtItsLastMovingPoint) {
    const auto pts = ArriveParkLeave(20);
    const auto stops = Stops(pts, 300 * Second, 100);
    ASSERT_EQ(stops.size(), 1u);
    const Alg::CStopover& s = stops.front();
    EXPECT_EQ(s.FirstDataId, 5);
    EXPECT_EQ(s.LastDataId, 25);
    EXPECT_EQ(s.MovingId, 26);
    // Index 25 holds id 26, the moving point; the stop ends one second before it.
    EXPECT_NEAR(s.ToTime.Val, pts[25].Time().Val - Second, 1e-9);
}

TEST(Stops, DurationAndDistanceBoundaries) {
    // 10:00:00 parked, moving point at 10:00:30: the stop ends at 10:00:29.
    std::vector<Device::CDeviceData> pts{GpsPoint(1, 0, 3000, 2000), GpsPoint(2, 30, 3000, 2000),
                                         GpsPoint(3, 60, 3001, 2000, 30)};
    // From the first point to the mover it is 60 s, so a minimum of 59 s gives a stop. The equal
    // case takes its minimum from the same subtraction of times as the search, because a typed 60
    // s could differ in the last bits. A radius of 1900 m lies beyond the 1853.77 m to point 3, so
    // nothing ends that stop and it lasts until the last point.
    const struct {
        const char* Name;
        double MinDuration, Radius;
        std::size_t Count;
    } rows[] = {
        {"LongerThanMinimum", 59 * Second, 100, 1},
        {"EqualToMinimumIsNoStop", pts[2].Time().Val - pts[0].Time().Val, 100, 0},
        {"RadiusBeyondTheDistanceRunsToTheEnd", 59 * Second, 1900, 1},
    };
    for (const auto& row : rows) {
        const auto stops = Stops(pts, row.MinDuration, row.Radius);
        ASSERT_EQ(stops.size(), row.Count) << row.Name;
    }
    const auto ended = Stops(pts, 59 * Second, 100).front();
    EXPECT_EQ(ended.MovingId, 3);
    EXPECT_NEAR(ended.ToTime.Val, At(59), 1e-9);
    // A mover exactly at the radius ends the stop; a hair further out it does not.
    const double exact = static_cast<double>(
        Alg::GreatCircleDistance(pts[0].Latitude(), pts[0].Longitude(), pts[2].Latitude(), pts[2].Longitude()));
    EXPECT_EQ(Stops(pts, 59 * Second, exact).front().MovingId, 3);
    EXPECT_EQ(Stops(pts, 59 * Second, exact + 1e-6).front().MovingId, 0);
    const auto open = Stops(pts, 59 * Second, 1900).front();
    // An id and a time of 0 mark a stop that no moving point has ended; its end is then the time
    // of the last point, without the second taken off.
    EXPECT_EQ(open.MovingId, 0);
    EXPECT_EQ(open.MovingTime.Val, 0);
    EXPECT_EQ(open.LastDataId, 3);
    EXPECT_NEAR(open.ToTime.Val, At(60), 1e-9);
}

// Half a minute of latitude is about 927 m, far outside the radius of 100 m, yet points 2 and 3 do
// not end the stop because their speed is 0. Both conditions, moving and far enough, must hold for
// the same point.
TEST(Stops, DriftWhileParkedAndMissingRange) {
    // Positions beyond the radius with speed 0 stay within one stop.
    std::vector<Device::CDeviceData> pts{GpsPoint(1, 0, 3000, 2000), GpsPoint(2, 60, 3000.5, 2000),
                                         GpsPoint(3, 120, 3000, 2000.5), GpsPoint(4, 180, 3002, 2000, 40)};
    const auto stops = Stops(pts, 60 * Second, 100);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops.front().MovingId, 4);
    EXPECT_TRUE(Stops({}, 60 * Second, 100).empty());
    // An id that is not in the series gives no stops, not a search of the whole series.
    EXPECT_TRUE(Stops(pts, 60 * Second, 100, 99).empty());
    // Up to point 2 only: the stop runs to the end of the range.
    const auto part = Stops(pts, 30 * Second, 100, 1, 2);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part.front().LastDataId, 2);
}

// With a radius of 0 any moving point is far enough, and with a minimum of 0 any positive time is
// long enough. Points 1 and 2 each get a stop of their own. Point 3 has nothing after it, so its
// duration is 0, which is not more than 0.
TEST(Stops, WithoutParametersEveryFixFollowedByAMoverIsAStop) {
    std::vector<Device::CDeviceData> pts{GpsPoint(1, 0, 3000, 2000, 10), GpsPoint(2, 30, 3000.1, 2000, 10),
                                         GpsPoint(3, 60, 3000.2, 2000, 10)};
    EXPECT_EQ(Stops(pts, 0, 0).size(), 2u);
}

namespace {

// Points wandering in clouds of a few tens of metres around a few centres, with random speeds
// (a third of them 0) and some without a fix: many moving points near every radius.
std::vector<Device::CDeviceData> Clouds(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Device::CDeviceData> pts;
    double lat = 3345, lon = 2257;
    for (std::size_t i = 0; i < count; ++i) {
        // About one point in a hundred moves the centre, by at most 0.1 minute or some 185 m of
        // latitude. Around it the points scatter by up to 0.015 minute, some 28 m of latitude,
        // which is why the tests pick radii around that size.
        if (unit(rng) < 0.01) {
            lat += (unit(rng) - 0.5) * 0.2;
            lon += (unit(rng) - 0.5) * 0.2;
        }
        const double kmh = unit(rng) < 0.33 ? 0 : unit(rng) * 20;
        // C++ leaves the order of the draws inside this call open, so another compiler may build
        // another cloud from the same seed. Tests should compare two results over one series and
        // not expect fixed numbers from it.
        Device::CDeviceData p = GpsPoint(static_cast<int>(i + 1), 10.0 * static_cast<double>(i),
                                         lat + (unit(rng) - 0.5) * 0.03, lon + (unit(rng) - 0.5) * 0.03, kmh, 10);
        // A latitude of 0 is within 1 minute of zero and so makes the fix invalid.
        if (unit(rng) < 0.05) p.SetLatitude(0);
        pts.push_back(p);
    }
    return pts;
}

}  // namespace

TEST(Stops, SameAsTheLiteralScan) {
    // Durations are in seconds and radii in metres. The rows with a minimum of 86400 s reject
    // every candidate, since 5000 points 10 s apart cover less than 14 hours: both searches must
    // return nothing, and the literal one advances point by point. Creeping parkings have a small
    // path at each parked point, so they are full of movers that are still inside the radius. With
    // 3 m of creep, a radius of 2 m falls among the distances that occur.
    const struct {
        const char* Name;
        bool LongParkings;
        double ParkedJitter;  // metres a parked point may creep; 0: parked points stand still
        bool Clouds;
        double MinDuration, Radius;
    } rows[] = {
        {"ShortParkings", false, 0, false, 300, 50},
        {"LongParkingsShorterThanMinimum", true, 0, false, 86400, 100},
        {"NoParameters", false, 0, false, 0, 0},
        {"CreepingParkingsShorterThanMinimum", true, 3, false, 86400, 100},
        {"CreepingShortParkings", false, 3, false, 600, 20},
        {"RadiusAtTheCreepingScale", false, 3, false, 120, 2},
        {"CloudsSmallRadius", false, 0, true, 60, 15},
        {"CloudsRadiusAtTheirSize", false, 0, true, 300, 28},
        {"CloudsLargeRadius", false, 0, true, 900, 400},
    };
    for (const auto& row : rows) {
        SyntheticOptions o;
        o.Points = 5000;
        o.LongParkings = row.LongParkings;
        o.ParkedJitter = row.ParkedJitter;
        const auto pts = row.Clouds ? Clouds(o.Points, 5) : SyntheticDrive(o);
        const auto fast = Stops(pts, row.MinDuration * Second, row.Radius);
        const auto literal = LiteralStopovers(pts, row.MinDuration * Second, row.Radius);
        // The sizes must agree before the loop below, which advances both iterators and tests just
        // one of them for the end.
        ASSERT_EQ(fast.size(), literal.size()) << row.Name;
        auto a = fast.begin();
        for (auto b = literal.begin(); b != literal.end(); ++a, ++b) {
            // Equality of stops does not look at every field: two stops that differ in FromTime
            // are equal, as DistanceParametersAndText shows. The times are therefore compared
            // separately and bit for bit, without a tolerance.
            EXPECT_EQ(*a, *b) << row.Name;
            EXPECT_EQ(a->ToTime.Val, b->ToTime.Val) << row.Name;
            EXPECT_EQ(a->MovingTime.Val, b->MovingTime.Val) << row.Name;
        }
    }
}

TEST(Stops, WholeSeriesEqualsItsStoredPieces) {
    // The series stored in pieces of one shift, each with ids of its own (scattered in one
    // layout): the same stops at the same times, and the same speeding.
    SyntheticOptions o;
    o.Points = 12000;
    o.ParkedJitter = 3;
    const auto whole = SyntheticDrive(o);
    std::mt19937 rng(11);
    for (const bool scattered : {false, true}) {
        std::vector<Device::CDeviceData> joined;
        int nextId = 700000;
        // 2880 points at 10 s are 8 hours, so 12000 points give four full pieces and one of 480
        // points.
        for (std::size_t from = 0; from < whole.size(); from += 2880) {
            const std::size_t to = std::min(whole.size(), from + 2880);
            std::vector<int> ids(to - from);
            std::iota(ids.begin(), ids.end(), nextId);
            // Each piece leaves a gap of 500 unused ids before the next, so an id cannot be turned
            // into an index by subtracting the first one.
            nextId += static_cast<int>(ids.size()) + 500;
            // The shuffle changes just the ids. The points stay in time order, so a search that
            // relies on ids rising with time gives a different result in this layout.
            if (scattered) std::shuffle(ids.begin(), ids.end(), rng);
            for (std::size_t i = from; i < to; ++i) {
                Device::CDeviceData p = whole[i];
                p.SetId(ids[i - from]);
                joined.push_back(p);
            }
        }
        const auto a = Stops(whole, 300 * Second, 30);
        const auto b = Stops(joined, 300 * Second, 30);
        ASSERT_EQ(a.size(), b.size()) << scattered;
        // Guards against a pass without content, with two empty or nearly empty lists that agree.
        ASSERT_GT(a.size(), 5u);
        // Ids differ between the two series by design, so the stops are matched by their times.
        for (auto i = a.begin(), k = b.begin(); i != a.end(); ++i, ++k) {
            EXPECT_EQ(i->FromTime.Val, k->FromTime.Val) << scattered;
            EXPECT_EQ(i->ToTime.Val, k->ToTime.Val) << scattered;
            EXPECT_EQ(i->MovingTime.Val, k->MovingTime.Val) << scattered;
        }
        // No lines at all, so the maximum speed of 60 handed in below applies to every point.
        const auto lines = Alg::CSpeedLineIndex({});
        Alg::CPointSeries sw(whole), sj(joined);
        const auto x = Alg::CSpeedLimiterAlg::CalcPoints(sw, 60, lines);
        const auto y = Alg::CSpeedLimiterAlg::CalcPoints(sj, 60, lines);
        // The speeding points are keyed by id, which differs between the layouts, so here just
        // their number can be compared.
        EXPECT_EQ(x.Overspeeds.size(), y.Overspeeds.size());
        EXPECT_EQ(x.FromTime.Val, y.FromTime.Val);
        EXPECT_EQ(x.ToTime.Val, y.ToTime.Val);
        EXPECT_EQ(x.IntervalPath, y.IntervalPath);
        EXPECT_EQ(x.OverspeedPath, y.OverspeedPath);
    }
}

TEST(Stops, MovingPointAwayIsTheFirstOneAtTheRadius) {
    // Every moving point of the clouds asked from every candidate: the index answers what a
    // scan of the points answers, for radii on both sides of the distances that occur.
    const auto pts = Clouds(1500, 9);
    Alg::CPointSeries s(pts);
    Alg::CMoverIndex index(s);
    for (const double radius : {0.0, 1.0, 10.0, 27.5, 60.0, 5000.0}) {
        // Every seventh point serves as a start, each with a window of at most 400 points, which
        // keeps the literal scan short while the ranges still begin and end at many different
        // places.
        for (std::size_t from = 0; from < pts.size(); from += 7) {
            const std::size_t to = std::min(pts.size(), from + 400);
            // The end of the range is the answer when no point qualifies. The start itself is
            // never a candidate, so the scan begins one point after it.
            std::size_t want = to;
            for (std::size_t k = from + 1; k < to; ++k) {
                if (Alg::IsMovingPoint(pts[k]) &&
                    Alg::GreatCircleDistance(pts[from].Latitude(), pts[from].Longitude(), pts[k].Latitude(),
                                             pts[k].Longitude()) >= radius) {
                    want = k;
                    break;
                }
            }
            ASSERT_EQ(index.FirstMoverAway(from, to, radius), want) << "radius " << radius << " from " << from;
        }
    }
    // A radius equal to a distance that occurs: that point is away.
    const double exact =
        Alg::GreatCircleDistance(pts[0].Latitude(), pts[0].Longitude(), pts[40].Latitude(), pts[40].Longitude());
    std::size_t want = pts.size();
    for (std::size_t k = 1; k < pts.size(); ++k)
        if (Alg::IsMovingPoint(pts[k]) && Alg::GreatCircleDistance(pts[0].Latitude(), pts[0].Longitude(),
                                                                   pts[k].Latitude(), pts[k].Longitude()) >= exact) {
            want = k;
            break;
        }
    // The comparison includes equality, so an index that prunes groups of points by their distance
    // must not drop one that lies exactly at the radius.
    EXPECT_EQ(index.FirstMoverAway(0, pts.size(), exact), want);
}

TEST(Stops, DistanceParametersAndText) {
    std::vector<Device::CDeviceData> pts{Point(1, 0, 100), GpsPoint(2, 30, 3000, 2000),
                                         GpsPoint(3, 60, 3001, 2000, 30)};
    Alg::CPointSeries s(pts);
    Alg::CStopover stop;
    stop.FirstDataId = 1;
    stop.MovingId = 3;
    // Point 1 has no fix, so the distance is measured from point 2, the first one with a position,
    // to the mover one minute of latitude away.
    EXPECT_NEAR(Alg::CCalcStopoversAlg::CalcStopoverDistance(s, stop), 1853.77, 0.01);
    stop.MovingId = 0;
    // Without a moving point there is no end to measure to, and the distance is 0.
    EXPECT_EQ(Alg::CCalcStopoversAlg::CalcStopoverDistance(s, stop), 0);
    // Nothing before the moving point has a fix: start and end coincide.
    std::vector<Device::CDeviceData> blind{Point(1, 0, 100), GpsPoint(2, 30, 3001, 2000, 30)};
    Alg::CPointSeries b(blind);
    stop.MovingId = 2;
    EXPECT_EQ(Alg::CCalcStopoversAlg::CalcStopoverDistance(b, stop), 0);

    Alg::CStopoverParams p;
    p.m_Radius = 12.7;
    p.m_MinDuration = 5.0 / 1440;
    Alg::CStopoverParams back;
    back.RestoreState(p.Params());
    // The saved text keeps whole metres: 12.7 comes back as 12, cut off and not rounded to 13. The
    // duration of 5 minutes survives to within the tolerance.
    EXPECT_EQ(back.m_Radius, 12);
    EXPECT_NEAR(back.m_MinDuration.Val, 5.0 / 1440, 1e-9);

    Alg::CStopover x, y;
    x.FirstDataId = y.FirstDataId = 4;
    y.FromTime = 5;
    // The stops differ in FromTime and are still equal.
    EXPECT_EQ(x, y);
    EXPECT_NE(x.ToString().find("FirstDataId: 4, LastDataId: 0, MovingId: 0 }"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Speeding

namespace {

// The width is that of the whole corridor: a point counts as near up to half of it on either side,
// as CorridorEdge checks with 20 m and offsets of 9.8 and 10.2 m.
SpeedLimit::CSpeedLimitLine Line(int id, double maxSpeed, double width, std::list<GPS::PT> points) {
    SpeedLimit::CSpeedLimitLine line;
    line.SetId(id);
    line.SetMaxSpeed(maxSpeed);
    line.SetWidth(width);
    line.SetPoints(points);
    return line;
}

}  // namespace

TEST(Speeding, CorridorEdge) {
    // A road along the parallel 3000' from longitude 2000' to 2001', 20 m wide.
    const auto line = Line(1, 60, 20, {GPS::PT(3000, 2000), GPS::PT(3000, 2001)});
    const double metre = 1.0 / 1855.3;  // minutes of latitude per metre here (WGS-84 meridian)
    // The offsets lie 0.2 m to either side of the 10 m edge, close enough to catch a wrong scale
    // for latitude. The last point is on the parallel of the road but 3.5 minutes past its end, so
    // the line must not be extended beyond its last vertex.
    const struct {
        const char* Name;
        double Lat, Lon;
        bool Near;
    } rows[] = {
        {"OnTheRoad", 3000, 2000.5, true},
        {"InsideTheEdge", 3000 + 9.8 * metre, 2000.5, true},
        {"OutsideTheEdge", 3000 - 10.2 * metre, 2000.5, false},
        {"NearTheFirstVertex", 3000 + 9.5 * metre, 2000, true},
        {"OutsideTheBox", 3000, 2004.5, false},
    };
    Alg::CSpeedLineIndex index({line});
    for (const auto& row : rows) {
        EXPECT_EQ(Alg::IsNearLine(line, GPS::PT(row.Lat, row.Lon)), row.Near) << row.Name;
        // The index must agree with the direct test for each row; 0 is the position of the only
        // line in the list handed to it.
        EXPECT_EQ(index.IsNear(0, GPS::PT(row.Lat, row.Lon)), row.Near) << row.Name;
    }
}

TEST(Speeding, LimitsAndPaths) {
    const auto town = Line(1, 60, 40, {GPS::PT(3000, 2000), GPS::PT(3000, 2001)});
    const auto motorway = Line(2, 150, 40, {GPS::PT(3100, 2000), GPS::PT(3100, 2001)});
    Alg::CSpeedLineIndex lines({town, motorway});
    // Path and speed are set apart from each other here and need not agree, so that sums of paths
    // stay small round numbers. The longitude 2000.5 is halfway along both roads, and the latitude
    // alone decides which road, if any, the point is on.
    auto at = [](int id, double seconds, double lat, double kmh, double path) {
        Device::CDeviceData p = GpsPoint(id, seconds, lat, 2000.5, kmh, 60);
        p.SetPath(path);
        p.SetSpeed(kmh);
        return p;
    };
    {
        std::vector<Device::CDeviceData> pts{at(1, 0, 3050, 100, 10), at(2, 60, 3050, 50, 20),
                                             at(3, 120, 3050, 100, 30), at(4, 180, 3050, 50, 7)};
        Alg::CPointSeries s(pts);
        const auto r = Alg::CSpeedLimiterAlg::CalcPoints(s, 90, lines);
        EXPECT_TRUE(r.IsOverspeed);
        // Points 1 and 3 are over 90, which gives 10 + 30 = 40. The interval runs from the first
        // speeding point to the last and includes the slower point between them: 10 + 20 + 30 =
        // 60. The total adds the 7 of point 4.
        EXPECT_DOUBLE_EQ(r.OverspeedPath, 40);
        EXPECT_DOUBLE_EQ(r.IntervalPath, 60);
        EXPECT_DOUBLE_EQ(r.TotalPath, 67);
        EXPECT_DOUBLE_EQ(r.TopSpeed, 100);
        EXPECT_DOUBLE_EQ(r.AllowedSpeed, 90);
        EXPECT_DOUBLE_EQ(r.FromTime.Val, At(0));
        EXPECT_DOUBLE_EQ(r.ToTime.Val, At(120));
        // The map goes from the id of a speeding point to the limit that applied there, not to the
        // speed driven.
        EXPECT_EQ(r.Overspeeds, (std::map<int, double>{{1, 90}, {3, 90}}));
    }
    {
        // In town 70 is too fast whatever the car's maximum; on the motorway 140 is allowed; a
        // point at exactly the limit is not speeding.
        std::vector<Device::CDeviceData> pts{at(1, 0, 3000, 70, 5), at(2, 60, 3100, 140, 5), at(3, 120, 3050, 90, 5)};
        Alg::CPointSeries s(pts);
        const auto r = Alg::CSpeedLimiterAlg::CalcPoints(s, 90, lines);
        // The recorded limit is the 60 of the town and not the car's 90. The 140 on the motorway
        // passes because the line's 150 replaces the car's limit even when it is higher.
        EXPECT_EQ(r.Overspeeds, (std::map<int, double>{{1, 60}}));
        EXPECT_DOUBLE_EQ(r.IntervalPath, 5);
        // A single speeding point starts and ends the interval, so both times are the same and the
        // interval path is that point's own 5.
        EXPECT_EQ(r.FromTime.Val, r.ToTime.Val);
    }
    {
        Alg::CPointSeries empty(std::vector<Device::CDeviceData>{});
        const auto r = Alg::CSpeedLimiterAlg::CalcPoints(empty, 180, lines);
        EXPECT_FALSE(r.IsOverspeed);
        EXPECT_EQ(r.TotalPath, 0);
        EXPECT_EQ(r.FromTime.Val, 0);
        // The limit handed in is returned even when there is no point to judge; the times and
        // paths stay 0.
        EXPECT_EQ(r.AllowedSpeed, 180);
    }
}

TEST(Speeding, IndexFindsWhatTheLiteralWalkFinds) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> lat(2990, 3010), lon(1990, 2010), len(-0.8, 0.8), width(5, 400);
    std::vector<SpeedLimit::CSpeedLimitLine> lines;
    // The same lines in the same order as the vector: the index takes a list, the literal walk a
    // vector, and the answers are compared as positions.
    std::list<SpeedLimit::CSpeedLimitLine> list;
    for (int i = 0; i < 200; ++i) {
        const double a = lat(rng), b = lon(rng);
        lines.push_back(
            Line(i + 1, 40 + i % 5 * 20, width(rng),
                 {GPS::PT(a, b), GPS::PT(a + len(rng), b + len(rng)), GPS::PT(a + len(rng), b + len(rng))}));
        list.push_back(lines.back());
    }
    // One line spread over the whole region, so that the grid keeps it aside.
    lines.push_back(Line(999, 30, 3000, {GPS::PT(2000, 1000), GPS::PT(4000, 3000)}));
    list.push_back(lines.back());
    Alg::CSpeedLineIndex index(list);
    std::size_t hintFast = Alg::CSpeedLineIndex::npos, hintLiteral = static_cast<std::size_t>(-1);
    int found = 0;
    for (int i = 0; i < 4000; ++i) {
        const GPS::PT p(lat(rng), lon(rng));
        // Where corridors overlap, the remembered line comes first and then the lowest position,
        // so a search by grid cells has to keep that order and not return whichever line it meets
        // first.
        const std::size_t a = index.FindLine(p, hintFast);
        const std::size_t b = LiteralFindLine(lines, p, hintLiteral);
        ASSERT_EQ(a, b) << i;
        if (a != Alg::CSpeedLineIndex::npos) {
            // A miss leaves the old hint in place, so the next point is tried against a line that
            // may be far away. Both hints move together, as the assertion has just shown the
            // results to be equal.
            hintFast = hintLiteral = a;
            ++found;
        }
    }
    // Makes sure that hits occur and the comparison does not consist of misses alone.
    EXPECT_GT(found, 100);
}

// ---------------------------------------------------------------------------------------------
// Travel sheets

namespace {

Site::CSite Circle(int id, double lat, double lon, double radius) {
    Site::CSite s;
    s.SetId(id);
    s.SetLatitude(lat);
    s.SetLongitude(lon);
    s.SetRadius(radius);
    return s;
}

// Replaces the path of 0 that a standing point gets, so the path sums of a visit can be checked
// without any speed.
Device::CDeviceData Drive(int id, double seconds, double lat, double path) {
    Device::CDeviceData p = GpsPoint(id, seconds, lat, 2000);
    p.SetPath(path);
    return p;
}

}  // namespace

TEST(TravelSheets, VisitsInRouteOrder) {
    // Positions along a meridian, a point every minute of arc (about 1854 m).
    std::vector<Device::CDeviceData> pts;
    // Point i + 1 is at latitude 3000 + i and time 60 * i, with a path of 10 + i, so each expected
    // value below can be read off the index.
    for (int i = 0; i < 10; ++i) pts.push_back(Drive(i + 1, 60.0 * i, 3000 + i, 10 + i));
    Alg::CPointSeries s(pts);
    const auto a = Circle(1, 3002, 2000, 100);   // holds point 3 only
    const auto b = Circle(2, 3005, 2000, 2000);  // holds points 5, 6, 7
    const auto never = Circle(3, 3500, 2000, 100);
    // The radius is the computed distance from point 9 to the centre, so that point lies on the
    // circle to the last bit.
    const auto edge =
        Circle(4, 3009, 2000,
               static_cast<double>(Alg::GreatCircleDistance(pts[8].Latitude(), pts[8].Longitude(), 3009, 2000)));
    TravelSheet::CTravelSheet sheet(11);
    sheet.SetName("Рейс");
    // The route names site 1 twice and has one site that is never reached; the result still has
    // one entry for each stop of the route, in route order.
    const auto info = Alg::CProcessTravelSheetAlg::ProcessPoints(sheet, s, {a, never, b, a, edge});
    EXPECT_EQ(info.Sheet.Name(), "Рейс");
    ASSERT_EQ(info.Sites.size(), 5u);
    auto it = info.Sites.begin();
    const Alg::CSiteInfo first = *it++, missed = *it++, second = *it++, again = *it++, last = *it++;
    EXPECT_DOUBLE_EQ(first.FromTime.Val, At(120));
    EXPECT_DOUBLE_EQ(first.Duration.Val, 0);
    // FromPath sums the points before the visit, here 10 + 11, and ToPath also includes the points
    // inside the circle, here the 12 of point 3. With one point inside, the visit has a duration
    // of 0.
    EXPECT_DOUBLE_EQ(first.FromPath, 10 + 11);
    EXPECT_DOUBLE_EQ(first.ToPath, 10 + 11 + 12);
    EXPECT_EQ(missed.SiteId, 3);
    EXPECT_EQ(missed.FromTime.Val, 0);
    EXPECT_EQ(missed.ToPath, 0);
    // The missed site does not move the search on.
    EXPECT_DOUBLE_EQ(second.FromTime.Val, At(240));
    // The circle of 2000 m reaches one minute of latitude (about 1854 m) to either side but not
    // two, so points 5 to 7 are inside, at 240 to 360 s.
    EXPECT_DOUBLE_EQ(second.ToTime.Val, At(360));
    EXPECT_DOUBLE_EQ(second.FromPath, 10 + 11 + 12 + 13);
    EXPECT_DOUBLE_EQ(second.ToPath, 10 + 11 + 12 + 13 + 14 + 15 + 16);
    // The first site is not met again after the second one.
    EXPECT_EQ(again.FromTime.Val, 0);
    // A point exactly on the circle is outside; the series ends inside.
    EXPECT_DOUBLE_EQ(last.FromTime.Val, At(540));
    EXPECT_DOUBLE_EQ(last.ToTime.Val, At(540));

    EXPECT_TRUE(Alg::CProcessTravelSheetAlg::ProcessPoints(sheet, s, {}).Sites.empty());
}

// ---------------------------------------------------------------------------------------------
// Tasks

namespace {

// The zone is a square reaching one minute of arc to each side of (3000, 2000). Latitudes and
// longitudes are paired by position, so both lists must have the same length and order of corners.
Car::CCarTask Task(double fromSeconds, double toSeconds) {
    Car::CCarTask t(1);
    t.SetCarId(5);
    t.SetValidFrom(At(fromSeconds));
    t.SetValidTo(At(toSeconds));
    t.SetLatitudes({2999, 3001, 3001, 2999});
    t.SetLongitudes({1999, 1999, 2001, 2001});
    return t;
}

}  // namespace

TEST(Tasks, StateFromTheSeries) {
    const auto inside = [](int id, double seconds) { return GpsPoint(id, seconds, 3000, 2000); };
    const auto outside = [](int id, double seconds) { return GpsPoint(id, seconds, 3100, 2000); };
    Device::CDeviceData blind = Point(9, 120, 100);
    // State 0 is a task done, 1 one still open and 2 one whose time is over. Both ends of the
    // valid period belong to it, so points at exactly 60 s and 600 s count. In the rows with
    // points Now is 0, so a state of 2 there comes from the point at 601 s; the visit at 602 s is
    // too late. Without points the clock decides: 600 is still open, 601 is not.
    const struct {
        const char* Name;
        std::vector<Device::CDeviceData> Points;
        double From, To, Now;
        int State;
        int DonePoint;
    } rows[] = {
        {"InsideAtValidFrom", {outside(1, 0), inside(2, 60)}, 60, 600, 0, 0, 2},
        {"VisitBeforeValidFrom", {inside(1, 0), outside(2, 60)}, 60, 600, 0, 1, 0},
        {"PointWithoutFix", {blind}, 60, 600, 0, 1, 0},
        {"InsideAtValidTo", {outside(1, 0), inside(2, 600)}, 60, 600, 0, 0, 2},
        {"AfterValidToEndsTheScan", {outside(1, 0), outside(2, 601), inside(3, 602)}, 60, 600, 0, 2, 0},
        {"EmptyStillValid", {}, 60, 600, 600, 1, 0},
        {"EmptyExpired", {}, 60, 600, 601, 2, 0},
    };
    for (const auto& row : rows) {
        Alg::CPointSeries s(row.Points);
        Car::CCarTask t = Task(row.From, row.To);
        Alg::CCalcTasksAlg::ExecuteTask(s, t, At(row.Now));
        EXPECT_EQ(t.State(), row.State) << row.Name;
        // DonePoint is checked for done tasks only; the 0 in the other rows is just a filler.
        if (row.State == 0) { EXPECT_EQ(t.DonePoint(), row.DonePoint) << row.Name; }
    }
}

TEST(Tasks, WorkerWaitsFromTheStartOfEachPass) {
    // Passes of 1200, 4000 and 500 ms on a tick counter about to wrap; the stop comes during the
    // wait after the third pass.
    Alg::CCalcTasksAlg alg;
    // 256 ticks before the wrap: after the first pass of 1200 the counter reads 944. Subtracting
    // the start from it in unsigned arithmetic still gives 1200, whereas comparing the two values
    // directly would not work.
    unsigned tick = 0xFFFFFF00u;
    const unsigned durations[] = {1200, 4000, 500};
    int passes = 0;
    std::vector<int> waits;
    Alg::CCalcTasksAlg::CEnvironment env;
    env.Now = [] { return System::TDateTime(At(0)); };
    env.TickCount = [&] { return tick; };
    env.FindCars = [&](const System::TDateTime&) {
        tick += durations[passes++];
        std::map<int, Car::CCarTask> cars;
        // `passes` has already been raised, so the passes report cars 1, 2 and 3 in turn, and the
        // cache shows which pass filled it.
        cars[passes] = Task(0, 1);
        return cars;
    };
    env.WaitStop = [&](int ms) {
        // A call with 0 just asks whether to stop, without waiting; it is answered with no and
        // kept out of the recorded waits.
        if (ms == 0) return false;
        waits.push_back(ms);
        tick += static_cast<unsigned>(ms);
        return passes == 3;
    };
    alg.SetEnvironment(env);
    EXPECT_EQ(alg.WorkThread(), 0);
    EXPECT_EQ(passes, 3);
    // Passes start 3000 ms apart: 3000 - 1200 = 1800 and 3000 - 500 = 2500. The second pass takes
    // 4000 ms, longer than that, so the third follows without a wait.
    EXPECT_EQ(waits, (std::vector<int>{1800, 2500}));
    const auto cache = alg.CachedCarsWithIncompleteTasks();
    // Each pass replaces the cache and does not add to it, so just car 3 of the last pass remains.
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.begin()->first, 3);
}

TEST(Tasks, WorkerThreadStopsDuringItsWait) {
    Alg::CCalcTasksAlg alg;
    // Atomic because the worker thread raises it while the test thread reads it.
    std::atomic<int> passes{0};
    Alg::CCalcTasksAlg::CEnvironment env;
    env.FindCars = [&](const System::TDateTime&) {
        ++passes;
        return std::map<int, Car::CCarTask>{{8, Task(0, 1)}};
    };
    alg.SetEnvironment(env);
    ASSERT_TRUE(alg.StartThread());
    while (alg.CachedCarsWithIncompleteTasks().empty()) std::this_thread::yield();
    // The loop above ends once the first pass has filled the cache. The stop then has to break
    // into the wait before the second pass, which is why the count of passes stays at 1.
    EXPECT_TRUE(alg.StopThread(1000, 30, false, false));
    EXPECT_FALSE(alg.IsRunning());
    EXPECT_EQ(passes.load(), 1);
    EXPECT_EQ(alg.ExitCode(), 0);
}
