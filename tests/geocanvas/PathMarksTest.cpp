// A series' track: its line the same pixels as one stroke through every point at any pen width,
// its point marks those of a round 3 px black point at every kept pixel.
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/geocanvas/GPSView.h"
#include "domain/geocanvas/Map.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// A series held in memory only.
class CMemorySeries : public Device::CDataSession {
public:
    explicit CMemorySeries(int count) {
        std::mt19937 rnd(9);
        std::normal_distribution<double> step(0, 0.02);
        double lat = 3345, lon = 2265;
        for (int i = 0; i < count; ++i) {
            lat += step(rnd);
            lon += step(rnd);
            Device::CDeviceData p(i + 1);
            p.SetLatitude(lat);
            p.SetLongitude(lon);
            AppendItem(p);
        }
        SetLoaded(true);
    }
    void RefreshFromDB() override {}
};

GPS::CMapInfo Area() {
    GPS::CMapInfo info;
    info.West = 2220;
    info.East = 2310;
    info.South = 3300;
    info.North = 3390;
    info.Width = 1400;
    info.Height = 2500;
    return info;
}

struct CMarksRow {
    const char* Name;
    bool Antialiased;
    int Tolerance;  // per channel: blending a copied dot may round differently by one
};

class PathMarks : public ::testing::TestWithParam<CMarksRow> {};

TEST_P(PathMarks, MatchARoundPointAtEveryKeptPixel) {
    const CMarksRow row = GetParam();
    GPS::CMap map(Area());
    map.InitView(640, 480);
    map.SetCenter(GPS::PT(3345, 2265));
    map.SetScale(3000);
    CMemorySeries series(3000);
    GPS::CGPSView view{GPS::CGPSView::DefaultsTag{}};
    auto picture = [&](bool points) {
        QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, row.Antialiased);
        view.ShowPoints = points;
        map.DrawPath(&p, &series, &series, 0, 0, &view, nullptr);
        return image;
    };
    const QImage marked = picture(true);
    QImage expected = picture(false);
    std::vector<GPS::CMap::CPixel> kept;
    for (auto it = series.Begin(); it != series.End(); ++it) {
        const GPS::PT w = map.GeoToWindow(GPS::PT(*it));
        GPS::CMap::AppendPixel(kept, w.X(), w.Y(), view.TrackColor());
    }
    ASSERT_GT(kept.size(), 100u);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing, row.Antialiased);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        for (const auto& px : kept) p.drawPoint(px.X, px.Y);
    }
    // The ends' marks lie over the points; their rings are left out of the comparison.
    auto nearEnd = [&](int x, int y) {
        for (const auto& end : {kept.front(), kept.back()})
            if (std::abs(x - end.X) <= 7 && std::abs(y - end.Y) <= 7) return true;
        return false;
    };
    int differing = 0, black = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (nearEnd(x, y)) continue;
            const QRgb a = marked.pixel(x, y), b = expected.pixel(x, y);
            black += b == qRgb(0, 0, 0);
            if (std::abs(qRed(a) - qRed(b)) > row.Tolerance || std::abs(qGreen(a) - qGreen(b)) > row.Tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > row.Tolerance)
                ++differing;
        }
    EXPECT_GT(black, 300);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Hints, PathMarks,
                         ::testing::Values(CMarksRow{"Aliased", false, 0}, CMarksRow{"Antialiased", true, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });


class TrackWidths : public ::testing::TestWithParam<int> {};

// Aliased and opaque, a plain copy gives the same pixels as blending; the track drawn with it is
// stroked whole, the one blended may be put together from pieces: they must not differ.
TEST_P(TrackWidths, EqualTheTrackStrokedWhole) {
    GPS::CMap map(Area());
    map.InitView(640, 480);
    map.SetCenter(GPS::PT(3345, 2265));
    GPS::CGPSView view{GPS::CGPSView::DefaultsTag{}};
    view.ShowPoints = false;
    view.PathWidth = GetParam();
    CMemorySeries series(20000);
    for (double scale : {20000.0, 3000.0, 300.0}) {
        map.SetScale(scale);
        auto picture = [&](QPainter::CompositionMode mode) {
            QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setCompositionMode(mode);
            map.DrawPath(&p, &series, &series, 0, 0, &view, nullptr);
            return image;
        };
        const QImage drawn = picture(QPainter::CompositionMode_SourceOver);
        const QImage whole = picture(QPainter::CompositionMode_Source);
        int differing = 0, coloured = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                differing += drawn.pixel(x, y) != whole.pixel(x, y);
                coloured += whole.pixel(x, y) != qRgb(255, 255, 255);
            }
        EXPECT_GT(coloured, 250) << scale;
        EXPECT_EQ(differing, 0) << "scale " << scale << ", of " << coloured;
    }
}

INSTANTIATE_TEST_SUITE_P(Pens, TrackWidths, ::testing::Values(1, 2, 3, 5, 8));

}  // namespace
