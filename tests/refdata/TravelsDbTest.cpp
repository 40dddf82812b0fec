// Routes on the database: site order and duplicates, rewriting and emptying the site list,
// one transaction for a route and its sites, folders.
#include "domain/sites/SitesRef.h"
#include "domain/travels/TravelsRef.h"
#include "tests/refdata/RefDbHelpers.h"
#include "tests/support/TestDatabase.h"

#include "platform/system/Exception.h"

#include <gtest/gtest.h>

using Site::CSite;
using Travel::CTravel;
using Travel::CTravelsRef;

namespace {

// Saves routes with their ordered site lists through CTravelsRef and compares the result with the
// rows in Travels and TravelsDetail. Each test starts with no routes and with three top-level
// sites, A, B and C, held in m_Sites so that a route can pick them by index. Names gives the order
// a loaded route reports, while StoredNums asks the tables directly, so reading and writing are
// checked apart from each other.
class TravelsDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        // Routes are cleared ahead of the sites, since their detail rows point at sites.
        RefTest::Exec("delete from Travels");
        RefTest::Exec("delete from Sites");
        Site::CSitesRef top(0);
        for (const char* name : {"A", "B", "C"}) {
            CSite s;
            s.SetName(name);
            top.InsertToDB(&s);
            // Copied only after the insert, so that the copy carries the id the database gave;
            // detail rows need it as SiteId.
            m_Sites.push_back(s);
        }
    }

    static std::vector<std::string> Names(const Site::CSitesList& sites) {
        std::vector<std::string> names;
        for (const CSite& s : sites) names.push_back(s.Name());
        return names;
    }

    static std::vector<std::string> StoredNums(int travelId) {
        // Each entry is the site name and its position, such as "A:1", so one comparison covers
        // the sites, their order and their numbering.
        return RefTest::Column(
            "select s.Name || ':' || d.Num from TravelsDetail d join Sites s on s.IDs = d.SiteId "
            "where d.TravelId = " +
            std::to_string(travelId) + " order by d.Num");
    }

    std::vector<CSite> m_Sites;
};

TEST_F(TravelsDb, KeepsOrderAndADuplicateSite) {
    CTravel route;
    route.SetName("Маршрут");
    route.SetSites({m_Sites[2], m_Sites[0], m_Sites[2]});
    // A list built for -1 still files a new route at the top level: the stored owner is 0, and the
    // route is found again through CTravelsRef(0).
    CTravelsRef all(-1);
    all.InsertToDB(&route);
    ASSERT_NE(route.Id(), -1);
    EXPECT_EQ(StoredNums(route.Id()), (std::vector<std::string>{"C:0", "A:1", "C:2"}));
    EXPECT_EQ(RefTest::Scalar("select OwnerDirId from Travels where IDs = " + std::to_string(route.Id())), "0");

    CTravelsRef top(0);
    CTravel loaded = top.ById(route.Id());
    EXPECT_EQ(Names(loaded.Sites()), (std::vector<std::string>{"C", "A", "C"}));

    // Renumbered 0..n-1 in the new order on every save.
    loaded.SetSites({m_Sites[1], m_Sites[2]});
    // Three detail rows become two. A row left over from the old list would show up below as an
    // extra entry such as "C:2".
    top.UpdateDB(loaded);
    EXPECT_EQ(StoredNums(route.Id()), (std::vector<std::string>{"B:0", "C:1"}));
}

TEST_F(TravelsDb, UnloadedSitesAreRewrittenUnchangedAndAnEmptiedListIsSavedEmpty) {
    CTravel route;
    route.SetName("r");
    route.SetSites({m_Sites[0], m_Sites[1]});
    CTravelsRef top(0);
    top.InsertToDB(&route);

    // A route read from the list whose name alone changed keeps its stored sites.
    CTravel renamed = CTravelsRef(0).ById(route.Id());
    renamed.SetName("r2");
    // Nothing has called Sites() or SetSites() on this route, so the save must not take a list
    // that was never read for an empty one.
    top.UpdateDB(renamed);
    EXPECT_EQ(StoredNums(route.Id()), (std::vector<std::string>{"A:0", "B:1"}));

    // Removing every site from the route is stored as such.
    CTravel emptied = CTravelsRef(0).ById(route.Id());
    // Setting an empty list counts as a change, unlike leaving the list unread, so the save
    // deletes both detail rows.
    emptied.SetSites({});
    top.UpdateDB(emptied);
    EXPECT_TRUE(StoredNums(route.Id()).empty());
    EXPECT_TRUE(CTravelsRef(0).ById(route.Id()).Sites().empty());
}

TEST_F(TravelsDb, FailureWhileWritingSitesRollsTheRouteBack) {
    CSite missing;
    missing.SetId(99999);  // no such site: the detail row is refused
    missing.SetName("нет");

    CTravel route(-1);
    route.SetName("новый");
    // The valid site stands before the missing one, so part of the route can already be written
    // when the failure comes; the zero counts below show that none of it stays.
    route.SetSites({m_Sites[0], missing});
    CTravelsRef top(0);
    try {
        top.InsertToDB(&route);
        ADD_FAILURE() << "insert did not fail";
    } catch (const System::Exception& e) {
        // rfind from position 0 can match only at the very start, so this tests the prefix and
        // leaves the text after the carriage return open.
        EXPECT_EQ(e.Message().rfind("Ошибка при сохранении списка населённых пунктов\r", 0), 0u) << e.Message();
    }
    EXPECT_EQ(route.Id(), -1);
    EXPECT_EQ(RefTest::Count("from Travels"), 0);
    EXPECT_EQ(RefTest::Count("from TravelsDetail"), 0);

    // On update, name and old sites stay as they were.
    route.SetSites({m_Sites[0], m_Sites[1]});
    // The same object can be inserted again because the failed attempt left its id at -1.
    top.InsertToDB(&route);
    CTravel changed = route;
    changed.SetName("изменён");
    changed.SetSites({m_Sites[2], missing});
    EXPECT_THROW(top.UpdateDB(changed), System::Exception);
    EXPECT_EQ(RefTest::Scalar("select Name from Travels where IDs = " + std::to_string(route.Id())), "новый");
    EXPECT_EQ(StoredNums(route.Id()), (std::vector<std::string>{"A:0", "B:1"}));
}

TEST_F(TravelsDb, FoldersAndTheirDeletion) {
    CTravelsRef top(0);
    CTravel folder = top.CreateDir("Папка");
    // The object returned by CreateDir reports -1 as its owner, although a list of the folder's
    // contents gives 0 as its parent below.
    EXPECT_EQ(folder.OwnerDirId(), -1);
    EXPECT_EQ(RefTest::Scalar("select MapId from Travels where IDs = " + std::to_string(folder.Id())), "-1");
    CTravelsRef inFolder(folder.Id());
    EXPECT_EQ(inFolder.ParentRootId(), 0);
    // No folder has this id, and -1 keeps that case apart from 0, the top level.
    EXPECT_EQ(CTravelsRef(424242).ParentRootId(), -1);
    CTravel sub = inFolder.CreateDir("Вложенная");
    CTravel route;
    route.SetName("r");
    route.SetMapId(5);
    route.SetSites({m_Sites[0]});
    CTravelsRef(sub.Id()).InsertToDB(&route);
    CTravel kept;
    kept.SetName("k");
    kept.SetSites({m_Sites[1]});
    top.InsertToDB(&kept);

    CTravelsRef reread(folder.Id());
    ASSERT_EQ(reread.Count(), 1);
    EXPECT_TRUE(reread.Begin()->IsDirectory());
    EXPECT_EQ(reread.Begin()->OwnerDirId(), folder.Id());

    top.RemoveFromDB(folder);
    // Only the folder's row: the sub-folder and its route (with its sites) stay, lost.
    EXPECT_EQ(RefTest::Column("select Name from Travels order by Name"),
              (std::vector<std::string>{"k", "r", "Вложенная"}));
    // One detail row belongs to "r" and one to "k"; deleting the folder touches neither.
    EXPECT_EQ(RefTest::Count("from TravelsDetail"), 2);
    EXPECT_EQ(RefTest::Count("from Travels where OwnerDirId = " + std::to_string(folder.Id())), 1);

    // Built with the deleted folder's id, which the sub-folder's row still names as its owner.
    // MoveChildren uses that id to find the children, stores a new folder, points them at it and
    // puts the new id into lost.
    CTravel lost(folder.Id());
    lost.SetName("Найденная");
    top.MoveChildren(lost);
    EXPECT_NE(lost.Id(), folder.Id());
    CTravelsRef restored(lost.Id());
    ASSERT_EQ(restored.Count(), 1);
    EXPECT_EQ(restored.Begin()->Name(), "Вложенная");
    // Only the direct child is given a new owner; "r" hangs on the sub-folder, whose id has not
    // changed, so it comes back along with it.
    EXPECT_EQ(CTravelsRef(sub.Id()).Count(), 1);
    EXPECT_EQ(RefTest::Scalar("select OwnerDirId from Travels where IDs = " + std::to_string(lost.Id())), "0");
    EXPECT_EQ(RefTest::Scalar("select IsDirectory from Travels where IDs = " + std::to_string(lost.Id())), "1");

    // A deleted route's site list goes with it.
    CTravelsRef(sub.Id()).RemoveFromDB(route);
    // The row of "r" is gone and the one of "k" remains.
    EXPECT_EQ(RefTest::Count("from TravelsDetail"), 1);
}

}  // namespace
