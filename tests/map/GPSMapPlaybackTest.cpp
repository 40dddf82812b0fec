// Playback with a scripted clock, tracking and the hints over the map.
#include "tests/map/GPSMapTestSupport.h"

#include "foundation/Except/Exception.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/LogLines.h"
#include "tests/support/TrapFiles.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>
#include "foundation/Helper/Format.h"

namespace MapTest {
namespace {

class TfrmGPSMapPlaybackTest : public GPSMapTest {
protected:
    // One timer tick at the scripted clock plus ms.
    void Tick(unsigned ms) {
        m_Tick += ms;
        m_Window->tmAnimationTimer();
    }
    // The share of white in the map's picture (one pixel in 16): the map is drawn when it is small.
    static double WhiteShare(TfrmGPSMap& window) {
        const QImage& picture = window.GPSImage->Canvas();
        qint64 white = 0;
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                if (picture.pixel(x, y) == qRgb(255, 255, 255)) ++white;
        return double(white) / (((picture.width() + 3) / 4) * ((picture.height() + 3) / 4));
    }
};

TEST_F(TfrmGPSMapPlaybackTest, SpeedOneMovesAPointASecond) {
    TfrmGPSMap& window = OpenWindow();
    window.edtSpeed->setValue(1);
    window.actPlay->trigger();
    ASSERT_TRUE(window.IsPlaying());
    EXPECT_TRUE(window.tmAnimation->isActive());
    EXPECT_FALSE(window.actPlay->isVisible());
    EXPECT_TRUE(window.actPause->isVisible());
    EXPECT_TRUE(window.lbAnimationInfo->isVisible());
    EXPECT_EQ(window.PlayFromDataId(), 0);
    const unsigned started = window.PlayTick();
    for (int i = 0; i < 9; ++i) Tick(100);
    EXPECT_EQ(window.PlayDataId(), 0);  // nothing due yet
    EXPECT_EQ(window.PlayTick(), started);
    Tick(100);  // one second: the first point
    EXPECT_EQ(window.PlayDataId(), PointId(1));
    EXPECT_EQ(window.PlayTick(), m_Tick);
    for (int i = 0; i < 10; ++i) Tick(100);
    EXPECT_EQ(window.PlayDataId(), PointId(2));
    EXPECT_EQ(window.lbAnimationInfo->text().toStdString(), "Время: 08:02:00, Скорость: 60,0 км/ч");
    // A longer stretch in red for the picture.
    window.actShowAnimation->trigger();
    window.cbAnimationColor->setCurrentIndex(1);
    window.cbScale->setEditText("10 km");
    window.ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Find(PointId(40))));
    Redraw();
    window.edtSpeed->setValue(50);
    Tick(1000);
    EXPECT_EQ(window.PlayDataId(), PointId(52));
    EXPECT_TRUE(window.imgCar->isVisible());
    SaveScreenshot(window, "TfrmGPSMap-playback");
}

// Showing or hiding the playback panel resizes the picture alone; the map must come back on its
// own (no zoom), and the playback label must leave the scale bar in the corner free.
TEST_F(TfrmGPSMapPlaybackTest, PanelToggleRedrawsTheMapAndTheLabelLeavesTheScaleBar) {
    TfrmGPSMap& window = OpenWindow();
    auto whiteShare = [&window] { return WhiteShare(window); };
    ASSERT_LT(whiteShare(), 0.5) << "the map is drawn at the start";
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "panel shown" : "panel hidden");
        const int height = window.GPSImage->height();
        window.actShowAnimation->trigger();
        ASSERT_EQ(window.pnlAnimation->isVisible(), shown);
        // The layouts settle, then the view's coalescing redraw timer fires (bounded waits).
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.GPSImage->height() != height; }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return whiteShare() < 0.5; }, 60000)) << "the map is drawn again";
        EXPECT_EQ(window.GPSImage->Canvas().size(), window.GPSImage->size());
    }

    window.actShowAnimation->trigger();
    window.actPlay->trigger();
    Tick(1000);
    ASSERT_TRUE(window.lbAnimationInfo->isVisible());
    const QRect image = window.GPSImage->geometry();
    const QRect scale = GPS::CMap::ScaleBox(QRect(QPoint(0, 0), image.size())).translated(image.topLeft());
    EXPECT_FALSE(window.lbAnimationInfo->geometry().intersects(scale));
    EXPECT_TRUE(image.contains(window.lbAnimationInfo->geometry()));
    EXPECT_EQ(window.lbAnimationInfo->geometry().bottom(), image.bottom()) << "still at the bottom of the map";
}

// The playback panel hidden by its button while the car is shown, and the map drawn before the
// window is laid out again: showing the car's marker lays the window out inside the drawing,
// which resizes the map's picture; the drawing must end whole (it crashed), and the map is drawn
// again at its new size. The drawing is one asked for at once, or the one a step makes when the
// car has left the view.
TEST_F(TfrmGPSMapPlaybackTest, APanelHiddenWhileTheCarIsShownIsDrawnAgainAtTheNewSize) {
    for (const bool byStep : {false, true}) {
        SCOPED_TRACE(byStep ? "a step whose car left the view" : "a redraw asked at once");
        TfrmGPSMap& window = OpenWindow();
        window.edtSpeed->setValue(1);
        QTest::mouseClick(window.tbShowAnimation, Qt::LeftButton);
        window.actPlay->trigger();
        Tick(1000);
        ASSERT_TRUE(window.imgCar->isVisible());
        if (byStep) {
            window.cbScale->setEditText("10 km");
            window.ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Find(PointId(300))));
            Redraw();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.MapView().RedrawPending(); }, 60000));
        const QSize before = window.GPSImage->size();
        QTest::mouseClick(window.tbShowAnimation, Qt::LeftButton);
        ASSERT_FALSE(window.pnlAnimation->isVisible());
        // The event loop's first round lays out the tool area, whose new height the window's
        // layout takes in the next round: a redraw due in between meets the window's layout
        // undone.
        QCoreApplication::sendPostedEvents(window.CoolBar1, QEvent::LayoutRequest);
        ASSERT_EQ(window.GPSImage->size(), before) << "laid out at once";
        const int redraws = window.MapView().RedrawCount();
        if (byStep)
            Tick(1000);
        else
            window.InvalidateMap(true);
        EXPECT_EQ(window.MapView().RedrawCount(), redraws + 1);
        EXPECT_NE(window.GPSImage->size(), before) << "laid out inside the drawing";
        EXPECT_TRUE(window.imgCar->isVisible());
        const QImage& picture = window.GPSImage->Canvas();
        ASSERT_TRUE(QTest::qWaitFor([&] { return picture.size() == window.GPSImage->size(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.MapView().RedrawPending(); }, 60000));
        EXPECT_LT(WhiteShare(window), 0.5) << "the map is drawn at the new size";
    }
}

TEST_F(TfrmGPSMapPlaybackTest, SpeedThreeDropsTheFraction) {
    TfrmGPSMap& window = OpenWindow();
    window.edtSpeed->setValue(3);
    window.actPlay->trigger();
    Tick(100);
    Tick(100);
    Tick(100);
    EXPECT_EQ(window.PlayDataId(), 0);
    Tick(100);  // 1.2 points due: one moves, 0.2 is dropped
    EXPECT_EQ(window.PlayDataId(), PointId(1));
    Tick(100);
    Tick(100);
    Tick(100);
    EXPECT_EQ(window.PlayDataId(), PointId(1));
    Tick(100);
    EXPECT_EQ(window.PlayDataId(), PointId(2));
}

TEST_F(TfrmGPSMapPlaybackTest, ChosenTripStopsAtItsEnd) {
    TfrmGPSMap& window = OpenWindow();
    window.cbStopovers->setCurrentIndex(2);
    const auto [first, last] = window.Segments()[1];
    window.edtSpeed->setValue(3600);
    window.actPlay->trigger();
    Tick(100);  // 360 points due: the trip is shorter
    EXPECT_EQ(window.PlayFromDataId(), first);
    EXPECT_EQ(window.PlayDataId(), last);
    EXPECT_TRUE(window.IsPlaying());
    Tick(100);  // cannot move: stops
    EXPECT_FALSE(window.IsPlaying());
    EXPECT_FALSE(window.tmAnimation->isActive());
    EXPECT_TRUE(window.actPlay->isVisible());
}

TEST_F(TfrmGPSMapPlaybackTest, EndOfTheRouteStops) {
    TfrmGPSMap& window = OpenWindow();
    window.edtSpeed->setValue(3600);
    window.actPlay->trigger();
    Tick(100);
    EXPECT_EQ(window.PlayDataId(), PointId(360));
    Tick(100);  // runs past the last point
    EXPECT_EQ(window.PlayDataId(), 0);
    EXPECT_FALSE(window.IsPlaying());
    EXPECT_EQ(window.lbAnimationInfo->text().toStdString(), "Время: 18:00:00, Скорость: 60,0 км/ч");
}

TEST_F(TfrmGPSMapPlaybackTest, PauseSkipsNothingAndSeriesChangeStops) {
    TfrmGPSMap& window = OpenWindow();
    window.edtSpeed->setValue(1);
    window.actPlay->trigger();
    Tick(1000);
    EXPECT_EQ(window.PlayDataId(), PointId(1));
    window.actPause->trigger();
    EXPECT_FALSE(window.tmAnimation->isActive());
    EXPECT_TRUE(window.sbPause->isChecked());
    EXPECT_EQ(window.actPause->toolTip().toStdString(), "Продолжить воспроизведение");
    m_Tick += 10000;
    window.actPause->trigger();
    EXPECT_TRUE(window.tmAnimation->isActive());
    EXPECT_EQ(window.actPause->toolTip().toStdString(), "Приостановить воспроизведение");
    Tick(1000);
    EXPECT_EQ(window.PlayDataId(), PointId(2));

    // The panel hidden: playback goes on.
    window.actShowAnimation->trigger();
    window.actShowAnimation->trigger();
    EXPECT_TRUE(window.IsPlaying());

    // Another series in the document stops the playback.
    const int tracker = AddTracker(s_CarId, "3003");
    const int other = AddSeries(s_CarId, tracker, SampleDay(46100.0));
    m_Doc->RefreshSessions(s_CarId, 0.0, 0.0);
    m_Doc->SelectSession(other);
    ASSERT_EQ(m_Doc->DataSession()->Id(), other);
    EXPECT_FALSE(window.IsPlaying());
    EXPECT_FALSE(window.lbAnimationInfo->isVisible());
}

// A fault of the step also leaves one trap report, as every trap site does.
TEST_F(TfrmGPSMapPlaybackTest, FailingStepStopsAndShowsOneError) {
    TfrmGPSMap& window = OpenWindow();
    window.actPlay->trigger();
    window.TickCount = []() -> unsigned { throw std::runtime_error("часы сломались"); };
    window.tmAnimationTimer();
    window.tmAnimationTimer();
    EXPECT_FALSE(window.IsPlaying());
    EXPECT_FALSE(window.tmAnimation->isActive());
    ASSERT_EQ(m_Prompt.Messages.size(), 1u);
    EXPECT_EQ(m_Prompt.Messages[0].Text, "часы сломались");
    EXPECT_EQ(::Test::TakeTraps("TfrmGPSMap::tmAnimationTimer: часы сломались"), 1);
}

// A step that meets an error record logs its description and the engine's words apart, once.
TEST_F(TfrmGPSMapPlaybackTest, FailingStepLogsTheRecordsPartsApart) {
    TfrmGPSMap& window = OpenWindow();
    window.actPlay->trigger();
    const ::Test::CLogLines log;
    window.TickCount = []() -> unsigned {
        Except::RaiseError("Ошибка при получении серии измерений", "connection shutdown", 335544856);
    };
    window.tmAnimationTimer();
    window.tmAnimationTimer();
    EXPECT_FALSE(window.IsPlaying());
    EXPECT_EQ(m_Prompt.Messages.size(), 1u);
    EXPECT_EQ(log.Count("tmAnimationTimer exception: Ошибка при получении серии измерений: connection shutdown\n"), 1u)
        << log.Text();
    EXPECT_EQ(::Test::TakeTraps("TfrmGPSMap::tmAnimationTimer: Ошибка при получении серии измерений"), 1);
}

TEST_F(TfrmGPSMapPlaybackTest, TrackingFollowsTheLastFix) {
    TfrmGPSMap& window = OpenWindow();
    window.cbScale->setEditText("10 km");
    window.ScrollTo(GPS::PT(*m_Doc->DataSession()->Begin()));
    window.actArrow->trigger();
    EXPECT_TRUE(window.IsTracking());
    EXPECT_TRUE(window.tbArrow->isChecked());
    EXPECT_EQ(window.actArrow->toolTip().toStdString(), "Выключить слежение за машиной");
    auto last = m_Doc->DataSession()->End();
    --last;
    const GPS::PT centre = window.Map()->Center();
    EXPECT_NEAR(centre.Longitude(), last->Longitude(), 0.5);
    window.ScrollTo(GPS::PT(*m_Doc->DataSession()->Begin()));
    window.actArrow->trigger();
    EXPECT_FALSE(window.IsTracking());
    EXPECT_EQ(window.actArrow->toolTip().toStdString(), "Включить слежение за машиной");
    EXPECT_NEAR(window.Map()->Center().Longitude(), m_Doc->DataSession()->Begin()->Longitude(), 0.5);
}

TEST_F(TfrmGPSMapPlaybackTest, HintsNameStartStopsAndCarState) {
    TfrmGPSMap& window = OpenWindow();
    window.cbScale->setEditText("5 km");
    // Over the first point: the start line and nothing else.
    const int first = PointId(0);
    window.ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Find(first)));
    Redraw();
    MouseMove(PixelOf(first));
    EXPECT_EQ(window.MapHintText(), "Начальная точка: 08:00:00");
    // Over the second stop only: numbered 1.
    const Alg::CStopover& second = window.Stopovers().back();
    window.ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Find(second.FirstDataId)));
    Redraw();
    MouseMove(PixelOf(second.FirstDataId));
    EXPECT_EQ(window.MapHintText(), fmt::format("Остановка 1: с {} по {}. Длит.: 31 мин 0 сек",
                                                Helper::FormatDateTime("hh:nn:ss", second.FromTime),
                                                Helper::FormatDateTime("hh:nn:ss", second.ToTime)));
    // The current point there as well: the car state first, then the list.
    m_Doc->SetCurrentPoint(second.FirstDataId, nullptr);
    const std::string hint = window.MapHintText();
    EXPECT_EQ(hint.rfind(fmt::format("В {}:\rдвигатель: включен,\rтоплива в баке: ",
                                     Helper::FormatDateTime("hh:nn:ss", second.FromTime)),
                         0),
              0u)
        << hint;
    EXPECT_NE(hint.find("\n\nОстановка 1: "), std::string::npos) << hint;
    // The fuel with two decimals after the operator's decimal comma.
    const Device::CDeviceData& point = *m_Doc->FilteredDataSession()->Find(second.FirstDataId);
    const QRegularExpressionMatch fuel =
        QRegularExpression(QString::fromUtf8(",\rтоплива в баке: ([0-9]+),([0-9]{2}) л,\rскорость: ([0-9]+) км/ч"))
            .match(QString::fromStdString(hint));
    ASSERT_TRUE(fuel.hasMatch()) << hint;
    EXPECT_NEAR((fuel.captured(1) + "." + fuel.captured(2)).toDouble(), point.Level(), 0.0051);
    EXPECT_NEAR(fuel.captured(3).toDouble(), point.Speed(), 0.51);
    // The picture's tool-tip event shows it; the tool bar's own hints are left alone.
    const QPoint at = PixelOf(second.FirstDataId);
    QHelpEvent help(QEvent::ToolTip, at, window.GPSImage->mapToGlobal(at));
    QApplication::sendEvent(window.GPSImage, &help);
    std::string shown = hint;
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    EXPECT_EQ(QToolTip::text().toStdString(), shown) << "each carriage return a line of its own";
    EXPECT_EQ(window.tbZoomIn->toolTip().toStdString(), "Приблизить карту");
    // Far from everything: no hint.
    MouseMove(PixelOf(second.FirstDataId) + QPoint(0, 200));
    EXPECT_EQ(window.MapHintText(), "");
}

}  // namespace
}  // namespace MapTest
