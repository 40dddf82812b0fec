// A stray Enter on the question before a site or a route is deleted keeps it: the real question
// comes up, Enter answers it, and the row is still in the database.
#include "station/refdialogs/sites/f_SitesDlg.h"
#include "station/refdialogs/sites/f_TravelsDlg.h"
#include "tests/refdialogs/RefDlgTestHelpers.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/StationFixture.h"

#include <QAction>
#include <QTreeWidget>

namespace {

using Strings = std::vector<std::string>;

// Selects a row in the real sites or routes dialog and runs its delete action while a helper
// presses Enter on the question that appears. Every test starts from two sites and two routes, one
// route passing through both sites. The rows have fixed ids, so the queries can name the one that
// must survive.
class DeletionDefaults : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        RefTest::CleanReferenceTables();
        RefTest::AddSite(30, "Москва", 0, 3345, 2256, 5000);
        RefTest::AddSite(31, "Балашиха", 0, 3345, 2278, 2000);
        RefTest::AddTravel(102, "Кольцо", 0);
        RefTest::AddTravel(103, "Восток", 0);
        RefTest::AddTravelSite(1, 102, 31, 0);
        RefTest::AddTravelSite(2, 102, 30, 1);
    }
};

TEST_F(DeletionDefaults, EnterOnTheSiteQuestionKeepsTheSite) {
    TfrmSitesDlg dialog(nullptr);
    dialog.show();
    RefTest::Select(dialog.lvSites, "Балашиха");
    {
        ::Test::CEnterOnQuestions enter;
        // The helper has to exist before this call, because the question is asked and answered
        // while the call is still running.
        dialog.actDeleteExecute();
        // Comparing the whole list shows that exactly one question came up; without it, the row
        // might survive merely because nothing was asked.
        EXPECT_EQ(enter.Asked, Strings{"Вы уверены, что хотите удалить Балашиха ?"});
    }
    EXPECT_EQ(RefTest::Count("select count(*) from Sites where IDs = 31"), 1);
    EXPECT_EQ(RefTest::Texts(dialog.lvSites), (Strings{"Балашиха", "Москва"}));
}

TEST_F(DeletionDefaults, EnterOnTheRouteQuestionKeepsTheRoute) {
    TfrmTravelsDlg dialog(nullptr);
    dialog.show();
    RefTest::Select(dialog.lvTravels, "Кольцо");
    {
        ::Test::CEnterOnQuestions enter;
        dialog.actDeleteExecute();
        EXPECT_EQ(enter.Asked, Strings{"Вы уверены, что хотите удалить Кольцо ?"});
    }
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where IDs = 102"), 1);
    // Both site rows are checked too, as a partial deletion could spare the route and empty its
    // list.
    EXPECT_EQ(RefTest::Count("select count(*) from TravelsDetail where TravelId = 102"), 2);
    EXPECT_EQ(RefTest::Texts(dialog.lvTravels), (Strings{"Восток", "Кольцо"}));
}

}  // namespace
