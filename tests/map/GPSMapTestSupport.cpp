/*
 * Builds the database content and window that the map tests share, and turns view pixels into
 * mouse events. The suite set-up stores one car, one series and one map, whose ids stay in static
 * members for the tests that follow. Each test then clears the tables and settings that it could
 * inherit, and opens a window whose clock and modal dialogs are answered from the fixture's own
 * members. The mouse helpers all go through one synchronous sender, so their effects can be
 * checked as soon as they return.
 */
#include "tests/map/GPSMapTestSupport.h"

#include "calccore/algorithms/CalcStopoversAlg.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Config/ConfigMgr.h"
#include "domain/geocanvas/MapsRef.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <iterator>

#include <fmt/format.h>

namespace MapTest {

int GPSMapTest::s_CarId = 0;
int GPSMapTest::s_SeriesId = 0;
int GPSMapTest::s_MapId = 0;

void GPSMapTest::SetUpTestSuite() {
    ::Test::CStationFixture::SetUpTestSuite();
    s_CarId = AddCar("Газель", "А123ВС");
    // Stops of ten minutes and more within 200 m.
    Config::CConfigMgr::Instance().SetCarParams(s_CarId, Alg::CStopoverParams::BaseConfig, {{2, "00:10:00"}, {3, "200"}},
                                                nullptr);
    // The sample points carry no path: without the drift filter the track is not pinned to its start.
    Config::CConfigMgr::Instance().SetCarParams(s_CarId, 0, {{28, "1"}, {21, "0"}, {23, "0"}}, nullptr);
    Config::CConfigMgr::Instance().SetMaxSpeed(s_CarId, 90);
    const int tracker = AddTracker(s_CarId, "1001");
    // Inputs: first tank level and GPS.
    ::Test::Exec(fmt::format("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
                             "DeviceParamsIdGen, {}, 1014, '9')", tracker));
    s_SeriesId = AddSeries(s_CarId, tracker, SampleDay(46082.0));
    ::Test::CTempFolder folder("torvel-gpsmap");
    // Only the first shipped map is written, so the tests can count on a single entry in the map
    // list.
    MapGen::WriteMapFolder(folder.Path().string(), {MapGen::ShippedMaps()[0]});
    s_MapId = GPS::CMapsRef::Instance().InsertFromFile(folder / "region.gps");
    GPS::CMapsRef::Instance().Refresh();
}

void GPSMapTest::SetUp() {
    ::Test::CStationFixture::SetUp();
    ::Test::Exec("delete from Sites");
    ::Test::Exec("delete from Tasks");
    ::Test::Exec("delete from SpeedLimits");
    ::Test::Exec("delete from TimeSchemes");
    Config::CStationConfig config(Config::StationConfigRoot);
    // These settings are stored outside the window, so they are overwritten before each test to
    // keep one test's choices from the next.
    for (const char* name : {"AnimationVisible", "AnimationSpeed", "AnimationColor", "Tracking", "ShowSites",
                             "ShowTasks", "ShowSpeedLimits"})
        config.WriteItem("frmGPSMap", {"", name, {}});
    m_Dialogs = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
}

void GPSMapTest::TearDown() {
    // The window holds a plain pointer to the document, so it has to go first.
    m_Window.reset();
    m_Doc.reset();
    ::Test::CStationFixture::TearDown();
}

TfrmGPSMap& GPSMapTest::OpenWindow() {
    // A document the test has already made is kept, with whatever series it selected.
    if (!m_Doc) {
        m_Doc = std::make_unique<Torvel::CTorvelDoc>();
        m_Doc->SelectCar(s_CarId);
        m_Doc->SelectSession(s_SeriesId);
    }
    m_Window = std::make_unique<TfrmGPSMap>(nullptr, m_Doc.get());
    // The clock reads the member at each call, so a test moves time just by changing it.
    m_Window->TickCount = [this] { return m_Tick; };
    m_Window->ExecDialog = [this](QDialog& dialog) {
        ++m_DialogCount;
        return m_Dialogs(dialog);
    };
    m_Window->setWindowState(Qt::WindowNoState);
    m_Window->resize(900, 600);
    m_Window->show();
    // Pending show and resize events are handled before the route is fitted to the view.
    QApplication::processEvents();
    m_Window->FitToRoute(m_Doc->DataSession());
    Redraw();
    return *m_Window;
}

void GPSMapTest::Redraw() {
    m_Window->InvalidateMap(true);
    QApplication::processEvents();
}

namespace {

void Send(QWidget* target, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(p), QPointF(target->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

void GPSMapTest::MouseMove(QPoint p) {
    Send(m_Window->GPSImage, QEvent::MouseMove, p, Qt::NoButton, m_Held);
}

// Sends no first press and leaves the held buttons as they were.
void GPSMapTest::DoubleClick(QPoint p) {
    MouseMove(p);
    Send(m_Window->GPSImage, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Send(m_Window->GPSImage, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void GPSMapTest::Press(QPoint p, Qt::MouseButton button) {
    MouseMove(p);
    // Qt counts the button being pressed among the held ones in a press event, but no longer in
    // its release, so the set changes before either is sent.
    m_Held |= button;
    Send(m_Window->GPSImage, QEvent::MouseButtonPress, p, button, m_Held);
}

void GPSMapTest::Release(QPoint p, Qt::MouseButton button) {
    m_Held &= ~Qt::MouseButtons(button);
    Send(m_Window->GPSImage, QEvent::MouseButtonRelease, p, button, m_Held);
}

void GPSMapTest::Drag(QPoint from, QPoint to) {
    Press(from, Qt::LeftButton);
    Send(m_Window->GPSImage, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Release(to, Qt::LeftButton);
}

QPoint GPSMapTest::PixelOf(int pointId) {
    Device::CDataSession* series = m_Doc->FilteredDataSession();
    // The id must belong to the filtered series, as the result is used without a check against its
    // end.
    auto it = series->Find(pointId);
    const GPS::PT p = m_Window->Map()->GeoToWindow(GPS::PT(*it));
    // Rounds to the nearest pixel, so 12.6 gives 13 where a bare cast would give 12.
    return QPoint(static_cast<int>(std::lround(p.X())), static_cast<int>(std::lround(p.Y())));
}

int GPSMapTest::PointId(int n) {
    Device::CDataSession* series = m_Doc->FilteredDataSession();
    auto it = series->Begin();
    // Steps from the first point, so n must be below the filtered series' count.
    std::advance(it, n);
    return it->Id();
}

}  // namespace MapTest
