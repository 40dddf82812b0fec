// Corridors of speed-limit lines: the boundary of the corridor, the bounding box, the cache of
// earth-centred points, and which line FindNearLine keeps when corridors overlap.
#include "calccore/algorithms/GeoPoint.h"
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "foundation/Helper/Geometry.h"
#include "tests/calccoredomain/DomainDb.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using GPS::PT;
using SpeedLimit::CSpeedLimitLine;
using SpeedLimit::CSpeedLimitsRef;

CSpeedLimitLine MakeLine(int id, std::list<PT> points, double width) {
    CSpeedLimitLine line;
    line.SetId(id);
    line.SetPoints(points);
    line.SetWidth(width);
    return line;
}

// The WGS-84 conversion written out here, apart from the code under test.
struct Vec {
    double x, y, z;
};
Vec Ecef(const PT& p) {
    const double pi = 3.14159265358979323846;
    const double a = 6378137.0, e2 = 0.00669437999014;
    const double phi = p.Latitude() * pi / 10800, lambda = p.Longitude() * pi / 10800;
    const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    return {n * std::cos(phi) * std::cos(lambda), n * std::cos(phi) * std::sin(lambda), n * (1 - e2) * std::sin(phi)};
}
double PointToSegment(const Vec& p, const Vec& a, const Vec& b) {
    const Vec ab{b.x - a.x, b.y - a.y, b.z - a.z}, ap{p.x - a.x, p.y - a.y, p.z - a.z};
    double t = (ab.x * ap.x + ab.y * ap.y + ab.z * ap.z) / (ab.x * ab.x + ab.y * ab.y + ab.z * ab.z);
    t = std::clamp(t, 0.0, 1.0);
    const Vec d{ap.x - t * ab.x, ap.y - t * ab.y, ap.z - t * ab.z};
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Near Moscow: about 530 m of road east along 55°00' north (lines keep their points dense: the
// corridor is measured to straight chords through the earth).
const PT kA(3300, 2250), kB(3300, 2250.5);
const PT kBeside(3300.1, 2250.25);  // about 186 m north of the middle of the road

// The distance the corridor test measures for kBeside, taken with the same helpers.
double MeasuredDistance() {
    double px, py, pz, ax, ay, az, bx, by, bz;
    GPS::ToECEF(kBeside, px, py, pz);
    GPS::ToECEF(kA, ax, ay, az);
    GPS::ToECEF(kB, bx, by, bz);
    return Helper::SegmentsDistance(px, py, pz, px, py, pz, bx, by, bz, ax, ay, az);
}

TEST(SpeedLimitCorridor, DistanceIsTheChordToTheSegment) {
    const double d = MeasuredDistance();
    EXPECT_NEAR(d, PointToSegment(Ecef(kBeside), Ecef(kA), Ecef(kB)), 1e-6);
    EXPECT_NEAR(d, 185.7, 0.5);  // a tenth of a minute of latitude
}

TEST(SpeedLimitCorridor, NearTable) {
    const double d = MeasuredDistance();
    // At 80° north three minutes of longitude are about 965 m: the box is narrower there than
    // a corridor of 5000 m.
    const PT north1(4800, 600), north2(4800, 660);
    struct Row {
        const char* Name;
        CSpeedLimitLine Line;
        PT Position;
        bool Near;
    } rows[] = {
        {"exactly half the width from the segment", MakeLine(1, {kA, kB}, 2 * d), kBeside, true},
        {"just beyond half the width", MakeLine(1, {kA, kB}, std::nextafter(2 * d, 0.0)), kBeside, false},
        {"on the road itself", MakeLine(1, {kA, kB}, 10), PT(3300, 2250.25), true},
        {"a one-point line measures to its point", MakeLine(1, {kBeside}, 10), PT(3300.101, 2250.25), true},
        {"a one-point line, too far", MakeLine(1, {PT(3300, 2250.25)}, 10), kBeside, false},
        // Along the road beyond its end: about 427 m and 533 m from the end point.
        {"past the end, within reach of the end point", MakeLine(1, {kA, kB}, 1000), PT(3300, 2250.9), true},
        {"past the end, out of reach of the end point", MakeLine(1, {kA, kB}, 1000), PT(3300, 2251), false},
        {"in the corridor and in the box", MakeLine(1, {north1, north2}, 5000), PT(4800, 662), true},
        {"in the corridor but outside the box", MakeLine(1, {north1, north2}, 5000), PT(4800, 663.5), false},
        {"a line without points", MakeLine(1, {}, 5000), kBeside, false},
    };
    for (const Row& row : rows) {
        CSpeedLimitsRef lines;  // a fresh cache for each line
        EXPECT_EQ(lines.IsNearLine(row.Position, row.Line), row.Near) << row.Name;
    }
}

class SpeedLimitLinesDb : public Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        DomainTest::Exec("delete from SpeedLimits");
    }

    static int Store(CSpeedLimitsRef& list, std::list<PT> points, double width) {
        CSpeedLimitLine line = MakeLine(-1, points, width);
        list.InsertItem(line);
        return line.Id();
    }
};

TEST_F(SpeedLimitLinesDb, CachedPointsLastUntilTheListReloads) {
    CSpeedLimitsRef list;
    const int id = Store(list, {kA, kB}, 10);
    const PT onRoad(3300, 2250.25);
    CSpeedLimitLine line = list.ById(id);
    ASSERT_TRUE(list.IsNearLine(onRoad, line));
    // The same line moved 2' north (its box still holds the position): the cache answers.
    CSpeedLimitLine moved = MakeLine(id, {PT(3302, 2250), PT(3302, 2250.5)}, 10);
    EXPECT_TRUE(list.IsNearLine(onRoad, moved));
    list.Refresh();
    EXPECT_FALSE(list.IsNearLine(onRoad, moved));
}

TEST_F(SpeedLimitLinesDb, FindNearLineKeepsTheCurrentLine) {
    CSpeedLimitsRef list;
    // Two parallel roads 0.05' (about 93 m) apart with corridors of 200 m: they overlap.
    const int first = Store(list, {kA, kB}, 200);
    const int second = Store(list, {PT(3300.05, 2250), PT(3300.05, 2250.5)}, 200);
    ASSERT_LT(first, second);
    const PT inBoth(3300.025, 2250.25), inSecond(3300.1, 2250.25), inNone(3300.5, 2250.25);
    const int none = -1, endOfList = 0;
    // A line the list does not hold (deleted meanwhile) on the first road.
    const int unknown = second + 1000;

    CSpeedLimitsRef lines;
    struct Row {
        const char* Name;
        PT Position;
        int Current;
        int Expected;
    } rows[] = {
        {"overlap, staying on the current (later) line", inBoth, second, second},
        {"overlap without a current line: first in id order", inBoth, none, first},
        {"overlap, staying on the current (earlier) line", inBoth, first, first},
        {"left the current corridor: the other line takes over", inSecond, first, second},
        {"no corridor holds the position", inNone, first, endOfList},
        {"current line no longer stored: the walk decides", inBoth, unknown, first},
    };
    for (const Row& row : rows) {
        CSpeedLimitLine current;
        if (row.Current == unknown)
            current = MakeLine(unknown, {kA, kB}, 200);
        else if (row.Current != none)
            current = lines.ById(row.Current);
        auto it = lines.FindNearLine(row.Position, current);
        const int found = it == lines.End() ? endOfList : it->Id();
        EXPECT_EQ(found, row.Expected) << row.Name;
    }
}

}  // namespace
