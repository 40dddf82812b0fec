// The map's labels laid out over views without a database: grid labels on the side of their
// lines and off every line, every line with its label, no label over another nor over the
// marks and lines the view's owner draws, the same labels for the same view however it was
// reached, site names only beside sites whose centre is in view, and the scale bar's length as
// the program writes numbers.
#include "domain/sites/Site.h"
#include "tests/support/GridLabels.h"
#include "tests/support/LabelsFromCorner.h"
#include "tests/support/TestMapArea.h"
#include "tests/support/WidgetApp.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

class MapLabels : public ::testing::Test {
protected:
    void SetUp() override { ::Test::WidgetApp(); }
    static GPS::CMapInfo GridInfo() {
        GPS::CMapInfo info = ::Test::CityMapArea();
        info.Grid = true;
        return info;
    }
    // The shipped region map with its grid and its 140-odd places, without its picture.
    static const GPS::CMapInfo& Region() {
        static const GPS::CMapInfo info = [] {
            const MapGen::CMapSpec spec = MapGen::ShippedMaps()[0];
            GPS::CMapInfo region = spec.Info;
            MapGen::DrawMap(spec, &region.Places);
            return region;
        }();
        return info;
    }
};

// Views whose grid lines come to lie ever nearer the right and the top edge, at scales with
// seconds and with minutes: each longitude stands right of its line and each latitude above
// its line, never on the next column's or row's side.
TEST_F(MapLabels, GridLabelsStandOnTheirLinesSide) {
    GPS::CMap map(GridInfo());
    map.InitView(400, 300);
    int longitudes = 0, latitudes = 0;
    for (double zoom : {0.25, 0.5, 1.0, 2.0}) {
        map.SetScale(map.OwnScale() * zoom);
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + " step " + std::to_string(step));
            // A third of a pixel further east and north each time.
            map.SetCenter(map.WindowToGeo(GPS::WindowPoint(200 + step / 3.0, 150 - step / 3.0)));
            map.InitView(400, 300);
            map.LayOutLabels(400, 300);
            EXPECT_EQ(::Test::GridLinesWithoutLabels(map, 400, 300), std::vector<std::string>{});
            for (const GPS::CMapLabel& l : map.Labels()) {
                if (l.Kind == GPS::CMapLabel::Longitude) {
                    ++longitudes;
                    bool right = false;
                    for (double x : map.GridColumns()) right = right || (l.Left >= x && l.Left <= x + 4);
                    EXPECT_TRUE(right) << l.Text << " at " << l.Left;
                } else if (l.Kind == GPS::CMapLabel::Latitude) {
                    ++latitudes;
                    const double bottom = l.Top + l.Height;
                    bool above = false;
                    for (double y : map.GridRows()) above = above || (bottom <= y && bottom >= y - 4);
                    EXPECT_TRUE(above) << l.Text << " at " << l.Top;
                }
            }
        }
    }
    EXPECT_GT(longitudes, 0);
    EXPECT_GT(latitudes, 0);
}

// Views of the region map as the map window shows them, with and without its second tool bar
// row, and moved so that the top latitude line comes to lie on every pixel row of the top
// longitude labels: no grid label is crossed by a grid line (it would read as underlined or
// struck through), no label lies over another or over the scale bar, and no place's ink lies
// inside a grid label.
TEST_F(MapLabels, ClearOfGridLinesAndOfEachOther) {
    const GPS::CMapInfo& info = Region();
    struct CView {
        const char* Name;
        int Width, Height;
    };
    const CView views[] = {{"one tool bar row", 886, 480}, {"second row shown", 886, 455}};
    int grid = 0, places = 0;
    for (const CView& v : views)
        for (double km : {5.0, 20.0, 50.0, 300.0, 1e6}) {
            GPS::CMap map(info);
            map.InitView(v.Width, v.Height);
            map.SetScale(km * 1000);
            const GPS::PT start = map.MapToGeo(GPS::WindowPoint(info.Width * 0.45, info.Height * 0.55));
            for (int shift = 0; shift < 16; ++shift) {
                SCOPED_TRACE(std::string(v.Name) + ", " + std::to_string(km) + " km, shift " + std::to_string(shift));
                // A pixel and a bit further south each time.
                map.SetCenter(start);
                map.SetCenter(map.WindowToGeo(GPS::WindowPoint(v.Width / 2.0, v.Height / 2.0 + shift * 1.1)));
                map.LayOutLabels(v.Width, v.Height);
                // Moved off the lines, not left out.
                EXPECT_EQ(::Test::GridLinesWithoutLabels(map, v.Width, v.Height), std::vector<std::string>{});
                const std::vector<GPS::CMapLabel>& labels = map.Labels();
                const QRectF scaleBar = GPS::CMap::ScaleBox(QRect(0, 0, v.Width, v.Height));
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    const GPS::CMapLabel& l = labels[i];
                    const QRectF box(l.Left, l.Top, l.Width, l.Height);
                    EXPECT_FALSE(box.intersects(scaleBar)) << l.Text;
                    for (std::size_t j = i + 1; j < labels.size(); ++j)
                        EXPECT_FALSE(
                            box.intersects(QRectF(labels[j].Left, labels[j].Top, labels[j].Width, labels[j].Height)))
                            << l.Text << " over " << labels[j].Text;
                    if (l.Kind == GPS::CMapLabel::Place) {
                        ++places;
                        continue;
                    }
                    ++grid;
                    // A line covers the pixel right of or below its position.
                    for (double x : map.GridColumns())
                        EXPECT_FALSE(box.left() < x + 1 && box.right() > x)
                            << l.Text << " " << box.left() << ".." << box.right() << " crossed by the column at " << x;
                    for (double y : map.GridRows())
                        EXPECT_FALSE(box.top() < y + 1 && box.bottom() > y)
                            << l.Text << " " << box.top() << ".." << box.bottom() << " crossed by the row at " << y;
                }
                // Painted alone: grid labels are grey over white, a place's ink and dot darker.
                QImage painted(v.Width, v.Height, QImage::Format_ARGB32_Premultiplied);
                painted.fill(Qt::white);
                QPainter p(&painted);
                map.DrawLabels(&p);
                p.end();
                for (const GPS::CMapLabel& l : labels) {
                    if (l.Kind == GPS::CMapLabel::Place) continue;
                    const QRect box = QRectF(l.Left, l.Top, l.Width, l.Height).toAlignedRect() & painted.rect();
                    int dark = 0;
                    for (int y = box.top(); y <= box.bottom(); ++y)
                        for (int x = box.left(); x <= box.right(); ++x) dark += qGray(painted.pixel(x, y)) < 0x50;
                    EXPECT_EQ(dark, 0) << l.Text << ": a place drawn over it";
                }
            }
        }
    EXPECT_GT(grid, 500);
    EXPECT_GT(places, 500);
}

// The same view of the same map gives the same labels, however the view was reached: the
// whole-map view (the map small in the middle of the view) at centres a fraction of a pixel
// and many pixels apart, and a scale read back and set again. Counted from the map's corner,
// the labels are the same.
TEST_F(MapLabels, SameViewSameLabels) {
    const GPS::CMapInfo& info = Region();
    for (const QSize size : {QSize(886, 455), QSize(872, 455), QSize(886, 480)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        GPS::CMap first(info);
        first.InitView(size.width(), size.height());
        first.SetScale(1e9);  // as far out as the map goes
        const GPS::PT middle = first.MapToGeo(GPS::WindowPoint(info.Width / 2.0, info.Height / 2.0));
        first.SetCenter(middle);
        first.LayOutLabels(size.width(), size.height());
        const std::vector<std::string> expected = ::Test::LabelsFromCorner(first);
        ASSERT_GE(expected.size(), 4u);
        for (int step = 1; step < 40; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            GPS::CMap again(info);
            again.InitView(size.width(), size.height());
            // The scale as the scale box reads it back, and the centre moved by fractions of a
            // pixel and by whole pixels.
            again.SetScale(first.Scale());
            again.SetCenter(middle);
            again.SetCenter(again.WindowToGeo(GPS::WindowPoint(size.width() / 2.0 + step * 0.37 + (step % 5) * 9,
                                                               size.height() / 2.0 - step * 0.23)));
            again.LayOutLabels(size.width(), size.height());
            EXPECT_EQ(::Test::LabelsFromCorner(again), expected);
        }
    }
}

// A route the view's owner draws over the region map: numbered marks put on spots where a
// latitude label, longitude labels and place names stood, and a line through the latitude
// column. The labels give way: none comes within a pixel of a mark, no grid label lies under the
// line, every grid line keeps its label (moved along its line), and the layout is made again
// when the figures change and only then. Without the figures the labels are as before.
TEST_F(MapLabels, ClearOfTheOwnersMarksAndLines) {
    const GPS::CMapInfo& info = Region();
    constexpr int w = 886, h = 455;
    GPS::CMap map(info);
    map.InitView(w, h);
    map.SetScale(20000);
    map.SetCenter(map.MapToGeo(GPS::WindowPoint(info.Width * 0.45, info.Height * 0.55)));
    map.LayOutLabels(w, h);
    const std::vector<std::string> plain = ::Test::LabelsFromCorner(map);
    const auto centreOf = [](const GPS::CMapLabel& l) { return QPointF(l.Left + l.Width / 2, l.Top + l.Height / 2); };
    std::vector<QPointF> marks;
    int latitudes = 0, longitudes = 0, places = 0;
    const GPS::CMapLabel* crossed = nullptr;
    for (const GPS::CMapLabel& l : map.Labels()) {
        if (l.Kind == GPS::CMapLabel::Latitude && latitudes++ == 0)
            marks.push_back(centreOf(l));
        else if (l.Kind == GPS::CMapLabel::Latitude && !crossed)
            crossed = &l;
        else if (l.Kind == GPS::CMapLabel::Longitude && longitudes++ < 2)
            marks.push_back(centreOf(l) + QPointF(l.Width / 2 - 4, 0));
        else if (l.Kind == GPS::CMapLabel::Place && places++ < 3)
            marks.push_back(centreOf(l));
    }
    ASSERT_EQ(marks.size(), 6u);
    ASSERT_NE(crossed, nullptr);
    // Across the view through the second latitude label, a little downhill.
    const QLineF line(QPointF(0, centreOf(*crossed).y()), QPointF(w, centreOf(*crossed).y() + 40));
    std::vector<GPS::CMapFigure> figures;
    for (const QPointF& m : marks) figures.push_back({{map.WindowToGeo(GPS::WindowPoint(m.x(), m.y()))}, 17});
    figures.push_back({{map.WindowToGeo(GPS::WindowPoint(line.x1(), line.y1())),
                        map.WindowToGeo(GPS::WindowPoint(line.x2(), line.y2()))},
                       3});
    map.SetOwnerFigures(figures);
    const int layouts = map.LabelLayoutCount();
    map.LayOutLabels(w, h);
    EXPECT_EQ(map.LabelLayoutCount(), layouts + 1);
    map.LayOutLabels(w, h);
    EXPECT_EQ(map.LabelLayoutCount(), layouts + 1);

    std::vector<QRectF> markBoxes;
    for (const QPointF& m : marks) markBoxes.emplace_back(m - QPointF(8.5, 8.5), QSizeF(17, 17));
    int grid = 0;
    for (const GPS::CMapLabel& l : map.Labels()) {
        const QRectF box(l.Left, l.Top, l.Width, l.Height);
        for (const QRectF& m : markBoxes)
            EXPECT_FALSE(box.intersects(m.adjusted(-1, -1, 1, 1)))
                << l.Text << " at " << l.Left << "," << l.Top << " runs into the mark at " << m.center().x() << ","
                << m.center().y();
        if (l.Kind == GPS::CMapLabel::Place) continue;
        ++grid;
        // The line's pen is 3 pixels wide.
        for (double t = 0; t <= 1; t += 0.25 / w) {
            const QPointF p = line.pointAt(t);
            if (box.adjusted(-1.5, -1.5, 1.5, 1.5).contains(p)) {
                ADD_FAILURE() << l.Text << " at " << l.Left << "," << l.Top << " lies under the owner's line";
                break;
            }
        }
    }
    EXPECT_GT(grid, 10);
    EXPECT_EQ(::Test::GridLinesWithoutLabels(map, w, h, markBoxes), std::vector<std::string>{});

    map.SetOwnerFigures({});
    map.LayOutLabels(w, h);
    EXPECT_EQ(::Test::LabelsFromCorner(map), plain);
}

// The scale bar's length with the user's decimal comma: three figures below 1000 km, whole
// kilometres from there on (a figure count would have written "1e+03"), whole metres below a
// kilometre; as drawn, the same text.
TEST_F(MapLabels, ScaleBarReadsWithADecimalComma) {
    const struct {
        double Metres;
        const char* Text;
    } rows[] = {
        {12, "12 м"},         {650, "650 м"},       {999.4, "999 м"},       {999.6, "1 км"},    {1500, "1,5 км"},
        {2345, "2,35 км"},    {65432, "65,4 км"},   {673240, "673 км"},     {999400, "999 км"}, {999600, "1000 км"},
        {1000000, "1000 км"}, {1534400, "1534 км"}, {12345678, "12346 км"},
    };
    for (const auto& row : rows) EXPECT_EQ(GPS::CMap::ScaleBarText(row.Metres), row.Text) << row.Metres;
    GPS::CMap map(Region());
    map.InitView(400, 300);
    map.SetScale(1e12);  // as far out as the map goes
    ASSERT_GE(map.Scale(), 1e6);
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    map.DrawScale(&p, QRect(0, 0, 400, 300));
    p.end();
    ASSERT_EQ(map.OverlayTexts().size(), 1u);
    EXPECT_EQ(map.OverlayTexts()[0].Kind, GPS::CMapLabel::Scale);
    EXPECT_EQ(map.OverlayTexts()[0].Text, GPS::CMap::ScaleBarText(map.Scale()));
    EXPECT_EQ(QString::fromStdString(map.OverlayTexts()[0].Text).indexOf(QRegularExpression("^[0-9]+ км$")), 0)
        << map.OverlayTexts()[0].Text;
}

// A large site whose circle reaches into the view while its centre lies beyond an edge or a
// corner gets no name (it would stand against the edge, away from what it names); a site in
// view is named inside the view.
TEST_F(MapLabels, SiteNamedOnlyWhileItsCentreIsInView) {
    auto makeMap = [] {
        auto map = std::make_unique<GPS::CMap>(::Test::CityMapArea());
        map->InitView(400, 300);
        map->SetScale(map->OwnScale());
        map->SetCenter(map->MapToGeo(GPS::WindowPoint(700, 1250)));
        return map;
    };
    const std::unique_ptr<GPS::CMap> view = makeMap();
    const double mpp = view->MetresPerPixel();
    struct CRow {
        const char* Name;
        double X, Y;  // view pixels of the centre
        bool Named;
    };
    const CRow rows[] = {
        {"Левее", -30, 150, false},  {"Выше", 200, -25, false},  {"Угол", -20, -20, false},  {"Ниже", 200, 330, false},
        {"Правее", 430, 150, false}, {"Внутри", 150, 120, true}, {"У края", 395, 295, true},
    };
    std::list<Site::CSite> sites;
    int id = 0;
    for (const CRow& row : rows) {
        const GPS::PT at = view->WindowToGeo(GPS::WindowPoint(row.X, row.Y));
        Site::CSite site;
        site.SetId(++id);
        site.SetName(row.Name);
        site.SetLatitude(at.Latitude());
        site.SetLongitude(at.Longitude());
        site.SetRadius(80 * mpp);
        sites.push_back(site);
    }
    for (int selected : {-1, 1, 3}) {
        SCOPED_TRACE("selected " + std::to_string(selected));
        const std::unique_ptr<GPS::CMap> map = makeMap();
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        map->ShowSites(&p, sites, selected);
        p.end();
        for (const CRow& row : rows) {
            SCOPED_TRACE(row.Name);
            const GPS::CMapLabel* found = nullptr;
            for (const GPS::CMapLabel& t : map->OverlayTexts())
                if (t.Kind == GPS::CMapLabel::Site && t.Text == row.Name) found = &t;
            ASSERT_EQ(found != nullptr, row.Named);
            if (found) {
                const QRectF box(found->Left, found->Top, found->Width, found->Height);
                EXPECT_TRUE(QRectF(0, 0, 400, 300).contains(box));
            }
        }
    }
}

}  // namespace
