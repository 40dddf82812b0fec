// The graph views as an operator's hand meets them: a zoom framed with the mouse and scrolled
// with the right button, read on both time axes.
#include "domain/charts/widgets/ChartKit.h"
#include "station/views/ChartPanel.h"
#include "station/views/f_FuelGraph.h"
#include "tests/support/TimeAxisLabels.h"
#include "tests/views/ViewsFixture.h"

#include <QGraphicsView>
#include <QTest>

#include <cmath>
#include <string>

namespace {

using ViewsTest::kDay;

class OperatorScreens : public ViewsTest::CViewsFixture {};

// A zoom starts anywhere, and a scroll moves it on by whole minutes: after the zoom alone and
// after a scroll of it, a grid line under the plot and the label over it tell one time.
TEST_F(OperatorScreens, GraphAxesOfAZoomReadTheSameTimesScrolledOrNot) {
    const struct {
        const char* Name;
        bool Scrolled;
    } rows[] = {{"zoomed", false}, {"zoomed and scrolled", true}};
    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TfrmFuelGraph view(nullptr, &OpenDoc(car));
        view.resize(1000, 760);
        view.show();
        Settle();
        Views::CChartPanel& panel = view.Panel(0);
        QWidget* viewport = panel.View()->viewport();
        const QRectF plot = view.Chart(0).PlotArea();
        const auto at = [&](double share) {
            const QPointF p(plot.left() + plot.width() * share, plot.center().y());
            return panel.View()->mapFromScene(view.Chart(0).Chart()->mapToScene(p));
        };
        // A frame from a third of the day to a little past its half, then dragged left a seventh.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(0.3371));
        QTest::mouseMove(viewport, at(0.45));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(0.5523));
        ASSERT_FALSE(view.Chart(0).BottomAutoScale());
        if (row.Scrolled) {
            const double zoomedMin = view.Chart(0).BottomMin();
            QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at(0.6));
            QTest::mouseMove(viewport, at(0.53));
            QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at(0.4537));
            Settle();
            ASSERT_GT(view.Chart(0).BottomMin(), zoomedMin) << "scrolled on";
        } else {
            Settle();
        }
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            Drawer::CChart& chart = view.Chart(i);
            if (!chart.Chart()->isVisible()) continue;
            const std::vector<::Test::STimeAxisLabel> bottom = ::Test::BottomTimeLabels(chart);
            const std::vector<::Test::STimeAxisLabel> top = ::Test::TopTimeLabels(chart);
            ASSERT_GE(bottom.size(), 3u);
            ASSERT_GE(top.size(), 3u);
            // Every top label stands over a bottom label that reads the same.
            for (const auto& over : top) {
                SCOPED_TRACE(over.Text + " at " + std::to_string(over.X));
                const ::Test::STimeAxisLabel* under = nullptr;
                for (const auto& label : bottom)
                    if (std::abs(label.X - over.X) < 1.5) under = &label;
                ASSERT_NE(under, nullptr) << "no bottom label under the top axis' label";
                EXPECT_EQ(under->Text, over.Text);
            }
        }
        SaveScreenshot(view, row.Scrolled ? "TfrmFuelGraph-ScrolledZoom" : "TfrmFuelGraph-Zoom");
    }
}

}  // namespace
