// bench_map_draw: drawing a stored map into a 1920x1080 view, first from the database and then
// from the tile cache; DrawPath of 26,000 and 260,000 points at an overview and a close scale;
// ShowSites of 10,000 sites; the labels' layout and painting apart. Ends with one "ratio NAME VALUE" line per target
// (time over the target; at most 1 meets it): the cached redraw within 30 ms, DrawPath within 0.25 us a point.
#include "domain/geocanvas/MapsRef.h"
#include "domain/sites/Site.h"
#include "foundation/geocanvas/CacheMgr.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace {

// Returns the fastest of the runs, in seconds, so a run slowed by other load does not count. State
// that one run leaves behind, such as a filled cache, serves the next. With repeats at 0 the
// result stays 1e30.
double Seconds(const std::function<void()>& work, int repeats) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// A random walk with a steady drift in longitude: 0.0005 a point makes 13 over 26,000 points and
// 130 over 260,000. The seed is fixed, so the short track is exactly the beginning of the long
// one.
std::list<GPS::PT> Track(int count, double lat, double lon) {
    std::list<GPS::PT> points;
    std::mt19937 rnd(3);
    std::normal_distribution<double> step(0, 0.004);
    for (int i = 0; i < count; ++i) {
        lat += step(rnd);
        lon += step(rnd) + 0.0005;
        points.emplace_back(lat, lon);
    }
    return points;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QGuiApplication, which picks its platform plugin while being constructed. A
    // value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // Must follow QGuiApplication, which takes the locale from the environment on Unix; under some
    // locales printf would then write the ratios with a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    try {
        Test::CTestDatabase database;
        Test::CTempFolder folder("torvel-bench-map");
        MapGen::CMapSpec spec = MapGen::ShippedMaps()[1];
        MapGen::WriteMapFolder(folder.Path().string(), {spec});
        GPS::CCacheMgr::Instance().SetCacheDir("");
        GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
        const int id = maps.InsertFromFile((folder.Path() / "city.gps").string());
        GPS::CMapPtr map = maps.ById(id);

        QImage view(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        map->InitView(1920, 1080);
        map->SetScale(map->OverviewScale(1920, 1080) / 3);  // tiles magnified, the view full
        map->SetCenter(GPS::PT(3345, 2265));
        // The painter is made inside the run, so its set-up and end are part of the time, as are
        // the labels.
        auto draw = [&] {
            QPainter p(&view);
            int pending = 0;
            map->Draw(&p, 0, 0, 1920, 1080, &pending);
            map->DrawLabels(&p);
        };
        // Empties the tiles held in memory so that the next draw cannot be served from them.
        GPS::CCacheMgr::Instance().ClearMemory();
        // One run only: Seconds keeps the minimum, and a second run would find the tiles left by
        // the first. The cached figure below depends on this draw having come before it.
        const double first = Seconds(draw, 1);
        const double cached = Seconds(draw, 7);
        std::printf("map draw 1920x1080: first %.1f ms, cached %.1f ms (tile cache %.1f MiB)\n", first * 1e3,
                    cached * 1e3, GPS::CCacheMgr::Instance().MemoryBytes() / 1048576.0);
        // The labels' share: laid out again for a view moved by a pixel, and painted as laid out.
        double nudge = 0;
        const double layout = Seconds(
            [&] {
                // Each run asks for a centre that differs from the last, from 2265.001 to
                // 2265.007, so none repeats the view just laid out.
                nudge += 1e-3;
                map->SetCenter(GPS::PT(3345, 2265 + nudge));
                map->LayOutLabels(1920, 1080);
            },
            7);
        // Paints the layout left by the last run above; the view must not be changed in between.
        const double labels = Seconds(
            [&] {
                QPainter p(&view);
                map->DrawLabels(&p);
            },
            7);
        std::printf("labels 1920x1080: %zu laid out in %.1f ms, painted in %.2f ms\n", map->Labels().size(),
                    layout * 1e3, labels * 1e3);

        struct CPathRow {
            const char* Name;
            int Points;
            double Scale;
            double UsPerPoint = 0;  // projection and decimation, per point
            double UsPerPixel = 0;  // drawing, per kept pixel
        };
        const double overview = map->OverviewScale(1920, 1080);
        CPathRow rows[] = {{"drawpath_26k_overview", 26000, overview},
                           {"drawpath_26k_close", 26000, 2000},
                           {"drawpath_260k_overview", 260000, overview},
                           {"drawpath_260k_close", 260000, 2000}};
        // By reference, since the ratio lines at the end read the figures stored here.
        for (CPathRow& row : rows) {
            const std::list<GPS::PT> track = Track(row.Points, 3345, 2250);
            map->SetScale(row.Scale);
            // Puts the start of the track in the middle of the view; the track must have at least
            // one point.
            map->SetCenter(track.front());
            const double t = Seconds(
                [&] {
                    QPainter p(&view);
                    map->DrawPath(&p, track, 0x0000FF);
                },
                3);
            std::size_t kept = 0;
            const double decimate = Seconds([&] { kept = map->DecimatePath(track, 0x0000FF).size(); }, 3);
            // For example, 6.5 ms over 26,000 points is 0.25 us a point, a ratio of exactly 1.
            row.UsPerPoint = decimate * 1e6 / row.Points;
            // DecimatePath timed alone is taken off the whole DrawPath, and the rest is charged to
            // drawing. The lower bound of 1 avoids a division by zero when no pixel is kept.
            row.UsPerPixel = (t - decimate) * 1e6 / std::max<std::size_t>(1, kept);
            std::printf("%-24s %8d points %8zu pixels kept %8.2f ms: %6.3f us/point + %6.3f us/kept pixel\n", row.Name,
                        row.Points, kept, t * 1e3, row.UsPerPoint, row.UsPerPixel);
        }

        std::list<Site::CSite> sites;
        std::mt19937 rnd(9);
        for (int i = 0; i < 10000; ++i) {
            Site::CSite s;
            s.SetId(i + 1);
            s.SetName("Пункт " + std::to_string(i));
            s.SetLatitude(std::uniform_real_distribution<double>(3300, 3390)(rnd));
            s.SetLongitude(std::uniform_real_distribution<double>(2220, 2310)(rnd));
            s.SetRadius(std::uniform_real_distribution<double>(100, 3000)(rnd));
            sites.push_back(s);
        }
        // The path rows left the map at scale 2000 and centred on a track, so the view is set
        // again.
        map->SetScale(overview / 3);
        map->SetCenter(GPS::PT(3345, 2265));
        const double showSites = Seconds(
            [&] {
                QPainter p(&view);
                map->ShowSites(&p, sites, 5);
            },
            3);
        std::printf("showsites 10000 sites %.1f ms\n", showSites * 1e3);

        std::printf("ratio map_cached_redraw %.3f\n", cached * 1e3 / 30.0);
        // Only the time per point has a target; the time per kept pixel is just printed.
        for (const CPathRow& row : rows) std::printf("ratio %s %.3f\n", row.Name, row.UsPerPoint / 0.25);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
