// The route dialog beside an open map window of the same map: its preview opens on the whole
// map, its zoom keys act, and whatever it does to its view leaves the map window's alone.
#include "tests/map/GPSMapTestSupport.h"

#include "domain/travels/Travel.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "station/refdialogs/sites/f_TravelDlg.h"
#include "tests/support/LocaleScope.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace MapTest {
namespace {

class ViewsAsGiven : public GPSMapTest {
protected:
    // The dialog on a route over the map the window shows, shown and active.
    void OpenDialog(TfrmTravelDlg& dialog) {
        Travel::CTravel travel(-1);
        travel.SetName("Восток");
        travel.SetMapId(s_MapId);
        dialog.SetTravel(travel);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 120000));
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 120000));
        ASSERT_EQ(dialog.SelectedMapId(), s_MapId);
    }
    // Where the whole map lies in the dialog's picture.
    static QRectF MapInPicture(TfrmTravelDlg& dialog) {
        const GPS::CMapPtr map = dialog.SelectedMap();
        const GPS::PT a = map->MapToWindow(GPS::WindowPoint(0, 0));
        const GPS::PT b = map->MapToWindow(GPS::WindowPoint(map->Width(), map->Height()));
        return QRectF(QPointF(a.X(), a.Y()), QPointF(b.X(), b.Y()));
    }
};

// The operator has the car's track open on the map, edits a route on the same map, zooms the
// preview in twice and cancels: the map window shows the same place at the same scale, track
// and all.
TEST_F(ViewsAsGiven, RouteDialogZoomLeavesTheMapWindowsViewAsItWas) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    TfrmGPSMap& window = OpenWindow();
    ASSERT_TRUE(window.Map());
    ASSERT_EQ(window.Map()->Id(), s_MapId);
    const double scale = window.Map()->Scale();
    const GPS::PT centre = window.Map()->Center();
    const QPoint onTrack = PixelOf(PointId(100));
    {
        TfrmTravelDlg dialog(nullptr);
        OpenDialog(dialog);
        if (HasFatalFailure()) return;
        // The preview opens on the whole map.
        const QRectF picture(0, 0, dialog.imgMap->width(), dialog.imgMap->height());
        const QRectF whole = MapInPicture(dialog);
        EXPECT_TRUE(picture.adjusted(-1, -1, 1, 1).contains(whole))
            << whole.left() << "," << whole.top() << " " << whole.right() << "," << whole.bottom();
        EXPECT_TRUE(std::fabs(whole.width() - picture.width()) < 1.5 ||
                    std::fabs(whole.height() - picture.height()) < 1.5);
        dialog.RedrawMap();
        ::Test::CStationFixture::SaveScreenshot(dialog, "TfrmTravelDlg_Preview");
        const double opened = dialog.SelectedMap()->Scale();
        dialog.imgMap->setFocus();
        QTest::keyClick(dialog.imgMap, Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(dialog.imgMap, Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_NEAR(dialog.SelectedMap()->Scale(), opened * 0.75 * 0.75, opened * 1e-6) << "the dialog zoomed in";
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_DOUBLE_EQ(window.Map()->Scale(), scale);
    EXPECT_DOUBLE_EQ(window.Map()->Center().X(), centre.X());
    EXPECT_DOUBLE_EQ(window.Map()->Center().Y(), centre.Y());
    Redraw();
    EXPECT_EQ(PixelOf(PointId(100)), onTrack);
    const QColor ink = window.GPSImage->Canvas().pixelColor(onTrack);
    EXPECT_LT(ink.lightness(), 100) << "the track where it was: " << ink.name().toStdString();
}

// Ctrl with the "=/+" key zooms in as the keypad plus does; Ctrl with minus zooms out.
TEST_F(ViewsAsGiven, RouteDialogZoomKeys) {
    TfrmTravelDlg dialog(nullptr);
    OpenDialog(dialog);
    if (HasFatalFailure()) return;
    dialog.imgMap->setFocus();
    const struct {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        double Factor;
    } keys[] = {
        {"Ctrl and =/+", Qt::Key_Equal, Qt::ControlModifier, 0.75},
        {"Ctrl and the keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 0.75},
        {"Ctrl and minus", Qt::Key_Minus, Qt::ControlModifier, 1 / 0.75},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Name);
        const double before = dialog.SelectedMap()->Scale();
        QTest::keyClick(dialog.imgMap, k.Key, k.Modifiers);
        EXPECT_NEAR(dialog.SelectedMap()->Scale(), before * k.Factor, before * 1e-6);
    }
}

}  // namespace
}  // namespace MapTest
