// The map's projection and scales, without a database.
#include "domain/geocanvas/Map.h"
#include "tests/support/TestMapArea.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the conversions between view, map and geographic coordinates, and the rules that limit a
// map's scale. Each test builds a map from one fixed area, gives it a view size where the view
// matters, sets centre and scale, then compares converted points. An empty scale list leaves the
// scale free, while a filled one makes SetScale snap to its entries.
GPS::CMapInfo Area(std::vector<double> scales = {}) {
    GPS::CMapInfo info = ::Test::CityMapArea();
    info.Id = 100;
    info.Name = "test";
    info.Scales = std::move(scales);
    info.Levels = 5;
    return info;
}

// Goes through a pair because the two-number constructor takes latitude first: PT(3345, 2265) has
// Y 3345 and X 2265. Pixels written that way would have their axes swapped.
GPS::PT Px(double x, double y) {
    return GPS::PT(std::make_pair(x, y));
}

struct CScaleRow {
    const char* Name;
    // Ground distance that 100 view pixels cover, the unit SetScale takes and Scale returns.
    double Metres;
};

class ProjectionAtScale : public ::testing::TestWithParam<CScaleRow> {};

TEST_P(ProjectionAtScale, RoundTripsBetweenViewMapAndGeo) {
    GPS::CMap map(Area());
    map.InitView(800, 600);
    map.SetCenter(GPS::PT(3345.5, 2262.25));
    map.SetScale(GetParam().Metres);
    EXPECT_NEAR(map.Scale(), GetParam().Metres, GetParam().Metres * 1e-9);
    // The view centre is the centre point; 100 pixels across it cover the scale.
    const GPS::PT centre = map.GeoToWindow(map.Center());
    EXPECT_NEAR(centre.X(), 400, 1e-6);
    EXPECT_NEAR(centre.Y(), 300, 1e-6);
    // Two points 50 pixels either side of the centre at 400, so the distance between them should
    // equal the scale. The 1% allowance, 10 m at 1000, leaves room for the difference between a
    // flat map and a great circle.
    const GPS::PT left = map.WindowToGeo(Px(350, 300)), right = map.WindowToGeo(Px(450, 300));
    const double metres = Alg::GreatCircleDistance(left.Y(), left.X(), right.Y(), right.X());
    EXPECT_NEAR(metres, GetParam().Metres, GetParam().Metres * 0.01);
    // Includes a fractional point and one outside the 800x600 view, so the conversions must
    // neither round nor clamp.
    for (const GPS::PT& w : {Px(0, 0), Px(799, 599), Px(123.5, 456.25), Px(-300, 1200)}) {
        const GPS::PT g = map.ScreenToGeo(w);
        const GPS::PT back = map.GeoToScreen(g);
        EXPECT_NEAR(back.X(), w.X(), 1e-6);
        EXPECT_NEAR(back.Y(), w.Y(), 1e-6);
        const GPS::PT m = map.ScreenToMap(w);
        EXPECT_NEAR(map.MapToWindow(m).X(), w.X(), 1e-6);
        const GPS::PT g2 = map.MapToGeo(m);
        EXPECT_NEAR(g2.X(), g.X(), 1e-9);
        EXPECT_NEAR(g2.Y(), g.Y(), 1e-9);
    }
    // North is up, east is right.
    EXPECT_GT(map.WindowToGeo(Px(400, 0)).Y(), map.WindowToGeo(Px(400, 600)).Y());
    EXPECT_GT(map.WindowToGeo(Px(800, 300)).X(), map.WindowToGeo(Px(0, 300)).X());
}

INSTANTIATE_TEST_SUITE_P(Scales, ProjectionAtScale,
                         ::testing::Values(CScaleRow{"Street", 1000}, CScaleRow{"Town", 5000},
                                           CScaleRow{"Region", 40000}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MapProjection, MapCornersAreTheGeographicCorners) {
    GPS::CMap map(Area());
    // The map image is 1400x2500 pixels with its origin at the north-west corner. No view is set,
    // as this conversion does not depend on one.
    const GPS::PT nw = map.MapToGeo(Px(0, 0)), se = map.MapToGeo(Px(1400, 2500));
    EXPECT_DOUBLE_EQ(nw.X(), 2220);
    EXPECT_DOUBLE_EQ(nw.Y(), 3390);
    EXPECT_DOUBLE_EQ(se.X(), 2310);
    EXPECT_DOUBLE_EQ(se.Y(), 3300);
}

TEST(MapProjection, OverviewScaleFitsTheWholeMap) {
    GPS::CMap map(Area());
    // The sizes make different axes the tight one. For 800x600 the height decides, 2500/600 = 4.2
    // against 1400/800 = 1.75; for 300x900 the width does, 1400/300 = 4.7 against 2500/900 = 2.8.
    for (auto [w, h] : {std::pair{800, 600}, std::pair{300, 900}, std::pair{1920, 1080}}) {
        map.InitView(w, h);
        map.SetCenter(map.MapToGeo(Px(700, 1250)));
        map.SetScale(map.OverviewScale(w, h));
        const GPS::PT a = map.MapToWindow(Px(0, 0)), b = map.MapToWindow(Px(1400, 2500));
        // Inside the view, touching it on one axis.
        EXPECT_GE(a.X(), -1e-6);
        EXPECT_GE(a.Y(), -1e-6);
        EXPECT_LE(b.X(), w + 1e-6);
        EXPECT_LE(b.Y(), h + 1e-6);
        EXPECT_TRUE(std::fabs(b.X() - a.X() - w) < 1e-6 || std::fabs(b.Y() - a.Y() - h) < 1e-6) << w << "x" << h;
    }
}

TEST(MapProjection, WindowScaleFitsTheRectangle) {
    GPS::CMap map(Area());
    map.InitView(800, 600);
    const GPS::PT p1(3340, 2250), p2(3350, 2270);
    map.SetScale(map.WindowScale(p1, p2, 800, 600));
    // The midpoint of the two corners; with another centre the rectangle could fit in size and
    // still stick out of the view.
    map.SetCenter(GPS::PT(3345, 2260));
    const GPS::PT a = map.GeoToWindow(p1), b = map.GeoToWindow(p2);
    // Window Y grows downward, so the northern corner p2 has the smaller Y, hence min and max on
    // both axes.
    EXPECT_GE(std::min(a.X(), b.X()), -1e-6);
    EXPECT_LE(std::max(a.X(), b.X()), 800 + 1e-6);
    EXPECT_GE(std::min(a.Y(), b.Y()), -1e-6);
    EXPECT_LE(std::max(a.Y(), b.Y()), 600 + 1e-6);
    EXPECT_TRUE(std::fabs(std::fabs(b.X() - a.X()) - 800) < 1e-6 || std::fabs(std::fabs(b.Y() - a.Y()) - 600) < 1e-6);
}

TEST(MapProjection, SetScaleClampsToEightPixelsPerMapPixelAndEightOverviews) {
    GPS::CMap map(Area());
    map.InitView(800, 600);
    const double overview = map.OverviewScale(800, 600);
    map.SetScale(1e-3);
    EXPECT_DOUBLE_EQ(map.Zoom(), 1.0 / 8);
    map.SetScale(1e9);
    EXPECT_NEAR(map.Scale(), 8 * overview, overview * 1e-9);
    const double before = map.Scale();
    map.SetScale(0);
    map.SetScale(-5);
    // NaN compares false with everything, so a plain test for zero or less would let it through.
    map.SetScale(std::nan(""));
    EXPECT_DOUBLE_EQ(map.Scale(), before);
}

TEST(MapProjection, SetScaleSnapsToTheFilesScaleList) {
    GPS::CMap map(Area({1000, 2000, 5000, 20000}));
    map.InitView(800, 600);
    struct {
        // The expected values agree with choosing the nearest scale by ratio. 1500 lies 500 from
        // both neighbours, but 2000/1500 = 1.33 is less than 1500/1000 = 1.5, so 2000 wins.
        // Requests beyond either end take the end value.
        double Asked, Expected;
    } rows[] = {{1010, 1000}, {1300, 1000}, {1500, 2000}, {4000, 5000}, {1000000, 20000}, {10, 1000}};
    for (const auto& row : rows) {
        map.SetScale(row.Asked);
        EXPECT_NEAR(map.Scale(), row.Expected, 1e-6) << row.Asked;
    }
}

TEST(MapProjection, IsVisibleFollowsTheView) {
    GPS::CMap map(Area());
    map.InitView(800, 600);
    map.SetCenter(GPS::PT(3345, 2265));
    // At 1000 m per 100 pixels the view spans about 8 by 6 km, and the second point lies 35 of the
    // map's 90 units away on both axes.
    map.SetScale(1000);
    EXPECT_TRUE(map.IsVisible(GPS::PT(3345, 2265)));
    EXPECT_FALSE(map.IsVisible(GPS::PT(3380, 2300)));
}

}  // namespace
