// Fill-ups and drains: rows from the detectors, places named after the sites, time texts,
// the sort orders, selection, and printing on as many pages as the lines take.
#include "domain/filter/FilteredDataSession.h"
#include "domain/sites/GpsPoint.h"
#include "domain/sites/SitesRef.h"
#include "station/views/PlaceText.h"
#include "station/views/f_FuelMoving.h"
#include "tests/reportengine/PdfText.h"
#include "tests/views/ViewsFixture.h"

#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cmath>
#include <regex>

namespace {

using ViewsTest::kDay;

constexpr double kLat = 3345.0, kLon = 2256.0;
const double kMetresPerMinute = 6372.795 * 1000 * 3.14159265358979323846 / 10800;

int AddSite(const std::string& name, double northMetres, double radius) {
    Site::CSitesRef sites(0);
    Site::CSite site;
    site.SetName(name);
    site.SetLatitude(kLat + northMetres / kMetresPerMinute);
    site.SetLongitude(kLon);
    site.SetRadius(radius);
    sites.InsertToDB(&site);
    return site.Id();
}

class FuelMovingTest : public ViewsTest::CViewsFixture {
protected:
    void SetUp() override {
        ViewsTest::CViewsFixture::SetUp();
        ::Test::Exec("delete from Sites");
    }
    static std::vector<std::string> Column(const QTreeWidget& list, int column) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.topLevelItemCount(); ++i) texts.push_back(list.topLevelItem(i)->text(column).toStdString());
        return texts;
    }
};

TEST_F(FuelMovingTest, PlaceNamesNestedSitesAndTheDistanceToTheLastOnesEdge) {
    AddSite("Москва", 0, 20000);
    AddSite("Центр", 0, 5000);
    AddSite("Склад", 135, 100);
    Site::CSitesRef sites(-1);
    const GPS::PT at(kLat, kLon);
    // The distance is read by the operator: written with the Russian desktop's separator.
    EXPECT_EQ(Views::SitesPlaceText(sites, at, -1), "Москва, Центр, Склад (35,0 м.)");
    ::Test::Exec("delete from Sites");
    AddSite("Москва", 0, 20000);
    AddSite("Центр", 0, 5000);
    sites.Refresh();
    EXPECT_EQ(Views::SitesPlaceText(sites, at, -1), "Москва, Центр");  // the last one holds the place
    ::Test::Exec("delete from Sites");
    AddSite("Дальний", 1300, 100);
    sites.Refresh();
    EXPECT_EQ(Views::SitesPlaceText(sites, at, -1), "Дальний (1,2 км.)");
    EXPECT_EQ(Views::SitesPlaceText(sites, at, 500), "");
}

TEST_F(FuelMovingTest, TimeTextShowsTheDateOnlyForOtherDays) {
    const double t = kDay + (9 * 60 + 5) / 1440.0;
    EXPECT_EQ(TfrmFuelMoving::TimeText(t, kDay + 0.9), "09:05");
    EXPECT_EQ(TfrmFuelMoving::TimeText(t, kDay + 1.1), "01.03.26 09:05");
}

TEST_F(FuelMovingTest, FillUpRowWithItsPlaceAndSelectionMovesTheCurrentPoint) {
    AddSite("Стоянка", 0, 200);
    const int car = MakeCar("Газель", "11", "1", ParkedDay());
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmFuelMoving view(nullptr, &doc);
    view.resize(1000, 400);
    ASSERT_GE(view.lvMoving->topLevelItemCount(), 1);
    EXPECT_EQ(Column(*view.lvMoving, 0)[0], "Заправка");
    EXPECT_EQ(Column(*view.lvMoving, 4)[0], "Стоянка");
    view.lvMoving->topLevelItem(0)->setSelected(true);
    const int expected = view.ItemInfo(view.lvMoving->topLevelItem(0)).FirstDataId;
    EXPECT_NE(expected, 0);
    EXPECT_EQ(doc.CurrentPoint(), expected);
    doc.SetCurrentPoint(0, nullptr);  // another view's point leaves the selection alone
    EXPECT_TRUE(view.lvMoving->topLevelItem(0)->isSelected());
    view.lvMovingColumnClick(3);
    EXPECT_EQ(view.SortColumn(), 3);
}

TEST(FuelMovingSort, EveryColumnIsAStrictWeakOrder) {
    using Key = TfrmFuelMoving::SSortKey;
    const std::vector<Key> rows = {
        {1, 10, 11, -30, "Склад"}, {0, 12, 13, 40, "Азс"}, {0, 10, 12, 20, "Стоянка"}, {0, 10, 11, 40, "Depot"},
        {1, 8, 9, -5, ""},
    };
    struct Row {
        int column;
        std::vector<int> expected;  // indices into rows in sorted order
    };
    const std::vector<Row> table = {
        {0, {2, 3, 1, 4, 0}},  // fill-ups first, by start (stable for equal starts)
        {1, {4, 0, 3, 2, 1}},  // by start, then end
        {2, {4, 0, 3, 2, 1}},  // by end
        {3, {1, 3, 2, 4, 0}},  // the largest volume first
        {4, {4, 3, 1, 0, 2}},  // "", Latin, then Cyrillic by code
    };
    for (const Row& r : table) {
        std::vector<int> order = {0, 1, 2, 3, 4};
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return TfrmFuelMoving::RowBefore(r.column, rows[a], rows[b]); });
        EXPECT_EQ(order, r.expected) << "column " << r.column;
        for (const Key& k : rows) EXPECT_FALSE(TfrmFuelMoving::RowBefore(r.column, k, k)) << "irreflexive " << r.column;
    }
}

TEST_F(FuelMovingTest, EmptyPeriodGivesNoRowsAndALongListGoesOnFurtherPages) {
    const int car = MakeCar("Газель", "11", "1", ParkedDay());
    Torvel::CTorvelDoc& doc = OpenDoc(car, kDay + 5, kDay + 6);
    TfrmFuelMoving view(nullptr, &doc);
    EXPECT_EQ(view.lvMoving->topLevelItemCount(), 0);
    QTemporaryDir dir;
    QPdfWriter pdf(dir.filePath("empty.pdf"));
    EXPECT_EQ(view.PrintTo(pdf), 1);

    for (int i = 0; i < 200; ++i) {
        auto* row = new QTreeWidgetItem(view.lvMoving);
        row->setText(0, "Заправка");
        row->setText(1, "10:00");
    }
    QPdfWriter longPdf(dir.filePath("long.pdf"));
    EXPECT_GT(view.PrintTo(longPdf), 1);

    // On paper every word keeps 10 mm (28.3 pt) off each edge of the A4 sheet; a glyph's box
    // reaches a little past the line it is set on.
    const std::string boxes = ::Test::RunCommand("pdftotext -bbox '" + dir.filePath("long.pdf").toStdString() + "' - 2>/dev/null");
    static const std::regex box(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">)re");
    int words = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), box); it != std::sregex_iterator(); ++it, ++words) {
        EXPECT_GE(std::stod((*it)[1]), 27.0);
        EXPECT_GE(std::stod((*it)[2]), 27.0);
        EXPECT_LE(std::stod((*it)[3]), 595.3 - 27.0);
        EXPECT_LE(std::stod((*it)[4]), 841.9 - 27.0);
    }
    EXPECT_GT(words, 200);
}

}  // namespace

namespace {

class FuelMovingPlaceTest : public ViewsTest::CViewsFixture {};

TEST_F(FuelMovingPlaceTest, PlaceComesFromTheFirstStandingFixAndIsEmptyWithoutAnyFix) {
    ::Test::Exec("delete from Sites");
    AddSite("Стоянка", 0, 100);
    AddSite("Дорога", -5000, 100);
    std::vector<CPoint> points;
    for (int i = 0; i < 12; ++i) {
        const bool fix = i >= 5;
        const bool moving = i >= 5 && i < 10;
        const double lat = !fix ? 0 : moving ? kLat - 5000 / kMetresPerMinute : kLat;
        points.push_back({kDay + (8 * 60 + i) / 1440.0, fix ? kLon : 0, lat, moving ? 40.0 : 0.0, 50, 1});
    }
    const int car = MakeCar("Газель", "", "1", points);
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmFuelMoving view(nullptr, &doc);
    std::vector<int> ids;
    for (auto it = doc.DataSession()->Begin(); it != doc.DataSession()->End(); ++it) ids.push_back(it->Id());
    ASSERT_EQ(ids.size(), 12u);
    // No fix up to the event's last point: no place, and none is looked for beyond it.
    EXPECT_EQ(view.PlaceText(ids[0], ids[4], doc.DataSession(), true), "");
    // Moving points with a fix are passed over, past the event's end, to the first standing one.
    EXPECT_EQ(view.PlaceText(ids[5], ids[7], doc.DataSession(), true), "Стоянка");
    // Without the preference the first point with a fix counts.
    EXPECT_EQ(view.PlaceText(ids[5], ids[7], doc.DataSession(), false), "Дорога");
}

}  // namespace
