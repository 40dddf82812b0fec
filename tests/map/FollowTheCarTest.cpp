// Following the car at the closest zoom over a route that runs beyond the map picture's north
// edge: playback keeps the car marker in view at every step and redraws only when the car has
// left the view; tracking and the fit to the route (beyond every edge) show the part beyond the
// edge too.
#include "tests/map/GPSMapTestSupport.h"

#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"

#include <QAction>
#include <QLabel>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace MapTest {
namespace {

// The region map's edges, minutes of arc.
constexpr double kNorthEdge = 3420.0, kSouthEdge = 3300.0, kEastEdge = 2880.0, kWestEdge = 2160.0;

// The edge a trip runs beyond, and the heading it drives (radians clockwise from north).
enum class EEdge { North, South, East, West };
double HeadingTowards(EEdge edge) {
    switch (edge) {
        case EEdge::South: return M_PI;
        case EEdge::East: return M_PI / 2;
        case EEdge::West: return -M_PI / 2;
        default: return 0;
    }
}

// A morning trip as a tracker records it, 10-second points: warm-up at a yard 14 minutes of arc
// inside the edge, towards it on a winding road at 40 to 70 km/h, over the edge and on for some
// 9 km beyond it (more beyond the east and west edges, where a minute is shorter), then parked
// there with the engine off; the fix wanders a few metres while the car stands, the fuel sensor
// jitters and the level falls as the car drives.
std::vector<Test::CFieldPoint> TripBeyondTheEdge(double day, EEdge edge = EEdge::North) {
    std::vector<Test::CFieldPoint> points;
    std::mt19937 random(62);
    std::normal_distribution<double> jitter(0.0, 0.002);  // about 4 m of latitude
    std::normal_distribution<double> gauge(0.0, 0.6);
    double lat = 3406.0, lon = 2500.0, fuel = 118.0, t = day + 6.0 / 24 + 40.0 / 1440;
    if (edge == EEdge::South) lat = kSouthEdge + 14;
    if (edge == EEdge::East) lat = 3360, lon = kEastEdge - 14;
    if (edge == EEdge::West) lat = 3360, lon = kWestEdge + 14;
    const auto add = [&](double speed, int inputs, double rpm) {
        points.push_back({t, lon + jitter(random), lat + jitter(random), speed, fuel + gauge(random), inputs, rpm});
        t += 10.0 / 86400;
    };
    for (int i = 0; i < 12; ++i) add(0, 1, 800);  // two minutes warming up
    for (int i = 0; i < 280; ++i) {
        // The road winds some 20 degrees either side of the way to the edge.
        const double heading = HeadingTowards(edge) + 0.35 * std::sin(i / 23.0);
        const double speed = 55 + 15 * std::sin(i / 11.0);
        const double metres = speed / 3.6 * 10;
        lat += metres * std::cos(heading) / 1852;
        lon += metres * std::sin(heading) / (1852 * std::cos(lat / 60 * M_PI / 180));
        fuel -= metres * 0.00028;
        add(speed, 1, 1400 + 20 * speed);
    }
    for (int i = 0; i < 90; ++i) add(0, 0, 0);  // parked, engine off
    return points;
}

class FollowTheCar : public GPSMapTest {
protected:
    // The trip as the map window's series, the window open at its closest zoom.
    TfrmGPSMap& OpenAtTheClosestZoom(EEdge edge = EEdge::North) {
        const int tracker = AddTracker(s_CarId, "6206");
        const int series = AddSeries(s_CarId, tracker, TripBeyondTheEdge(46327.0, edge));
        m_Doc = std::make_unique<Torvel::CTorvelDoc>();
        m_Doc->SelectCar(s_CarId);
        m_Doc->RefreshSessions(s_CarId, 0.0, 0.0);
        m_Doc->SelectSession(series);
        TfrmGPSMap& window = OpenWindow();
        // Zoomed in as far as the map goes, as the operator presses +.
        for (double before = 0; window.Map()->Zoom() != before;) {
            before = window.Map()->Zoom();
            window.actZoomIn->trigger();
        }
        Redraw();
        return window;
    }
    // The car marker is shown and its centre lies in the map picture (give or take the pixel its
    // placement truncates).
    static ::testing::AssertionResult MarkerInView(TfrmGPSMap& window) {
        const QRectF view = QRectF(QRect(window.GPSImage->mapTo(&window, QPoint(0, 0)), window.GPSImage->size()))
                                .adjusted(-1, -1, 1, 1);
        const QPointF centre = QRectF(window.imgCar->geometry()).center();
        if (!window.imgCar->isVisible()) return ::testing::AssertionFailure() << "the marker is hidden";
        if (!view.contains(centre))
            return ::testing::AssertionFailure()
                   << "the marker at " << centre.x() << "," << centre.y() << " outside the view " << view.x() << ","
                   << view.y() << " " << view.width() << "x" << view.height();
        return ::testing::AssertionSuccess();
    }
    void Tick(unsigned ms) {
        m_Tick += ms;
        m_Window->tmAnimationTimer();
    }
};

// A point a step: the marker is in view after every step; a step whose point was in view
// leaves the view where it was and redraws nothing, one that left it centres the view on the
// car with one redraw, beyond the edge as well.
TEST_F(FollowTheCar, PlaybackAtTheClosestZoomKeepsTheCarInViewBeyondTheMapsEdge) {
    TfrmGPSMap& window = OpenAtTheClosestZoom();
    ASSERT_NEAR(window.Map()->Zoom(), 1.0 / 8, 1e-9) << "eight view pixels a map pixel, the closest";
    std::vector<GPS::PT> walked;
    std::vector<int> ids;
    for (auto it = m_Doc->FilteredDataSession()->Begin(); it != m_Doc->FilteredDataSession()->End(); ++it) {
        walked.push_back(GPS::PT(*it));
        ids.push_back(it->Id());
    }
    ASSERT_GT(walked.size(), 300u);
    window.edtSpeed->setValue(10);
    window.actPlay->trigger();
    int followed = 0, beyond = 0, stayed = 0;
    bool shot = false;
    for (std::size_t n = 1; n < walked.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "step to point " << n);
        const bool inView = window.Map()->IsVisible(walked[n]);
        const GPS::PT centre = window.Map()->Center();
        const int redraws = window.MapView().RedrawCount();
        Tick(100);
        ASSERT_EQ(window.PlayDataId(), ids[n]);
        ASSERT_TRUE(MarkerInView(window));
        if (inView) {
            ++stayed;
            EXPECT_EQ(window.MapView().RedrawCount(), redraws) << "a step in view redraws nothing";
            EXPECT_EQ(window.Map()->Center().X(), centre.X()) << "a step in view scrolls nothing";
            EXPECT_EQ(window.Map()->Center().Y(), centre.Y()) << "a step in view scrolls nothing";
        } else {
            ++followed;
            EXPECT_EQ(window.MapView().RedrawCount(), redraws + 1) << "the view follows with one redraw";
        }
        EXPECT_FALSE(window.MapView().RedrawPending()) << "no redraw left for later";
        if (walked[n].Latitude() > kNorthEdge) ++beyond;
        // The car just over the edge, the view centred on it: the map's edge across the view.
        if (!inView && walked[n].Latitude() > kNorthEdge && !shot) {
            SaveScreenshot(window, "TfrmGPSMap-FollowTheCar");
            shot = true;
        }
    }
    EXPECT_GT(beyond, 100) << "the trip runs beyond the map picture";
    EXPECT_GT(followed, 5) << "the car left the view again and again";
    EXPECT_GT(stayed, followed * 5) << "most steps stay in view";
}

// Tracking at the closest zoom shows the car where it parked beyond the map's edge.
TEST_F(FollowTheCar, TrackingShowsTheCarParkedBeyondTheEdge) {
    TfrmGPSMap& window = OpenAtTheClosestZoom();
    auto last = m_Doc->DataSession()->End();
    --last;
    const GPS::PT parked(*last);
    ASSERT_GT(parked.Latitude(), kNorthEdge + 5);
    ASSERT_FALSE(window.Map()->IsVisible(parked));
    window.actArrow->trigger();
    ASSERT_TRUE(window.IsTracking());
    EXPECT_TRUE(window.Map()->IsVisible(parked));
    const GPS::PT at = window.Map()->GeoToWindow(parked);
    EXPECT_NEAR(at.X(), window.GPSImage->width() / 2.0, 1.0);
    EXPECT_NEAR(at.Y(), window.GPSImage->height() / 2.0, 1.0);
}

// Fitting the view to the route shows all of it, the stretch beyond the edge included, past
// each of the map's four edges: the view keeps the map's grey out only as far as every point
// stays in view.
TEST_F(FollowTheCar, FitToTheRouteShowsTheStretchBeyondTheEdge) {
    const struct {
        EEdge Edge;
        const char* Name;
    } edges[] = {{EEdge::North, "north"}, {EEdge::South, "south"}, {EEdge::East, "east"}, {EEdge::West, "west"}};
    for (const auto& e : edges) {
        SCOPED_TRACE(std::string("beyond the ") + e.Name + " edge");
        TfrmGPSMap& window = OpenAtTheClosestZoom(e.Edge);
        auto last = m_Doc->DataSession()->End();
        --last;
        const GPS::PT parked(*last);
        const bool beyond = parked.Latitude() > kNorthEdge + 5 || parked.Latitude() < kSouthEdge - 5 ||
                            parked.Longitude() > kEastEdge + 5 || parked.Longitude() < kWestEdge - 5;
        ASSERT_TRUE(beyond) << "parked at " << parked.Latitude() << "," << parked.Longitude();
        window.actFitToPage->trigger();
        int outside = 0;
        for (auto it = m_Doc->DataSession()->Begin(); it != m_Doc->DataSession()->End(); ++it)
            if (!window.Map()->IsVisible(GPS::PT(*it))) ++outside;
        EXPECT_EQ(outside, 0) << "points of the route out of view";
        if (e.Edge == EEdge::South) {
            Redraw();
            SaveScreenshot(window, "TfrmGPSMap-FitBeyondTheSouthEdge");
        }
        m_Window.reset();
        m_Doc.reset();
    }
}

}  // namespace
}  // namespace MapTest
