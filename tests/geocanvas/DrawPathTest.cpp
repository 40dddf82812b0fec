// DrawPath collapses points on one pixel, and the picture stays that of every point drawn.
#include "domain/geocanvas/Map.h"
#include "tests/support/TestMapArea.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A wandering track: many points per pixel when zoomed out, loops that cross themselves.
std::list<GPS::PT> Track(int count) {
    std::list<GPS::PT> points;
    // The fixed seed repeats the same track on each run with the same standard library.
    std::mt19937 rnd(5);
    std::normal_distribution<double> step(0, 0.01);
    double lat = 3345, lon = 2265;
    for (int i = 0; i < count; ++i) {
        // The slow sine and cosine drifts have different periods, about 3142 and 4398 points,
        // which bends the track while the random steps crowd points together.
        lat += step(rnd) + 0.002 * std::sin(i / 500.0);
        lon += step(rnd) + 0.002 * std::cos(i / 700.0);
        points.emplace_back(lat, lon);
    }
    return points;
}

QImage Blank() {
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

struct CZoomRow {
    const char* Name;
    double Scale;
};

class DecimatedDrawPath : public ::testing::TestWithParam<CZoomRow> {};

TEST_P(DecimatedDrawPath, EqualsDrawingEveryRoundedPoint) {
    GPS::CMap map(::Test::CityMapArea());
    map.InitView(640, 480);
    map.SetCenter(GPS::PT(3345, 2265));
    map.SetScale(GetParam().Scale);
    const std::list<GPS::PT> track = Track(20000);
    const int color = 0x0000FF;  // red in Windows order

    QImage decimated = Blank();
    {
        QPainter p(&decimated);
        // Without antialiasing a pixel is either painted or not, so repeated points cannot darken
        // an edge.
        p.setRenderHint(QPainter::Antialiasing, false);
        map.DrawPath(&p, track, color);
    }
    QImage every = Blank();
    {
        QPainter p(&every);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPolygon all;
        for (const GPS::PT& pt : track) {
            const GPS::PT w = map.GeoToWindow(pt);
            // Rounds to whole pixels before drawing, since the decimated path works on rounded
            // positions too.
            all << QPoint(int(std::lround(w.X())), int(std::lround(w.Y())));
        }
        // Colour, width, cap and join have to match the pen of DrawPath, or the pictures differ
        // for reasons other than decimation.
        p.setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(all);
    }
    int differing = 0, drawn = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            differing += decimated.pixel(x, y) != every.pixel(x, y);
            drawn += every.pixel(x, y) != QColor(Qt::white).rgb();
        }
    // Guards against two blank images passing as equal.
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(differing, 0) << "of " << drawn << " drawn pixels";
}

INSTANTIATE_TEST_SUITE_P(Zooms, DecimatedDrawPath,
                         ::testing::Values(CZoomRow{"Overview", 20000}, CZoomRow{"Close", 300}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A point is compared with the last kept one only, after rounding: 10.2, 10.4 and 9.8, 9.6 both
// become 10, 10. The four kept entries are 10, 10 in colour 1, then 10, 10, 11, 10 and 10, 10 in
// colour 2.
TEST(DecimatedPixels, KeepColourChangesAndDropRepeatsOnOnePixel) {
    std::vector<GPS::CMap::CPixel> out;
    GPS::CMap::AppendPixel(out, 10.2, 10.4, 1);
    GPS::CMap::AppendPixel(out, 9.8, 9.6, 1);    // same pixel, same colour: dropped
    GPS::CMap::AppendPixel(out, 10.1, 10.0, 2);  // same pixel, colour changes: kept
    GPS::CMap::AppendPixel(out, 11.0, 10.0, 2);
    GPS::CMap::AppendPixel(out, 10.0, 10.0, 2);  // back to an earlier pixel: kept
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].Color, 2);
    EXPECT_EQ(out[3].X, 10);
}

}  // namespace
