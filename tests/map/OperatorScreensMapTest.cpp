// The map window as an operator's hand meets it: a drawing finished with the right button and a
// dialog that takes the release leaves no pan behind.
#include "tests/map/GPSMapTestSupport.h"

#include "domain/geocanvas/Map.h"
#include "station/refdialogs/sites/f_SiteOptionsDlg.h"
#include "station/refdialogs/f_SpeedLimitOptionsDlg.h"
#include "tests/support/SqlHelpers.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace MapTest {
namespace {

class OperatorScreens : public GPSMapTest {};

// The right press that finishes a speed-limit line opens its dialog; whether the operator lets
// the button go over the dialog or holds it until the dialog is closed and moves on with it, the
// press starts no pan.
TEST_F(OperatorScreens, MapDragEndsAfterSpeedLimitDialog) {
    const struct {
        const char* Name;
        bool ReleasedOverTheDialog;
    } rows[] = {{"let go over the dialog", true}, {"held through the dialog", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        m_Window.reset();
        m_DialogCount = 0;
        TfrmGPSMap& window = OpenWindow();
        QTest::mouseClick(window.tbSpeedLimits, Qt::LeftButton);
        ASSERT_TRUE(window.sbAddSpeedLimit->isVisible());
        QTest::mouseClick(window.sbAddSpeedLimit, Qt::LeftButton);
        ASSERT_TRUE(window.IsDrawingSpeedLine());
        QTest::mouseClick(window.GPSImage, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        QTest::mouseMove(window.GPSImage, QPoint(300, 240));
        // The right press adds the last point and opens the dialog, closed with Escape; the modal
        // dialog takes the mouse.
        bool shown = false;
        m_Dialogs = [&](QDialog& dialog) {
            EXPECT_NE(dynamic_cast<TfrmSpeedLimitOptionsDlg*>(&dialog), nullptr);
            QTimer::singleShot(0, &dialog, [&] {
                shown = dialog.isVisible();
                SaveScreenshot(dialog, "TfrmSpeedLimitOptionsDlg-AfterRightClick");
                if (row.ReleasedOverTheDialog) QTest::mouseRelease(&dialog, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
                QTest::keyClick(&dialog, Qt::Key_Escape);
            });
            return dialog.exec();
        };
        QTest::mousePress(window.GPSImage, Qt::RightButton, Qt::NoModifier, QPoint(300, 240));
        ASSERT_EQ(m_DialogCount, 1);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(window.IsDrawingSpeedLine());

        Redraw();
        const GPS::PT centre = window.Map()->Center();
        // Moves with the right button still down in the second row, without a button in the first.
        for (QPoint p : {QPoint(350, 280), QPoint(450, 380), QPoint(600, 450)}) {
            QTest::mouseMove(window.GPSImage, p);
            EXPECT_NE(window.GPSImage->cursor().shape(), Qt::ClosedHandCursor) << "still grabbing at " << p.x();
            EXPECT_FALSE(window.MapView().Dragging()) << "a pan at " << p.x();
        }
        if (!row.ReleasedOverTheDialog) QTest::mouseRelease(window.GPSImage, Qt::RightButton, Qt::NoModifier, QPoint(600, 450));
        Redraw();
        EXPECT_EQ(window.Map()->Center(), centre) << "the map followed the mouse after the line was finished";

        // A right drag still pans, and ends with its release.
        QTest::mousePress(window.GPSImage, Qt::RightButton, Qt::NoModifier, QPoint(400, 300));
        QTest::mouseMove(window.GPSImage, QPoint(460, 340));
        EXPECT_TRUE(window.MapView().Dragging());
        QTest::mouseRelease(window.GPSImage, Qt::RightButton, Qt::NoModifier, QPoint(460, 340));
        EXPECT_FALSE(window.MapView().Dragging());
        Redraw();
        EXPECT_NE(window.Map()->Center(), centre);
        if (row.ReleasedOverTheDialog) SaveScreenshot(window, "TfrmGPSMap-AfterSpeedLimitDialog");
    }
}

// The other way a release goes elsewhere: the button of a pan or of a zoom frame let go outside
// the map, so the map sees only a move without it; the drag ends there and zooms nothing.
TEST_F(OperatorScreens, MapDragEndsOnAMoveWithoutItsButton) {
    const struct {
        const char* Name;
        Qt::MouseButton Button;
    } rows[] = {{"a pan", Qt::RightButton}, {"a zoom frame", Qt::LeftButton}};
    TfrmGPSMap& window = OpenWindow();
    int x = 480;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // A move without a button moves the cursor: each row to another place, or none comes.
        x += 40;
        Redraw();
        const double scale = window.Map()->Scale();
        QTest::mousePress(window.GPSImage, row.Button, Qt::NoModifier, QPoint(400, 300));
        QTest::mouseMove(window.GPSImage, QPoint(440, 330));
        ASSERT_TRUE(window.MapView().Dragging());
        QTest::mouseRelease(&window, row.Button, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseMove(window.GPSImage, QPoint(x, 360));
        EXPECT_FALSE(window.MapView().Dragging());
        EXPECT_NE(window.GPSImage->cursor().shape(), Qt::ClosedHandCursor);
        Redraw();
        EXPECT_EQ(window.Map()->Scale(), scale);
    }
}

TEST_F(OperatorScreens, MapSiteDrawnBeyondTheMapsEdgeIsDrawnThere) {
    TfrmGPSMap& window = OpenWindow();
    Redraw();
    const GPS::PT top = window.Map()->MapToWindow(GPS::WindowPoint(0, 0));
    ASSERT_GE(top.Y(), 40) << "no room above the map's north edge";
    QTest::mouseClick(window.tbSites, Qt::LeftButton);
    ASSERT_TRUE(window.sbAddSite->isVisible());
    QTest::mouseClick(window.sbAddSite, Qt::LeftButton);
    ASSERT_EQ(window.MapView().MouseMode(), 1);
    m_Dialogs = [&](QDialog& dialog) {
        if (auto* options = dynamic_cast<TfrmSiteOptionsDlg*>(&dialog)) options->edtName->setText("Перевалка");
        return static_cast<int>(QDialog::Accepted);
    };
    const int y0 = static_cast<int>(top.Y()) / 2 - 10;
    const QPoint a(450, y0), b(452, y0 + 20);
    Drag(a, b);
    ASSERT_EQ(::Test::Count("from Sites where Name = 'Перевалка'"), 1) << "stored";
    Redraw();
    bool named = false;
    for (const GPS::CMapLabel& text : window.Map()->OverlayTexts())
        if (text.Kind == GPS::CMapLabel::Site && text.Text == "Перевалка") named = true;
    EXPECT_TRUE(named) << "the site beyond the map's edge is not drawn";
    // Its circle where it was drawn: the sites' pen on the circle's west side.
    const QImage& canvas = window.GPSImage->Canvas();
    const QPoint centre((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
    bool circle = false;
    for (int dx = 6; dx <= 14 && !circle; ++dx)
        circle = canvas.pixelColor(centre.x() - dx, centre.y()) == QColor(0, 110, 0);
    EXPECT_TRUE(circle);
    SaveScreenshot(window, "TfrmGPSMap-SiteBeyondTheMapsEdge");
}

}  // namespace
}  // namespace MapTest
