// Sub-windows of the main window's area come back inside it: the area has no scroll bars, so a
// window that lies partly beyond its edge has to be dragged back by hand. The map window and a
// report's window, each restored from maximised after it was moved near the area's corner or
// after the main window was made smaller, restored from minimised after the main window was made
// smaller, and a window opened beside others.
#include "tests/mainwindow/StationWindowsFixture.h"

#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/document/widgets/TorvelView.h"
#include "station/mainwindow/StationWindows.h"
#include "station/reporthost/widgets/f_ReportContainer.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

class WindowsInTheArea : public MainTest::CStationWindowsFixture {
protected:
    // An operator's window on a 1600 x 1000 screen with a car that has a tracker, selected.
    TfrmMain& MainWithCar() { return CStationWindowsFixture::MainWithCar(QSize(1600, 1000)); }
    QRect Area() { return Main().MdiArea()->viewport()->rect(); }
    // The map window, opened by its command as the operator does.
    QMdiSubWindow* OpenMap() {
        Main().ActionByName("actGPSMap")->trigger();
        Settle();
        QMdiSubWindow* frame = Main().MdiArea()->activeSubWindow();
        EXPECT_TRUE(frame && frame->widget() && frame->widget()->inherits("TfrmGPSMap"));
        return frame;
    }
    // A report's window as the report host shows it.
    QMdiSubWindow* OpenReport() {
        auto* report = new TfrmReportContainer(nullptr, nullptr);
        report->ShowContainer();
        Settle();
        return qobject_cast<QMdiSubWindow*>(report->parentWidget());
    }
    static std::string Where(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
    // A frame just restored lies wholly inside the area: at the size it had, or, where the area
    // has become too small for it (as the case expects), no wider and no taller than the area.
    void ExpectRestoredInside(QMdiSubWindow* frame, const QSize& size, bool areaTooSmall) {
        const QRect at = frame->geometry();
        const std::string where =
            Where(at) + " in an area of " + std::to_string(Area().width()) + "x" + std::to_string(Area().height());
        ASSERT_EQ(areaTooSmall, !(Area().width() >= size.width() && Area().height() >= size.height())) << where;
        EXPECT_EQ(frame->size(), size.boundedTo(Area().size())) << "restored to the size it had, " << where;
        EXPECT_TRUE(Area().contains(at)) << where;
    }
};

// Maximised, then restored after it was moved near the area's corner or after the main window
// was made smaller: the window lies wholly inside the area, at the size it had; where the area
// has become too small for it, as wide or as tall as the area.
TEST_F(WindowsInTheArea, AWindowRestoredFromMaximisedLiesInsideTheArea) {
    enum class EWhile { MovedToTheCorner, MainWindowSmaller, MainWindowTooSmall };
    const struct {
        EWhile What;
        const char* Name;
    } cases[] = {
        {EWhile::MovedToTheCorner, "moved near the corner"},
        {EWhile::MainWindowSmaller, "main window smaller"},
        {EWhile::MainWindowTooSmall, "main window smaller than the window"},
    };
    TfrmMain& w = MainWithCar();
    for (const bool report : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(report ? "report window, " : "map window, ") + c.Name);
            w.resize(1600, 1000);
            Settle();
            QMdiSubWindow* frame = report ? OpenReport() : OpenMap();
            ASSERT_NE(frame, nullptr);
            ASSERT_TRUE(frame->isMaximized());
            Pick(frame, "&Restore");
            const QSize size = frame->size();
            if (c.What == EWhile::MovedToTheCorner) {
                // Dragged by its title bar until little more than the bar's end shows.
                frame->move(Area().width() - 220, Area().height() - 60);
                Pick(frame, "Ma&ximize");
            } else {
                // Against the area's bottom right corner, wholly inside, then the main window
                // made smaller while this one is maximised.
                frame->move(Area().width() - size.width(), Area().height() - size.height());
                Pick(frame, "Ma&ximize");
                if (c.What == EWhile::MainWindowSmaller)
                    w.resize(1400, 900);
                else
                    w.resize(1200, 760);
                Settle();
            }
            ASSERT_TRUE(frame->isMaximized());
            Pick(frame, "&Restore");
            ASSERT_FALSE(frame->isMaximized());
            ExpectRestoredInside(frame, size, c.What == EWhile::MainWindowTooSmall);
            if (c.What == EWhile::MainWindowSmaller && !report) SaveScreenshot(w, "TfrmMain-WindowsInTheArea");
            frame->close();
            Settle();
        }
}

// Minimised, then restored after the main window was made smaller: the window lies wholly
// inside the area at the size it had; where the area has become too small for it, as wide or as
// tall as the area.
TEST_F(WindowsInTheArea, AWindowRestoredFromMinimisedLiesInsideTheArea) {
    TfrmMain& w = MainWithCar();
    for (const bool report : {false, true})
        for (const bool tooSmall : {false, true}) {
            SCOPED_TRACE(std::string(report ? "report window, " : "map window, ") +
                         (tooSmall ? "main window smaller than the window" : "main window smaller"));
            w.resize(1600, 1000);
            Settle();
            QMdiSubWindow* frame = report ? OpenReport() : OpenMap();
            ASSERT_NE(frame, nullptr);
            Pick(frame, "&Restore");
            ASSERT_FALSE(frame->isMaximized());
            const QSize size = frame->size();
            // Against the area's bottom right corner, wholly inside, then minimised and the main
            // window made smaller meanwhile.
            frame->move(Area().width() - size.width(), Area().height() - size.height());
            Pick(frame, "Mi&nimize");
            ASSERT_TRUE(frame->isMinimized());
            w.resize(tooSmall ? QSize(1200, 760) : QSize(1400, 900));
            Settle();
            Pick(frame, "&Restore");
            ASSERT_FALSE(frame->isMinimized());
            ExpectRestoredInside(frame, size, tooSmall);
            frame->close();
            Settle();
        }
}

// Opened while other windows fill the area's top left, a window is placed beside them: at the
// size it is given it lies inside the area, and comes back there when restored from maximised,
// on a small screen too, where the main window's lists leave the area narrower than a screenful.
// The restore's own keeping inside is taken off the new window, or it would move a window given
// a place beyond the edge back inside and hide that. The others, every view of the main window
// restored with it on, lie inside as well.
TEST_F(WindowsInTheArea, AWindowOpenedBesideOthersLiesInsideTheArea) {
    TfrmMain& w = MainWithCar();
    QMdiArea* area = w.MdiArea();
    for (const QSize screen : {QSize(1600, 1000), QSize(1024, 768)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + " px");
        w.resize(screen);
        Settle();
        for (const char* command :
             {"actFuelGraph", "actGraphMoto", "actPlanGraph", "actShowTemperature", "actData", "actShowEvents",
              "actFuelMoving", "actStats", "actStopovers", "actCarTasks", "actShowTravelSheets"}) {
            const qsizetype open = area->subWindowList().size();
            w.ActionByName(command)->trigger();
            Settle();
            QMdiSubWindow* frame = area->activeSubWindow();
            ASSERT_NE(frame, nullptr) << command;
            ASSERT_EQ(area->subWindowList().size(), open + 1) << command << " opens a window of its own";
            Pick(frame, "&Restore");
            EXPECT_TRUE(Area().contains(frame->geometry()))
                << frame->widget()->metaObject()->className() << " at " << Where(frame->geometry()) << " in an area of "
                << Area().width() << "x" << Area().height();
        }
        area->cascadeSubWindows();
        Settle();
        for (const bool report : {false, true}) {
            SCOPED_TRACE(report ? "report window" : "map window");
            QMdiSubWindow* frame = report ? OpenReport() : OpenMap();
            ASSERT_NE(frame, nullptr);
            ASSERT_TRUE(frame->isMaximized());
            QObject::disconnect(frame, &QMdiSubWindow::windowStateChanged, frame, nullptr);
            Pick(frame, "&Restore");
            ASSERT_FALSE(frame->isMaximized());
            EXPECT_TRUE(Area().contains(frame->geometry()))
                << Where(frame->geometry()) << " in an area of " << Area().width() << "x" << Area().height();
            if (!report && screen.width() == 1600) SaveScreenshot(w, "TfrmMain-WindowOpenedBesideOthers");
            frame->close();
            Settle();
        }
        area->closeAllSubWindows();
        Settle();
    }
}

}  // namespace
