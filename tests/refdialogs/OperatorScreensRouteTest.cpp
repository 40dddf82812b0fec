// The routes and route dialogs as an operator opens them: a stored route opens on its map, its
// sites and line drawn in the preview, without anything else pressed.
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/sites/f_TravelDlg.h"
#include "station/refdialogs/sites/f_TravelsDlg.h"
#include "tests/refdialogs/RefDlgTestHelpers.h"
#include "tests/support/StationFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTreeWidget>

#include <set>
#include <string>

namespace {

// Opens a stored route by double-clicking it in the routes dialog and waits until its map preview
// has been drawn. The city map is entered once for the suite, while sites and the route are stored
// anew for each test and refer to it by s_MapId. The modal route dialog is handled by a callback
// set up beforehand, which copies what it sees into locals for checking after the dialog closes.
class OperatorScreens : public ::Test::CStationFixture {
protected:
    static void SetUpTestSuite() {
        ::Test::CStationFixture::SetUpTestSuite();
        // CleanReferenceTables leaves the map catalogue alone, so an id taken once here can serve
        // every SetUp.
        s_MapId = RefTest::AddCityMap();
    }
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        RefTest::CleanReferenceTables();
        RefTest::AddSite(30, "Москва", 0, 3345, 2256, 6000);
        RefTest::AddSite(31, "Химки", 0, 3355, 2246, 2500);
        RefTest::AddTravel(120, "Химки - Москва", 0, false, s_MapId);
        RefTest::AddTravelSite(1, 120, 31, 0);
        RefTest::AddTravelSite(2, 120, 30, 1);
    }
    // Distinct colours in the picture: a blank preview has one.
    static std::size_t Colours(const QImage& image) {
        std::set<QRgb> seen;
        // Looking at each seventh pixel both ways keeps the repeated count cheap: a 700 by 700
        // picture needs 10,000 look-ups instead of 490,000.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) seen.insert(image.pixel(x, y));
        return seen.size();
    }
    static inline int s_MapId = 0;
};

TEST_F(OperatorScreens, RouteDialogOfAStoredRouteOpensOnItsMap) {
    TfrmTravelsDlg routes(nullptr);
    routes.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&routes));
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < routes.lvTravels->topLevelItemCount(); ++i)
        if (routes.lvTravels->topLevelItem(i)->text(0) == QString::fromUtf8("Химки - Москва"))
            row = routes.lvTravels->topLevelItem(i);
    ASSERT_NE(row, nullptr);
    // visualItemRect gives viewport coordinates, which is why the clicks below go to viewport()
    // and not to the tree itself.
    const QPoint at = routes.lvTravels->visualItemRect(row).center();
    std::string map;
    std::size_t colours = 0;
    bool opened = false;
    // Must be scheduled before the double click, which does not return until the modal dialog has
    // closed.
    RefTest::WhenModal<TfrmTravelDlg>([&](TfrmTravelDlg& route) {
        opened = true;
        map = route.cbMaps->currentText().toStdString();
        // Drawn by itself once shown: the map's picture, not the empty preview.
        QElapsedTimer bound;
        bound.start();
        // Events are pumped so that the drawing can run; the loop ends at ten colours or after 30
        // seconds.
        while ((colours = Colours(route.imgMap->Canvas())) < 10 && bound.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ::Test::CStationFixture::SaveScreenshot(route, "TfrmTravelDlg-OpenedFromTheRoutes");
        // Closes the dialog, letting the double click return.
        QTest::keyClick(&route, Qt::Key_Escape);
    });
    QTest::mouseClick(routes.lvTravels->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(routes.lvTravels->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(opened);
    EXPECT_EQ(map, "Москва и окрестности");
    EXPECT_GE(colours, 10u) << "a blank preview";
}

}  // namespace
