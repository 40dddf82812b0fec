// The map window on the sample day: track, segments, maps, scale box, wheel, nearest point,
// measure, printing.
#include "tests/map/GPSMapTestSupport.h"

#include "domain/filter/FilteredDataSession.h"
#include "domain/sites/GpsPoint.h"
#include "foundation/Config/ConfigMgr.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WidgetApp.h"

#include <QAction>
#include <QToolButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace MapTest {
namespace {

using TfrmGPSMapTest = GPSMapTest;

TEST_F(TfrmGPSMapTest, ShowsTheTrackWithStopsAndSpeeding) {
    TfrmGPSMap& window = OpenWindow();
    ASSERT_TRUE(window.Map());
    EXPECT_EQ(window.Map()->Id(), s_MapId);
    EXPECT_EQ(window.windowTitle().toStdString(), "Карта маршрута");
    EXPECT_EQ(window.cbMaps->count(), 1);
    EXPECT_EQ(window.cbMaps->currentIndex(), 0);
    // Two stops: three trips between them and the ends.
    EXPECT_EQ(window.Stopovers().size(), 2u);
    ASSERT_EQ(window.Segments().size(), 3u);
    EXPECT_EQ(window.cbStopovers->count(), 4);
    EXPECT_EQ(window.cbStopovers->itemText(0).toStdString(), "Весь маршрут");
    EXPECT_EQ(window.Segments().front().first, PointId(0));
    EXPECT_EQ(window.Segments()[1].first, window.Stopovers().front().FirstDataId);
    EXPECT_FALSE(window.Overspeeds().empty());

    // The track lies on the map: the picture at a point of the track is the track's dark line.
    const QImage& picture = window.GPSImage->Canvas();
    const QPoint mid = PixelOf(PointId(100));
    ASSERT_TRUE(picture.rect().contains(mid));
    const QColor c = picture.pixelColor(mid);
    EXPECT_LT(c.lightness(), 100) << c.name().toStdString();
    EXPECT_EQ(window.cbScale->count(), 34);
    // The picture: the afternoon stop and the speeding after it, a current point on the way.
    window.cbScale->setEditText("20 km");
    window.ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Find(PointId(440))));
    m_Doc->SetCurrentPoint(PointId(400), nullptr);
    Redraw();
    MouseMove(PixelOf(PointId(420)));
    SaveScreenshot(window, "TfrmGPSMap");
}

TEST_F(TfrmGPSMapTest, ChosenSegmentAndSameSeriesRefreshKeepTheSelection) {
    TfrmGPSMap& window = OpenWindow();
    window.cbStopovers->setCurrentIndex(2);
    int first = 0, last = 0;
    window.SelectedSegment(first, last);
    EXPECT_EQ(first, window.Segments()[1].first);
    EXPECT_EQ(last, window.Segments()[1].second);
    m_Doc->Refresh();
    EXPECT_EQ(window.cbStopovers->currentIndex(), 2);
    // An index beyond the segments leaves the caller's whole route.
    window.cbStopovers->addItem("extra");
    window.cbStopovers->setCurrentIndex(window.cbStopovers->count() - 1);
    first = last = 0;
    window.SelectedSegment(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

TEST_F(TfrmGPSMapTest, SegmentsOfSeriesWithoutGpsOrStartingWithAStop) {
    const int tracker = AddTracker(s_CarId, "2002");
    const double day = 46090.0;
    std::vector<CPoint> noGps;
    for (int i = 0; i < 30; ++i) noGps.push_back({day + (600 + i) / 1440.0, 0, 0, 0, 50});
    const int withoutGps = AddSeries(s_CarId, tracker, noGps);
    std::vector<CPoint> parked;
    double lon = 37.6 * 60;
    for (int minute = 600; minute < 720; ++minute) {
        const bool stopped = minute < 640;
        if (!stopped) lon += 1.0;
        parked.push_back({day + 1 + minute / 1440.0, lon, 55.75 * 60, stopped ? 0.0 : 60.0, 50, stopped ? 0 : 1});
    }
    const int startsStopped = AddSeries(s_CarId, tracker, parked);

    m_Doc = std::make_unique<Torvel::CTorvelDoc>();
    m_Doc->SelectCar(s_CarId);
    m_Doc->SelectSession(withoutGps);
    TfrmGPSMap& window = OpenWindow();
    EXPECT_EQ(window.cbStopovers->count(), 1);
    EXPECT_TRUE(window.Segments().empty());

    m_Doc->SelectSession(startsStopped);
    ASSERT_FALSE(window.Stopovers().empty());
    ASSERT_FALSE(window.Segments().empty());
    EXPECT_EQ(window.Stopovers().front().FirstDataId, PointId(0));
    for (const auto& [a, b] : window.Segments()) EXPECT_NE(a, b);
    EXPECT_EQ(window.Segments().front().first, PointId(0));
}

TEST_F(TfrmGPSMapTest, ChoosingNoMapStoresMinusOne) {
    // A stored map that is gone: the first map is shown and stored as the car's.
    Config::CConfigMgr::Instance().SetCarMapId(s_CarId, 999, 0);
    TfrmGPSMap& window = OpenWindow();
    EXPECT_EQ(window.cbMaps->currentIndex(), 0);
    EXPECT_EQ(Config::CConfigMgr::Instance().CarMapId(s_CarId, 0), s_MapId);
    Config::CConfigMgr::Instance().SetCarMapId(s_CarId, 555, 0);
    window.cbMaps->setCurrentIndex(-1);
    window.cbMapsChange();
    EXPECT_EQ(Config::CConfigMgr::Instance().CarMapId(s_CarId, 0), -1);
    ASSERT_TRUE(window.Map());
    EXPECT_EQ(window.Map()->Id(), s_MapId) << "-1 names no map: the first is shown";
    window.cbMaps->setCurrentIndex(0);
    window.cbMapsChange();
    EXPECT_EQ(Config::CConfigMgr::Instance().CarMapId(s_CarId, 0), s_MapId);
}

TEST_F(TfrmGPSMapTest, ScaleBoxSetsShowsAndRefuses) {
    QLocale::setDefault(QLocale(QLocale::Russian));
    TfrmGPSMap& window = OpenWindow();
    window.cbScale->setEditText("20 км");
    EXPECT_NEAR(window.Map()->Scale(), 20000, 1);
    window.cbScale->setEditText("30000 М");
    EXPECT_NEAR(window.Map()->Scale(), 30000, 1);
    window.cbScale->setEditText("25,5 км");
    EXPECT_NEAR(window.Map()->Scale(), 25500, 1);
    window.cbScale->setEditText("12");  // still typing: ignored
    EXPECT_NEAR(window.Map()->Scale(), 25500, 1);
    Redraw();
    EXPECT_EQ(window.cbScale->currentText().toStdString(), "25,5  km");
    window.cbScale->setEditText("0 км");
    ASSERT_EQ(m_Prompt.Messages.size(), 1u);
    EXPECT_EQ(m_Prompt.Messages[0].Text, "Масштаб должен быть больше нуля");
    EXPECT_EQ(window.cbScale->currentText().toStdString(), "25,5  km");
    QLocale::setDefault(::Test::OperatorLocale());
}

TEST_F(TfrmGPSMapTest, DeleteAndEnterInTheScaleBoxEditTheBox) {
    TfrmGPSMap& window = OpenWindow();
    window.actShowSpeedLimits->trigger();
    QLineEdit* edit = window.cbScale->lineEdit();
    edit->setFocus();
    window.activateWindow();
    QApplication::processEvents();
    edit->setText("20 km");
    edit->setCursorPosition(2);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text().toStdString(), "20km");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Insert);
    // The speed-limit actions would have said there is no line selected, or started a line.
    EXPECT_TRUE(m_Prompt.Messages.empty());
    EXPECT_FALSE(window.IsDrawingSpeedLine());
}

TEST_F(TfrmGPSMapTest, WheelScrollsZoomsOrIgnores) {
    TfrmGPSMap& window = OpenWindow();
    window.cbScale->setEditText("50 km");
    Redraw();
    const GPS::PT centre = window.Map()->Center();
    const double scale = window.Map()->Scale();
    EXPECT_FALSE(window.FormMouseWheel(Qt::NoModifier, Qt::LeftButton, 120));
    EXPECT_EQ(window.Map()->Center(), centre);
    // Shift: sideways (longitude only); plain: up and down (latitude only).
    EXPECT_TRUE(window.FormMouseWheel(Qt::ShiftModifier, Qt::NoButton, -120));
    const GPS::PT sideways = window.Map()->Center();
    EXPECT_GT(sideways.Longitude(), centre.Longitude());
    EXPECT_NEAR(sideways.Latitude(), centre.Latitude(), 1e-9);
    EXPECT_TRUE(window.FormMouseWheel(Qt::NoModifier, Qt::NoButton, -120));
    EXPECT_NE(window.Map()->Center().Latitude(), sideways.Latitude());
    EXPECT_NEAR(window.Map()->Center().Longitude(), sideways.Longitude(), 1e-9);
    EXPECT_DOUBLE_EQ(window.Map()->Scale(), scale);
    EXPECT_TRUE(window.FormMouseWheel(Qt::ControlModifier, Qt::NoButton, 120));
    EXPECT_LT(window.Map()->Scale(), scale);
    const double zoomed = window.Map()->Scale();
    EXPECT_TRUE(window.FormMouseWheel(Qt::ControlModifier, Qt::NoButton, -120));
    EXPECT_GT(window.Map()->Scale(), zoomed);
}

// Zoomed in on the whole-map view, the operator drags the map with the right button or steps
// the scroll bars (the wheel steps them too) towards each edge, far past it: the picture shows
// the map up to its edge and none of the grey beyond it.
TEST_F(TfrmGPSMapTest, PanningAndScrollingToEachEdgeLetNoGreyIn) {
    TfrmGPSMap& window = OpenWindow();
    const QRgb grey = QColor(0xE0, 0xE0, 0xE0).rgb();
    // Pixels of the picture's outermost rows and columns that are the grey beside the map.
    const auto greyAtTheBorder = [&] {
        const QImage& picture = window.GPSImage->Canvas();
        int n = 0;
        for (int x = 0; x < picture.width(); ++x)
            n += (picture.pixel(x, 0) == grey) + (picture.pixel(x, picture.height() - 1) == grey);
        for (int y = 0; y < picture.height(); ++y)
            n += (picture.pixel(0, y) == grey) + (picture.pixel(picture.width() - 1, y) == grey);
        return n;
    };
    const struct {
        const char* Edge;
        QPoint Drag;  // the hand's move
        bool Across;  // the horizontal bar
        QAbstractSlider::SliderAction Step;
    } rows[] = {
        {"west", {300, 0}, true, QAbstractSlider::SliderPageStepSub},
        {"east", {-300, 0}, true, QAbstractSlider::SliderPageStepAdd},
        {"north", {0, 200}, false, QAbstractSlider::SliderPageStepSub},
        {"south", {0, -200}, false, QAbstractSlider::SliderPageStepAdd},
    };
    for (const auto& row : rows)
        for (const bool bar : {false, true}) {
            SCOPED_TRACE(std::string(row.Edge) + (bar ? " by the scroll bar" : " by the hand"));
            window.ZoomToOverview(false);
            for (int i = 0; i < 3; ++i) window.actZoomIn->trigger();
            Redraw();
            ASSERT_EQ(greyAtTheBorder(), 0) << "the map fills the view to begin with";
            const GPS::PT start = window.Map()->Center();
            for (int i = 0; i < 60; ++i) {
                if (bar) {
                    (row.Across ? window.sbX : window.sbY)->triggerAction(row.Step);
                } else {
                    const QPoint from(450, 300);
                    Press(from, Qt::RightButton);
                    MouseMove(from + row.Drag);
                    Release(from + row.Drag, Qt::RightButton);
                }
            }
            Redraw();
            const GPS::PT end = window.Map()->Center();
            EXPECT_GT(std::fabs(end.X() - start.X()) + std::fabs(end.Y() - start.Y()), 10) << "the view moved";
            EXPECT_EQ(greyAtTheBorder(), 0) << "grey beside the map";
            if (!bar && std::string(row.Edge) == "south") SaveScreenshot(window, "TfrmGPSMap-PannedToTheSouthEdge");
        }
}

TEST_F(TfrmGPSMapTest, DoubleClickPicksTheNearestPointAndAgainClearsIt) {
    TfrmGPSMap& window = OpenWindow();
    const int id = PointId(200);
    // Points a kilometre apart come out 20 pixels apart at 50 m a pixel.
    window.cbScale->setEditText("5 km");
    window.ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Find(id)));
    Redraw();
    const QPoint p = PixelOf(id);
    window.NearestPoint(p.x() + 3, p.y() + 2);
    EXPECT_EQ(m_Doc->CurrentPoint(), id);
    window.NearestPoint(p.x(), p.y());
    EXPECT_EQ(m_Doc->CurrentPoint(), 0);
    // Far from the track in metres and in pixels: nothing changes.
    window.NearestPoint(p.x(), p.y() + 200);
    EXPECT_EQ(m_Doc->CurrentPoint(), 0);
    // Within 31 pixels though farther than 250 m at this scale: still found.
    window.NearestPoint(p.x(), p.y() + 30);
    EXPECT_EQ(m_Doc->CurrentPoint() != 0, true);
}

// A double click near the track makes current the point that a walk over every point of the
// shown stretch finds: the first of the nearest (a parked car's points lie on one spot), the
// route's ends from beyond them too; at the whole-route view, zoomed in, and over a chosen trip.
TEST_F(TfrmGPSMapTest, DoubleClickPicksTheFirstOfTheNearestPointsOfTheShownStretch) {
    TfrmGPSMap& window = OpenWindow();
    // What the double click at the pixel makes current, found by a walk over every point; how
    // many points are as near as the winner.
    const auto walk = [&](QPoint at, int* equals) {
        int first = 0, last = 0;
        window.SelectedSegment(first, last);
        const GPS::PT g = window.Map()->WindowToGeo(GPS::PT(std::make_pair(at.x(), at.y())));
        Device::CDataSession* series = m_Doc->FilteredDataSession();
        int winner = 0;
        double best = std::numeric_limits<double>::max();
        *equals = 0;
        for (auto it = first == 0 ? series->Begin() : series->Find(first); it != series->End(); ++it) {
            if (it->IsValidGPS()) {
                const double d = Alg::GreatCircleDistance(g.Latitude(), g.Longitude(), it->Latitude(), it->Longitude());
                if (d < best) {
                    best = d;
                    winner = it->Id();
                    *equals = 0;
                }
                *equals += d == best;
            }
            if (last != 0 && it->Id() == last) break;
        }
        if (winner == 0) return 0;
        const GPS::PT p = window.Map()->GeoToWindow(GPS::PT(*series->Find(winner)));
        const double q = (p.X() - at.x()) * (p.X() - at.x()) + (p.Y() - at.y()) * (p.Y() - at.y());
        return best > 250 && q > 1000 ? 0 : winner;
    };
    const struct {
        const char* Name;
        const char* Scale;  // nullptr: the whole route
        int Trip;           // index in the trips box
    } views[] = {{"whole route", nullptr, 0}, {"5 km", "5 km", 0}, {"second trip", nullptr, 2}};
    const int count = static_cast<int>(m_Doc->FilteredDataSession()->Count());
    ASSERT_GT(count, 500);
    // Every eleventh point and the last, beyond which the route ends.
    std::vector<int> picked;
    for (int n = 0; n < count; n += 11) picked.push_back(n);
    picked.push_back(count - 1);
    int found = 0, ties = 0;
    for (const auto& view : views) {
        SCOPED_TRACE(view.Name);
        window.cbStopovers->setCurrentIndex(view.Trip);
        window.actFitToPage->trigger();
        if (view.Scale) {
            window.cbScale->setEditText(view.Scale);
            window.ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Find(PointId(130))));
        }
        Redraw();
        const QRect shown = window.GPSImage->rect();
        for (const int n : picked) {
            for (const QPoint offset : {QPoint(0, 0), QPoint(3, -2), QPoint(-20, 9), QPoint(24, 22), QPoint(0, -30),
                                        QPoint(45, 0), QPoint(-45, 0), QPoint(2, 150)}) {
                const QPoint at = PixelOf(PointId(n)) + offset;
                if (!shown.contains(at)) continue;
                m_Doc->SetCurrentPoint(0, nullptr);
                int equals = 0;
                const int expected = walk(at, &equals);
                DoubleClick(at);
                ASSERT_EQ(m_Doc->CurrentPoint(), expected) << "a double click at " << at.x() << "," << at.y();
                found += expected != 0;
                ties += expected != 0 && equals > 1;
            }
        }
    }
    EXPECT_GT(found, 100) << "clicks that found a point";
    EXPECT_GT(ties, 10) << "clicks at a stop, where many points are as near";
}

TEST_F(TfrmGPSMapTest, MeasurePointsAreAddedAndRemoved) {
    TfrmGPSMap& window = OpenWindow();
    window.actShowLength->trigger();
    ASSERT_TRUE(window.IsMeasureMode());
    EXPECT_TRUE(window.tbLength->isChecked());
    DoubleClick(QPoint(100, 100));
    DoubleClick(QPoint(300, 100));
    ASSERT_EQ(window.MeasurePoints().size(), 2u);
    // The length in km with three decimals after the operator's decimal comma.
    const QString status = window.StatusBar1->currentMessage();
    const QRegularExpressionMatch length =
        QRegularExpression(QString::fromUtf8("^Длина ([0-9]+),([0-9]{3}) км\\. ")).match(status);
    ASSERT_TRUE(length.hasMatch()) << status.toStdString();
    EXPECT_NEAR((length.captured(1) + "." + length.captured(2)).toDouble(),
                GPS::PathLength(window.MeasurePoints()) / 1000, 0.0005);
    DoubleClick(QPoint(305, 96));
    EXPECT_EQ(window.MeasurePoints().size(), 1u);
    window.actShowLength->trigger();
    EXPECT_FALSE(window.IsMeasureMode());
    EXPECT_FALSE(window.tbLength->isChecked());
}

TEST_F(TfrmGPSMapTest, ImposedRoutesAreKeptByTheDocument) {
    TfrmGPSMap& window = OpenWindow();
    window.ChooseColor = [](QColor&) { return false; };
    window.actAddImpose->trigger();
    EXPECT_TRUE(m_Doc->Imposes().empty());
    window.ChooseColor = [](QColor& colour) {
        colour = QColor(0, 128, 255);
        return true;
    };
    window.actAddImpose->trigger();
    ASSERT_EQ(m_Doc->Imposes().size(), 1u);
    EXPECT_EQ(static_cast<int>(m_Doc->Imposes().front().first), 0xFF8000);
    ASSERT_EQ(m_Prompt.Messages.size(), 1u);
    EXPECT_EQ(m_Prompt.Messages[0].Text, "Маршрут занесён в список накладываемых маршрутов");
    Redraw();  // the shown series is not drawn twice; nothing fails
    window.actClearImposes->trigger();
    EXPECT_TRUE(m_Doc->Imposes().empty());
}

TEST_F(TfrmGPSMapTest, ClickOnTheMapGivesTheWindowTheFocus) {
    TfrmGPSMap& window = OpenWindow();
    window.activateWindow();
    window.cbScale->lineEdit()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(window.cbScale->lineEdit()->hasFocus());
    Press(QPoint(50, 50), Qt::LeftButton);
    Release(QPoint(50, 50), Qt::LeftButton);
    EXPECT_FALSE(window.cbScale->lineEdit()->hasFocus());
}

TEST_F(TfrmGPSMapTest, PrintsToPdfFillingWidthOrHeight) {
    TfrmGPSMap& window = OpenWindow();
    ::Test::CTempFolder folder("torvel-gpsmap-pdf");
    for (const bool wide : {true, false}) {
        window.resize(wide ? 1400 : 500, wide ? 500 : 900);
        QApplication::processEvents();
        Redraw();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(folder / (wide ? "wide.pdf" : "tall.pdf")));
        printer.setPageOrientation(QPageLayout::Portrait);
        window.PrintTo(printer);
        const QRect r = window.LastPrintRect();
        const QSize page = window.LastPrintPage();
        ASSERT_FALSE(r.isEmpty());
        const int W = r.width() + 2 * r.x();
        if (wide) {
            EXPECT_NEAR(W, page.width(), 2);
        } else {
            const double H = r.height() + 0.1 * W;
            EXPECT_NEAR(H, page.height(), 2);
        }
        EXPECT_GT(std::filesystem::file_size(folder / (wide ? "wide.pdf" : "tall.pdf")), 1000u);
    }
}

}  // namespace
}  // namespace MapTest
