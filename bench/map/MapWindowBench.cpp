// bench_map_window: the map window offscreen at 1920x1080 on the shipped region map with a
// car-month of 260,000 ten-second points (stops, speeding, fill-ups), 1,000 sites, 100
// speed-limit lines and 50 tasks, every layer shown. Medians of: a full redraw at overview and
// at the closest scale (and the same for a 26,000-point series), the refresh work, one playback
// step at 3600 points a second with the route in view (and, for information, in the whole-map
// view), the double-click nearest point and the hint. Ends with one
// "ratio NAME VALUE" line per target (time over target; at most 1 meets it).
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/geocanvas/MapsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "domain/tasks/CarTask.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/geocanvas/CacheMgr.h"
#include "platform/ibx/IBSQL.h"
#include "station/document/TorvelDoc.h"
#include "station/map/f_GPSMap.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QSpinBox>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

// Sorts the times and takes the middle one: the third of 5, and for an even count the upper of the
// two middle ones, so the 21st of 40. There must be at least one run, as an empty list has no
// element to return.
double MedianMs(const std::function<void()>& work, int repeats) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs one complete statement in a write transaction of its own, committed before the return, so
// the statements that follow can build on its rows.
void Exec(const std::string& sql) {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    auto t = connection->WriteTransaction();
    TIBSQL q(t->IBTransaction());
    q.SetSQL(sql);
    q.ExecQuery();
    t->Commit();
}

// A month of driving from the west of the region towards the east and back, ten seconds a
// point: an hour or two of driving at 60 km/h (now and then 110), then a stop of half an hour,
// a fill-up at every sixth stop.
void StoreSeries(int sessionId, int carId, long count) {
    // The tasks in main start from the same day number. At 8640 points a day, 260,000 points cover
    // just over 30 days; move both together or the tasks no longer lie over the drive.
    const double start = 46082.0;
    {
        // The block ends the point transaction and lets go of its connection before Exec opens a
        // transaction for the dates.
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        auto t = connection->WriteTransaction();
        Device::CDataSession series(sessionId);
        series.SetCarId(carId);
        series.SetTransaction(t.get());
        // The seed is fixed and count only ends the loop, so the 26,000-point series equals the
        // first 26,000 points of the long one. The growth figure therefore compares the same drive
        // at two lengths.
        std::mt19937 rnd(5);
        // Positions are in minutes of arc, degrees times 60: the drive starts at longitude 2232
        // and latitude 3336.
        double lon = 37.2 * 60, lat = 55.6 * 60, heading = 0.2, fuel = 200;
        long stopLeft = 0, driveLeft = 500;
        int stops = 0;
        for (long n = 0; n < count; ++n) {
            double speed = 0;
            if (stopLeft > 0) {
                --stopLeft;
                // The next drive lasts 300 to 899 points, 50 to 150 minutes. The point that ends
                // the stop is still stored with speed 0.
                if (stopLeft == 0) driveLeft = 300 + static_cast<long>(rnd() % 600);
            } else {
                // Ten minutes in every ninety run at 110, above the limit of 90 set in main. The
                // phase follows n, which also counts standing points, so a stop can swallow part
                // of a fast stretch.
                speed = (n / 60) % 9 == 0 ? 110 : 60;
                heading += std::normal_distribution<double>(0, 0.05)(rnd);
                const double metres = speed / 3.6 * 10;
                // A minute of latitude is 1852 m, and a minute of longitude at about 55.6 degrees
                // is near 1045 m. At 60 km/h a point advances 166.7 m, or 0.09 minutes when
                // heading due north.
                lon += std::cos(heading) * metres / 1045.0;
                lat += std::sin(heading) * metres / 1852.0;
                // Keep within the map: turn back at its edges.
                if (lon > 47.5 * 60 || lon < 36.5 * 60 || lat > 57.7 * 60 || lat < 54.3 * 60) heading += 3.14159;
                // About 0.05 a point at 60 km/h. The running value may fall below zero before a
                // fill-up; it is cut to zero only when stored.
                fuel -= metres * 0.0003;
                if (--driveLeft == 0) {
                    // The current point is still stored as driving; the 180 points after it stand
                    // still, which is half an hour.
                    stopLeft = 180;
                    // At stops 6, 12 and so on. The full level is already stored with the last
                    // driving point, and the stop then holds it.
                    if (++stops % 6 == 0) fuel = 200;
                }
            }
            Device::CDeviceData p(0);
            p.SetTime(start + n * 10.0 / 86400);
            p.SetTimePeriod(10);
            p.SetPath(speed / 3.6 * 10);
            p.SetSpeed(speed);
            p.SetEngine(speed > 0);
            p.SetLevel1(std::max(0.0, fuel));
            p.SetLatitude(lat);
            p.SetLongitude(lon);
            p.SetSattelites(9);
            series.InsertToDB(&p);
        }
        // The series lets go of the transaction while it is still open, so it keeps no pointer to
        // a finished one.
        series.SetTransaction(nullptr);
        t->Commit();
    }
    // Needs the session row that main inserted without dates. LastDate falls ten seconds after the
    // last point, whose index is count - 1.
    Exec(fmt::format("update DataSessions set FirstDate = '{}', LastDate = '{}', RecvDate = '{}' where IDs = {}",
                     Helper::DateTimeToText(start), Helper::DateTimeToText(start + count * 10.0 / 86400),
                     Helper::DateTimeToText(start + count * 10.0 / 86400), sessionId));
}

struct CFigures {
    double Overview = 0, Street = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication, which chooses the platform plugin in its constructor; a value given
    // by the caller wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // After QApplication, since Qt adopts the environment's locale on Unix and the ratios need a
    // decimal point.
    std::setlocale(LC_NUMERIC, "C");
    try {
        Test::CTestDatabase database;
        Test::CTempFolder folder("torvel-bench-mapwindow");
        GPS::CCacheMgr::Instance().SetCacheDir("");
        MapGen::WriteMapFolder(folder.Path().string(), {MapGen::ShippedMaps()[0]});
        GPS::CMapsRef::Instance().InsertFromFile(folder / "region.gps");
        GPS::CMapsRef::Instance().Refresh();

        // The car comes first, then its device, then the two sessions that refer to both.
        // StoreSeries only updates session rows, so they must exist before it runs.
        Exec("insert into Cars(IDs, Name) values (1, 'bench')");
        Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (1, 1, 'bench', 1)");
        Exec("insert into DataSessions(IDs, DeviceId, CarId) values (1, 1, 1)");
        Exec("insert into DataSessions(IDs, DeviceId, CarId) values (2, 1, 1)");
        Config::CConfigMgr::Instance().SetMaxSpeed(1, 90);
        Config::CConfigMgr::Instance().SetCarParams(1, Alg::CStopoverParams::BaseConfig, {{2, "00:10:00"}, {3, "200"}},
                                                    nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        StoreSeries(1, 1, 260000);
        StoreSeries(2, 1, 26000);
        // The total is fixed text: change it along with the two counts above.
        std::printf("stored 286,000 points in %.1f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

        std::mt19937 rnd(11);
        // Sites, speed-limit lines and tasks all draw from this one generator in turn, so an extra
        // draw in one of them shifts all the values after it.
        auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rnd); };
        {
            DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
            auto t = connection->WriteTransaction();
            TIBSQL q(t->IBTransaction());
            q.SetSQL(
                "insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) "
                "values (?, ?, 0, ?, ?, ?, 0)");
            for (int i = 0; i < 1000; ++i) {
                q.Params(0).SetAsInteger(i + 1);
                q.Params(1).SetAsString("Пункт " + std::to_string(i));
                q.Params(2).SetAsDouble(uni(3260, 3460));
                q.Params(3).SetAsDouble(uni(2190, 2850));
                q.Params(4).SetAsDouble(uni(200, 3000));
                q.ExecQuery();
            }
            t->Commit();
        }
        SpeedLimit::CSpeedLimitsRef lines;
        for (int i = 0; i < 100; ++i) {
            SpeedLimit::CSpeedLimitLine line;
            line.SetDescript("Ограничение " + std::to_string(i + 1));
            line.SetMaxSpeed(40 + i % 5 * 10);
            line.SetWidth(200 + i * 10);
            double lat = uni(3270, 3450), lon = uni(2200, 2840);
            std::list<GPS::PT> points;
            for (int k = 0; k < 20; ++k) {
                // The start itself is the first of the 20 points. The longitude step averages
                // +0.5, so a line wanders but tends to the east.
                points.emplace_back(lat, lon);
                lat += uni(-2, 2);
                lon += uni(-2, 3);
            }
            line.SetPoints(points);
            lines.InsertItem(line);
        }
        Car::CCarTasksRef tasks(1, 46082.0, 46112.0);
        for (int i = 0; i < 50; ++i) {
            Car::CCarTask task(-1);
            task.SetName("Задание " + std::to_string(i + 1));
            // A task lasts half a day and starts 0.6 of a day after the one before, so none
            // overlap. The last runs from 46111.4 to 46111.9, inside the period given to tasks.
            task.SetValidFrom(46082.0 + i * 0.6);
            task.SetValidTo(46082.0 + i * 0.6 + 0.5);
            const double lat = uni(3270, 3450), lon = uni(2200, 2840);
            // Latitudes and longitudes pair up by index into the four corners of a rectangle, 3 by
            // 5 minutes.
            task.SetLatitudes({lat, lat + 3, lat + 3, lat});
            task.SetLongitudes({lon, lon, lon + 5, lon + 5});
            tasks.InsertItem(task);
        }

        Torvel::CTorvelDoc doc;
        doc.SelectCar(1);
        doc.RefreshSessions(1, 0.0, 0.0);
        // Opens a window on one series, measures it and hands it over through out, still open; the
        // caller must delete it.
        auto figures = [&](int sessionId, TfrmGPSMap*& out) {
            doc.SelectSession(sessionId);
            auto* window = new TfrmGPSMap(nullptr, &doc);
            // A maximized or full-screen state could override the size, so it is cleared before
            // the resize.
            window->setWindowState(Qt::WindowNoState);
            window->resize(1920, 1080);
            window->show();
            // Lets the show and resize events arrive now, outside the timed runs.
            QApplication::processEvents();
            window->ZoomToOverview(false);
            const double trackOnly = MedianMs([&] { window->InvalidateMap(true); }, 5);
            std::printf("  series %d: overview redraw with the track only %.1f ms\n", sessionId, trackOnly);
            // A layer is triggered only when it is hidden, since triggering a visible one could
            // switch it off.
            if (!window->SitesShown()) window->actShowSites->trigger();
            if (!window->TasksShown()) window->actShowTasks->trigger();
            if (!window->SpeedLimitsShown()) window->actShowSpeedLimits->trigger();
            QApplication::processEvents();
            CFigures f;
            window->ZoomToOverview(false);
            f.Overview = MedianMs([&] { window->InvalidateMap(true); }, 7);
            window->Map()->SetScale(1);  // the closest the map allows
            // Both series start at the same point, so both closest views show the same place. The
            // series must not be empty.
            window->ScrollTo(GPS::PT(*doc.DataSession()->Begin()));
            f.Street = MedianMs([&] { window->InvalidateMap(true); }, 7);
            out = window;
            return f;
        };
        TfrmGPSMap* small = nullptr;
        const CFigures f26 = figures(2, small);
        // The windows share one document, so the first goes before the next series is selected.
        delete small;
        TfrmGPSMap* window = nullptr;
        const CFigures f260 = figures(1, window);
        std::printf("full redraw 26,000 points: overview %.1f ms, closest %.1f ms\n", f26.Overview, f26.Street);
        std::printf("full redraw 260,000 points: overview %.1f ms, closest %.1f ms\n", f260.Overview, f260.Street);
        // The long series has ten times the points. The lower bound keeps a zero time from being
        // divided by.
        const double growth = f260.Overview / std::max(0.001, f26.Overview);
        std::printf("redraw 260,000 over 26,000 points: %.2fx\n", growth);

        const double refresh = MedianMs([&] { window->RefreshView(); }, 5);
        std::printf("refresh (stops, speed limiter, segments, tasks): %.1f ms\n", refresh);

        // The step's own work (the stretch and the marker) with the route in view, as the window
        // opens and as the operator plays a route; a step whose point leaves the view redraws
        // the whole map, which is the full redraw above.
        unsigned tick = 1000;
        // The window reads its clock from this variable, so a step depends on the amount added,
        // not on how fast the machine is. The variable is captured by reference and must outlive
        // the playback.
        window->TickCount = [&] { return tick; };
        window->edtSpeed->setValue(3600);
        auto play = [&](int& redraws) {
            window->actPlay->trigger();
            // Read after the start, so a redraw caused by starting to play is not counted as a
            // step's.
            const int before = window->MapView().RedrawCount();
            // With up to 19 redrawing steps among the 40, the median is still the cost of a step
            // that did not redraw, provided redraws are the slower ones.
            const double ms = MedianMs(
                [&] {
                    tick += 100;
                    window->tmAnimationTimer();
                },
                40);
            window->actStop->trigger();
            redraws = window->MapView().RedrawCount() - before;
            return ms;
        };
        int stepRedraws = 0, wholeMapRedraws = 0;
        window->actFitToPage->trigger();
        const double step = play(stepRedraws);
        // The whole-map view shows the region at its own scale, where the car leaves the view
        // within a tick or two at this speed.
        window->ZoomToOverview(false);
        // Printed for information only; the ratio below uses the step with the route in view.
        const double wholeMapStep = play(wholeMapRedraws);
        std::printf("playback step at 3600 points/s, route in view: %.2f ms (%d of 40 steps redrew)\n", step,
                    stepRedraws);
        std::printf("playback step at 3600 points/s, whole-map view: %.2f ms (%d of 40 steps redrew)\n", wholeMapStep,
                    wholeMapRedraws);

        window->InvalidateMap(true);
        const QPoint centre(window->GPSImage->width() / 2, window->GPSImage->height() / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(centre), QPointF(window->GPSImage->mapToGlobal(centre)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Delivered at once, so the window knows the mouse position before MapHintText, which
        // takes none, is asked for the hint.
        QApplication::sendEvent(window->GPSImage, &move);
        const double nearest = MedianMs([&] { window->NearestPoint(centre.x(), centre.y()); }, 9);
        std::printf("nearest point: %.2f ms\n", nearest);
        const double hint = MedianMs([&] { (void)window->MapHintText(); }, 9);
        std::printf("hint: %.2f ms\n", hint);
        // The window holds a pointer to doc, so it must go before doc leaves scope.
        delete window;

        // Only the long series is held to the 100 ms target: 45 ms gives 0.450. The short one
        // counts through the growth, where 1.5 times the time gives 0.500.
        std::printf("ratio map_window_redraw_overview %.3f\n", f260.Overview / 100.0);
        std::printf("ratio map_window_redraw_closest %.3f\n", f260.Street / 100.0);
        std::printf("ratio map_window_redraw_growth %.3f\n", growth / 3.0);
        std::printf("ratio map_window_refresh %.3f\n", refresh / 500.0);
        std::printf("ratio map_window_playback_step %.3f\n", step / 5.0);
        std::printf("ratio map_window_nearest_point %.3f\n", nearest / 20.0);
        std::printf("ratio map_window_hint %.3f\n", hint / 20.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
