// The route dialog over a stored synthetic map: the site list, the preview, the map choice.
#include "domain/geocanvas/MapsRef.h"
#include "domain/measurement/DataSession.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "station/refdialogs/sites/f_SitesDlg.h"
#include "station/refdialogs/sites/f_TravelDlg.h"
#include "station/refdialogs/sites/f_TravelsDlg.h"
#include "tests/refdialogs/RefDlgTestHelpers.h"
#include "tests/support/GridLabels.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextFit.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLineF>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <list>

namespace {

using RefTest::Select;
using RefTest::Texts;
using Strings = std::vector<std::string>;

class TfrmTravelDlgTest : public ::Test::CStationFixture {
protected:
    static void SetUpTestSuite() {
        ::Test::CStationFixture::SetUpTestSuite();
        s_MapId = RefTest::AddCityMap();
    }
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        RefTest::CleanReferenceTables();
        RefTest::AddFolder(10, "Области", 0);
        RefTest::AddSite(30, "Москва", 0, 3345, 2256, 6000);
        RefTest::AddSite(31, "Химки", 0, 3355, 2246, 2500);
        RefTest::AddSite(32, "Люберцы", 0, 3341, 2274, 2500);
        RefTest::AddSite(33, "Коломна", 10, 3305, 2305, 2500);
    }
    static Site::CSite StoredSite(int id) {
        Site::CSitesRef all(-1);
        return all.ById(id);
    }
    // Adds the site picked in the sites dialog.
    static void AddThroughSitesDialog(TfrmTravelDlg& dialog, const std::string& name) {
        RefTest::WhenModal<TfrmSitesDlg>([name](TfrmSitesDlg& sites) {
            RefTest::Select(sites.lvSites, name);
            sites.btnOk->click();
        });
        dialog.actAddSiteExecute();
    }
    static std::vector<std::string> Route(const TfrmTravelDlg& dialog) {
        std::vector<std::string> names;
        for (const Site::CSite& s : dialog.EditedSites()) names.push_back(s.Name());
        return names;
    }
    // The events of a double click, straight to the picture.
    static void DoubleClick(QWidget* widget, const GPS::PT& at) {
        const QPointF pos(int(at.X()), int(at.Y()));
        const QPointF global = widget->mapToGlobal(pos);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, pos, global, Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        }
    }
    // A new route on the city map, the dialog shown and zoomed to the city and the places
    // around it.
    static void ShowCity(TfrmTravelDlg& dialog, Travel::CTravel& travel) {
        travel.SetName("По посёлкам");
        travel.SetMapId(s_MapId);
        dialog.SetTravel(travel);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ZoomToCity(dialog);
        dialog.RedrawMap();
    }
    static void ZoomToCity(TfrmTravelDlg& dialog) {
        dialog.MapView().ZoomToRect(GPS::PT(3360, 2236), GPS::PT(3336, 2282), 1.0);
    }
    // Sites "Пункт 1".. on the first four places the map names in view (ids from 40).
    static std::list<Site::CSite> SitesOnNamedPlaces(const GPS::CMap& map) {
        std::list<Site::CSite> sites;
        for (const GPS::CMapPlace& place : map.Info().Places) {
            const bool named = std::any_of(map.Labels().begin(), map.Labels().end(),
                                           [&](const GPS::CMapLabel& l) { return l.Text == place.Name; });
            if (!named || sites.size() == 4) continue;
            const int id = 40 + static_cast<int>(sites.size());
            RefTest::AddSite(id, "Пункт " + std::to_string(sites.size() + 1), 0, place.Latitude, place.Longitude, 1500);
            sites.push_back(StoredSite(id));
        }
        return sites;
    }
    static int s_MapId;
};
int TfrmTravelDlgTest::s_MapId = 0;

// The route dialog's map, read as the map window's: names clear of the grid's labels, of the
// route's numbered marks and of its line.
class MapLabels : public TfrmTravelDlgTest {};

TEST_F(TfrmTravelDlgTest, NewRouteHasNoMapAndGivesWhatWasTyped) {
    TfrmTravelDlg dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Новый маршрут");
    EXPECT_GE(dialog.cbMaps->count(), 1);
    EXPECT_EQ(dialog.cbMaps->currentIndex(), -1);
    dialog.edtName->setText("Кольцо");
    AddThroughSitesDialog(dialog, "Москва");
    const Travel::CTravel travel = dialog.GetTravel();
    EXPECT_EQ(travel.Id(), -1);
    EXPECT_EQ(travel.MapId(), 0);
    EXPECT_EQ(travel.Name(), "Кольцо");
    ASSERT_EQ(Travel::CTravel(travel).Sites().size(), 1u);
}

TEST_F(TfrmTravelDlgTest, AddInsertRemoveUpDown) {
    TfrmTravelDlg dialog(nullptr);
    AddThroughSitesDialog(dialog, "Москва");
    AddThroughSitesDialog(dialog, "Химки");
    EXPECT_EQ(Route(dialog), (Strings{"Москва", "Химки"})) << "nothing selected: appended";
    EXPECT_EQ(RefTest::SelectedText(dialog.lvSites), "<none>");
    Select(dialog.lvSites, "Химки");
    AddThroughSitesDialog(dialog, "Люберцы");
    EXPECT_EQ(Route(dialog), (Strings{"Москва", "Люберцы", "Химки"})) << "inserted before the selected row";
    EXPECT_EQ(RefTest::SelectedText(dialog.lvSites), "Люберцы");
    AddThroughSitesDialog(dialog, "Области");  // a folder: nothing, no message
    AddThroughSitesDialog(dialog, "Люберцы");  // twice is allowed
    EXPECT_EQ(Route(dialog), (Strings{"Москва", "Люберцы", "Люберцы", "Химки"}));

    dialog.FillSitesList(0);
    EXPECT_FALSE(dialog.actUpSite->isEnabled());
    EXPECT_TRUE(dialog.actDownSite->isEnabled());
    dialog.actUpSiteExecute();
    EXPECT_EQ(Route(dialog).front(), "Москва");
    dialog.actDownSiteExecute();
    EXPECT_EQ(Route(dialog), (Strings{"Люберцы", "Москва", "Люберцы", "Химки"}));
    EXPECT_EQ(dialog.SelectedSiteIndex(), 1);
    dialog.FillSitesList(3);
    EXPECT_FALSE(dialog.actDownSite->isEnabled());
    dialog.actDownSiteExecute();
    EXPECT_EQ(Route(dialog).back(), "Химки");
    dialog.actUpSiteExecute();
    EXPECT_EQ(Route(dialog), (Strings{"Люберцы", "Москва", "Химки", "Люберцы"}));
    dialog.FillSitesList(3);
    dialog.actRemoveSiteExecute();
    EXPECT_EQ(Route(dialog), (Strings{"Люберцы", "Москва", "Химки"}));
    EXPECT_EQ(dialog.SelectedSiteIndex(), -1) << "the last one removed: no selection";
    EXPECT_FALSE(dialog.actRemoveSite->isEnabled());
    EXPECT_FALSE(dialog.actUpSite->isEnabled());
    dialog.FillSitesList(0);
    dialog.actRemoveSiteExecute();
    EXPECT_EQ(RefTest::SelectedText(dialog.lvSites), "Москва") << "the following site selected";
}

TEST_F(TfrmTravelDlgTest, DoubleClickOnThePreviewAddsTheSiteUnderTheMouse) {
    Travel::CTravel travel(-1);
    travel.SetName("Восток");
    travel.SetMapId(s_MapId);
    travel.SetSites({StoredSite(30)});
    TfrmTravelDlg dialog(nullptr);
    dialog.SetTravel(travel);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.SelectedMapId(), s_MapId);
    // The preview opens at the map's own scale: over there first.
    dialog.MapView().ScrollTo(GPS::PT(3341.5, 2273.5));
    dialog.RedrawMap();
    const GPS::CMapPtr map = dialog.SelectedMap();
    const GPS::PT at = map->GeoToScreen(GPS::PT(3341, 2274));
    DoubleClick(dialog.imgMap, at);
    EXPECT_EQ(dialog.PickedSiteId(), 32) << at.X() << "," << at.Y() << " mouse " << dialog.MapView().MouseX() << ","
                                         << dialog.MapView().MouseY() << " img " << dialog.imgMap->width() << "x"
                                         << dialog.imgMap->height() << " scale " << map->Scale();
    EXPECT_EQ(Route(dialog), (Strings{"Москва", "Люберцы"}));
    // Where no site lies: no highlight, nothing added.
    const GPS::PT empty = map->GeoToScreen(GPS::PT(3342.4, 2272.6));
    DoubleClick(dialog.imgMap, empty);
    EXPECT_EQ(dialog.PickedSiteId(), -1);
    EXPECT_EQ(Route(dialog).size(), 2u);
}

TEST_F(TfrmTravelDlgTest, ShowsTheMapWithSitesAndTheRoute) {
    Travel::CTravel travel(-1);
    travel.SetName("Восток");
    travel.SetMapId(s_MapId);
    travel.SetSites({StoredSite(31), StoredSite(30), StoredSite(32)});
    TfrmTravelDlg dialog(nullptr);
    dialog.SetTravel(travel);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Редактировать Восток");
    const GPS::CMapPtr map = dialog.SelectedMap();
    const QRectF view(0, 0, dialog.imgMap->width(), dialog.imgMap->height());
    // The map where it lies in the picture.
    const auto shown = [&] {
        const GPS::PT a = map->MapToWindow(GPS::WindowPoint(0, 0));
        const GPS::PT b = map->MapToWindow(GPS::WindowPoint(map->Width(), map->Height()));
        return QRectF(QPointF(a.X(), a.Y()), QPointF(b.X(), b.Y()));
    };
    // The picture filled by the map (or the whole map in it), and its texts readable whole.
    auto check = [&](bool whole) {
        const QRectF onMap = shown();
        if (whole)
            EXPECT_TRUE(view.adjusted(-1, -1, 1, 1).contains(onMap))
                << onMap.left() << "," << onMap.top() << " " << onMap.right() << "," << onMap.bottom() << " view "
                << view.width() << "x" << view.height();
        else
            EXPECT_TRUE(onMap.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(view))
                << onMap.left() << "," << onMap.top() << " " << onMap.right() << "," << onMap.bottom() << " view "
                << view.width() << "x" << view.height();
        std::vector<::Test::CDrawnText> texts;
        for (const GPS::CMapLabel& l : map->Labels())
            texts.push_back({l.Text, QRectF(l.Left, l.Top, l.Width, l.Height), l.PixelSize,
                             l.Kind == GPS::CMapLabel::Place ? 11 : 10});
        EXPECT_FALSE(texts.empty());
        EXPECT_EQ(::Test::UnreadableTexts(texts, view, {{"scale box", GPS::CMap::ScaleBox(view.toRect())}}),
                  std::vector<std::string>{});
    };
    // As it opens: the whole map, across the picture's width or its height.
    dialog.RedrawMap();
    check(true);
    const QRectF whole = shown();
    EXPECT_TRUE(std::fabs(whole.width() - view.width()) < 1.5 || std::fabs(whole.height() - view.height()) < 1.5)
        << whole.width() << "x" << whole.height() << " in " << view.width() << "x" << view.height();
    ::Test::CStationFixture::SaveScreenshot(*dialog.imgMap, "CMapViewControl");
    // The route with a margin, which reaches beyond the map's west edge: the view stays on the map.
    dialog.MapView().ZoomToRect(GPS::PT(3360, 2236), GPS::PT(3336, 2282), 1.0);
    dialog.RedrawMap();
    check(false);
    // The map's own colours, not the empty picture.
    const QImage& canvas = dialog.imgMap->Canvas();
    EXPECT_NE(canvas.pixel(canvas.width() / 2, canvas.height() / 2), QColor(Qt::white).rgb());
    EXPECT_EQ(dialog.cbMaps->currentText().toStdString(), "Москва и окрестности");
    EXPECT_EQ(::Test::CrampedControls(dialog, 2), std::vector<std::string>{});
    ::Test::CStationFixture::SaveScreenshot(dialog, "TfrmTravelDlg");
}

// A route through sites that stand on the map's own places: the site names and the route's
// numbers would lie on the place names beside them; the place names under them are left out,
// the others stay.
TEST_F(TfrmTravelDlgTest, RouteNamesAndNumbersLieClearOfPlaceNames) {
    Travel::CTravel travel(-1);
    TfrmTravelDlg dialog(nullptr);
    ShowCity(dialog, travel);
    if (HasFatalFailure()) return;
    const GPS::CMapPtr map = dialog.SelectedMap();
    // Sites on four of the places named in view, the route through them.
    const std::list<Site::CSite> route = SitesOnNamedPlaces(*map);
    ASSERT_EQ(route.size(), 4u);
    travel.SetSites(route);
    dialog.SetTravel(travel);
    ZoomToCity(dialog);
    dialog.RedrawMap();
    std::vector<QRectF> own;
    for (const GPS::CMapLabel& t : map->OverlayTexts()) own.emplace_back(t.Left, t.Top, t.Width, t.Height);
    ASSERT_GE(own.size(), 8u) << "four names and four numbers";
    auto under = [&](const GPS::CMapLabel& l) {
        const QRectF box(l.Left, l.Top, l.Width, l.Height);
        return std::any_of(own.begin(), own.end(), [&](const QRectF& o) { return o.intersects(box); });
    };
    // The same view laid out afresh names places where the route's texts are.
    GPS::CMap fresh(map->Info());
    fresh.InitView(map->ViewWidth(), map->ViewHeight());
    fresh.SetScale(map->Scale());
    fresh.SetCenter(map->Center());
    fresh.LayOutLabels(map->ViewWidth(), map->ViewHeight());
    EXPECT_TRUE(std::any_of(fresh.Labels().begin(), fresh.Labels().end(), under));
    int named = 0;
    for (const GPS::CMapLabel& l : map->Labels()) {
        if (l.Kind != GPS::CMapLabel::Place) continue;
        ++named;
        EXPECT_FALSE(under(l)) << l.Text << " at " << l.Left << "," << l.Top;
    }
    EXPECT_GT(named, 3);
    ::Test::CStationFixture::SaveScreenshot(dialog, "TfrmTravelDlg-places");
}

// Routes through sites that stand on the map's own places and on the grid's labels, at the
// city map as it opens and zoomed to the route: every site name and place name lies clear of
// the grid's labels and of the route's marks (a pixel to spare for the mark's pen), no grid
// label lies under a mark, the route's line crosses no site name, and every grid line keeps its
// label.
TEST_F(MapLabels, RouteDialogNamesClearOfGridLabelsAndMarks) {
    TfrmTravelDlg dialog(nullptr);
    Travel::CTravel travel(-1);
    ShowCity(dialog, travel);
    if (HasFatalFailure()) return;
    const GPS::CMapPtr map = dialog.SelectedMap();
    // A route through four of the places named in view, one on the latitude column's labels.
    std::list<Site::CSite> places = SitesOnNamedPlaces(*map);
    ASSERT_EQ(places.size(), 4u);
    const GPS::CMapLabel* latitude = nullptr;
    for (const GPS::CMapLabel& l : map->Labels())
        if (l.Kind == GPS::CMapLabel::Latitude && l.Top > 40 && !latitude) latitude = &l;
    ASSERT_NE(latitude, nullptr);
    const GPS::PT onLabel =
        map->WindowToGeo(GPS::WindowPoint(latitude->Left + latitude->Width / 2, latitude->Top + latitude->Height / 2));
    RefTest::AddSite(50, "На сетке", 0, onLabel.Latitude(), onLabel.Longitude(), 1500);
    places.push_back(StoredSite(50));
    const struct {
        const char* Name;
        std::list<Site::CSite> Sites;
        int ZoomOut;  // clicks on the zoom-out button after the route's area is framed
        const char* Picture;
    } rows[] = {
        {"through the places", places, 0, "TfrmTravelDlg-labels"},
        {"through the places, farther out", places, 2, nullptr},
        {"Химки, Москва, Люберцы", {StoredSite(31), StoredSite(30), StoredSite(32)}, 0, nullptr},
        {"Химки, Москва, Люберцы, farther out", {StoredSite(31), StoredSite(30), StoredSite(32)}, 1, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        travel.SetSites(row.Sites);
        dialog.SetTravel(travel);
        ZoomToCity(dialog);
        for (int i = 0; i < row.ZoomOut; ++i) dialog.actZoomOut->trigger();
        dialog.RedrawMap();
        std::vector<QRectF> marks, grid;
        std::vector<const GPS::CMapLabel*> names;
        for (const GPS::CMapLabel& t : map->OverlayTexts()) {
            if (t.Kind == GPS::CMapLabel::Route) marks.emplace_back(t.Left - 1, t.Top - 1, t.Width + 2, t.Height + 2);
            if (t.Kind == GPS::CMapLabel::Site) names.push_back(&t);
        }
        ASSERT_EQ(marks.size(), row.Sites.size());
        int places = 0;
        for (const GPS::CMapLabel& l : map->Labels()) {
            if (l.Kind == GPS::CMapLabel::Place)
                names.push_back(&l), ++places;
            else
                grid.emplace_back(l.Left, l.Top, l.Width, l.Height);
        }
        EXPECT_GT(places, 10);
        EXPECT_GT(grid.size(), 4u);
        const auto box = [](const GPS::CMapLabel* l) { return QRectF(l->Left, l->Top, l->Width, l->Height); };
        for (const GPS::CMapLabel* n : names) {
            for (const QRectF& g : grid)
                EXPECT_FALSE(box(n).intersects(g))
                    << n->Text << " lies on a grid label at " << g.left() << "," << g.top();
            for (const QRectF& m : marks)
                EXPECT_FALSE(box(n).intersects(m))
                    << n->Text << " runs into the mark at " << m.center().x() << "," << m.center().y();
        }
        for (const QRectF& g : grid)
            for (const QRectF& m : marks)
                EXPECT_FALSE(g.intersects(m)) << "a grid label at " << g.left() << "," << g.top() << " under a mark";
        // The route's line, 3 pixels wide, through the marks' centres.
        std::vector<QLineF> legs;
        for (std::size_t i = 1; i < marks.size(); ++i) {
            const QLineF& leg = legs.emplace_back(marks[i - 1].center(), marks[i].center());
            for (const GPS::CMapLabel* n : names) {
                if (n->Kind != GPS::CMapLabel::Site) continue;
                for (double t = 0; t <= 1; t += 0.25 / std::max(1.0, leg.length()))
                    if (box(n).adjusted(-1.5, -1.5, 1.5, 1.5).contains(leg.pointAt(t))) {
                        ADD_FAILURE() << "the route's line crosses " << n->Text;
                        break;
                    }
            }
        }
        EXPECT_EQ(::Test::GridLinesWithoutLabels(*map, dialog.imgMap->width(), dialog.imgMap->height(), marks, legs, 3),
                  std::vector<std::string>{});
        if (row.Picture) ::Test::CStationFixture::SaveScreenshot(dialog, row.Picture);
    }
}

TEST_F(TfrmTravelDlgTest, ZoomToPointsFitsTheTrackAndIgnoresPointsWithoutAFix) {
    const int car = AddCar("Газель");
    const int tracker = AddTracker(car, "1001");
    std::vector<CPoint> day = SampleDay(46000);
    day.resize(25);  // the first 25 minutes: inside the city map
    const int series = AddSeries(car, tracker, day);
    Travel::CTravel travel(-1);
    travel.SetMapId(s_MapId);
    TfrmTravelDlg dialog(nullptr);
    dialog.SetTravel(travel);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    GPS::CMapViewControl& view = dialog.MapView();
    Device::CDataSession points(series);
    points.SetCarId(car);
    const GPS::CMapPtr map = dialog.SelectedMap();
    view.ZoomToPoints(&points, true);
    const int w = dialog.imgMap->width(), h = dialog.imgMap->height();
    for (const CPoint& p : day) {
        const GPS::PT at = map->GeoToScreen(GPS::PT(p.Lat, p.Lon));
        EXPECT_GE(at.X(), -1e-6);
        EXPECT_LE(at.X(), w + 1e-6);
        EXPECT_GE(at.Y(), -1e-6);
        EXPECT_LE(at.Y(), h + 1e-6);
    }
    EXPECT_LT(map->Scale(), map->OverviewScale(w, h));

    // A series without a single fix leaves scale and centre as they are.
    std::vector<CPoint> noFix = day;
    for (CPoint& p : noFix) p.Lat = p.Lon = 0;
    Device::CDataSession blind(AddSeries(car, tracker, noFix));
    blind.SetCarId(car);
    const double scale = map->Scale();
    const GPS::PT centre = map->Center();
    view.ZoomToPoints(&blind, true);
    EXPECT_EQ(map->Scale(), scale);
    EXPECT_EQ(map->Center(), centre);
}

TEST_F(TfrmTravelDlgTest, RouteOfAMissingMapOpensWithoutAMapAndStoresZero) {
    Travel::CTravel travel(-1);
    travel.SetMapId(999);
    TfrmTravelDlg dialog(nullptr);
    dialog.SetTravel(travel);
    EXPECT_EQ(dialog.cbMaps->currentIndex(), -1);
    EXPECT_EQ(dialog.GetTravel().MapId(), 0);
    ::Test::CScriptedPrompt prompt;
    dialog.actZoomIn->trigger();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_NE(prompt.Messages[0].Text.find("Не выбрана карта для показа"), std::string::npos);
}

TEST_F(TfrmTravelDlgTest, ZoomStepsTheScale) {
    Travel::CTravel travel(-1);
    travel.SetMapId(s_MapId);
    TfrmTravelDlg dialog(nullptr);
    dialog.SetTravel(travel);
    dialog.show();
    const GPS::CMapPtr map = dialog.SelectedMap();
    map->SetScale(5000);
    dialog.actZoomInExecute();
    EXPECT_NEAR(map->Scale(), 3750, 1e-6);
    dialog.actZoomOutExecute();
    EXPECT_NEAR(map->Scale(), 5000, 1e-6);
}

TEST_F(TfrmTravelDlgTest, RouteEmptiedInTheDialogKeepsItsStoredSites) {
    RefTest::AddTravel(200, "Кольцо", 0);
    RefTest::AddTravelSite(1, 200, 30, 0);
    RefTest::AddTravelSite(2, 200, 31, 1);
    TfrmTravelsDlg travels(nullptr);
    Select(travels.lvTravels, "Кольцо");
    RefTest::WhenModal<TfrmTravelDlg>([](TfrmTravelDlg& route) {
        EXPECT_EQ(route.EditedSites().size(), 2u);
        route.FillSitesList(0);
        route.actRemoveSiteExecute();
        route.actRemoveSiteExecute();
        EXPECT_TRUE(route.EditedSites().empty());
        route.Button1->click();
    });
    travels.actChangeTravelExecute();
    EXPECT_EQ(RefTest::Count("select count(*) from TravelsDetail where TravelId = 200"), 2);
}

// The routes and route dialogs as a hand uses them: a double click on the route, a click on a
// site and on the remove button, OK.
class RealMouse : public TfrmTravelDlgTest {
protected:
    static void DoubleClick(QWidget* widget, QPoint at) {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    }
    static QToolButton* ButtonOf(QWidget& dialog, QAction* action) {
        for (QToolButton* b : dialog.findChildren<QToolButton*>())
            if (b->defaultAction() == action) return b;
        return nullptr;
    }
};

TEST_F(RealMouse, RouteWithAllSitesRemovedKeepsItsStoredSites) {
    RefTest::AddTravel(200, "Кольцо", 0);
    RefTest::AddTravelSite(1, 200, 30, 0);
    RefTest::AddTravelSite(2, 200, 31, 1);
    TfrmTravelsDlg travels(nullptr);
    travels.show();
    QApplication::processEvents();
    const QList<QTreeWidgetItem*> found = travels.lvTravels->findItems(QString::fromUtf8("Кольцо"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    bool edited = false;
    RefTest::WhenModal<TfrmTravelDlg>([&edited](TfrmTravelDlg& route) {
        // A failed assertion must not leave the dialog waiting for a hand.
        struct CClose {
            TfrmTravelDlg& Dialog;
            ~CClose() {
                if (Dialog.isVisible()) Dialog.reject();
            }
        } close{route};
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&route));
        QApplication::processEvents();
        QToolButton* remove = ButtonOf(route, route.actRemoveSite);
        ASSERT_NE(remove, nullptr);
        for (int i = 0; i < 2; ++i) {
            QTreeWidgetItem* first = route.lvSites->topLevelItem(0);
            ASSERT_NE(first, nullptr);
            // On the caption: the column runs far beyond the list's width.
            QTest::mouseClick(route.lvSites->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(20, route.lvSites->visualItemRect(first).center().y()));
            ASSERT_TRUE(remove->isEnabled());
            QTest::mouseClick(remove, Qt::LeftButton);
        }
        EXPECT_EQ(route.lvSites->topLevelItemCount(), 0);
        edited = true;
        QTest::mouseClick(route.Button1, Qt::LeftButton);
    });
    DoubleClick(travels.lvTravels->viewport(), travels.lvTravels->visualItemRect(found.front()).topLeft() + QPoint(20, 5));
    EXPECT_TRUE(edited);
    EXPECT_EQ(RefTest::Count("select count(*) from TravelsDetail where TravelId = 200"), 2);
    Site::CSitesList stored = Travel::CTravel(200).Sites();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.front().Name(), "Москва");
}

}  // namespace
