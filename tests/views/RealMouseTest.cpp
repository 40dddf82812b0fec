// The graph windows under a hand's mouse: Qt sends press, release, double click, release for a
// double click, and the first click of it already picks the point under the mouse.
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilteredDataSession.h"
#include "station/views/ChartPanel.h"
#include "station/views/GraphViews.h"
#include "station/views/f_FuelGraph.h"
#include "tests/views/ViewsFixture.h"

#include <QGraphicsView>
#include <QTest>
#include <QtCharts/QChart>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using ViewsTest::kDay;

class RealMouse : public ViewsTest::CViewsFixture {
protected:
    // The view of a car with the tracker's inputs and the points, shown at that size.
    template <class TView>
    std::unique_ptr<TView> Open(const std::string& inputs, const std::vector<CPoint>& points, QSize size) {
        auto view = std::make_unique<TView>(nullptr, &OpenDoc(MakeCar("Газель", inputs, "1", points)));
        view->resize(size);
        view->show();
        Settle();
        return view;
    }
    // Where a point of a series stands in the panel's viewport.
    static QPoint PixelOf(Views::CChartPanel& panel, const Drawer::CSeries& series, int index) {
        Drawer::CChart& chart = panel.Chart();
        const QRectF plot = chart.PlotArea();
        const Drawer::SChartPoint& p = series.Point(index);
        const double y0 = chart.AxisMin(series.Axis()), y1 = chart.AxisMax(series.Axis());
        const QPointF at(plot.left() + (p.X - chart.BottomMin()) / (chart.BottomMax() - chart.BottomMin()) * plot.width(),
                         plot.bottom() - (p.Y - y0) / (y1 - y0) * plot.height());
        return panel.View()->mapFromScene(chart.Chart()->mapToScene(at));
    }
    static void DoubleClick(QWidget* viewport, QPoint at) {
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    }
    static int IndexOf(const Drawer::CSeries& series, int id) {
        for (int i = 0; i < series.Count(); ++i)
            if (series.Point(i).Id == id) return i;
        return -1;
    }
    static void Click(QWidget* viewport, QPoint at) {
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    }
    // At twelve spots spread over the line: a double click selects a point, a second one on the
    // same place clears it; a single click on a point selects that point.
    void DoubleClicksAtTwelveSpots(Views::CChartPanel& panel, const Drawer::CSeries& line, Torvel::CTorvelDoc& doc) {
        ASSERT_GT(line.Count(), 24);
        QWidget* viewport = panel.View()->viewport();
        for (int spot = 0; spot < 12; ++spot) {
            const int index = line.Count() * (2 * spot + 1) / 24;
            // Where the point is drawn now: the selected time's labels move the charts.
            const auto at = [&] {
                Settle();
                return PixelOf(panel, line, index);
            };
            doc.SetCurrentPoint(0, nullptr);
            const QPoint clicked = at();
            DoubleClick(viewport, clicked);
            // The point selected is the one under the mouse: drawn in the pixel column clicked.
            const int selected = IndexOf(line, doc.CurrentPoint());
            ASSERT_GE(selected, 0) << "spot " << spot << ": " << doc.CurrentPoint();
            EXPECT_LE(std::abs(PixelOf(panel, line, selected).x() - clicked.x()), 1)
                << "spot " << spot << ": point " << selected << " selected, " << index << " clicked";
            DoubleClick(viewport, at());
            EXPECT_EQ(doc.CurrentPoint(), 0) << "spot " << spot;
            Click(viewport, at());
            EXPECT_EQ(doc.CurrentPoint(), line.Point(index).Id) << "spot " << spot << ": a click on the point selects it";
        }
    }
};

const Drawer::CSeries& ShownFilteredLine(TfrmFuelGraph& view) {
    for (const Drawer::CSeries* s : {view.lsCommonLevelFiltered, view.lsLevelFiltered1, view.lsLevelFiltered2})
        if (s->Visible() && s->Count() > 0) return *s;
    return *view.lsCommonLevelFiltered;
}

TEST_F(RealMouse, FuelGraphDoubleClickSelectsAtEverySpotAndASecondClears) {
    const auto view = Open<TfrmFuelGraph>("35", SampleDay(kDay), QSize(900, 700));
    DoubleClicksAtTwelveSpots(view->Panel(0), ShownFilteredLine(*view), *Doc);
}

TEST_F(RealMouse, FuelGraphDoubleClickInAZoomWithoutPointsDoesNothing) {
    // The tracker was off from 12:30 to 14:30.
    std::vector<CPoint> points;
    for (const CPoint& p : SampleDay(kDay))
        if (p.Time < kDay + 12.5 / 24 || p.Time > kDay + 14.5 / 24) points.push_back(p);
    const auto shown = Open<TfrmFuelGraph>("35", points, QSize(900, 700));
    TfrmFuelGraph& view = *shown;
    Torvel::CTorvelDoc& doc = *Doc;
    const Drawer::CSeries& line = ShownFilteredLine(view);
    const int chosen = line.Point(line.Count() / 3).Id;
    doc.SetCurrentPoint(chosen, nullptr);
    // The gap, dragged to the right over it as a hand zooms.
    QWidget* viewport = view.Panel(0).View()->viewport();
    const QRectF plot = view.Chart(0).PlotArea();
    const auto pixelAt = [&](double time) {
        const QPointF at(plot.left() + (time - view.Chart(0).BottomMin()) /
                                           (view.Chart(0).BottomMax() - view.Chart(0).BottomMin()) * plot.width(),
                         plot.center().y());
        return view.Panel(0).View()->mapFromScene(view.Chart(0).Chart()->mapToScene(at));
    };
    const QPoint from = pixelAt(kDay + 12.75 / 24), to = pixelAt(kDay + 14.25 / 24);
    ASSERT_GT(to.x() - from.x(), 5);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_FALSE(view.Chart(0).BottomAutoScale());
    ASSERT_EQ(line.VisibleRange().first, -1);
    DoubleClick(viewport, QPoint((from.x() + to.x()) / 2, from.y()));
    EXPECT_EQ(doc.CurrentPoint(), chosen);
}

// A click on a point and then a double click off the line: the double click's press clears the
// mark the click left, so the double click is judged against the point the click chose and
// selects the point at its time, even where that was the point selected before the click.
TEST_F(RealMouse, FuelGraphDoubleClickOffTheLineAfterAClickOnAPointSelectsAtItsTime) {
    const auto view = Open<TfrmFuelGraph>("35", SampleDay(kDay), QSize(900, 700));
    Views::CChartPanel& panel = view->Panel(0);
    Drawer::CChart& chart = panel.Chart();
    const Drawer::CSeries& line = ShownFilteredLine(*view);
    Torvel::CTorvelDoc& doc = *Doc;
    QWidget* viewport = panel.View()->viewport();
    const int clicked = 2 * line.Count() / 3;
    // Off the line, above or below the point a third of the way: no series is hit there.
    const auto offTheLine = [&] {
        Settle();
        const QPoint onLine = PixelOf(panel, line, line.Count() / 3);
        const QPoint top = panel.View()->mapFromScene(chart.Chart()->mapToScene(chart.PlotArea().topLeft()));
        const QPoint off(onLine.x(), onLine.y() - top.y() > 60 ? onLine.y() - 40 : onLine.y() + 40);
        EXPECT_EQ(chart.HitTest(chart.Chart()->mapFromScene(panel.View()->mapToScene(off))).first, -1);
        return off;
    };
    const auto clickOnThePoint = [&] {
        Settle();
        Click(viewport, PixelOf(panel, line, clicked));
        ASSERT_EQ(doc.CurrentPoint(), line.Point(clicked).Id);
    };
    clickOnThePoint();
    DoubleClick(viewport, offTheLine());
    const int atItsTime = doc.CurrentPoint();
    ASSERT_NE(atItsTime, 0);
    ASSERT_NE(atItsTime, line.Point(clicked).Id);
    clickOnThePoint();
    DoubleClick(viewport, offTheLine());
    EXPECT_EQ(doc.CurrentPoint(), atItsTime);
}

TEST_F(RealMouse, MotoGraphDoubleClickSelectsAtEverySpotAndASecondClears) {
    const auto view = Open<TfrmGraphMoto>("", SampleDay(kDay), QSize(900, 500));
    DoubleClicksAtTwelveSpots(view->Panel(), *view->lsFiltered, *Doc);
}

}  // namespace
