// The map's labels laid out over views of the city area without a database: grid labels on the
// side of their lines, and site names only beside sites whose centre is in view.
#include "domain/sites/Site.h"
#include "tests/support/TestMapArea.h"
#include "tests/support/WidgetApp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>

namespace {

class MapLabels : public ::testing::Test {
protected:
    void SetUp() override { ::Test::WidgetApp(); }
    static GPS::CMapInfo GridInfo() {
        GPS::CMapInfo info = ::Test::CityMapArea();
        info.Grid = true;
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
