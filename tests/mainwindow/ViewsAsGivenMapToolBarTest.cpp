// The map window as the main window opens it on the usual screen: every control of its tool bar
// in view, none behind the overflow button.
#include "tests/mainwindow/ShippedMap.h"
#include "tests/mainwindow/StationWindowsFixture.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "station/document/widgets/TorvelView.h"
#include "station/map/f_GPSMap.h"

#include <QAction>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Opens the map view for a car with one chosen series in a 1600 by 1000 window, then walks the
// actions of the map's tool bars and checks that each control is visible and lies inside its bar.
// The map has to be stored, the window sized and the series chosen before the view is opened.
class ViewsAsGiven : public MainTest::CStationWindowsFixture {};

TEST_F(ViewsAsGiven, MapToolBarShowsEveryControlAtTheUsualScreenSize) {
    MainTest::StoreShippedMap();
    const int car = AddFieldCar("КамАЗ 65115", "К777ОР", Helper::DatePart(Helper::Now()).Val - 1);
    TfrmMain& w = Main();
    w.resize(1600, 1000);
    w.show();
    ASSERT_EQ(ChooseOnlySeries(w, car), 1);
    auto* map = qobject_cast<TfrmGPSMap*>(w.ShowView(5));
    ASSERT_NE(map, nullptr);
    Settle();
    // The room for the bar depends on the map window's width, so the result counts only for a
    // maximized one.
    ASSERT_TRUE(map->SubWindow()->isMaximized());
    ASSERT_EQ(map->cbMaps->count(), 1);
    int controls = 0;
    for (QToolBar* bar : map->ToolBars()) {
        // Qt gives its overflow button this object name; a missing button passes as well as a
        // hidden one.
        const auto* overflow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
        EXPECT_TRUE(!overflow || !overflow->isVisible()) << "the \"»\" button";
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) continue;
            QWidget* control = bar->widgetForAction(action);
            ASSERT_NE(control, nullptr);
            const std::string name = control->objectName().toStdString();
            EXPECT_TRUE(control->isVisible()) << name;
            // A control's geometry is in its parent's coordinates, so it can be compared directly
            // with the bar's own rectangle.
            EXPECT_TRUE(bar->rect().contains(control->geometry()))
                << name << " at " << control->x() << " in " << bar->width();
            ++controls;
        }
    }
    // 4 + 8 + 1 + 1 = 14. The exact count also keeps the loops from passing on a bar that is empty
    // or has lost a control.
    EXPECT_EQ(controls, 14) << "the four zoom controls, eight buttons, the segments and the maps";
    map->InvalidateMap(true);
    Settle();
    SaveScreenshot(*map->SubWindow(), "TfrmGPSMap_ToolBar");
}

}  // namespace
