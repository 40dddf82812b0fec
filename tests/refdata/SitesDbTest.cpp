// Sites on the database: the look-ups of the sites at a point, folders and their deletion,
// what is written by insert and update.
#include "domain/sites/GpsPoint.h"
#include "domain/sites/SitesRef.h"
#include "tests/refdata/RefDbHelpers.h"
#include "tests/support/TestDatabase.h"

#include "platform/system/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

using Site::CSite;
using Site::CSitesRef;

namespace {

// One minute of latitude is this many metres on the model's sphere.
const double kMetresPerMinute = 6372795.0 * 3.14159265358979323846 / 10800.0;

class SitesDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        RefTest::Exec("delete from Travels");
        RefTest::Exec("delete from Sites");
    }

    // A site centred `north` metres north of the origin (0, 0) with the given radius.
    static CSite AddSite(CSitesRef& list, const std::string& name, double north, double radius) {
        CSite s;
        s.SetName(name);
        s.SetLatitude(north / kMetresPerMinute);
        s.SetLongitude(0);
        s.SetRadius(radius);
        list.InsertToDB(&s);
        return s;
    }

    static std::vector<std::string> Names(const Site::CSitesList& sites) {
        std::vector<std::string> names;
        for (const CSite& s : sites) names.push_back(s.Name());
        return names;
    }

    static GPS::PT North(double metres) { return GPS::PT(metres / kMetresPerMinute, 0); }
};

TEST_F(SitesDb, SitesAtPointWidestFirstThenNearbyInsideTheNarrowest) {
    CSitesRef top(0);
    AddSite(top, "Город", 0, 5000);
    AddSite(top, "Район", 0, 1000);
    AddSite(top, "Завод", 300, 100);     // centred in the district, 200 m from the point's edge
    AddSite(top, "Склад", 250, 100);     // nearer: 150 m
    AddSite(top, "Дальний", 3000, 100);  // nearer than nothing, but outside the district
    CSite folder = top.CreateDir("Папка");

    CSitesRef all(-1);
    EXPECT_EQ(Names(all.SitesAtPoint(North(0), -1)), (std::vector<std::string>{"Город", "Район", "Склад"}));
    // A limit below the gap leaves the nearby site out.
    EXPECT_EQ(Names(all.SitesAtPoint(North(0), 100)), (std::vector<std::string>{"Город", "Район"}));
    // Outside every site: the single nearest within the limit, or nothing.
    EXPECT_EQ(Names(all.SitesAtPoint(North(6000), -1)), (std::vector<std::string>{"Город"}));
    EXPECT_TRUE(all.SitesAtPoint(North(6000), 500).empty());
    EXPECT_TRUE(all.SitesAtPoint(North(6000), 0).empty());
    (void)folder;
}

TEST_F(SitesDb, PointOnTheEdge) {
    CSitesRef top(0);
    // The point lies exactly on the circle when the radius is the computed distance itself.
    const GPS::PT point = North(700);
    CSite edge;
    edge.SetName("Край");
    edge.SetLatitude(0);
    edge.SetLongitude(0);
    edge.SetRadius(static_cast<double>(Alg::GreatCircleDistance(point.Latitude(), point.Longitude(), 0, 0)));
    top.InsertToDB(&edge);

    CSitesRef all(-1);
    EXPECT_EQ(Names(all.SitesAtPoint(point, -1)), (std::vector<std::string>{"Край"}));
    EXPECT_FALSE(all.ById(edge.Id()).IsInside(point.Latitude(), point.Longitude()));
    EXPECT_EQ(all.SiteByPoint(point).Id(), -1);
    EXPECT_EQ(all.SiteByPoint(North(699)).Id(), edge.Id());
}

TEST_F(SitesDb, EqualRadiiKeepNameOrderAndTiesGoToTheFirst) {
    CSitesRef top(0);
    AddSite(top, "Б", 10, 500);
    AddSite(top, "А", -10, 500);
    AddSite(top, "В", 0, 500);
    CSitesRef all(-1);
    EXPECT_EQ(Names(all.SitesAtPoint(North(0), -1)), (std::vector<std::string>{"А", "Б", "В"}));

    RefTest::Exec("delete from Sites");
    AddSite(top, "Юг", -1000, 100);    // gap 900
    AddSite(top, "Север", 1000, 100);  // gap 900 too; first in name order, so it wins
    CSitesRef again(-1);
    EXPECT_EQ(Names(again.SitesAtPoint(North(0), -1)), (std::vector<std::string>{"Север"}));
}

TEST_F(SitesDb, FoldersAreNeverFound) {
    CSitesRef top(0);
    CSite folder = top.CreateDir("Каталог");
    // A folder row with a circle around the point.
    RefTest::Exec("update Sites set Radius = 100000, Latitude = 0, Longitude = 0 where IDs = " +
                  std::to_string(folder.Id()));
    CSitesRef all(-1);
    EXPECT_TRUE(all.SitesAtPoint(North(0), -1).empty());
    EXPECT_EQ(all.SiteByPoint(North(0)).Id(), -1);
    AddSite(top, "Площадка", 0, 50);
    CSitesRef reloaded(-1);
    EXPECT_EQ(reloaded.SiteByPoint(North(0)).Name(), "Площадка");
}

TEST_F(SitesDb, SiteByPointTakesTheLastInNameOrder) {
    CSitesRef top(0);
    AddSite(top, "Альфа", 0, 1000);
    AddSite(top, "Гамма", 0, 10);
    AddSite(top, "Бета", 0, 500);
    CSitesRef all(-1);
    EXPECT_EQ(all.SiteByPoint(North(0)).Name(), "Гамма");
    EXPECT_EQ(all.SiteByPoint(North(100)).Name(), "Бета");
    CSitesRef empty(12345);
    EXPECT_EQ(empty.SiteByPoint(North(0)).Id(), -1);
}

TEST_F(SitesDb, RadiusIsStoredAsEnteredAndFoldersFollowTheList) {
    CSitesRef all(-1);
    CSite s = AddSite(all, "Точка", 0, 150.9);
    EXPECT_EQ(RefTest::Scalar("select RootId from Sites where IDs = " + std::to_string(s.Id())), "0");

    CSitesRef top(0);
    CSite folder = top.CreateDir("Папка");
    s.SetRadius(250.75);
    CSitesRef inFolder(folder.Id());
    inFolder.UpdateDB(s);  // moves it into the folder
    CSitesRef reread(folder.Id());
    ASSERT_EQ(reread.Count(), 1);
    EXPECT_DOUBLE_EQ(reread.Begin()->Radius(), 250.75);
    EXPECT_EQ(reread.ParentRootId(), 0);
    EXPECT_EQ(CSitesRef(987654).ParentRootId(), -1);

    // Through the list of every folder a site keeps its own folder.
    CSite moved = *CSitesRef(folder.Id()).Begin();
    moved.SetName("Точка 2");
    all.UpdateDB(moved);
    EXPECT_EQ(RefTest::Scalar("select RootId from Sites where IDs = " + std::to_string(s.Id())),
              std::to_string(folder.Id()));
}

TEST_F(SitesDb, DeletingAFolderLeavesALostFolderThatMoveChildrenBringsBack) {
    CSitesRef top(0);
    CSite outer = top.CreateDir("Внешний");
    CSitesRef outerList(outer.Id());
    CSite inner = outerList.CreateDir("Внутренний");
    CSitesRef innerList(inner.Id());
    CSite deep = AddSite(innerList, "Глубоко", 0, 10);
    CSite near = AddSite(outerList, "Рядом", 0, 10);
    CSite kept = AddSite(top, "Остаётся", 0, 10);
    RefTest::Exec("insert into Travels (IDs, Name) values (1, 'r')");
    RefTest::Exec("insert into TravelsDetail (IDs, TravelId, SiteId, Num) values (1, 1, " + std::to_string(deep.Id()) +
                  ", 0)");
    RefTest::Exec("insert into TravelsDetail (IDs, TravelId, SiteId, Num) values (2, 1, " + std::to_string(kept.Id()) +
                  ", 1)");

    top.RemoveFromDB(outer);
    // Only the folder's row went: its sites, its sub-folder and their route rows stay.
    EXPECT_EQ(RefTest::Column("select Name from Sites order by Name"),
              (std::vector<std::string>{"Внутренний", "Глубоко", "Остаётся", "Рядом"}));
    EXPECT_EQ(RefTest::Count("from Sites where RootId = " + std::to_string(outer.Id())), 2);
    EXPECT_EQ(RefTest::Count("from TravelsDetail"), 2);

    CSite lost;
    lost.SetId(outer.Id());
    lost.SetName("Найденный");
    top.MoveChildren(lost);
    EXPECT_NE(lost.Id(), outer.Id());
    CSitesRef restored(lost.Id());
    std::vector<std::string> names;
    for (auto it = restored.Begin(); it != restored.End(); ++it) names.push_back(it->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Внутренний", "Рядом"}));
    EXPECT_EQ(CSitesRef(inner.Id()).Count(), 1);  // the sub-folder kept its own sites
    EXPECT_EQ(RefTest::Scalar("select RootId from Sites where IDs = " + std::to_string(near.Id())),
              std::to_string(lost.Id()));
    EXPECT_EQ(RefTest::Scalar("select RootId from Sites where IDs = " + std::to_string(lost.Id())), "0");

    // Deleting a site takes its route rows only.
    top.RemoveFromDB(kept);
    EXPECT_EQ(RefTest::Column("select SiteId from TravelsDetail"),
              (std::vector<std::string>{std::to_string(deep.Id())}));
}

TEST_F(SitesDb, MoveChildrenRestoresALostFolder) {
    // Children whose folder row is gone (left by older versions).
    RefTest::Exec("insert into Sites (IDs, Name, RootId, IsDirectory, Radius) values (900, 'a', 777, 0, 1)");
    RefTest::Exec("insert into Sites (IDs, Name, RootId, IsDirectory, Radius) values (901, 'b', 777, 1, 0)");
    CSitesRef top(0);
    CSite lost;
    lost.SetId(777);
    lost.SetName("Найденный");
    top.MoveChildren(lost);
    EXPECT_NE(lost.Id(), 777);
    EXPECT_TRUE(lost.IsDirectory());
    EXPECT_EQ(RefTest::Count("from Sites where RootId = " + std::to_string(lost.Id())), 2);
    EXPECT_EQ(RefTest::Scalar("select IsDirectory from Sites where IDs = " + std::to_string(lost.Id())), "1");
    EXPECT_FALSE(top.IsLoaded());
}

TEST_F(SitesDb, FailedInsertKeepsTheOldIdAndReportsTheOperation) {
    RefTest::FailInsertsWhen("Sites", "NEW.Name = 'плохой'");
    CSitesRef top(0);
    CSite bad;
    bad.SetName("плохой");
    try {
        top.InsertToDB(&bad);
        ADD_FAILURE() << "insert did not fail";
    } catch (const System::Exception& e) {
        EXPECT_EQ(std::string(e.Message()).rfind("Ошибка при добавлении населённого пункта\r", 0), 0u) << e.Message();
    }
    EXPECT_EQ(bad.Id(), -1);
    EXPECT_THROW(top.CreateDir("плохой"), System::Exception);
    RefTest::StopFailingInserts("Sites");
    EXPECT_EQ(RefTest::Count("from Sites"), 0);
}

}  // namespace
