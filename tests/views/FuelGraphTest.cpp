// The fuel graph: charts chosen from the tracker, zooms kept in step, point selection by
// double click, the per-pixel thinning of long lines, and printing in bands on one page.
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilteredDataSession.h"
#include "foundation/Config/GraphColors.h"
#include "station/views/ChartPanel.h"
#include "station/views/f_FuelGraph.h"
#include "tests/support/TimeAxisLabels.h"
#include "tests/views/ViewsFixture.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QLabel>
#include <QPdfWriter>
#include <QToolBar>
#include <QTemporaryDir>
#include <QtCharts/QLineSeries>

#include <cmath>
#include <string>

namespace {

using ViewsTest::kDay;

class FuelGraphTest : public ViewsTest::CViewsFixture {};

TEST_F(FuelGraphTest, TachometerOnlyTrackerShowsTheRevolutionsChartFillingTheWindow) {
    // The third argument, "0" here, is the mileage ratio: with it the view leaves the speed chart
    // off, while the ratio 1.5 in the next test turns it on.
    const int car = MakeCar("Тахометр", "32", "0", SampleDay(kDay));
    TfrmFuelGraph view(nullptr, &OpenDoc(car));
    view.resize(800, 600);
    // isVisible() is true for a child widget only once its window is shown, so the panel checks
    // below need show() first.
    view.show();
    Settle();
    EXPECT_FALSE(view.cbShowFuel->isChecked());
    EXPECT_FALSE(view.cbShowSpeed->isChecked());
    EXPECT_TRUE(view.cbShowTach->isChecked());
    EXPECT_FALSE(view.pnlLevel->isVisible());
    EXPECT_FALSE(view.pnlSpeed->isVisible());
    EXPECT_FALSE(view.spFuel->isVisible());
    EXPECT_FALSE(view.spSpeed->isVisible());
    ASSERT_TRUE(view.pnlTachometr->isVisible());
    // QRect::bottom() is top + height - 1, so in a view 600 pixels high the panel has to end on
    // row 599. With the next check, which lets it start no lower than the row just under the
    // toolbar, the single chart takes all the space left.
    EXPECT_EQ(view.pnlTachometr->geometry().bottom(), view.height() - 1);
    EXPECT_LE(view.pnlTachometr->geometry().top(), view.ToolBar1->geometry().bottom() + 1);
}

TEST_F(FuelGraphTest, UnchangedInputsKeepTheOperatorsBoxesButSpeedFollowsTheRatio) {
    const int car = MakeCar("Газель", "3", "1.5", SampleDay(kDay));
    TfrmFuelGraph view(nullptr, &OpenDoc(car));
    EXPECT_TRUE(view.cbShowFuel->isChecked());
    EXPECT_TRUE(view.cbShowSpeed->isChecked());
    EXPECT_FALSE(view.cbShowTach->isChecked());
    view.cbShowFuel->setChecked(false);
    view.cbShowSpeed->setChecked(false);
    view.actRefreshGraphExecute();
    EXPECT_FALSE(view.cbShowFuel->isChecked());  // the operator's choice stays
    EXPECT_TRUE(view.cbShowSpeed->isChecked());  // set again from the mileage ratio
}

TEST_F(FuelGraphTest, DraggingASplitterMovesTheBorderBetweenTwoCharts) {
    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay));
    TfrmFuelGraph view(nullptr, &OpenDoc(car));
    view.resize(900, 700);
    view.show();
    Settle();
    ASSERT_TRUE(view.spFuel->isVisible());
    const int fuel = view.pnlLevel->height(), speed = view.pnlSpeed->height();
    const auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(10, y), view.spFuel->mapToGlobal(QPointF(10, y)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(view.spFuel, &e);
    };
    // Press at 4 and move to 54: a travel of 50 pixels. The heights must change on the move
    // itself, as no release is sent.
    send(QEvent::MouseButtonPress, 4, Qt::LeftButton);
    send(QEvent::MouseMove, 54, Qt::LeftButton);
    EXPECT_EQ(view.pnlLevel->height(), fuel + 50);
    EXPECT_EQ(view.pnlSpeed->height(), speed - 50);
    EXPECT_EQ(view.spFuel->y(), view.pnlLevel->geometry().bottom() + 1);
}

TEST_F(FuelGraphTest, MouseDragRightZoomsAllChartsAndDragLeftUndoes) {
    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay));
    TfrmFuelGraph view(nullptr, &OpenDoc(car));
    view.resize(900, 700);
    view.show();
    Settle();
    QWidget* viewport = view.Panel(1).View()->viewport();
    const QRectF plot = view.Chart(1).PlotArea();
    const auto send = [&](QEvent::Type type, double x) {
        const QPointF at(x, plot.center().y());
        // buttons() is the state after the event, so a release of the only pressed button carries
        // NoButton while button() still names the left one.
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    };
    const double x1 = plot.left() + plot.width() * 0.25, x2 = plot.left() + plot.width() * 0.5;
    // The times under both positions are read before the drag, because the zoom changes the scale
    // that XAtPosition() works with.
    const double t1 = view.Chart(1).XAtPosition(QPointF(x1, 0)), t2 = view.Chart(1).XAtPosition(QPointF(x2, 0));
    send(QEvent::MouseButtonPress, x1);
    send(QEvent::MouseButtonRelease, x2);
    for (int i = 0; i < 3; ++i) {
        // The drag was made on chart 1 only, yet all three must take the range. The tolerance of
        // 1e-3 day is about 86 seconds, room for the way from pixels to time.
        EXPECT_NEAR(view.Chart(i).BottomMin(), t1, 1e-3) << i;
        EXPECT_NEAR(view.Chart(i).BottomMax(), t2, 1e-3) << i;
    }
    send(QEvent::MouseButtonPress, x2);
    send(QEvent::MouseButtonRelease, x1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(view.Chart(i).BottomAutoScale()) << i;
}

TEST_F(FuelGraphTest, ZoomOnOneChartSetsTheOthersAndUndoRestoresAll) {
    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay));
    TfrmFuelGraph view(nullptr, &OpenDoc(car));
    view.resize(900, 700);
    view.show();
    Settle();
    const double from = kDay + 10.0 / 24, to = kDay + 12.0 / 24;
    view.ctFuelZoom(1, from, to);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(view.Chart(i).BottomAutoScale()) << i;
        EXPECT_DOUBLE_EQ(view.Chart(i).BottomMin(), from) << i;
        EXPECT_DOUBLE_EQ(view.Chart(i).BottomMax(), to) << i;
    }
    view.ctFuelUndoZoom();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(view.Chart(i).BottomAutoScale()) << i;
        EXPECT_NEAR(view.Chart(i).BottomMin(), kDay + 8.0 / 24, 1e-6) << i;
    }
}

TEST_F(FuelGraphTest, TwoDoubleClicksOnOneSpotSelectThenClear) {
    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay));
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmFuelGraph view(nullptr, &doc);
    view.resize(900, 700);
    view.show();
    Settle();
    const double at = kDay + (11 * 60 + 30.5) / 1440.0;  // half a minute after 11:30
    // The click falls between two points, and the one at or before it is taken: 11:30:30 gives the
    // point of 11:30:00.
    view.ctFuelDblClick(0, at);
    ASSERT_NE(doc.CurrentPoint(), 0);
    auto it = doc.FilteredDataSession()->Find(doc.CurrentPoint());
    ASSERT_NE(it, doc.FilteredDataSession()->End());
    EXPECT_NEAR(it->Time().Val, kDay + (11 * 60 + 30) / 1440.0, 1e-6);
    EXPECT_EQ(view.CurrentPointId(), doc.CurrentPoint());
    EXPECT_EQ(view.Chart(0).MarkedId(), doc.CurrentPoint());
    EXPECT_TRUE(view.lbSelect1->isVisible());
    EXPECT_EQ(view.lbSelect1->text().toStdString(), "Время выбранной точки: 01.03.2026 11:30:00");
    // The second click finds the point that is already current, and this turns selecting into
    // clearing.
    view.ctFuelDblClick(0, at);
    EXPECT_EQ(doc.CurrentPoint(), 0);
    EXPECT_FALSE(view.lbSelect1->isVisible());
    // The sample starts at 08:00, so midnight has no point at or before it. The current point is
    // already 0 here, so a wrong pick would show.
    view.ctFuelDblClick(0, kDay);  // before the first point: none
    EXPECT_EQ(doc.CurrentPoint(), 0);
}

TEST_F(FuelGraphTest, LongLinesAreThinnedPerPixelColumnAndRethinnedOnZoom) {
    std::vector<CPoint> points;
    // 20000 points two seconds apart run from 08:00:00 to 19:06:38. The level repeats every seven
    // points, 50, 50.5 and so on up to 53, so each stretch of seven holds both extremes.
    for (int s = 0; s < 20000; ++s)
        points.push_back({kDay + (8 * 3600 + s * 2) / 86400.0, 2000, 3300, 0, 50 + (s % 7) * 0.5, 1});
    const int car = MakeCar("Длинная", "35", "1", points);
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmFuelGraph view(nullptr, &doc);
    view.resize(900, 700);
    view.show();
    Settle();
    Drawer::CSeries& line = *view.lsCommonLevel;
    ASSERT_EQ(line.Count(), 20000);
    const int columns = static_cast<int>(view.Chart(0).PlotArea().width());
    // The bound is four points a column and two more: a plot 800 pixels wide may draw at most 3202
    // of the 20000.
    EXPECT_LE(line.LineCount(), 4 * columns + 2);
    // Each column keeps its lowest and highest value.
    double lo = 1e9, hi = -1e9;
    for (const QPointF& p : line.Line()->points()) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    EXPECT_DOUBLE_EQ(lo, 50);
    EXPECT_DOUBLE_EQ(hi, 53);
    // Zoomed in to 200 points, the line holds every one of them and its neighbours.
    view.ctFuelZoom(0, points[1000].Time, points[1199].Time);
    // Points 1000 to 1199 inclusive are 200; one neighbour on either side makes 202, and these let
    // the line run on to the edges of the plot.
    EXPECT_GE(line.LineCount(), 200);
    EXPECT_LE(line.LineCount(), 202);
    // A click still resolves through the full points.
    doc.SetCurrentPoint(0, nullptr);
    view.lsSeriesClick(line.Point(1100).Id);
    EXPECT_EQ(doc.CurrentPoint(), line.Point(1100).Id);
}

// A graph with nothing to draw (the car stood still in the period; a view opened or restored
// after an outage finds it so): under each plot the labels read the times the top axis gives at
// their places, whole hours, not a minute short of them.
TEST_F(FuelGraphTest, AnEmptyGraphsTwoTimeAxesAgreeOnRoundTimes) {
    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay - 3));  // data days before the period
    TfrmFuelGraph view(nullptr, &OpenDoc(car));
    view.resize(900, 700);
    view.show();
    Settle();
    ASSERT_EQ(view.lsCommonLevel->Count(), 0);
    ASSERT_EQ(view.lsSpeed->Count(), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<::Test::STimeAxisLabel> bottom = ::Test::BottomTimeLabels(view.Chart(i));
        const std::vector<::Test::STimeAxisLabel> top = ::Test::TopTimeLabels(view.Chart(i));
        ASSERT_GE(bottom.size(), 3u);
        ASSERT_GE(top.size(), 3u);
        int together = 0;
        for (const auto& label : bottom) {
            SCOPED_TRACE(label.Text + " at " + std::to_string(label.X));
            // Texts are "HH:MM": five characters, with the minutes from index 3. The size is
            // asserted before the minutes are cut out, because substr(3) throws on a text shorter
            // than three characters.
            ASSERT_EQ(label.Text.size(), 5u);
            EXPECT_EQ(label.Text.substr(3), "00") << "a whole hour";
            for (const auto& over : top)
                if (std::abs(over.X - label.X) < 1.5) {
                    ++together;
                    EXPECT_EQ(label.Text, over.Text) << "under the top axis' label";
                }
        }
        // Without this count the test would also pass if no label of one axis ever met one of the
        // other.
        EXPECT_GE(together, 2) << "labels of the two axes in line";
    }
    SaveScreenshot(view, "TfrmFuelGraph-empty");
}

TEST_F(FuelGraphTest, PrintingTwoChartsGivesTwoBandsOnOnePdfPage) {
    const auto bands = TfrmFuelGraph::PrintBands(2, QSize(1000, 1400));
    ASSERT_EQ(bands.size(), 2u);
    // The corners are inclusive: rows 0 to 698 and 699 to 1397 are two bands of 699 rows that
    // touch without sharing a row, and the last two of the 1400 rows stay free.
    EXPECT_EQ(bands[0], QRect(QPoint(0, 0), QPoint(999, 698)));
    EXPECT_EQ(bands[1], QRect(QPoint(0, 699), QPoint(999, 1397)));
    EXPECT_TRUE(TfrmFuelGraph::PrintBands(0, QSize(100, 100)).empty());

    const int car = MakeCar("Газель", "35", "1", SampleDay(kDay));
    TfrmFuelGraph view(nullptr, &OpenDoc(car));
    view.cbShowFuel->setChecked(false);
    QTemporaryDir dir;
    const QString file = dir.filePath("graph.pdf");
    QString title;
    // The provider stands in for the choice of a printer and hands the view a PDF writer that the
    // view then owns. It captures title and file by reference, so both must live while Print()
    // runs.
    Views::SetPrintDeviceProvider([&](QWidget*, const QString& jobTitle) -> std::unique_ptr<QPagedPaintDevice> {
        title = jobTitle;
        return std::make_unique<QPdfWriter>(file);
    });
    view.Print();
    EXPECT_EQ(title.toStdString(), "Расход топлива");
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // The page tree node is written "/Type /Pages", so each pattern includes the character after
    // "Page" and only real page objects are counted. One page for both charts is the expected sum.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>>") + bytes.count("/Type /Page "), 1);
    // Cancelled: nothing printed.
    bool asked = false;
    Views::SetPrintDeviceProvider([&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
        asked = true;
        return nullptr;
    });
    view.Print();
    EXPECT_TRUE(asked);
}

}  // namespace

namespace {

class FuelGraphColoursTest : public ViewsTest::CViewsFixture {};

TEST_F(FuelGraphColoursTest, ParametersNotificationDrawsInTheNewScheme) {
    const int car = MakeCar("Газель", "35", "1", SampleDay(ViewsTest::kDay));
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmFuelGraph view(nullptr, &doc);
    Config::CGraphColors colors;
    const Config::TColor before = colors.m_LevelColor;
    // The new colour must differ from the current one, or the check could pass on an unchanged
    // line: 0x00FF00 gives way to 0xFF0000, anything else to 0x00FF00.
    colors.m_LevelColor = before == 0x00FF00 ? 0xFF0000 : 0x00FF00;
    colors.m_SpeedColor = 0x808000;
    // The view already exists and is not refreshed by hand, so the new colours can only reach it
    // through the notification.
    colors.UpdateDB();
    // Storing the scheme notifies the document with the parameters bit, and the view re-reads it.
    EXPECT_EQ(view.lsCommonLevel->Color(), colors.m_LevelColor);
    EXPECT_EQ(view.spFuel->palette().color(QPalette::Window), Drawer::ToQColor(0x808000));
}

}  // namespace
