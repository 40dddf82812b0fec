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

TEST_F(OperatorScreens, MapDragEndsAfterSpeedLimitDialog) {
    TfrmGPSMap& window = OpenWindow();
    QTest::mouseClick(window.tbSpeedLimits, Qt::LeftButton);
    ASSERT_TRUE(window.sbAddSpeedLimit->isVisible());
    QTest::mouseClick(window.sbAddSpeedLimit, Qt::LeftButton);
    ASSERT_TRUE(window.IsDrawingSpeedLine());
    QTest::mouseClick(window.GPSImage, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(window.GPSImage, QPoint(300, 240));
    // The right press adds the last point and opens the dialog; the operator lets the button go
    // over the dialog and closes it with Escape, as the modal dialog takes the mouse.
    bool shown = false;
    m_Dialogs = [&](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<TfrmSpeedLimitOptionsDlg*>(&dialog), nullptr);
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.isVisible();
            SaveScreenshot(dialog, "TfrmSpeedLimitOptionsDlg-AfterRightClick");
            QTest::mouseRelease(&dialog, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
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
    for (QPoint p : {QPoint(350, 280), QPoint(450, 380), QPoint(600, 450)}) {
        QTest::mouseMove(window.GPSImage, p);
        EXPECT_NE(window.GPSImage->cursor().shape(), Qt::ClosedHandCursor) << "still grabbing at " << p.x();
    }
    EXPECT_FALSE(window.MapView().Dragging());
    QApplication::processEvents();
    EXPECT_EQ(window.Map()->Center(), centre) << "the map followed a mouse with no button held";

    // A right drag still pans, and ends with its release.
    QTest::mousePress(window.GPSImage, Qt::RightButton, Qt::NoModifier, QPoint(400, 300));
    QTest::mouseMove(window.GPSImage, QPoint(460, 340));
    EXPECT_TRUE(window.MapView().Dragging());
    QTest::mouseRelease(window.GPSImage, Qt::RightButton, Qt::NoModifier, QPoint(460, 340));
    EXPECT_FALSE(window.MapView().Dragging());
    Redraw();
    EXPECT_NE(window.Map()->Center(), centre);
    SaveScreenshot(window, "TfrmGPSMap-AfterSpeedLimitDialog");
}

// The other way a release goes elsewhere: the pan's button let go outside the map, so the map sees
// only a move without it; the pan ends there.
TEST_F(OperatorScreens, MapPanEndsOnAMoveWithoutItsButton) {
    TfrmGPSMap& window = OpenWindow();
    QTest::mousePress(window.GPSImage, Qt::RightButton, Qt::NoModifier, QPoint(400, 300));
    ASSERT_TRUE(window.MapView().Dragging());
    QTest::mouseRelease(&window, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(window.GPSImage, QPoint(480, 360));
    EXPECT_FALSE(window.MapView().Dragging());
    EXPECT_NE(window.GPSImage->cursor().shape(), Qt::ClosedHandCursor);
}

// The track runs on past the map's edge, and the operator draws a site there: it is stored, and
// drawn where he drew it, as the sites on the map are.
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
