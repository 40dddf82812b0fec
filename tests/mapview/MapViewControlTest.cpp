// The map view control on a fake map: mouse frames, coalesced redraws, the load wait.
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/LogLines.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TestMapArea.h"
#include "tests/support/WidgetApp.h"

#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Draws a plain picture, counts the draws and reports a scripted number of parts pending.
class CFakeMap : public GPS::CMap {
public:
    // The base class is given its map description at construction, so the size and Id are fixed
    // before any draw; the default is the test city's area under Id 7.
    CFakeMap() : GPS::CMap(Info()) {}
    explicit CFakeMap(const GPS::CMapInfo& info) : GPS::CMap(info) {}
    static GPS::CMapInfo Info() {
        GPS::CMapInfo info = ::Test::CityMapArea();
        info.Id = 7;
        return info;
    }
    // Stands in for a real draw. A test sets DrawPending beforehand to choose what this draw
    // reports as still loading.
    void Draw(QPainter* dc, int x, int y, int width, int height, int* pending) override {
        ++Draws;
        // The map learns its view size here. Until a first draw, or some other call of InitView,
        // conversions between pixels and coordinates don't use the size of the picture on screen.
        if (width != ViewWidth() || height != ViewHeight()) InitView(width, height);
        dc->fillRect(x, y, width, height, QColor(200, 220, 200));
        // The caller may pass null when it has no use for the count.
        if (pending) *pending = DrawPending;
    }
    // Const in the base class, so the poll counter it advances has to be mutable. The value comes
    // from NowPending, not from the last draw, which lets a test move the count between draws.
    int PendingCount(int) const override {
        ++Polls;
        return NowPending;
    }
    int Draws = 0;
    mutable int Polls = 0;  // the load wait's looks at the count
    // What a draw reports, against what a later look finds. Tests change the two together: if a
    // draw still reported 3 while the looks found 1, the count would seem to change again after
    // each redraw.
    int DrawPending = 0;
    int NowPending = 0;
};

// Builds a 400 by 300 picture with a scroll bar on two sides, a control over them and a fake map
// in it. Tests send events to the widgets and read the outcome from the map's scale, centre and
// draw count.
class MapViewControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::Test::WidgetApp();
        // The picture and the bars are children of this widget, which deletes them; the fixture
        // keeps plain pointers to them.
        m_Owner = std::make_unique<QWidget>();
        m_Owner->resize(420, 320);
        m_Image = new GPS::CMapImage(m_Owner.get());
        m_Image->setGeometry(0, 0, 400, 300);
        m_Horz = new QScrollBar(Qt::Horizontal, m_Owner.get());
        m_Horz->setGeometry(0, 300, 400, 20);
        m_Vert = new QScrollBar(Qt::Vertical, m_Owner.get());
        m_Vert->setGeometry(400, 0, 20, 300);
        m_Owner->show();
        m_View = std::make_unique<GPS::CMapViewControl>(m_Owner.get(), m_Image, m_Horz, m_Vert);
        // The control asks this probe whether Shift is down, so a test sets m_Shift instead of
        // relying on the real keyboard.
        m_View->SetShiftProbe([this] { return m_Shift; });
        m_Map = std::make_shared<CFakeMap>();
        m_View->SetMap(GPS::CMapPtr(m_Map));
        m_View->ZoomToOverview(false);
        // Draws at once, not on the timer, so the fake has its 400 by 300 view before the scale
        // and centre below are set.
        m_View->Invalidate(true);
        // A larger scale shows more ground. A quarter of the overview scale leaves a zoom out by 4
        // ending exactly at the overview.
        m_Map->SetScale(m_Map->OverviewScale(400, 300) / 4);  // room to zoom either way
        m_Map->SetCenter(GPS::PT(3345, 2265));
    }
    void TearDown() override {
        // The control goes first, while the picture and bars it was given still exist; they are
        // deleted with the owner on the next line.
        m_View.reset();
        m_Owner.reset();
    }
    // The points are in the picture's pixels and may lie outside it, as with a hand that leaves
    // the widget while the button is held. The release changes scale or centre at once; only the
    // redraw waits for the timer.
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(m_Image, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(m_Image, to);
        QTest::mouseRelease(m_Image, Qt::LeftButton, Qt::NoModifier, to);
    }
    // Until the coalesced redraw asked for is done, however long a busy machine takes to run
    // the 50 ms timer.
    void Settle() {
        // Returns at once if no redraw is pending. A failed assertion leaves only this helper, so
        // the calling test goes on and its own checks fail after it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_View->RedrawPending(); }, 60000)) << "no redraw came";
    }
    // Uses the view as it is at the time of the call, so a point under the mouse has to be taken
    // before the drag that moves or scales the map.
    GPS::PT GeoAt(double x, double y) const { return m_Map->ScreenToGeo(GPS::PT(std::make_pair(x, y))); }

    std::unique_ptr<QWidget> m_Owner;
    GPS::CMapImage* m_Image = nullptr;
    QScrollBar* m_Horz = nullptr;
    QScrollBar* m_Vert = nullptr;
    std::unique_ptr<GPS::CMapViewControl> m_View;
    // Shared with the control, and kept under its own type so that tests reach the counters.
    std::shared_ptr<CFakeMap> m_Map;
    bool m_Shift = false;
};

// One drag and what it must do to the view.
struct CFrameRow {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* Name;
    QPoint From, To;
    bool Shift;
    // Expected scale as a multiple of the scale before (0: the whole-map view; -1: zoomed in
    // to the frame).
    double ScaleFactor;
    bool CentreOnFrame;
};

class MapViewFrames : public MapViewControlTest, public ::testing::WithParamInterface<CFrameRow> {};

TEST_P(MapViewFrames, ZoomAsTheFrameAsks) {
    const CFrameRow& row = GetParam();
    const double before = m_Map->Scale();
    const GPS::PT centreBefore = m_Map->Center();
    // The frame's centre and scale are worked out before the drag, since afterwards the same
    // pixels stand for other places.
    const GPS::PT frameCentre = GeoAt((row.From.x() + row.To.x()) / 2.0, (row.From.y() + row.To.y()) / 2.0);
    const GPS::PT c1 = GeoAt(row.From.x(), row.From.y()), c2 = GeoAt(row.To.x(), row.To.y());
    const double frameScale = m_Map->WindowScale(c1, c2, 400, 300);
    m_Shift = row.Shift;
    const int draws = m_Map->Draws;
    Drag(row.From, row.To);
    Settle();
    // Press, move and release together may cost just one draw, however many of them ask for it.
    EXPECT_EQ(m_Map->Draws, draws + 1) << "one redraw";
    EXPECT_GT(m_Map->Scale(), 0);
    if (row.ScaleFactor == 0)
        EXPECT_NEAR(m_Map->Scale(), std::min(m_Map->FillScale(400, 300), m_Map->OwnScale()), 1e-6);
    else if (row.ScaleFactor < 0)
        EXPECT_NEAR(m_Map->Scale(), frameScale, frameScale * 1e-9);
    else
        EXPECT_NEAR(m_Map->Scale(), before * row.ScaleFactor, before * 1e-9);
    // A frame that zooms must end up centred. One that is too thin must leave the centre where it
    // was. For the whole-map view no centre is checked.
    if (row.CentreOnFrame) {
        EXPECT_NEAR(m_Map->Center().X(), frameCentre.X(), 1e-6);
        EXPECT_NEAR(m_Map->Center().Y(), frameCentre.Y(), 1e-6);
    } else if (row.ScaleFactor == 1) {
        EXPECT_NEAR(m_Map->Center().X(), centreBefore.X(), 1e-9);
        EXPECT_NEAR(m_Map->Center().Y(), centreBefore.Y(), 1e-9);
    }
}

// A frame one pixel wide or high counts as no frame. With Shift the factor is the view's size over
// the frame's: 400/100 and 300/75 both give 4, in whichever direction it is drawn. The frame 530
// wide would give 400/530, below 1, and zoom in; the expected factor stays 1 and only the centre
// moves. The same holds for the one 390 high, by 300/390.
INSTANTIATE_TEST_SUITE_P(
    Frames, MapViewFrames,
    ::testing::Values(CFrameRow{"OnePixelWide", {100, 100}, {101, 160}, false, 1, false},
                      CFrameRow{"OnePixelHigh", {100, 100}, {180, 99}, false, 1, false},
                      CFrameRow{"DownRightZoomsIn", {100, 80}, {200, 155}, false, -1, true},
                      CFrameRow{"UpLeftShowsTheWholeMapView", {300, 200}, {100, 50}, false, 0, false},
                      CFrameRow{"ShiftQuarterZoomsOutFourTimes", {150, 112}, {250, 187}, true, 4, true},
                      CFrameRow{"ShiftUpLeftZoomsOutToo", {250, 187}, {150, 112}, true, 4, true},
                      CFrameRow{"ShiftFrameWiderThanViewKeepsScale", {-60, 20}, {470, 280}, true, 1, true},
                      CFrameRow{"ShiftFrameTallerThanViewKeepsScale", {20, -40}, {380, 350}, true, 1, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// The whole-map view, moves to the map's corners and a frame over its edges, on maps larger,
// smaller and of another shape than the view: the map covers the view (no grey beside it), and
// the whole-map view never shows it smaller than one view pixel a map pixel.
TEST_F(MapViewControlTest, WholeMapViewAndCornersLeaveNoGrey) {
    struct CRow {
        const char* Name;
        int Width, Height;  // map pixels
        double Zoom;        // map pixels a view pixel expected for the whole-map view
    };
    // The expected zoom is the smallest of width/400, height/300 and 1. For 1400 by 2500 that is
    // min(3.5, 8.33, 1) = 1; for 4000 by 200 it is min(10, 0.667, 1) = 2/3, so the height just
    // fills the view and the width runs over.
    const CRow rows[] = {
        {"larger", 1400, 2500, 1.0},
        {"smaller", 200, 150, 0.5},
        {"wide and low", 4000, 200, 2.0 / 3},
        {"narrow and tall", 300, 5000, 0.75},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        GPS::CMapInfo info = CFakeMap::Info();
        info.Width = row.Width;
        info.Height = row.Height;
        auto map = std::make_shared<CFakeMap>(info);
        // From here the control shows this row's map and no longer m_Map, so the checks go through
        // the local pointer.
        m_View->SetMap(GPS::CMapPtr(map));
        m_View->ZoomToOverview(false);
        EXPECT_NEAR(map->Zoom(), row.Zoom, 1e-9);
        // The map's top left corner must lie at or before the view's origin and its bottom right
        // corner at or beyond (400, 300). The small tolerance allows for rounding in the
        // conversions.
        auto covered = [&] {
            const GPS::PT a = map->MapToWindow(GPS::WindowPoint(0, 0));
            const GPS::PT b = map->MapToWindow(GPS::WindowPoint(row.Width, row.Height));
            return a.X() <= 1e-6 && a.Y() <= 1e-6 && b.X() >= 400 - 1e-6 && b.Y() >= 300 - 1e-6;
        };
        EXPECT_TRUE(covered()) << "whole-map view";
        // The corners are turned into coordinates once, before the first scroll, so moving the
        // view doesn't change the targets.
        for (const GPS::PT& corner :
             {map->MapToGeo(GPS::WindowPoint(0, 0)), map->MapToGeo(GPS::WindowPoint(row.Width, 0)),
              map->MapToGeo(GPS::WindowPoint(0, row.Height)), map->MapToGeo(GPS::WindowPoint(row.Width, row.Height))}) {
            // Centred exactly on a corner, the view would have three quarters of its area off the
            // map. ScrollTo has to stop where the edges meet.
            m_View->ScrollTo(corner);
            EXPECT_TRUE(covered()) << "at a corner " << corner.X() << "," << corner.Y();
        }
        // A frame reaching beyond the map's west and north edges.
        m_View->ZoomToRect(map->MapToGeo(GPS::WindowPoint(-0.2 * row.Width, -0.1 * row.Height)),
                           map->MapToGeo(GPS::WindowPoint(0.7 * row.Width, 0.6 * row.Height)), 1.0);
        // The frame's middle lies a quarter of the way across and down the map, but its west and
        // north parts hang over, so the view can't simply take the frame as asked.
        EXPECT_TRUE(covered()) << "a frame over the edge";
    }
}

TEST_F(MapViewControlTest, TenRequestsWithinTheTimerDrawOnce) {
    // Runs out any redraw left from the set-up, which would otherwise be counted with the ten.
    Settle();
    const int draws = m_Map->Draws;
    for (int i = 0; i < 10; ++i) m_View->Invalidate(false);
    Settle();
    EXPECT_EQ(m_Map->Draws, draws + 1);
    // Catches a draw that asks for another one: that request would still be pending here and would
    // raise the count.
    Settle();
    EXPECT_EQ(m_Map->Draws, draws + 1);
}

TEST_F(MapViewControlTest, LoadWaitRedrawsOnlyWhenThePendingCountChanges) {
    // Waits on the load wait's own looks at the count, however long a busy machine takes to
    // run its 100 ms timer.
    const auto waitFor = [](const std::function<bool()>& state) { return QTest::qWaitFor(state, 60000); };
    // Set before the draw, because the draw's own report of 3 is what starts the load wait and
    // gives it the number to compare with.
    m_Map->DrawPending = 3;
    m_Map->NowPending = 3;
    m_View->Invalidate(true);
    const int draws = m_Map->Draws;
    const int polls = m_Map->Polls;
    // Three looks that find the same 3 show that the wait is running and still asks for no draw.
    ASSERT_TRUE(waitFor([&] { return m_Map->Polls >= polls + 3; })) << "the load wait never looked";
    EXPECT_EQ(m_Map->Draws, draws) << "still 3 pending: no redraw";
    // Both change before events run again, so the next look finds 1 instead of 3 and the redraw it
    // causes reports the same 1.
    m_Map->NowPending = 1;
    m_Map->DrawPending = 1;
    // Also waits for the pending flag to clear, so that a second draw already asked for is counted
    // too.
    ASSERT_TRUE(waitFor([&] { return m_Map->Draws > draws && !m_View->RedrawPending(); }));
    EXPECT_EQ(m_Map->Draws, draws + 1) << "the count moved: one redraw";
    m_Map->NowPending = 0;
    m_Map->DrawPending = 0;
    ASSERT_TRUE(waitFor([&] { return m_Map->Draws > draws + 1 && !m_View->RedrawPending(); }));
    EXPECT_EQ(m_Map->Draws, draws + 2) << "all loaded: the last redraw";
    EXPECT_FALSE(m_View->LoadWaitPending()) << "nothing pending: the wait ends";
}

TEST_F(MapViewControlTest, DoubleClickStartsNoFrameOfItsOwnAndTheNextPressDoes) {
    int dbl = 0, downs = 0;
    m_View->DblClickEvent = [&](GPS::CMapViewControl&) { ++dbl; };
    m_View->MouseDownEvent = [&](GPS::CMapViewControl&, int) { ++downs; };
    const double before = m_Map->Scale();
    // What Qt sends for a double click: press, release, double click, release.
    QTest::mousePress(m_Image, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseRelease(m_Image, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseDClick(m_Image, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // A move of 100 by 80 pixels with the button still down would make a good frame, if the double
    // click had begun one.
    QTest::mouseMove(m_Image, QPoint(150, 130));
    QTest::mouseRelease(m_Image, Qt::LeftButton, Qt::NoModifier, QPoint(150, 130));
    EXPECT_EQ(dbl, 1);
    // Only the first press counts: the double click goes to DblClickEvent and is not told as a
    // press as well.
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(m_Map->Scale(), before) << "the double click started no frame";
    Drag(QPoint(100, 100), QPoint(200, 180));
    EXPECT_EQ(downs, 2);
    // No wait is needed, as the release itself sets the scale.
    EXPECT_LT(m_Map->Scale(), before) << "the press after the double click frames the area";
}

TEST_F(MapViewControlTest, PointModePressOnlyTellsTheOwner) {
    int downs = 0, moves = 0;
    // Button 0 is the left one; the move handler below counts only the move that reaches x = 220,
    // the end of the drag.
    m_View->MouseDownEvent = [&](GPS::CMapViewControl&, int button) { downs += button == 0; };
    m_View->MouseMoveEvent = [&](GPS::CMapViewControl& v) { moves += v.MouseX() == 220; };
    m_View->SetPointMode(true);
    const double before = m_Map->Scale();
    const GPS::PT centre = m_Map->Center();
    Drag(QPoint(100, 100), QPoint(220, 190));
    Settle();
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(m_Map->Scale(), before);
    EXPECT_EQ(m_Map->Center(), centre);
    // The right button pans outside point mode, so it is tried separately from the left one.
    QTest::mousePress(m_Image, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(m_Image, QPoint(150, 150));
    QTest::mouseRelease(m_Image, Qt::RightButton, Qt::NoModifier, QPoint(150, 150));
    EXPECT_EQ(m_Map->Center(), centre) << "no panning in point mode";
}

TEST_F(MapViewControlTest, PressAfterAResizeConvertsLikeItsRelease) {
    // The picture shrinks (a panel shown beside it) and no redraw has run yet: the owner's
    // conversion on the press must match the one on the release of the same pixel.
    m_Image->setGeometry(0, 0, 400, 250);
    GPS::PT down, up;
    // Stays -1 if the press never reaches the owner.
    int downX = -1;
    m_View->MouseDownEvent = [&](GPS::CMapViewControl& v, int) {
        downX = v.MouseX();
        // Converts inside the handler, so the map's view must already have the new height when the
        // owner is called. With the centre held, pixel 80 lies 70 above the middle of a 300 high
        // view but 45 above that of a 250 high one.
        down = GeoAt(v.MouseX(), v.MouseY());
    };
    m_View->MouseUpEvent = [&](GPS::CMapViewControl& v, int) { up = GeoAt(v.MouseX(), v.MouseY()); };
    m_View->SetPointMode(true);
    // A press without a move before it (the pointer came from outside the picture).
    QTest::mousePress(m_Image, Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    QTest::mouseRelease(m_Image, Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    EXPECT_EQ(downX, 120);
    EXPECT_EQ(m_Map->ViewHeight(), 250);
    EXPECT_NEAR(down.X(), up.X(), 1e-9);
    EXPECT_NEAR(down.Y(), up.Y(), 1e-9);
}

TEST_F(MapViewControlTest, RightDragPansWithTheHand) {
    // The place under the hand at the press must be under it at the release, 60 pixels right and
    // 40 down.
    const GPS::PT grabbed = GeoAt(100, 100);
    QTest::mousePress(m_Image, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(m_Image, QPoint(160, 140));
    QTest::mouseRelease(m_Image, Qt::RightButton, Qt::NoModifier, QPoint(160, 140));
    const GPS::PT now = m_Map->GeoToScreen(grabbed);
    EXPECT_NEAR(now.X(), 160, 1e-6);
    EXPECT_NEAR(now.Y(), 140, 1e-6);
}

// The operator pans with the right button and steps the scroll bars towards each of the map's
// edges, far past it: the view stops with the map's edge on its own, and no grey comes in.
TEST_F(MapViewControlTest, PanningAndScrollBarsStopAtTheMapsEdge) {
    const GPS::CMapInfo info = CFakeMap::Info();
    // The map's corners in view pixels, and whether the map covers the view.
    const auto corners = [&] {
        // Worked out afresh on each call, since every pan or step moves the corners.
        return std::make_pair(m_Map->MapToWindow(GPS::WindowPoint(0, 0)),
                              m_Map->MapToWindow(GPS::WindowPoint(info.Width, info.Height)));
    };
    const auto covered = [&] {
        const auto [a, b] = corners();
        return a.X() <= 1e-6 && a.Y() <= 1e-6 && b.X() >= 400 - 1e-6 && b.Y() >= 300 - 1e-6;
    };
    const struct {
        const char* Edge;
        // The hand moves against the edge sought: dragging right by 150 brings in the west.
        QPoint Drag;  // the hand's move, view pixels
        bool Across;  // the horizontal bar steps
        QAbstractSlider::SliderAction Step;
    } rows[] = {
        {"west", {150, 0}, true, QAbstractSlider::SliderPageStepSub},
        {"east", {-150, 0}, true, QAbstractSlider::SliderPageStepAdd},
        {"north", {0, 100}, false, QAbstractSlider::SliderPageStepSub},
        {"south", {0, -100}, false, QAbstractSlider::SliderPageStepAdd},
    };
    // The map's edge that the way leads to lies on the view's edge.
    const auto atTheEdge = [&](const char* edge) {
        const auto [a, b] = corners();
        const std::string e = edge;
        // How far the map's edge lies from the matching edge of the view: 0 for west and north,
        // 400 for east, 300 for south.
        const double gap = e == "west" ? a.X() : e == "east" ? b.X() - 400 : e == "north" ? a.Y() : b.Y() - 300;
        return std::fabs(gap) < 1e-6;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Edge);
        for (const bool bars : {false, true}) {
            SCOPED_TRACE(bars ? "scroll bar" : "panning");
            // The pass before left the view at an edge, so each way starts again from the middle.
            m_Map->SetCenter(GPS::PT(3345, 2265));
            ASSERT_TRUE(covered());
            // Forty drags of 150 pixels ask for 6000 pixels of travel, so most of the way is spent
            // pushing against the edge, where a missing stop would show.
            for (int i = 0; i < 40; ++i) {
                if (bars) {
                    (row.Across ? m_Horz : m_Vert)->triggerAction(row.Step);
                } else {
                    // Starts at the view's middle, so each drag ends inside the picture.
                    const QPoint from(200, 150);
                    QTest::mousePress(m_Image, Qt::RightButton, Qt::NoModifier, from);
                    QTest::mouseMove(m_Image, from + row.Drag);
                    QTest::mouseRelease(m_Image, Qt::RightButton, Qt::NoModifier, from + row.Drag);
                }
                ASSERT_TRUE(covered()) << "grey in the view after " << i + 1 << " moves";
            }
            EXPECT_TRUE(atTheEdge(row.Edge)) << "the view stopped short of the edge";
        }
    }
    Settle();
}

// Hiding the sites ends the ellipse mode but keeps the other two. Nothing shows the sites again,
// so only the ellipse row, which comes first, starts from their initial state.
TEST_F(MapViewControlTest, ModesAndSitesShown) {
    struct {
        const char* Name;
        void (GPS::CMapViewControl::*Set)(bool);
        int Mode;
        int AfterSitesHidden;
    } rows[] = {{"ellipse", &GPS::CMapViewControl::SetEllipseMode, 1, 0},
                {"rectangle", &GPS::CMapViewControl::SetRectMode, 2, 2},
                {"point", &GPS::CMapViewControl::SetPointMode, 3, 3}};
    for (const auto& row : rows) {
        (m_View.get()->*row.Set)(true);
        EXPECT_EQ(m_View->MouseMode(), row.Mode) << row.Name;
        m_View->SetSitesShown(false);
        EXPECT_EQ(m_View->MouseMode(), row.AfterSitesHidden) << row.Name;
        (m_View.get()->*row.Set)(false);
        EXPECT_EQ(m_View->MouseMode(), 0) << row.Name;
    }
}

TEST_F(MapViewControlTest, ScrollBarStepMovesTheCentreAndReturnsToTheMiddle) {
    const GPS::PT before = m_Map->Center();
    m_Horz->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_GT(m_Map->Center().X(), before.X());
    EXPECT_NEAR(m_Map->Center().Y(), before.Y(), 1e-9);
    // The bar works as a pair of step buttons: back at the middle, it has room for another step
    // either way.
    EXPECT_EQ(m_Horz->value(), m_Horz->maximum() / 2);
}

TEST_F(MapViewControlTest, DrawEventGetsThePainterOfTheDraw) {
    QPainter* seen = nullptr;
    // The painter is there only while the event runs. The fake fills the whole picture, so the red
    // square survives only if the event comes after the map's draw.
    m_View->DrawEvent = [&](GPS::CMapViewControl& v) {
        seen = v.DrawDC();
        v.DrawDC()->fillRect(10, 10, 5, 5, Qt::red);
    };
    m_View->Invalidate(true);
    // The kept pointer is compared with null and not used, as the painter's time is over.
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(m_View->DrawDC(), nullptr);
    // The square covers pixels 10 to 14 both ways, so (12, 12) is its middle.
    EXPECT_EQ(QColor(m_Image->Canvas().pixel(12, 12)), QColor(Qt::red));
}

TEST_F(MapViewControlTest, ShiftShowsTheZoomOutMagnifierWhileFraming) {
    // Compares the pictures themselves, as both magnifiers have the same cursor shape, a bitmap.
    const auto cursorImage = [this] { return m_Image->cursor().pixmap().toImage(); };
    QTest::mousePress(m_Image, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(m_Image, QPoint(160, 150));
    ASSERT_EQ(m_Image->cursor().shape(), Qt::BitmapCursor);
    const QImage plus = cursorImage();
    // The probe gives the state and the key event tells the control to look again; no mouse move
    // comes between. The key goes to the owner, not to the picture.
    m_Shift = true;
    QTest::keyPress(m_Owner.get(), Qt::Key_Shift, Qt::ShiftModifier);
    const QImage minus = cursorImage();
    EXPECT_NE(minus, plus) << "Shift pressed during the frame";
    QTest::mouseMove(m_Image, QPoint(170, 160));
    EXPECT_EQ(cursorImage(), minus);
    m_Shift = false;
    QTest::keyRelease(m_Owner.get(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(cursorImage(), plus);
    QTest::mouseRelease(m_Image, Qt::LeftButton, Qt::NoModifier, QPoint(170, 160));
    EXPECT_EQ(m_Image->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MapViewControlTest, AFailedRedrawOnTheTimerIsLoggedOnceAndShown) {
    ::Test::CScriptedPrompt prompt;
    // Set up before the redraw so that its line is caught.
    const ::Test::CLogLines log;
    // The throw happens inside a timer's draw, where no caller of Invalidate can catch it, so the
    // control has to deal with it.
    m_View->DrawEvent = [](GPS::CMapViewControl&) { throw std::runtime_error("слой не нарисован"); };
    m_View->Invalidate(false);
    // The wait ends only if the pending flag clears although the draw failed.
    Settle();
    EXPECT_EQ(log.Count("RefreshMap exception: слой не нарисован"), 1u) << log.Text();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "слой не нарисован");
}

// What a hand sends: press, release, double click, release; the next press is the operator's.
class RealMouse : public MapViewControlTest {
protected:
    void DoubleClick(QPoint at) {
        QTest::mousePress(m_Image, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(m_Image, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(m_Image, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(m_Image, Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_F(RealMouse, AfterADoubleClickOnTheMapTheNextPressFramesAndPans) {
    int dbl = 0;
    m_View->DblClickEvent = [&](GPS::CMapViewControl&) { ++dbl; };
    DoubleClick(QPoint(60, 60));
    ASSERT_EQ(dbl, 1);
    const double before = m_Map->Scale();
    Drag(QPoint(100, 100), QPoint(200, 175));
    Settle();
    EXPECT_LT(m_Map->Scale(), before) << "the frame after the double click zoomed in";
    // A second double click, because the frame above would already have used up any state the
    // first one left behind. The pan gets its own try.
    DoubleClick(QPoint(60, 60));
    ASSERT_EQ(dbl, 2);
    // Taken at the new scale, after the frame has zoomed in.
    const GPS::PT grabbed = GeoAt(100, 100);
    QTest::mousePress(m_Image, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(m_Image, QPoint(160, 140));
    QTest::mouseRelease(m_Image, Qt::RightButton, Qt::NoModifier, QPoint(160, 140));
    const GPS::PT now = m_Map->GeoToScreen(grabbed);
    EXPECT_NEAR(now.X(), 160, 1e-6) << "the pan after the double click follows the hand";
    EXPECT_NEAR(now.Y(), 140, 1e-6);
}

TEST_F(RealMouse, MiddleButtonTellsTheOwnerAndNeitherFramesNorPans) {
    // Lists rather than counts, so an extra call or another button number shows up. The middle
    // button is 2.
    std::vector<int> downs, ups;
    m_View->MouseDownEvent = [&](GPS::CMapViewControl&, int button) { downs.push_back(button); };
    m_View->MouseUpEvent = [&](GPS::CMapViewControl&, int button) { ups.push_back(button); };
    const double scale = m_Map->Scale();
    const GPS::PT centre = m_Map->Center();
    QTest::mousePress(m_Image, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    // Far enough to count as a frame or a pan if the button were taken for the left or the right
    // one.
    QTest::mouseMove(m_Image, QPoint(200, 180));
    QTest::mouseRelease(m_Image, Qt::MiddleButton, Qt::NoModifier, QPoint(200, 180));
    EXPECT_EQ(downs, std::vector<int>{2});
    EXPECT_EQ(ups, std::vector<int>{2});
    EXPECT_EQ(m_Map->Scale(), scale);
    EXPECT_EQ(m_Map->Center(), centre);
}

}  // namespace
