// The map window under a hand's mouse: the buttons as QTest sends them to the picture, the
// hint as the tool tip shows it, and the map choice with no map to choose.
#include "tests/map/GPSMapTestSupport.h"

#include "domain/geocanvas/MapsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QApplication>
#include <QMainWindow>
#include <QComboBox>
#include <QHelpEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace MapTest {
namespace {

class RealMouse : public GPSMapTest {};

TEST_F(RealMouse, MiddleButtonAddsASpeedLimitPoint) {
    TfrmGPSMap& window = OpenWindow();
    window.actShowSpeedLimits->trigger();
    window.sbAddSpeedLimit->click();
    ASSERT_TRUE(window.IsDrawingSpeedLine());
    QTest::mouseClick(window.GPSImage, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    ASSERT_EQ(window.EditSpeedLine().Points().size(), 1u);
    QTest::mousePress(window.GPSImage, Qt::MiddleButton, Qt::NoModifier, QPoint(300, 260));
    QTest::mouseRelease(window.GPSImage, Qt::MiddleButton, Qt::NoModifier, QPoint(300, 260));
    EXPECT_EQ(window.EditSpeedLine().Points().size(), 2u);
    // Near the last point too: only the left button takes a point back.
    QTest::mousePress(window.GPSImage, Qt::MiddleButton, Qt::NoModifier, QPoint(310, 265));
    QTest::mouseRelease(window.GPSImage, Qt::MiddleButton, Qt::NoModifier, QPoint(310, 265));
    EXPECT_EQ(window.EditSpeedLine().Points().size(), 3u);
    EXPECT_TRUE(window.IsDrawingSpeedLine());
}

TEST_F(RealMouse, TheCarStateHintHasFourLines) {
    TfrmGPSMap& window = OpenWindow();
    window.cbScale->setEditText("5 km");
    // Between the start and the first stop: the car state alone.
    const int point = PointId(60);
    window.ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Find(point)));
    Redraw();
    m_Doc->SetCurrentPoint(point, nullptr);
    const QPoint at = PixelOf(point);
    MouseMove(at);
    QHelpEvent help(QEvent::ToolTip, at, window.GPSImage->mapToGlobal(at));
    QApplication::sendEvent(window.GPSImage, &help);
    const QStringList lines = QToolTip::text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << QToolTip::text().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("В "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1].toStdString(), "двигатель: включен,");
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("топлива в баке: "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QString::fromUtf8("скорость: "))) << lines[3].toStdString();
    EXPECT_FALSE(QToolTip::text().contains(QLatin1Char('\r')));
}

TEST_F(RealMouse, ChoosingNoMapStoresMinusOne) {
    // Every map was removed since the car's was chosen: the window opens on an empty list and
    // takes its selection as chosen.
    ::Test::Exec("delete from GpsMaps");
    GPS::CMapsRef::Instance().Refresh();
    struct CMapBack {
        ~CMapBack() {
            ::Test::CTempFolder folder("torvel-gpsmap-back");
            MapGen::WriteMapFolder(folder.Path().string(), {MapGen::ShippedMaps()[0]});
            s_MapId = GPS::CMapsRef::Instance().InsertFromFile(folder / "region.gps");
            GPS::CMapsRef::Instance().Refresh();
        }
    } back;
    Config::CConfigMgr::Instance().SetCarMapId(s_CarId, s_MapId, 0);
    TfrmGPSMap& window = OpenWindow();
    EXPECT_EQ(window.cbMaps->count(), 0);
    EXPECT_EQ(window.cbMaps->currentIndex(), -1);
    EXPECT_EQ(Config::CConfigMgr::Instance().CarMapId(s_CarId, 0), -1);
    // The operator opens the empty list: still nothing chosen, nothing else stored.
    QTest::mouseClick(window.cbMaps, Qt::LeftButton);
    EXPECT_EQ(Config::CConfigMgr::Instance().CarMapId(s_CarId, 0), -1);
}

TEST_F(RealMouse, EveryActionOfTheMapToolBarHasAPicture) {
    TfrmGPSMap& window = OpenWindow();
    int buttons = 0;
    const std::vector<QToolBar*> bars = window.ToolBars();
    for (QToolButton* button : window.BarRows->findChildren<QToolButton*>()) {
        QAction* action = button->defaultAction();
        if (!action) continue;
        ++buttons;
        const std::string name = button->objectName().toStdString();
        EXPECT_FALSE(action->icon().isNull()) << name;
        EXPECT_FALSE(button->icon().pixmap(16, 16).toImage().isNull()) << name;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
        // A picture of the theme's sizes or ours, drawn at any size; not a glyph painted at one.
        EXPECT_GE(action->icon().pixmap(32, 32).width(), 24) << name;
    }
    EXPECT_EQ(buttons, 11);
    // The panels' buttons too: the playback's and the editing ones.
    for (QToolButton* button : window.findChildren<QToolButton*>()) {
        if (std::find(bars.begin(), bars.end(), button->parent()) == bars.end() &&
            button->objectName() != "qt_toolbar_ext_button") {
            EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
        }
    }
    window.actShowAnimation->trigger();
    window.actShowSpeedLimits->trigger();
    QApplication::processEvents();
    SaveScreenshot(*window.CoolBar1, "TfrmGPSMap-ToolBar1");
}

}  // namespace
}  // namespace MapTest
