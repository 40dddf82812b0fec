// What an operator meets on the usual screens: the map window's bars whole at every usual width,
// maximised or opened beside other windows (and then inside the area), and the program's own
// small pictures drawn with their pixel of padding and of the contrast of the others.
#include "tests/mainwindow/ShippedMap.h"
#include "tests/mainwindow/StationWindowsFixture.h"
#include "tests/mainwindow/ToolBarChecks.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/widgets/ProgramIcons.h"
#include "station/document/widgets/TorvelView.h"
#include "station/map/f_GPSMap.h"
#include "station/refdialogs/sites/RefDlgCommon.h"

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace {

using MainTest::ExpectWhole;
using MainTest::Picture;

class OperatorMeets : public MainTest::CStationWindowsFixture {};

// The map window's bars whole, the route's segments ("Весь маршрут") and the map's choice
// among them, and the bars inside the window.
void ExpectMapBarsWhole(TfrmGPSMap& map, const std::string& where) {
    int controls = 0;
    for (QToolBar* bar : map.ToolBars()) {
        ASSERT_NE(bar, nullptr);
        ExpectWhole(*bar, where);
        EXPECT_TRUE(map.rect().contains(QRect(bar->mapTo(&map, QPoint(0, 0)), bar->size())))
            << where << ": " << bar->objectName().toStdString();
        for (const QAction* action : bar->actions()) controls += !action->isSeparator();
    }
    EXPECT_EQ(controls, 14) << where << ": the four zoom controls, eight buttons, the segments and the maps";
    for (QWidget* box : {static_cast<QWidget*>(map.cbStopovers), static_cast<QWidget*>(map.cbMaps)}) {
        EXPECT_TRUE(box->isVisible()) << where << ": " << box->objectName().toStdString();
        const QRect inMap(box->mapTo(&map, QPoint(0, 0)), box->size());
        EXPECT_TRUE(map.rect().contains(inMap)) << where << ": " << box->objectName().toStdString();
    }
    EXPECT_EQ(map.cbStopovers->currentText().toStdString(), "Весь маршрут") << where;
}

// For the map, every control of its bars lies inside the area.
void ExpectControlsInsideArea(QMdiArea& area, QMdiSubWindow& frame, const std::string& where) {
    const QRect room = area.viewport()->rect();
    auto* map = qobject_cast<TfrmGPSMap*>(frame.widget());
    if (!map) return;
    for (QToolBar* bar : map->ToolBars())
        for (QAction* action : bar->actions()) {
            QWidget* control = bar->widgetForAction(action);
            if (action->isSeparator() || !control || !control->isVisible()) continue;
            const QRect inArea(control->mapTo(area.viewport(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(room.contains(inArea))
                << where << ": " << (action->text().isEmpty() ? control->objectName() : action->text()).toStdString()
                << " at " << inArea.x() << "+" << inArea.width() << " in " << room.width();
        }
}

// A window restored beside others lies inside the main window's area, which has no scroll bars
// to reach what is beyond its edge: three quarters of the area, or a screenful where that is too
// small, but never more than the area. For the map every control of its bars is inside too.
void ExpectInsideArea(QMdiArea& area, QMdiSubWindow& frame, const std::string& where) {
    const QRect room = area.viewport()->rect();
    const QRect at = frame.geometry();
    const std::string name = frame.widget()->metaObject()->className();
    EXPECT_TRUE(room.contains(at)) << where << ": " << name << " at " << at.x() << "," << at.y() << " " << at.width()
                                   << "x" << at.height() << " in an area of " << room.width() << "x" << room.height();
    QSize normal = room.size() * 3 / 4;
    if (normal.width() < 480 || normal.height() < 320) normal = normal.expandedTo(QSize(800, 560));
    EXPECT_EQ(at.size(), normal.boundedTo(room.size())) << where << ": " << name;
    ExpectControlsInsideArea(area, frame, where);
}

// The main window at the usual screen widths with the map window maximised in its area, and
// with the map restored to the size it opens at beside other windows.
TEST_F(OperatorMeets, MapToolBarsWholeAtTheUsualWidths) {
    MainTest::StoreShippedMap();
    const int car = AddFieldCar("КамАЗ 65115", "К777ОР", Helper::DatePart(Helper::Now()).Val - 1);
    TfrmMain& w = Main();
    ASSERT_EQ(ChooseOnlySeries(w, car), 1);
    for (const QSize screen : {QSize(1024, 768), QSize(1100, 768), QSize(1280, 800), QSize(1600, 900),
                               QSize(1920, 1080)}) {
        const std::string width = std::to_string(screen.width());
        SCOPED_TRACE(width + " px");
        w.resize(screen);
        Settle();
        w.ActionByName("actGPSMap")->trigger();
        Settle();
        QMdiSubWindow* frame = w.MdiArea()->activeSubWindow();
        ASSERT_NE(frame, nullptr);
        auto* map = qobject_cast<TfrmGPSMap*>(frame->widget());
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(frame->isMaximized());
        ASSERT_EQ(map->cbMaps->count(), 1);
        ExpectMapBarsWhole(*map, "maximised");
        map->InvalidateMap(true);
        Settle();
        SaveScreenshot(w, "TfrmGPSMap-ToolBar-" + width);
        // Beside the fuel graph, at the size a window opened beside others is given.
        frame->close();
        Settle();
        w.ActionByName("actFuelGraph")->trigger();
        Settle();
        QMdiSubWindow* graph = w.MdiArea()->activeSubWindow();
        ASSERT_NE(graph, nullptr);
        Pick(graph, "&Restore");
        w.ActionByName("actGPSMap")->trigger();
        Settle();
        frame = w.MdiArea()->activeSubWindow();
        ASSERT_NE(frame, nullptr);
        map = qobject_cast<TfrmGPSMap*>(frame->widget());
        ASSERT_NE(map, nullptr);
        Pick(frame, "&Restore");
        ASSERT_FALSE(frame->isMaximized());
        const std::string beside = "beside others, " + std::to_string(map->width()) + " px wide";
        ExpectMapBarsWhole(*map, beside);
        ExpectInsideArea(*w.MdiArea(), *frame, beside);
        ExpectInsideArea(*w.MdiArea(), *graph, beside);
        SaveScreenshot(w, "TfrmGPSMap-ToolBar-" + width + "-BesideOthers");
        w.MdiArea()->closeAllSubWindows();
        Settle();
    }
}

// The map window open while the main window is made smaller and larger again: maximised, its bars
// are laid out anew for each width; shown as it is beside the lists, it is kept inside the area
// (which has no scroll bars), its title buttons and bars in view.
TEST_F(OperatorMeets, TheMapWindowFollowsTheMainWindowsSize) {
    MainTest::StoreShippedMap();
    const int car = AddFieldCar("КамАЗ 65115", "К777ОР", Helper::DatePart(Helper::Now()).Val - 1);
    TfrmMain& w = Main();
    ASSERT_EQ(ChooseOnlySeries(w, car), 1);
    QMdiArea& area = *w.MdiArea();
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "restored");
        w.resize(1600, 900);
        Settle();
        w.ActionByName("actGPSMap")->trigger();
        Settle();
        QMdiSubWindow* frame = area.activeSubWindow();
        ASSERT_NE(frame, nullptr);
        auto* map = qobject_cast<TfrmGPSMap*>(frame->widget());
        ASSERT_NE(map, nullptr);
        if (!maximised) Pick(frame, "&Restore");
        ASSERT_EQ(frame->isMaximized(), maximised);
        for (const QSize screen : {QSize(1024, 768), QSize(1100, 768), QSize(1280, 800), QSize(1024, 768)}) {
            w.resize(screen);
            Settle();
            const QRect room = area.viewport()->rect(), at = frame->geometry();
            const std::string where = "main window " + std::to_string(w.width()) + " px, the map " +
                                      std::to_string(at.width()) + " px in an area of " + std::to_string(room.width());
            EXPECT_EQ(frame->isMaximized(), maximised) << where;
            EXPECT_TRUE(room.contains(at)) << where;
            ExpectMapBarsWhole(*map, where);
            ExpectControlsInsideArea(area, *frame, where);
            if (!maximised && screen.width() == 1100) SaveScreenshot(w, "TfrmGPSMap-AfterMainWindowResize");
        }
        area.closeAllSubWindows();
        Settle();
    }
}

// The program's own 16-px pictures keep a transparent pixel all round: a picture that reaches
// its square's edge runs into its neighbour on the bar.
TEST_F(OperatorMeets, OwnPicturesKeepATransparentBorder) {
    for (const char* name : {"Follow", "Measure", "Route", "ZoomFit", "ZoomIn", "ZoomOut", "go-up", "go-down",
                             "Map", "Play", "Pause", "Stop", "SitePoint", "SpeedLimit", "Impose", "ClearImposes"}) {
        const QImage image = Picture(QIcon(QStringLiteral(":/icons/%1.svg").arg(name)));
        ASSERT_EQ(image.size(), QSize(16, 16)) << name;
        int edge = 0, inside = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                if (x == 0 || y == 0 || x == 15 || y == 15)
                    edge = std::max(edge, alpha);
                else
                    inside += alpha > 128;
            }
        EXPECT_EQ(edge, 0) << name << " reaches the edge of its square";
        EXPECT_GT(inside, 12) << name << " draws hardly anything";
    }
}

// The mean lightness (0..255) of the picture's drawn pixels, weighed by their cover.
double Lightness(const QImage& image) {
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            sum += c.alphaF() * c.lightness();
            weight += c.alphaF();
        }
    return weight > 0 ? sum / weight : 255;
}

// The sites dialog's "up" arrow as dark as its other commands' pictures, not the pale arrow that
// reads as a disabled command; the zoom-to-fit picture is a frame with corner arrows, not the
// lens of the zoom commands and of the search.
TEST_F(OperatorMeets, SitesUpArrowAndZoomToFitReadAsTheirCommands) {
    const double add = Lightness(Picture(RefDialogs::Image(9))), remove = Lightness(Picture(RefDialogs::Image(3)));
    // The sites dialog's "Наверх", the route's "Вверх" and "Вниз".
    for (const int arrow : {4, 11, 12}) {
        const double lightness = Lightness(Picture(RefDialogs::Image(arrow)));
        EXPECT_LT(lightness, 150) << "image " << arrow;
        EXPECT_LT(lightness, std::max(add, remove) + 30) << "image " << arrow << " beside " << add << " and " << remove;
    }
    // The lens's round rim and handle cover the square's centre and its lower right corner; the
    // fit picture's arrows stand in all four corners, alike.
    const QImage fit = Picture(Helper::ThemeIcon("", "ZoomFit"));
    const QImage lens = Picture(Helper::ThemeIcon("", "ZoomIn"));
    auto corner = [](const QImage& image, int x0, int y0) {
        int n = 0;
        for (int y = y0; y < y0 + 4; ++y)
            for (int x = x0; x < x0 + 4; ++x) n += qAlpha(image.pixel(x, y)) > 128;
        return n;
    };
    for (const QPoint at : {QPoint(1, 1), QPoint(11, 1), QPoint(1, 11), QPoint(11, 11)})
        EXPECT_GE(corner(fit, at.x(), at.y()), 4) << "the fit picture's corner at " << at.x() << "," << at.y();
    EXPECT_NE(fit, lens);
    EXPECT_LT(corner(lens, 1, 11), 4) << "the lens has no arrow in its lower left corner";
}

}  // namespace
