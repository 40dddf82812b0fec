// Moto-hour, temperature and tanker graphs: summaries, selection by click and double click,
// the tanker's fills, and the right button clearing the current point.
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/Helper/Format.h"
#include "station/views/GraphViews.h"
#include "tests/views/ViewsFixture.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QStatusBar>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QTreeWidget>

#include <cmath>
#include <regex>
#include <set>

namespace {

using ViewsTest::kDay;

class GraphViewsTest : public ViewsTest::CViewsFixture {};

TEST(GraphMotoTexts, EngineTimeCountsWholeHoursPastADay) {
    EXPECT_EQ(TfrmGraphMoto::EngineTimeText(2.0 / 24).toStdString(), "2:00:00");
    EXPECT_EQ(TfrmGraphMoto::EngineTimeText(26.0 / 24).toStdString(), "26:00:00");
    // 3661 / 86400 has no exact double, so the text must not lose a second to the remainder:
    // 1:01:01, not 1:01:00.
    EXPECT_EQ(TfrmGraphMoto::EngineTimeText((3600 + 61) / 86400.0).toStdString(), "1:01:01");
}

TEST_F(GraphViewsTest, MotoSummaryOfTheVisiblePartAndNothingWhenTheEngineWasOff) {
    std::vector<CPoint> off;
    // The last field is 0 in every point, which stands for the engine being off, so two hours of
    // data leave the filtered line empty.
    for (int m = 0; m < 120; ++m) off.push_back({kDay + (8 * 60 + m) / 1440.0, 2256, 3345, 0, 50, 0});
    const int car = MakeCar("Выключен", "", "1", off);
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmGraphMoto view(nullptr, &doc);
    EXPECT_EQ(view.lsFiltered->Count(), 0);
    EXPECT_EQ(view.sbStats->currentMessage().toStdString(), "Ничего не выделено");

    // The filtered level falls from 120 to 95 litres over 2 engine hours.
    view.lsFiltered->Replace({{0.0, 130, 11, 0}, {0.5 / 24, 120, 12, 0}, {1.5 / 24, 105, 13, 0}, {2.5 / 24, 95, 14, 0},
                              {3.0 / 24, 90, 15, 0}});
    // Inside the window of 0.4 to 2.6 hours lie the points at 0.5, 1.5 and 2.5. The summary goes
    // by the first and last of them, not by the window's edges: 2.5 - 0.5 is 2:00:00, and 120 - 95
    // is 25 litres.
    view.Zoom(0.4 / 24, 2.6 / 24);
    EXPECT_EQ(view.sbStats->currentMessage().toStdString(),
              "Выделенный фрагмент: Время: 2:00:00, Расход топлива: 25 литров");
    // Without a zoom the whole line counts: 0 to 3 hours, and 130 - 90 = 40 litres.
    view.UndoZoom();
    EXPECT_EQ(view.sbStats->currentMessage().toStdString(),
              "Выделенный фрагмент: Время: 3:00:00, Расход топлива: 40 литров");
    // The summary lets no pending event run in the middle of a build.
    bool ran = false;
    // A queued call runs only when the event loop is served, so ran turns true too early if
    // RefreshView() or UpdateSummary() processes events on the way.
    QMetaObject::invokeMethod(&view, [&ran] { ran = true; }, Qt::QueuedConnection);
    view.RefreshView();
    view.UpdateSummary();
    EXPECT_FALSE(ran);
    // This shows that the call was really waiting, and it runs it while ran, captured by
    // reference, still exists.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST_F(GraphViewsTest, MotoClickSelectsEverywhereAndDoubleClickTwiceClears) {
    const int car = MakeCar("Газель", "", "1", SampleDay(kDay));
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmGraphMoto view(nullptr, &doc);
    view.resize(900, 500);
    ASSERT_GT(view.lsFiltered->Count(), 10);
    const Drawer::SChartPoint p = view.lsFiltered->Point(view.lsFiltered->Count() / 2);
    view.lsSeriesClick(p.Id);
    EXPECT_EQ(doc.CurrentPoint(), p.Id);
    EXPECT_EQ(view.CurrentPointText().toInt(), p.Id);
    EXPECT_EQ(view.Chart().MarkedId(), p.Id);
    // Without this the double click would find p already current and clear it instead of selecting
    // it.
    doc.SetCurrentPoint(0, nullptr);
    view.DblClick(p.X);
    EXPECT_EQ(doc.CurrentPoint(), p.Id);
    view.DblClick(p.X);
    EXPECT_EQ(doc.CurrentPoint(), 0);
    view.DblClick(-1.0);  // before the first point
    EXPECT_EQ(doc.CurrentPoint(), 0);
}

TEST_F(GraphViewsTest, TemperatureDoubleClickClearsTheCurrentPoint) {
    std::vector<CPoint> points = SampleDay(kDay);
    const int car = MakeCar("Рефрижератор", "", "1", points);
    ::Test::Exec("update " + std::string("DeviceData_") + std::to_string(car) + " set " +
                 Device::ColumnScale(Device::EScaledColumn::Temperature).Column + " = " +
                 std::to_string(static_cast<long long>(
                     std::llround(4.5 * Device::ColumnScale(Device::EScaledColumn::Temperature).Reciprocal))));
    // An hour without a temperature ("неиз.", stored as 300): a gap in the line, not 300 degrees.
    const auto& scale = Device::ColumnScale(Device::EScaledColumn::Temperature);
    ::Test::Exec("update DeviceData_" + std::to_string(car) + " set " + scale.Column + " = " +
                 std::to_string(static_cast<long long>(std::llround(300 * scale.Reciprocal))) +
                 " where MeasureTime >= '2026-03-01 10:00:00' and MeasureTime < '2026-03-01 11:00:00'");
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmGraphTemp view(nullptr, &doc);
    view.resize(900, 500);
    EXPECT_EQ(view.lsFiltered->Count(), 0);
    EXPECT_GT(view.lsFuel->Count(), 0);
    // 4.5 as the maximum shows that the 300 stored for the unknown hour takes no part in the
    // scale.
    EXPECT_DOUBLE_EQ(view.lsFuel->MaxY(), 4.5);
    EXPECT_LT(view.Chart().LeftMax(), 10.0);
    int unknown = 0;
    // An unknown temperature stays in the series as a NaN at its time, and the drawn line leaves
    // exactly these points out, so its length is the count less the NaNs.
    for (const auto& p : view.lsFuel->Points()) unknown += std::isnan(p.Y) ? 1 : 0;
    EXPECT_GT(unknown, 0);
    EXPECT_EQ(view.lsFuel->LineCount(), view.lsFuel->Count() - unknown);
    EXPECT_TRUE(view.Chart().HasBands());
    doc.SetCurrentPoint(view.lsFuel->Point(5).Id, nullptr);
    view.DblClick(view.lsFuel->Point(5).X);
    EXPECT_EQ(doc.CurrentPoint(), 0);
    SaveScreenshot(view, "TfrmGraphTemp");
}

// The temperature over a working day (08:00 to 18:00) in windows of several widths: the time
// axis labels fall on whole round steps of the clock ("08:00, 10:00"), never 100 minutes apart,
// and the day's points stay within the axis.
TEST_F(GraphViewsTest, TemperatureTimeLabelsFallOnRoundSteps) {
    const int car = MakeCar("Рефрижератор", "", "1", SampleDay(kDay));
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmGraphTemp view(nullptr, &doc);
    const std::set<long long> roundSteps = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
    for (const int width : {1100, 900, 640, 420, 300}) {
        SCOPED_TRACE(width);
        view.resize(width, 500);
        view.show();
        Settle();
        auto* time = qobject_cast<QDateTimeAxis*>(view.Chart().Chart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(time, nullptr);
        ASSERT_GE(time->tickCount(), 2);
        const qint64 from = time->min().toMSecsSinceEpoch(), to = time->max().toMSecsSinceEpoch();
        // tickCount() includes both ends, so n ticks make n - 1 steps: 08:00 to 18:00 with 6 ticks
        // is 600 / 5 = 120 minutes. The assertion of at least two ticks above keeps the divisor
        // from being 0.
        const qint64 stepMs = (to - from) / (time->tickCount() - 1);
        EXPECT_EQ(stepMs % 60000, 0) << "a step of whole minutes";
        const long long step = stepMs / 60000;
        EXPECT_TRUE(roundSteps.count(step)) << step << " minutes";
        std::vector<std::string> labels;
        for (int k = 0; k < time->tickCount(); ++k) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(from + k * stepMs);
            labels.push_back(at.toString("hh:mm").toStdString());
            // A round step is not enough, the labels must also stand on multiples of it counted
            // from midnight: with 120 minutes 10:00 passes (600 % 120 = 0) and 08:30 fails (510 %
            // 120 = 30).
            EXPECT_EQ((at.time().hour() * 60 + at.time().minute()) % step, 0) << labels.back();
        }
        // The widths of the labels together must fit the plot, or neighbours would overlap;
        // "00:00" serves as the sample width.
        EXPECT_LE(QFontMetricsF(time->labelsFont()).horizontalAdvance("00:00") * time->tickCount(),
                  view.Chart().PlotArea().width())
            << ::testing::PrintToString(labels);
        EXPECT_LE(view.Chart().BottomMin(), view.lsFuel->Point(0).X);
        EXPECT_GE(view.Chart().BottomMax(), view.lsFuel->Point(view.lsFuel->Count() - 1).X);
    }
}

TEST_F(GraphViewsTest, TankerFillsListedAndTheRightButtonClears) {
    std::vector<CPoint> points;
    for (int m = 0; m <= 6 * 60; ++m) points.push_back({kDay + (8 * 60 + m) / 1440.0, 2256, 3345, 0, 50, 1});
    const int car = MakeCar("Бензовоз", "", "1", points);
    const auto& scale = Device::ColumnScale(Device::EScaledColumn::GasLeading);
    // Minutes count from midnight of kDay, not from the first point at 08:00. Values are stored as
    // whole numbers, litres times Reciprocal, and "between" includes both ends, so 9 * 60 to 9 *
    // 60 + 9 sets ten rows.
    const auto dispense = [&](int fromMinute, int toMinute, double litres) {
        ::Test::Exec("update DeviceData_" + std::to_string(car) + " set " + scale.Column + " = " +
                     std::to_string(std::llround(litres * scale.Reciprocal)) + " where MeasureTime between '" +
                     Helper::FormatDateTime("yyyy-mm-dd hh:nn:ss", kDay + fromMinute / 1440.0) + "' and '" +
                     Helper::FormatDateTime("yyyy-mm-dd hh:nn:ss", kDay + toMinute / 1440.0) + "'");
    };
    dispense(9 * 60, 9 * 60 + 9, 10);
    // Almost four hours of untouched rows separate this from the first dispensing, so the list
    // must show two fills, not one.
    dispense(13 * 60, 13 * 60 + 4, 20);
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmGasStationGraph view(nullptr, &doc);
    view.resize(900, 600);
    ASSERT_EQ(view.lvLeadings->topLevelItemCount(), 2);
    EXPECT_EQ(view.lvLeadings->topLevelItem(0)->text(0).toStdString().substr(0, 17), "01.03.26 09:00:00");
    // Litres read by the operator: with the Russian desktop's separator.
    for (int i = 0; i < 2; ++i) {
        const std::string litres = view.lvLeadings->topLevelItem(i)->text(1).toStdString();
        EXPECT_TRUE(std::regex_match(litres, std::regex("\\d+,\\d"))) << litres;
    }
    view.lvLeadings->topLevelItem(1)->setSelected(true);
    // Selecting a row makes the fill's first data point current. Rows and Fills() must be in the
    // same order for index 1 to mean the same fill in both.
    EXPECT_EQ(doc.CurrentPoint(), view.Fills()[1].FirstDataId);
    EXPECT_EQ(view.Chart().MarkedId(), view.Fills()[1].FirstDataId);
    EXPECT_EQ(view.pnlLevel->height(), view.height() / 4);
    SaveScreenshot(view, "TfrmGasStationGraph");
    view.ctFuelMouseUp(Qt::RightButton);
    EXPECT_EQ(doc.CurrentPoint(), 0);
    const double afterLast = view.lsSpeed->Point(view.lsSpeed->Count() - 1).X + 0.1;
    // A click past the end takes the last point, since this is the latest one at or before it.
    view.ctFuelDblClick(afterLast);
    EXPECT_EQ(doc.CurrentPoint(), view.lsSpeed->Point(view.lsSpeed->Count() - 1).Id);
    view.ctFuelDblClick(afterLast);
    EXPECT_EQ(doc.CurrentPoint(), 0);
}

}  // namespace
