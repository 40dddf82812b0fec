// Every view opens on a document that has no car selected yet, as the main window may open
// them at start-up, and shows nothing.
#include "station/views/GraphViews.h"
#include "station/views/ListViews.h"
#include "station/views/f_DataSession.h"
#include "station/views/f_FuelGraph.h"
#include "station/views/f_FuelMoving.h"
#include "station/views/f_PlanGraph.h"
#include "station/views/f_TravelSheets.h"
#include "tests/views/ViewsFixture.h"

#include "domain/charts/widgets/ChartKit.h"
#include "station/views/DataSessionModel.h"

#include <QLabel>
#include <QTreeWidget>

namespace {

// Constructs the views one after another on a single document with no car and checks that their
// lists come up empty, apart from the statistics with its fixed rows. All of them stay alive to
// the end of the test, so the final period change reaches them together.
class NoCarTest : public ViewsTest::CViewsFixture {};

TEST_F(NoCarTest, EveryViewOpensOnADocumentWithoutACar) {
    // Declared before the views, so it is destroyed after them and their pointers to it stay
    // valid.
    Torvel::CTorvelDoc doc;
    doc.SelectCar(-1);
    TfrmFuelGraph graph(nullptr, &doc);
    EXPECT_EQ(graph.lsCommonLevel->Count(), 0);
    EXPECT_FALSE(graph.lbSelect1->isVisible());
    TfrmFuelMoving moving(nullptr, &doc);
    EXPECT_EQ(moving.lvMoving->topLevelItemCount(), 0);
    TfrmDataSession data(nullptr, &doc);
    EXPECT_EQ(data.Model().PointRows(), 0);
    TfrmStatistics stats(nullptr, &doc);
    // The statistics rows are there even without a car, in the same number as for an ordinary one.
    EXPECT_EQ(stats.lvStats->topLevelItemCount(), 22);
    TfrmStopovers stops(nullptr, &doc);
    EXPECT_EQ(stops.lvStopovers->topLevelItemCount(), 0);
    TfrmEventsList events(nullptr, &doc);
    EXPECT_EQ(events.lvEvents->topLevelItemCount(), 0);
    TfrmPlanGraph plan(nullptr, &doc);
    EXPECT_EQ(plan.lvSessions->topLevelItemCount(), 0);
    TfrmGraphMoto moto(nullptr, &doc);
    TfrmGraphTemp temp(nullptr, &doc);
    TfrmGasStationGraph tanker(nullptr, &doc);
    EXPECT_EQ(tanker.lvLeadings->topLevelItemCount(), 0);
    TfrmTravelSheets sheets(nullptr, &doc);
    EXPECT_EQ(sheets.lvSheets->topLevelItemCount(), 0);
    TfrmCarTasksState tasks(nullptr, &doc);
    // Must come last, when all the views exist.
    doc.SetPeriod(ViewsTest::kDay, ViewsTest::kDay + 1);  // every view rebuilds
    EXPECT_EQ(moving.lvMoving->topLevelItemCount(), 0);
}

}  // namespace
