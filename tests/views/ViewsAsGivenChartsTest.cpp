// The graph views as an operator uses and reads them: a zoomed fuel graph scrolled with the
// right mouse button (every chart and the state bands follow), speed and revolutions drawn as
// filled areas on screen and on paper, the tanker window's splitter dragged, a day without data
// drawn over that day, axis titles whole beside short plots, and value marks as they read.
#include "domain/charts/widgets/ChartKit.h"
#include "station/views/ChartPanel.h"
#include "station/views/GraphViews.h"
#include "station/views/f_FuelGraph.h"
#include "tests/support/TimeAxisLabels.h"
#include "tests/views/ViewsAsGivenFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <memory>
#include <string>

namespace {

using ViewsTest::kDay;

// A mouse event as the window system hands it to the chart's viewport.
void SendMouse(QWidget* target, QEvent::Type type, const QPointF& at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A drag with one button from one place of the chart to another, through a move between.
void Drag(Views::CChartPanel& panel, Qt::MouseButton button, const QPointF& from, const QPointF& to) {
    QWidget* viewport = panel.View()->viewport();
    SendMouse(viewport, QEvent::MouseButtonPress, from, button, button);
    SendMouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    SendMouse(viewport, QEvent::MouseMove, to, Qt::NoButton, button);
    SendMouse(viewport, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

// The pixel column of a time on a chart as drawn now.
double PixelOf(Drawer::CChart& chart, double time) {
    const QRectF plot = chart.PlotArea();
    return plot.left() + (time - chart.BottomMin()) / (chart.BottomMax() - chart.BottomMin()) * plot.width();
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of a row from x0 to x1 show the colour.
int Matching(const QImage& image, int y, int x0, int x1, const QColor& colour) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += Near(image.pixelColor(x, y), colour, 12) ? 1 : 0;
    return n;
}

QColor Over(const QColor& band, const QColor& wall, double opacity) {
    return QColor::fromRgbF(band.redF() * opacity + wall.redF() * (1 - opacity),
                            band.greenF() * opacity + wall.greenF() * (1 - opacity),
                            band.blueF() * opacity + wall.blueF() * (1 - opacity));
}

// A stretch of a series' line, well inside the plot, and the place half-way under it (chart
// coordinates of the chart laid out as now): the middle of the longest run of points at a
// third of the highest value or more, at half the run's lowest value.
struct SUnderLine {
    QPointF Under, Above;
};
SUnderLine PlaceUnder(Drawer::CSeries& series) {
    Drawer::CChart& chart = series.Chart();
    int bestFrom = 0, bestTo = -1;
    for (int i = 0; i < series.Count();) {
        if (series.Point(i).Y < series.MaxY() / 3) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < series.Count() && series.Point(j + 1).Y >= series.MaxY() / 3) ++j;
        if (j - i > bestTo - bestFrom) bestFrom = i, bestTo = j;
        i = j + 1;
    }
    double low = series.MaxY();
    for (int i = bestFrom; i <= bestTo; ++i) low = std::min(low, series.Point(i).Y);
    const double x = chart.ToChartX((series.Point(bestFrom).X + series.Point(bestTo).X) / 2);
    QLineSeries* line = series.Line();
    const QPointF under = chart.Chart()->mapToPosition(QPointF(x, low / 2), line);
    const QPointF top = chart.Chart()->mapToPosition(QPointF(x, series.MaxY()), line);
    return {under, QPointF(under.x(), (top.y() + chart.PlotArea().top()) / 2)};
}

// The fuel graph of the document, shown at the size given and laid out.
std::unique_ptr<TfrmFuelGraph> ShownFuelGraph(Torvel::CTorvelDoc& doc, int width, int height) {
    auto view = std::make_unique<TfrmFuelGraph>(nullptr, &doc);
    view->resize(width, height);
    view->show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // the charts' layout settles
    return view;
}

TEST_F(ViewsAsGiven, AZoomedFuelGraphScrolledByTheMouseMovesEveryChartAndItsBands) {
    const int car = AddFieldCar("КамАЗ", "А777АА", kDay);
    const std::unique_ptr<TfrmFuelGraph> shown = ShownFuelGraph(OpenDoc(car), 1000, 800);
    TfrmFuelGraph& view = *shown;
    ASSERT_TRUE(view.cbShowFuel->isChecked() && view.cbShowSpeed->isChecked() && view.cbShowTach->isChecked());
    // Zoomed to 08:00-11:00 by a left drag over the speed chart.
    Drawer::CChart& speed = view.Chart(1);
    const double y = speed.PlotArea().center().y();
    Drag(view.Panel(1), Qt::LeftButton, QPointF(PixelOf(speed, kDay + 8.0 / 24), y),
         QPointF(PixelOf(speed, kDay + 11.0 / 24), y));
    Settle();
    ASSERT_FALSE(speed.BottomAutoScale());
    double before[3][2];
    for (int i = 0; i < 3; ++i) before[i][0] = view.Chart(i).BottomMin(), before[i][1] = view.Chart(i).BottomMax();
    const double span = before[1][1] - before[1][0];
    ASSERT_NEAR(span, 3.0 / 24, 2.0 / 1440);

    // A state band's edge well inside the zoomed part, to see where the bands are drawn.
    // Each band point closes a band from the point before it, in its own colour.
    struct SBand {
        double From, To;
        Config::TColor Color;
    };
    std::vector<SBand> bands;
    const std::vector<Drawer::SChartPoint>& points = view.Chart(0).BandPoints();
    for (std::size_t k = 1; k < points.size(); ++k)
        if (points[k].X > points[k - 1].X) bands.push_back({points[k - 1].X, points[k].X, points[k].Color});
    // The edge between the widest two bands that meet there (town driving flickers between
    // standing and moving), in the part seen before and after the scroll.
    double edge = 0, widest = 0;
    QColor leftBand, rightBand;
    for (std::size_t k = 0; k + 1 < bands.size(); ++k) {
        const double t = bands[k].To;
        const double width = std::min(bands[k].To - bands[k].From, bands[k + 1].To - bands[k + 1].From);
        if (bands[k].Color != bands[k + 1].Color && width > widest && t > before[0][0] + 50.0 / 1440 &&
            t < before[0][1] - 20.0 / 1440) {
            edge = t;
            widest = width;
            leftBand = Drawer::ToQColor(bands[k].Color);
            rightBand = Drawer::ToQColor(bands[k + 1].Color);
        }
    }
    ASSERT_GT(widest, 1.5 / 1440) << "bands of a few pixels each";
    ASSERT_GT(edge, 0) << "a band edge in the zoomed part";
    const QColor wall = Drawer::ToQColor(view.Chart(0).BackColor());
    const auto bandsAt = [&](double expectedX) {
        Drawer::CChart& fuel = view.Chart(0);
        const QImage image = view.Panel(0).View()->viewport()->grab().toImage();
        const int row = static_cast<int>(fuel.PlotArea().bottom()) - 3;
        const int x = static_cast<int>(std::lround(expectedX));
        EXPECT_GE(Matching(image, row, x - 4, x - 2, Over(leftBand, wall, fuel.BandOpacity())), 2)
            << "left of the edge";
        EXPECT_GE(Matching(image, row, x + 2, x + 4, Over(rightBand, wall, fuel.BandOpacity())), 2) << "right of it";
    };
    const double edgeBefore = PixelOf(view.Chart(0), edge);
    bandsAt(edgeBefore);

    // The right button drags the speed chart 150 pixels to the left: later times come in.
    const double from = speed.PlotArea().center().x();
    Drag(view.Panel(1), Qt::RightButton, QPointF(from, y), QPointF(from - 150, y));
    Settle();
    const double moved = std::round(150 / speed.PlotArea().width() * span * 1440) / 1440;
    ASSERT_GT(moved, 20.0 / 1440);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(view.Chart(i).BottomAutoScale());
        EXPECT_NEAR(view.Chart(i).BottomMin() - before[i][0], moved, 1e-7);
        EXPECT_NEAR(view.Chart(i).BottomMax() - before[i][1], moved, 1e-7);
    }
    // The bands moved with the time axis: the same edge, the scrolled time's pixels to the left.
    const double edgeAfter = PixelOf(view.Chart(0), edge);
    EXPECT_NEAR(edgeBefore - edgeAfter, moved / span * view.Chart(0).PlotArea().width(), 1.0);
    bandsAt(edgeAfter);
    SaveScreenshot(view, "TfrmFuelGraph-scrolled-zoom");

    // A right click without a drag leaves the range as it is.
    const double min = speed.BottomMin();
    Drag(view.Panel(1), Qt::RightButton, QPointF(from, y), QPointF(from, y));
    EXPECT_DOUBLE_EQ(speed.BottomMin(), min);
}

// The one-chart graphs scroll the same way; the moto-hour graph's summary follows what is seen.
TEST_F(ViewsAsGiven, TheOneChartGraphsScrollWhenZoomed) {
    const int car = AddFieldCar("КамАЗ", "А777АА", kDay);
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmGasStationGraph tanker(nullptr, &doc);
    TfrmGraphTemp temperature(nullptr, &doc);
    TfrmGraphMoto moto(nullptr, &doc);
    for (Torvel::TfrmTorvelView* view : std::initializer_list<Torvel::TfrmTorvelView*>{&tanker, &temperature, &moto}) {
        SCOPED_TRACE(view->objectName().toStdString());
        view->resize(1000, 700);
        view->show();
        Settle();
        auto* panel = view->findChild<Views::CChartPanel*>();
        ASSERT_NE(panel, nullptr);
        Drawer::CChart& chart = panel->Chart();
        const QRectF plot = chart.PlotArea();
        const double y = plot.center().y();
        Drag(*panel, Qt::LeftButton, QPointF(plot.left() + plot.width() / 3, y),
             QPointF(plot.left() + plot.width() / 2, y));
        ASSERT_FALSE(chart.BottomAutoScale());
        const double min = chart.BottomMin(), max = chart.BottomMax();
        const std::string summary = moto.sbStats->currentMessage().toStdString();
        Drag(*panel, Qt::RightButton, QPointF(plot.center().x(), y), QPointF(plot.center().x() - 100, y));
        double moved = 100 / plot.width() * (max - min);
        if (chart.XAxis() == Drawer::CChart::EXAxis::Time) moved = std::round(moved * 1440) / 1440;
        ASSERT_GT(moved, 0);
        EXPECT_NEAR(chart.BottomMin() - min, moved, 1e-7);
        EXPECT_NEAR(chart.BottomMax() - max, moved, 1e-7);
        if (view == &moto) {
            const std::string scrolled = moto.sbStats->currentMessage().toStdString();
            EXPECT_NE(scrolled, summary);
            moto.UpdateSummary();
            EXPECT_EQ(moto.sbStats->currentMessage().toStdString(), scrolled) << "the summary of the part in view";
        }
        view->hide();
    }
}

TEST_F(ViewsAsGiven, SpeedAndRevolutionsAreFilledAreasOnScreenAndInPrint) {
    const int car = AddFieldCar("КамАЗ", "А777АА", kDay);
    const std::unique_ptr<TfrmFuelGraph> shown = ShownFuelGraph(OpenDoc(car), 1000, 800);
    TfrmFuelGraph& view = *shown;
    Drawer::CSeries* areas[] = {view.lsSpeed, view.lsTachometr};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "speed" : "revolutions");
        Drawer::CSeries& series = *areas[k];
        ASSERT_GT(series.Count(), 100);
        const SUnderLine place = PlaceUnder(series);
        const QImage shot = view.Panel(k + 1).View()->viewport()->grab().toImage();
        const QColor colour = Drawer::ToQColor(series.Color());
        EXPECT_TRUE(Near(shot.pixelColor(place.Under.toPoint()), colour, 40))
            << "under the line: " << shot.pixelColor(place.Under.toPoint()).name().toStdString();
        EXPECT_FALSE(Near(shot.pixelColor(place.Above.toPoint()), colour, 40)) << "above it";
    }

    // On paper: the page of the print, read back as an image at the writer's resolution.
    QTemporaryDir dir;
    const QString file = dir.filePath("graph.pdf");
    QSize page;
    {
        QPdfWriter writer(file);
        writer.setResolution(96);
        page = QSize(writer.width(), writer.height());
        view.PrintTo(writer);
    }
    const QString png = dir.filePath("page");
    ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "96", "-png", "-singlefile", file, png}), 0);
    const QImage paper(png + ".png");
    ASSERT_FALSE(paper.isNull());
    const std::vector<QRect> bands = TfrmFuelGraph::PrintBands(3, page);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "speed on paper" : "revolutions on paper");
        Drawer::CSeries& series = *areas[k];
        Drawer::CChart& chart = series.Chart();
        // Laid out as the print lays it out, for the places only.
        const QSizeF shown = chart.Size();
        chart.SetSize(QRectF(bands[static_cast<std::size_t>(k + 1)]).size());
        const SUnderLine place = PlaceUnder(series);
        chart.SetSize(shown);
        const QPoint under = (place.Under + bands[static_cast<std::size_t>(k + 1)].topLeft()).toPoint();
        const QPoint above = (place.Above + bands[static_cast<std::size_t>(k + 1)].topLeft()).toPoint();
        const QColor colour = Drawer::ToQColor(series.Color());
        EXPECT_TRUE(Near(paper.pixelColor(under), colour, 40)) << paper.pixelColor(under).name().toStdString();
        EXPECT_FALSE(Near(paper.pixelColor(above), colour, 40));
    }
}

TEST_F(ViewsAsGiven, TheTankerSplitterMovesTheBorderBetweenListAndChart) {
    const int car = MakeCar("Бензовоз", "", "1", SampleDay(kDay));
    TfrmGasStationGraph view(nullptr, &OpenDoc(car));
    view.resize(900, 600);
    view.show();
    Settle();
    QWidget* chart = view.findChild<QWidget*>("ctSpeed");
    ASSERT_NE(chart, nullptr);
    const int list = view.pnlLevel->height(), chartTop = chart->y(), chartHeight = chart->height();
    ASSERT_EQ(view.Splitter1->y(), view.pnlLevel->geometry().bottom() + 1);
    ASSERT_EQ(view.Splitter1->cursor().shape(), Qt::SplitVCursor);
    SendMouse(view.Splitter1, QEvent::MouseButtonPress, QPointF(20, 4), Qt::LeftButton, Qt::LeftButton);
    SendMouse(view.Splitter1, QEvent::MouseMove, QPointF(20, 64), Qt::NoButton, Qt::LeftButton);
    SendMouse(view.Splitter1, QEvent::MouseButtonRelease, QPointF(20, 64), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.pnlLevel->height(), list + 60);
    EXPECT_EQ(view.Splitter1->y(), view.pnlLevel->geometry().bottom() + 1);
    EXPECT_EQ(chart->y(), chartTop + 60);
    EXPECT_EQ(chart->height(), chartHeight - 60);
    EXPECT_EQ(chart->geometry().bottom(), view.height() - 1);
    SaveScreenshot(view, "TfrmGasStationGraph-splitter-dragged");
}

// The operator had three weeks in view and chooses a day the car stood idle: the graph spans
// that day, not the weeks before.
TEST_F(ViewsAsGiven, AnEmptyDaysGraphSpansThatDay) {
    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay - 3));
    Torvel::CTorvelDoc& doc = OpenDoc(car, kDay - 20, kDay + 1);
    const std::unique_ptr<TfrmFuelGraph> shown = ShownFuelGraph(doc, 1000, 800);
    TfrmFuelGraph& view = *shown;
    ASSERT_GT(view.lsCommonLevel->Count(), 0);
    doc.SetPeriod(kDay, kDay + 86399.0 / 86400);
    Settle();
    ASSERT_EQ(view.lsCommonLevel->Count(), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(view.Chart(i).BottomMin(), kDay + 1e-9);
        EXPECT_GE(view.Chart(i).BottomMin(), kDay - 1.0 / 24);
        EXPECT_GE(view.Chart(i).BottomMax(), kDay + 86399.0 / 86400);
        EXPECT_LE(view.Chart(i).BottomMax(), kDay + 1 + 1.0 / 24);
    }
}

// A view opened anew on a period without data (as the main window restores its views after a
// lost connection) tells the dates of that period on its top axis, not 30.12 of the zero date.
TEST_F(ViewsAsGiven, ARestoredEmptyGraphIsDatedInThePeriodChosen) {
    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay - 3));
    const std::unique_ptr<TfrmFuelGraph> shown = ShownFuelGraph(OpenDoc(car, kDay, kDay + 86399.0 / 86400), 1000, 800);
    TfrmFuelGraph& view = *shown;
    ASSERT_EQ(view.lsCommonLevel->Count(), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Drawer::STimeLabel> labels = view.Chart(i).TopTimeLabels();
        ASSERT_GE(labels.size(), 3u);
        for (const Drawer::STimeLabel& label : labels) {
            const std::string date = label.Text.section('\n', 0, 0).toStdString();
            EXPECT_TRUE(date == "01.03" || date == "02.03") << date;
        }
    }
}

// In a restored (not maximised) window each of three charts has a short plot, shorter than its
// left axis' title, while the chart beside it has room for the whole title.
TEST_F(ViewsAsGiven, ARestoredGraphsAxisTitlesAreWhole) {
    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay));
    const std::unique_ptr<TfrmFuelGraph> shown = ShownFuelGraph(OpenDoc(car), 900, 640);
    TfrmFuelGraph& view = *shown;
    const char* titles[] = {"Объем топлива, л", "Скорость, км/ч", "Тахометр, об/мин"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(titles[i]);
        Drawer::CChart& chart = view.Chart(i);
        const auto* left = static_cast<QValueAxis*>(chart.Chart()->axes(Qt::Vertical).value(0));
        ASSERT_NE(left, nullptr);
        const double length = QFontMetricsF(left->titleFont()).horizontalAdvance(QString::fromUtf8(titles[i]));
        ASSERT_LT(chart.PlotArea().height(), length) << "a plot shorter than the title";
        ASSERT_GT(chart.Size().height(), length + 4) << "a chart with room for it";
        // Every title text the scene shows, whole, within the chart.
        int shown = 0;
        for (QGraphicsItem* item : chart.Chart()->scene()->items()) {
            auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
            if (!text || !text->isVisible() || text->defaultTextColor().alpha() == 0) continue;
            EXPECT_FALSE(text->toPlainText().endsWith("...")) << text->toPlainText().toStdString();
        }
        for (const Drawer::SAxisTitle& title : chart.VerticalAxisTitles()) {
            if (title.Axis != Drawer::EYAxis::Left) continue;
            ++shown;
            EXPECT_EQ(title.Text.toStdString(), titles[i]);
            EXPECT_GE(title.Box.top(), 0);
            EXPECT_LE(title.Box.bottom(), chart.Size().height());
            EXPECT_GE(title.Box.height(), length);
            EXPECT_LT(title.Box.right(), chart.PlotArea().left()) << "beside the plot";
        }
        EXPECT_EQ(shown, 1);
    }
    SaveScreenshot(view, "TfrmFuelGraph-restored");
}

// A value mark reads as the class library's value style writes it, with the desktop's
// separators: at most three decimals, thousands grouped.
TEST_F(ViewsAsGiven, MarksReadInTheValueForm) {
    struct SCase {
        double Value;
        const char* Text;
    };
    const std::string group = QLocale().groupSeparator().toStdString();
    const SCase cases[] = {{75.73392, "75,734"},     {60, "60"},     {0.5, "0,5"}, {2150, "2@150"},
                           {1234.5678, "1@234,568"}, {-3.2, "-3,2"}, {0.0004, "0"}};
    Drawer::CChart kit;
    Drawer::CSeries& series = kit.AddSeries("s", 0);
    for (const SCase& c : cases) {
        std::string expected = c.Text;
        if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, group);
        EXPECT_EQ(series.MarkText(c.Value).toStdString(), expected) << c.Value;
    }

    // The speed chart's mark of a chosen point with a speed of many decimals, as it reads.
    std::vector<CPoint> points = SampleDay(kDay);
    for (CPoint& p : points)
        if (p.Speed > 0) p.Speed = 75.73392;
    const int car = MakeCar("Газель", "35", "1", points);
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    const std::unique_ptr<TfrmFuelGraph> shown = ShownFuelGraph(doc, 1000, 800);
    TfrmFuelGraph& view = *shown;
    int chosen = -1;
    for (int i = 0; i < view.lsSpeed->Count() && chosen < 0; ++i) {
        const double v = view.lsSpeed->Point(i).Y;
        if (std::fabs(v * 1000 - std::round(v * 1000)) > 1e-3 && view.lsSpeed->Point(i).X > kDay + 9.0 / 24) chosen = i;
    }
    ASSERT_GE(chosen, 0) << "a speed of more than three decimals";
    const double value = view.lsSpeed->Point(chosen).Y;
    doc.SetCurrentPoint(view.lsSpeed->Point(chosen).Id, nullptr);
    const std::vector<Drawer::SMarkLabel> marks = view.Chart(1).MarkLabels();
    ASSERT_EQ(marks.size(), 1u);
    QString expected = QLocale().toString(value, 'f', 3);
    while (expected.endsWith('0')) expected.chop(1);
    if (expected.endsWith(QLocale().decimalPoint())) expected.chop(1);
    EXPECT_EQ(marks[0].Text.toStdString(), expected.toStdString()) << value;
}

}  // namespace
