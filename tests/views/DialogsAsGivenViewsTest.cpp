// The views as their operators meet them: the work plan's bars at their start times on a time
// axis, the raw data's fixed columns (the engine's box ticked on screen only, row headers to
// size rows by, no part of a column beside the time column, the time column's rows in step and
// its clicks leaving the table where it was scrolled), the fuel graph's plots on one left edge
// and the tanker counter drawn as a filled area.
#include "domain/charts/widgets/ChartKit.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/Config/GraphColors.h"
#include "foundation/Helper/Format.h"
#include "station/views/ChartPanel.h"
#include "station/views/DataSessionModel.h"
#include "station/views/GraphViews.h"
#include "station/views/f_DataSession.h"
#include "station/views/f_FuelGraph.h"
#include "station/views/f_PlanGraph.h"
#include "tests/support/LocaleScope.h"
#include "tests/views/ViewsAsGivenFixture.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsView>
#include <QHeaderView>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ViewsTest::kDay;

// The points of a field day from one hour to another.
std::vector<Test::CFieldPoint> Hours(const std::vector<Test::CFieldPoint>& day, double from, double to) {
    std::vector<Test::CFieldPoint> part;
    for (const auto& p : day)
        if (p.Time >= kDay + from / 24 - 1e-9 && p.Time <= kDay + to / 24 + 1e-9) part.push_back(p);
    return part;
}

// Runs of one exact colour along a pixel row: their left and right ends.
std::vector<std::pair<int, int>> Runs(const QImage& image, int y, QColor colour) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) != colour) continue;
        if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
        else runs.emplace_back(x, x);
    }
    return runs;
}

// A turn of the wheel sideways over the table, as a tilting wheel or a touchpad sends it.
void WheelSideways(QTableView& table, int notches) {
    const QPoint at = table.viewport()->rect().center();
    QWheelEvent wheel(at, table.viewport()->mapToGlobal(at), QPoint(), QPoint(-120 * notches, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table.viewport(), &wheel);
}

// The data of a truck's day, the operator with the right to correct them.
class CRawDay {
public:
    explicit CRawDay(Torvel::CTorvelDoc& doc) : View(nullptr, &doc), Grid(*View.sgData), Model(View.Model()) {
        View.resize(1000, 600);
    }
    // The time column over the table.
    QTableView& Fixed() const { return *Grid.findChild<QTableView*>("FrozenColumn"); }
    // The first row from `from` on whose engine is off.
    int EngineOffRow(int from) const {
        for (int r = from; r < Model.PointRows(); ++r)
            if (Model.data(Model.index(r, Views::CDataSessionModel::kEngineColumn), Qt::CheckStateRole) == Qt::Unchecked)
                return r;
        return -1;
    }
    // A press on the engine's box of a row, as the mouse gives it.
    void ClickEngineBox(int row) {
        const QRect cell = Grid.visualRect(Model.index(row, Views::CDataSessionModel::kEngineColumn));
        QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
        QCoreApplication::processEvents();
    }
    Qt::CheckState EngineBox(int row) const {
        return static_cast<Qt::CheckState>(
            Model.data(Model.index(row, Views::CDataSessionModel::kEngineColumn), Qt::CheckStateRole).toInt());
    }

    TfrmDataSession View;
    QTableView& Grid;
    Views::CDataSessionModel& Model;
};

class DialogsAsGiven : public ViewsTest::CViewsAsGivenFixture {
protected:
    void TearDown() override {
        Raw.reset();
        ViewsTest::CViewsAsGivenFixture::TearDown();
    }
    // A truck's points in the raw data view, shown and active, over a document of that day.
    CRawDay& ShowRawDay(const std::vector<CPoint>& points) {
        Raw = std::make_unique<CRawDay>(OpenDoc(MakeCar("КамАЗ 65115", "41", "1", points)));
        ShowActive(Raw->View);
        return *Raw;
    }
    std::unique_ptr<CRawDay> Raw;
};

// Three runs of a truck's day: the morning's 06:30 to 09:30, the midday's 10:00 to 13:30 and
// the evening's 17:00 to 20:30, half an hour and three and a half hours apart. The bars stand
// at their starts on the time axis: the room between them tells the time between the series,
// the selected row's labels move no bar.
TEST_F(DialogsAsGiven, WorkPlanBarsStandAtTheirStartTimesWithTheGapsBetweenSeries) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    const std::vector<CPoint> day = FieldDay(kDay);
    const int car = MakeCar("КамАЗ 65115", "41", "1", {});
    const double starts[] = {6.5, 10, 17}, ends[] = {9.5, 13.5, 20.5};
    for (int k = 0; k < 3; ++k) AddSeries(car, Tracker, Hours(day, starts[k], ends[k]));
    TfrmPlanGraph view(nullptr, &OpenDoc(car));
    view.resize(1120, 820);
    ShowActive(view);
    if (HasFatalFailure()) return;
    ASSERT_EQ(view.lvSessions->topLevelItemCount(), 3);
    ASSERT_EQ(view.Bars().size(), 9u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(view.Bars()[static_cast<std::size_t>(3 * k)].X, kDay + starts[k] / 24, 1e-3);

    const Config::CGraphColors colours;
    const QColor moving = Drawer::ToQColor(colours.m_MovingColor);
    // The bars' feet, read from the screen: the moving part stands at the bottom of each bar.
    const auto feet = [&] {
        const QImage shot = view.ctTime->grab().toImage();
        const TfrmPlanGraph::SLayout layout = view.Layout(view.ctTime->rect(), QFontMetricsF(view.ctTime->font()));
        return Runs(shot, static_cast<int>(layout.Plot.bottom()) - 3, moving);
    };
    const std::vector<std::pair<int, int>> before = feet();
    ASSERT_EQ(before.size(), 3u);
    std::vector<double> centres;
    for (const auto& [left, right] : before) centres.push_back((left + right) / 2.0);
    // Equal slots would stand equally apart; on the time axis the second gap is seven times
    // the first (3:30 against 0:30 between the ends, 7:00 against 3:30 between the starts).
    const double perHour = (centres[2] - centres[0]) / (starts[2] - starts[0]);
    EXPECT_NEAR(centres[1] - centres[0], perHour * (starts[1] - starts[0]), 2.0);
    EXPECT_GT(centres[2] - centres[1], 1.8 * (centres[1] - centres[0]));
    for (const auto& [left, right] : before) EXPECT_NEAR(right - left, before[0].second - before[0].first, 1) << "as wide";
    {
        // Each bar begins at its start's tick, under which its start time is read; it reaches
        // forward in time.
        const TfrmPlanGraph::SLayout shown = view.Layout(view.ctTime->rect(), QFontMetricsF(view.ctTime->font()));
        ASSERT_EQ(shown.TimeTicks.size(), 3u);
        ASSERT_EQ(shown.TimeLabels.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(before[k].first, shown.TimeTicks[k], 1.5) << k;
            EXPECT_NEAR(shown.TimeLabels[k].Box.center().x(), shown.TimeTicks[k], 1.0) << k;
        }
    }

    // The operator picks the midday row: its labels show, and every bar stays where it stood.
    QTreeWidgetItem* midday = view.lvSessions->topLevelItem(1);
    ASSERT_TRUE(midday->text(0).contains("10.00.00")) << midday->text(0).toStdString();
    QTest::mouseClick(view.lvSessions->viewport(), Qt::LeftButton, {},
                      view.lvSessions->visualItemRect(midday).center());
    Settle();
    ASSERT_TRUE(midday->isSelected());
    const std::vector<std::pair<int, int>> after = feet();
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR((after[k].first + after[k].second) / 2.0, centres[k], 1.0) << k;
    const TfrmPlanGraph::SLayout layout = view.Layout(view.ctTime->rect(), QFontMetricsF(view.ctTime->font()));
    ASSERT_EQ(layout.BarLabels.size(), 3u);
    for (const auto& label : layout.BarLabels)
        for (const QRectF& bar : layout.Bars) EXPECT_FALSE(label.Box.intersects(bar)) << label.Text.toStdString();
    std::vector<std::string> times;
    for (const auto& label : layout.TimeLabels) times.push_back(label.Text.toStdString());
    EXPECT_EQ(times, (std::vector<std::string>{"01.03.26 06:30", "01.03.26 10:00", "01.03.26 17:00"}));
    ::Test::CStationFixture::SaveScreenshot(view, "TfrmPlanGraph-TimeAxis");
}

// The engine's box is ticked and cleared by the mouse, the selection stays on the cell the
// operator stood in, and nothing is stored: no journal entry, the series' point unchanged, and
// a refresh shows the stored state again. Without the right to correct, the box stays as it is.
TEST_F(DialogsAsGiven, RawDataEngineBoxTogglesOnScreenAndIsNotStored) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    CRawDay& raw = ShowRawDay(FieldDay(kDay));
    if (HasFatalFailure()) return;
    Torvel::CTorvelDoc& doc = *Doc;
    const int row = raw.EngineOffRow(300);
    ASSERT_GE(row, 0);
    const int id = raw.Model.RowId(row);
    doc.SetCurrentPoint(id, nullptr);
    Settle();
    const QModelIndex standing = raw.Grid.currentIndex();
    ASSERT_EQ(standing, raw.Model.index(row, 1));
    ASSERT_EQ(raw.EngineBox(row), Qt::Unchecked);

    raw.ClickEngineBox(row);
    EXPECT_EQ(raw.EngineBox(row), Qt::Checked);
    EXPECT_EQ(raw.Grid.currentIndex(), standing) << "the box's cell is a fixed one";
    EXPECT_EQ(raw.Grid.selectionModel()->selectedIndexes(), QModelIndexList{standing});
    ::Test::CStationFixture::SaveScreenshot(raw.View, "TfrmDataSession-EngineBox");
    raw.ClickEngineBox(row + 1);
    EXPECT_EQ(raw.EngineBox(row + 1), Qt::Checked);
    raw.ClickEngineBox(row + 1);
    EXPECT_EQ(raw.EngineBox(row + 1), Qt::Unchecked);

    EXPECT_EQ(::Test::Count("from ActionJournal"), 0);
    EXPECT_FALSE(doc.DataSession()->Find(id)->Engine());
    doc.Refresh();  // every view reloads what is stored
    Settle();
    const int again = raw.Model.RowOfId(id);
    ASSERT_GE(again, 0);
    EXPECT_EQ(raw.EngineBox(again), Qt::Unchecked);

    Secure::CUser guest(2, "Гость");
    Secure::CAccessWarden::Instance().SetActiveUser(guest);
    CRawDay readOnly(doc);
    ShowActive(readOnly.View);
    if (HasFatalFailure()) return;
    readOnly.ClickEngineBox(again);
    EXPECT_EQ(readOnly.EngineBox(again), Qt::Unchecked);
}

// Only the columns 1 to 3 are ordinary cells: a click on a fixed one selects nothing there, the
// cursor keys stay among the three, a row is sized by its header, and scrolled sideways by the
// wheel the table stops where a column starts right at the time column's edge.
TEST_F(DialogsAsGiven, RawDataFixedColumnsTakeNoSelectionAndRowsAreSizedByTheirHeaders) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    CRawDay& raw = ShowRawDay(FieldDay(kDay));
    if (HasFatalFailure()) return;
    Torvel::CTorvelDoc& doc = *Doc;
    QTableView& grid = raw.Grid;
    const int row = 400;
    doc.SetCurrentPoint(raw.Model.RowId(row), nullptr);
    Settle();
    for (int c = 0; c < Views::CDataSessionModel::kColumns; ++c)
        EXPECT_EQ(static_cast<bool>(raw.Model.flags(raw.Model.index(row, c)) & Qt::ItemIsSelectable), c >= 1 && c <= 3) << c;

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(raw.Model.index(row + 1, 7)).center());
    Settle();
    EXPECT_EQ(grid.currentIndex(), raw.Model.index(row, 1)) << "a click on the total level";
    EXPECT_EQ(doc.CurrentPoint(), raw.Model.RowId(row));
    grid.setFocus();
    struct SKey {
        Qt::Key Key;
        int Row, Column;
    };
    for (const SKey& key : {SKey{Qt::Key_End, row, 3}, SKey{Qt::Key_Right, row, 3}, SKey{Qt::Key_Tab, row + 1, 1},
                            SKey{Qt::Key_Left, row + 1, 1}, SKey{Qt::Key_Home, row + 1, 1}, SKey{Qt::Key_Backtab, row, 3}}) {
        QTest::keyClick(&grid, key.Key, key.Key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(grid.currentIndex(), raw.Model.index(key.Row, key.Column)) << QKeySequence(key.Key).toString().toStdString();
    }

    // A row made higher by dragging its header's lower edge; the time column follows.
    QHeaderView& rows = *grid.verticalHeader();
    ASSERT_TRUE(rows.isVisible());
    ASSERT_GT(rows.width(), 0);
    const int sized = grid.rowAt(grid.viewport()->height() / 2);
    const int edge = rows.sectionViewportPosition(sized) + rows.sectionSize(sized) - 1;
    QTest::mousePress(rows.viewport(), Qt::LeftButton, {}, QPoint(rows.width() / 2, edge));
    QTest::mouseMove(rows.viewport(), QPoint(rows.width() / 2, edge + 20));
    QTest::mouseRelease(rows.viewport(), Qt::LeftButton, {}, QPoint(rows.width() / 2, edge + 20));
    Settle();
    EXPECT_EQ(grid.rowHeight(sized), 41);
    EXPECT_EQ(raw.Fixed().rowHeight(sized), 41);
    EXPECT_EQ(raw.Fixed().geometry().left(), grid.viewport()->geometry().left()) << "right of the row headers";

    // Sideways by the wheel to the end: never a part of a column beside the time column.
    QScrollBar& across = *grid.horizontalScrollBar();
    ASSERT_GT(across.maximum(), 0);
    for (int turn = 0; turn < 40 && across.value() < across.maximum(); ++turn) {
        WheelSideways(grid, 1);
        const int next = grid.columnAt(grid.columnWidth(0));
        ASSERT_GE(next, 1);
        EXPECT_EQ(grid.columnViewportPosition(next), grid.columnWidth(0)) << "at " << across.value();
    }
    EXPECT_EQ(across.value(), across.maximum());
    const int last = Views::CDataSessionModel::kColumns - 1;
    EXPECT_LE(grid.columnViewportPosition(last) + grid.columnWidth(last), grid.viewport()->width()) << "the last column whole";
}

// The hidden last row is as high in the time column as in the table (0, not 21 pixels), after
// a fill and after a refresh: else the time column's rows end below the table's.
TEST_F(DialogsAsGiven, RawDataTimeColumnHidesTheLastRowAsTheTableDoes) {
    CRawDay& raw = ShowRawDay(SampleDay(kDay));
    if (HasFatalFailure()) return;
    Torvel::CTorvelDoc& doc = *Doc;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "filled" : "refreshed");
        const int last = raw.Model.rowCount() - 1;
        ASSERT_GT(last, 100);
        EXPECT_EQ(raw.Grid.rowHeight(last), 0);
        EXPECT_EQ(raw.Fixed().rowHeight(last), 0);
        EXPECT_EQ(raw.Fixed().verticalHeader()->length(), raw.Grid.verticalHeader()->length());
        doc.Refresh();
        Settle();
    }
}

// Scrolled far right, the current column (the first level) lies out of view: a click on a time
// picks that row and leaves the table where it was scrolled, not back at its start.
TEST_F(DialogsAsGiven, RawDataClickOnATimeKeepsTheTableScrolledSideways) {
    CRawDay& raw = ShowRawDay(FieldDay(kDay));
    if (HasFatalFailure()) return;
    Torvel::CTorvelDoc& doc = *Doc;
    QTableView& grid = raw.Grid;
    doc.SetCurrentPoint(raw.Model.RowId(250), nullptr);
    Settle();
    ASSERT_EQ(grid.currentIndex().column(), 1);
    QScrollBar& across = *grid.horizontalScrollBar();
    for (int turn = 0; turn < 40 && across.value() < 1000; ++turn) WheelSideways(grid, 1);
    const int scrolled = across.value();
    ASSERT_GE(scrolled, 1000);
    ASSERT_LT(grid.columnViewportPosition(1) + grid.columnWidth(1), grid.columnWidth(0)) << "the level out of view";
    QTableView& fixed = raw.Fixed();
    const int picked = grid.rowAt(grid.viewport()->height() / 2);
    QTest::mouseClick(fixed.viewport(), Qt::LeftButton, {}, fixed.visualRect(raw.Model.index(picked, 0)).center());
    Settle();
    EXPECT_EQ(doc.CurrentPoint(), raw.Model.RowId(picked));
    EXPECT_EQ(grid.currentIndex(), raw.Model.index(picked, 1));
    EXPECT_EQ(across.value(), scrolled);
}

// A chart's plot edges in a picture: the first lines of pixel columns from the chart's left and
// right that differ from the back wall all the way down the plot's middle half (the grid lines
// of the day's first and last hour, the axis line), at their inner side. `chart`: where the
// chart lies in the picture; `plot`: its plot in the chart's coordinates, for the rows.
std::pair<int, int> PlotEdges(const QImage& shot, const QRect& chart, const QRectF& plot) {
    const int top = chart.top() + static_cast<int>(plot.top() + plot.height() / 4);
    const int bottom = chart.top() + static_cast<int>(plot.bottom() - plot.height() / 4);
    // The back wall: the commonest colour a little inside the plot (a grid line crosses it).
    std::map<QRgb, int> counts;
    for (int y = top; y <= bottom; ++y) ++counts[shot.pixel(chart.left() + static_cast<int>(plot.left()) + 12, y)];
    const QColor wall(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                      })->first);
    const auto edge = [&](int x) {
        for (int y = top; y <= bottom; ++y)
            if (shot.pixelColor(x, y) == wall) return false;
        return true;
    };
    int left = -1, right = -1;
    for (int x = chart.left() + 1; x < chart.right() && left < 0; ++x)
        if (edge(x)) left = x;
    while (left >= 0 && edge(left + 1)) ++left;
    for (int x = chart.right() - 1; x > chart.left() && right < 0; --x)
        if (edge(x)) right = x;
    while (right >= 0 && edge(right - 1)) --right;
    return {left, right};
}

void ExpectOneEdge(const std::vector<std::pair<int, int>>& edges) {
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_GT(edges[0].first, 20);
    EXPECT_EQ(edges[1].first, edges[0].first) << "speed";
    EXPECT_EQ(edges[2].first, edges[0].first) << "revolutions";
    EXPECT_EQ(edges[1].second, edges[0].second) << "speed";
    EXPECT_EQ(edges[2].second, edges[0].second) << "revolutions";
}

// A fuel graph shown restored and maximised, and printed: the fuel, speed and revolution plots
// start at one pixel column (and end at one), read from the screen and from the page.
TEST_F(DialogsAsGiven, TheThreePlotsOfAFuelGraphShareTheirLeftEdge) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    const int car = AddFieldCar("КамАЗ 65115", "К777ОР", kDay);
    TfrmFuelGraph view(nullptr, &OpenDoc(car));
    for (const QSize size : {QSize(900, 700), QSize(1120, 820), QSize(1580, 900)}) {
        SCOPED_TRACE(size.width());
        view.resize(size);
        ShowActive(view);
        if (HasFatalFailure()) return;
        Settle();
        const QImage shot = view.grab().toImage();
        std::vector<std::pair<int, int>> edges;
        for (int i = 0; i < 3; ++i) {
            Views::CChartPanel& panel = view.Panel(i);
            ASSERT_TRUE(panel.isVisibleTo(&view)) << i;
            QWidget* viewport = panel.View()->viewport();
            edges.push_back(PlotEdges(shot, QRect(viewport->mapTo(&view, QPoint(0, 0)), viewport->size()),
                                      panel.Chart().PlotArea()));
        }
        ExpectOneEdge(edges);
    }
    ::Test::CStationFixture::SaveScreenshot(view, "TfrmFuelGraph-AlignedPlots");

    // On paper: the page read back as an image at the writer's resolution.
    QTemporaryDir dir;
    const QString file = dir.filePath("graph.pdf");
    QSize page;
    QPoint margin;  // where the printed area begins on the page
    {
        QPdfWriter writer(file);
        writer.setResolution(96);
        page = QSize(writer.width(), writer.height());
        margin = writer.pageLayout().paintRectPixels(96).topLeft();
        view.PrintTo(writer);
    }
    ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "96", "-png", "-singlefile", file, dir.filePath("page")}), 0);
    const QImage paper(dir.filePath("page.png"));
    ASSERT_FALSE(paper.isNull());
    const std::vector<QRect> bands = TfrmFuelGraph::PrintBands(3, page);
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < 3; ++i) {
        Drawer::CChart& chart = view.Chart(i);
        const QSizeF shown = chart.Size();
        chart.SetSize(QRectF(bands[static_cast<std::size_t>(i)]).size());  // the plot's rows as printed
        const QRectF plot = chart.PlotArea();
        chart.SetSize(shown);
        edges.push_back(PlotEdges(paper, bands[static_cast<std::size_t>(i)].translated(margin), plot));
    }
    SCOPED_TRACE("on paper");
    ExpectOneEdge(edges);
}

// The tanker's dispenser counter is a filled area: under its line the counter's red, above it
// the back wall.
TEST_F(DialogsAsGiven, TheTankerCounterIsAFilledArea) {
    const int car = MakeCar("Бензовоз", "", "1", Hours(FieldDay(kDay), 6, 14));
    const auto& scale = Device::ColumnScale(Device::EScaledColumn::GasLeading);
    ::Test::Exec("update DeviceData_" + std::to_string(car) + " set " + scale.Column + " = " +
                 std::to_string(std::llround(850 * scale.Reciprocal)) + " where MeasureTime between '" +
                 Helper::FormatDateTime("yyyy-mm-dd hh:nn:ss", kDay + 9.0 / 24) + "' and '" +
                 Helper::FormatDateTime("yyyy-mm-dd hh:nn:ss", kDay + 11.0 / 24) + "'");
    TfrmGasStationGraph view(nullptr, &OpenDoc(car));
    view.resize(1000, 700);
    ShowActive(view);
    if (HasFatalFailure()) return;
    Settle();
    Drawer::CChart& chart = view.Chart();
    ASSERT_GT(view.lsSpeed->MaxY(), 800);
    auto* panel = view.findChild<Views::CChartPanel*>();
    ASSERT_NE(panel, nullptr);
    const QImage shot = panel->View()->viewport()->grab().toImage();
    const double x = chart.ToChartX(kDay + 10.0 / 24);
    QLineSeries* line = view.lsSpeed->Line();
    const QPoint under = chart.Chart()->mapToPosition(QPointF(x, 400), line).toPoint();
    const QPoint over = chart.Chart()->mapToPosition(QPointF(x, (850 + chart.LeftMax()) / 2), line).toPoint();
    const QColor red = Drawer::ToQColor(view.lsSpeed->Color());
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
    };
    EXPECT_TRUE(near(shot.pixelColor(under), red)) << shot.pixelColor(under).name().toStdString();
    EXPECT_FALSE(near(shot.pixelColor(over), red)) << shot.pixelColor(over).name().toStdString();
}

}  // namespace
