// The work plan: duration texts and bar heights, rows per stored series, and labels that stay
// on the selected row's bars when series of two trackers interleave in time.
#include "station/views/f_PlanGraph.h"
#include "tests/views/ViewsFixture.h"

#include <QTreeWidget>

namespace {

using ViewsTest::kDay;

class PlanGraphTest : public ViewsTest::CViewsFixture {
protected:
    std::vector<CPoint> Hours(double fromHour, double toHour) {
        std::vector<CPoint> points;
        for (double m = fromHour * 60; m <= toHour * 60; m += 5)
            points.push_back({kDay + m / 1440.0, 2256 + m * 0.01, 3345, 30, 80 - m * 0.01, 1});
        return points;
    }
};

TEST(PlanGraphTexts, DurationsAndBarHeights) {
    // 10:00 to 14:30 with 3:00 of engine work of which 2:00 moving.
    const double period = 4.5 / 24, engine = 3.0 / 24, moving = 2.0 / 24;
    EXPECT_EQ(TfrmPlanGraph::DurationText(period - engine).toStdString(), "01:30:00");
    EXPECT_EQ(TfrmPlanGraph::DurationText(engine - moving).toStdString(), "01:00:00");
    EXPECT_EQ(TfrmPlanGraph::DurationText(moving).toStdString(), "02:00:00");
    EXPECT_DOUBLE_EQ(TfrmPlanGraph::Hours(period - engine) + TfrmPlanGraph::Hours(engine - moving) +
                         TfrmPlanGraph::Hours(moving),
                     4.5);
    EXPECT_DOUBLE_EQ(TfrmPlanGraph::Hours(engine), 3.0);
    EXPECT_EQ(TfrmPlanGraph::DurationText(26.0 / 24).toStdString(), "26:00:00");
}

TEST_F(PlanGraphTest, LabelsStayOnTheSelectedRowsBarsWithInterleavedTrackers) {
    const int car = MakeCar("Газель", "", "1", {});
    const int first = AddTracker(car, "501");
    const int second = AddTracker(car, "502");
    const int late = AddSeries(car, first, Hours(12, 14));   // first tracker, later in time
    const int early = AddSeries(car, second, Hours(8, 10));  // second tracker, earlier
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmPlanGraph view(nullptr, &doc);
    view.resize(900, 600);
    ASSERT_EQ(view.lvSessions->topLevelItemCount(), 2);
    ASSERT_EQ(view.Bars().size(), 6u);
    EXPECT_EQ(view.Bars()[0].SeriesId, early);  // bars ascend in time
    EXPECT_EQ(view.Bars()[3].SeriesId, late);
    // Select the row of the later series, whichever position the list gave it.
    int lateRow = -1;
    for (int i = 0; i < 2; ++i)
        if (view.lvSessions->topLevelItem(i)->text(0).contains("12.00.00")) lateRow = i;
    ASSERT_GE(lateRow, 0);
    view.lvSessions->topLevelItem(lateRow)->setSelected(true);
    EXPECT_EQ(view.SelectedSeries(), late);
    for (const auto& bar : view.Bars()) {
        if (bar.SeriesId == late) EXPECT_FALSE(view.BarLabel(bar).isEmpty()) << bar.Part;
        else EXPECT_TRUE(view.BarLabel(bar).isEmpty()) << bar.Part;
    }
    EXPECT_TRUE(view.BarLabel(view.Bars()[3]).startsWith("Простой: "));
    EXPECT_TRUE(view.BarLabel(view.Bars()[5]).startsWith("В движении: "));
    // A rebuild keeps the same series selected.
    view.RefreshView();
    EXPECT_EQ(view.SelectedSeries(), late);
    EXPECT_NEAR(view.Bars()[3].Hours, 2.0, 1e-3);  // the whole period of 12:00 to 14:00
}

}  // namespace
