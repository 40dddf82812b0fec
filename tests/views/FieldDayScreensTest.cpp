// The views as an operator sees them on a truck's day: the screenshots come from these tests,
// and each checks that what the view writes fits where it is written (list headers and cells,
// the raw grid's wrapped headers, chart axis titles and labels, the work plan's labels).
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/sites/SitesRef.h"
#include "foundation/Helper/Format.h"
#include "station/views/ChartPanel.h"
#include "station/views/DataSessionModel.h"
#include "station/views/GraphViews.h"
#include "station/views/ListViews.h"
#include "station/views/f_DataSession.h"
#include "station/views/f_FuelGraph.h"
#include "station/views/f_FuelMoving.h"
#include "station/views/f_PlanGraph.h"
#include "tests/support/TextFit.h"
#include "tests/views/ViewsFixture.h"
#include "tests/support/WidgetApp.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsTextItem>
#include <QImage>
#include <QFontMetricsF>
#include <QLocale>
#include <QTableView>
#include <QTreeWidget>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <regex>
#include <set>

namespace {

using ViewsTest::kDay;
namespace Plan = ::Test::FieldDayPlan;

// A maximised view in the main window of a 1600 x 1000 screen.
const QSize kViewSize(1120, 820);

// The chart's title as drawn (its first line starts with "График"), in the chart's coordinates.
QRectF TitleBox(QChart* chart) {
    QRectF box;
    const QList<QGraphicsItem*> children = chart->childItems();
    std::vector<QGraphicsItem*> items(children.begin(), children.end());
    while (!items.empty()) {
        QGraphicsItem* item = items.back();
        items.pop_back();
        for (QGraphicsItem* child : item->childItems()) items.push_back(child);
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible() && text->toPlainText().startsWith("График"))
            box = box.united(item->mapRectToItem(chart, text->boundingRect()));
    }
    return box;
}

class FieldDayScreensTest : public ViewsTest::CViewsFixture {
protected:
    void SetUp() override {
        ViewsTest::CViewsFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        if (s_Car == 0) {
            // Three days of the same truck, the last one with the events its tracker sent.
            int tracker = 0;
            s_Car = AddFieldCar("КамАЗ 65115", "К777ОР", kDay - 2, &tracker);
            AddSeries(s_Car, tracker, FieldDay(kDay - 1));
            s_Series = AddSeries(s_Car, tracker, FieldDay(kDay));
            AddEvents();
            AddSites();
        }
    }
    void TearDown() override {
        QLocale::setDefault(::Test::OperatorLocale());
        ViewsTest::CViewsFixture::TearDown();
    }
    static void TearDownTestSuite() {
        s_Car = s_Series = 0;
        ViewsTest::CViewsFixture::TearDownTestSuite();
    }

    // The day's events, an unknown kind and a fuse's among them.
    static void AddEvents() {
        AddFieldEvents(s_Car, s_Series, kDay, 910000);
        for (const auto& [id, hours, kind] : {std::tuple{910100, 12.9, 12}, {910101, 20.0, 7}})
            ::Test::Exec("insert into CarEvents(IDs, CarId, SessionId, EventDate, EventType, Artificial) values (" +
                         std::to_string(id) + ", " + std::to_string(s_Car) + ", " + std::to_string(s_Series) + ", '" +
                         Helper::FormatDateTime("yyyy-mm-dd hh:nn:ss", kDay + hours / 24) + "', " + std::to_string(kind) +
                         ", 0)");
    }

    // Sites where the day's stops happen, named as an operator would.
    static void AddSites() {
        ::Test::Exec("delete from Sites");
        const std::vector<CPoint> day = FieldDay(kDay);
        Site::CSitesRef sites(0);
        const auto add = [&](const char* name, double hours) {
            const CPoint& p = day[static_cast<std::size_t>(hours * 360)];
            Site::CSite site;
            site.SetName(name);
            site.SetLatitude(p.Lat);
            site.SetLongitude(p.Lon);
            site.SetRadius(300);
            sites.InsertToDB(&site);
        };
        add("Гараж", 1);
        add("АЗС № 12", Plan::kFillFrom);
        add("Склад \"Восток\"", Plan::kDeliveryFrom + 0.1);
        add("Кафе у дороги", Plan::kLunchFrom + 0.1);
        add("Стоянка автобазы", 23);
    }

    Torvel::CTorvelDoc& Day() { return OpenDoc(s_Car, kDay, kDay + 1 - 1.0 / 86400); }

    template <class TView>
    static void Show(TView& view) {
        view.resize(kViewSize);
        view.show();
        Settle();
    }

    static inline int s_Car = 0;
    static inline int s_Series = 0;
};

std::vector<std::string> Row(const QTreeWidget& list, int row) {
    std::vector<std::string> texts;
    for (int c = 0; c < list.columnCount(); ++c) texts.push_back(list.topLevelItem(row)->text(c).toStdString());
    return texts;
}

TEST_F(FieldDayScreensTest, RawDataGridShowsWholeHeadersAndValues) {
    TfrmDataSession view(nullptr, &Day());
    Show(view);
    EXPECT_EQ(view.Model().PointRows(), 8640);
    EXPECT_EQ(::Test::CutTexts(*view.sgData), std::vector<std::string>{});
    view.SelectRow(Plan::kFillFrom * 360);  // the fill-up in view
    SaveScreenshot(view, "TfrmDataSession");
}

TEST_F(FieldDayScreensTest, StatisticsOfTheDayFitTheirColumns) {
    TfrmStatistics view(nullptr, &Day());
    Show(view);
    ASSERT_EQ(view.lvStats->topLevelItemCount(), 22);
    EXPECT_EQ(Row(*view.lvStats, 0)[1], "01.03.26 00:00:00");
    // About 380 km in the day: a value an operator would believe.
    const double km = std::stod(Row(*view.lvStats, 7)[1]);
    EXPECT_GT(km, 250);
    EXPECT_LT(km, 500);
    // Read by the operator: written with the Russian desktop's separator.
    EXPECT_TRUE(std::regex_match(Row(*view.lvStats, 7)[1], std::regex("\\d+,\\d{3} км"))) << Row(*view.lvStats, 7)[1];
    // Each name reads apart from its value: a space at least between them.
    EXPECT_EQ(::Test::CutTexts(*view.lvStats, 200, view.lvStats->fontMetrics().horizontalAdvance(' ')),
              std::vector<std::string>{});
    SaveScreenshot(view, "TfrmStatistics");
}

TEST_F(FieldDayScreensTest, StopsOfTheDayShowTheStationDeliveryAndLunch) {
    TfrmStopovers view(nullptr, &Day());
    Show(view);
    std::vector<std::string> durations;
    for (int i = 0; i < view.lvStopovers->topLevelItemCount(); ++i) durations.push_back(Row(*view.lvStopovers, i)[2]);
    // Start, the night, the station, the delivery, the lunch, the evening, end.
    ASSERT_EQ(durations.size(), 7u);
    EXPECT_EQ(durations[4].rfind("55 мин", 0), 0u) << durations[4];
    EXPECT_EQ(Row(*view.lvStopovers, 4)[3], "Кафе у дороги");
    EXPECT_EQ(::Test::CutTexts(*view.lvStopovers), std::vector<std::string>{});
    SaveScreenshot(view, "TfrmStopovers");
}

TEST_F(FieldDayScreensTest, EventsAreLegibleOnEveryKindsColour) {
    TfrmEventsList view(nullptr, &Day());
    Show(view);
    view.actShowArtificial->trigger();
    ASSERT_EQ(view.lvEvents->topLevelItemCount(), 13);
    for (int i = 0; i < view.lvEvents->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = view.lvEvents->topLevelItem(i);
        const QColor back = item->background(0).color(), text = item->foreground(0).color();
        EXPECT_GT(std::abs(back.lightnessF() - text.lightnessF()), 0.5) << i << " " << item->text(1).toStdString();
    }
    EXPECT_EQ(::Test::CutTexts(*view.lvEvents), std::vector<std::string>{});
    SaveScreenshot(view, "TfrmEventsList");
}

TEST_F(FieldDayScreensTest, FillUpOfTheDayAtTheStation) {
    TfrmFuelMoving view(nullptr, &Day());
    Show(view);
    std::vector<std::string> kinds;
    for (int i = 0; i < view.lvMoving->topLevelItemCount(); ++i) kinds.push_back(Row(*view.lvMoving, i)[0]);
    ASSERT_EQ(std::count(kinds.begin(), kinds.end(), "Заправка"), 1) << "the station's fill-up";
    const auto fill = std::find(kinds.begin(), kinds.end(), "Заправка") - kinds.begin();
    EXPECT_EQ(Row(*view.lvMoving, static_cast<int>(fill))[4].rfind("АЗС № 12", 0), 0u);
    const std::string volume = Row(*view.lvMoving, static_cast<int>(fill))[3];
    EXPECT_TRUE(std::regex_match(volume, std::regex("\\d+,\\d"))) << "litres with the desktop's separator: " << volume;
    EXPECT_EQ(::Test::CutTexts(*view.lvMoving), std::vector<std::string>{});
    SaveScreenshot(view, "TfrmFuelMoving");
}

// Every chart of the fuel graph keeps room for its plot, whole axis titles and time labels
// that stand apart.
TEST_F(FieldDayScreensTest, FuelGraphChartsKeepTheirTitlesAndLabelsWhole) {
    Torvel::CTorvelDoc& doc = Day();
    TfrmFuelGraph view(nullptr, &doc);
    Show(view);
    ASSERT_TRUE(view.cbShowFuel->isChecked() && view.cbShowSpeed->isChecked() && view.cbShowTach->isChecked());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QChart* chart = view.Chart(i).Chart();
        const QRectF plot = view.Chart(i).PlotArea();
        EXPECT_GE(plot.height(), 150);
        for (QAbstractAxis* axis : chart->axes()) {
            if (!axis->isVisible() || axis->titleText().isEmpty()) continue;
            const double room = axis->orientation() == Qt::Vertical ? plot.height() : plot.width();
            EXPECT_LE(QFontMetricsF(axis->titleFont()).horizontalAdvance(axis->titleText()), room)
                << axis->titleText().toStdString();
        }
        auto* time = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0));
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->format().toStdString(), "hh:mm");
        const double label = QFontMetricsF(time->labelsFont()).horizontalAdvance("00:00") + 8;
        EXPECT_LE(label * time->tickCount(), plot.width());
        auto* values = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
        ASSERT_NE(values, nullptr);
        // Labelled at a round step from zero: as many labels as steps fit in the range.
        ASSERT_EQ(values->tickType(), QValueAxis::TicksDynamic);
        const double labels = std::floor((values->max() - values->min()) / values->tickInterval()) + 1;
        EXPECT_LE((QFontMetricsF(values->labelsFont()).height() + 4) * labels, plot.height());
        const double mantissa = values->tickInterval() / std::pow(10.0, std::floor(std::log10(values->tickInterval())));
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
            << values->tickInterval();
    }
    // A point picked every quarter of an hour: the fuel chart writes its litres as a value mark
    // (up to three decimals) with the user's comma, each label inside the plot and clear of the
    // others.
    static const std::regex litres("[0-9]+(,[0-9]{1,3})?");
    std::vector<int> picks;
    int n = 0;
    for (auto it = doc.FilteredDataSession()->Begin(); it != doc.FilteredDataSession()->End(); ++it)
        if (n++ % 90 == 0) picks.push_back(it->Id());
    ASSERT_GT(picks.size(), 40u);
    std::size_t drawn = 0;
    for (int id : picks) {
        doc.SetCurrentPoint(id, nullptr);
        const std::vector<Drawer::SMarkLabel> labels = view.Chart(0).MarkLabels();
        const QRectF plot = view.Chart(0).PlotArea();
        drawn += labels.size();
        for (std::size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(labels[i].Text.toStdString());
            EXPECT_TRUE(std::regex_match(labels[i].Text.toStdString(), litres));
            EXPECT_TRUE(plot.contains(labels[i].Box));
            for (std::size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(labels[i].Box.intersects(labels[j].Box));
        }
    }
    EXPECT_GE(drawn, picks.size()) << "every picked point shows its level";
    // The truck measures one tank: no line of a second tank lies along 0 l as if it were empty.
    EXPECT_GT(view.lsLevel1->Count(), 1000);
    EXPECT_EQ(view.lsLevel2->Count(), 0);
    EXPECT_EQ(view.lsLevelFiltered2->Count(), 0);
    // The splitters between the charts are raised bars in their colours: a light top edge and a
    // dark bottom edge around the face.
    for (QFrame* splitter : {view.spFuel, view.spSpeed}) {
        SCOPED_TRACE(splitter->objectName().toStdString());
        ASSERT_TRUE(splitter->isVisible());
        const QImage bar = splitter->grab().toImage();
        const int x = bar.width() / 2;
        const QColor top = bar.pixelColor(x, 0), face = bar.pixelColor(x, bar.height() / 2),
                     bottom = bar.pixelColor(x, bar.height() - 1);
        EXPECT_GT(top.lightness(), face.lightness()) << top.name().toStdString() << " over " << face.name().toStdString();
        EXPECT_LT(bottom.lightness(), face.lightness()) << bottom.name().toStdString() << " under " << face.name().toStdString();
    }
    // The fill-up's first point picked: its value is marked on the chart.
    view.ctFuelDblClick(0, kDay + (Plan::kFillFrom + 0.05) / 24);
    EXPECT_NE(doc.CurrentPoint(), 0);
    EXPECT_FALSE(view.Chart(0).MarkLabels().empty());
    SaveScreenshot(view, "TfrmFuelGraph");
}

// The fuel graph in a tile of the main window (a quarter of a small screen): every chart keeps a
// plot of its least height, with its titles apart from the top axis' title.
TEST_F(FieldDayScreensTest, FuelGraphInATileKeepsAPlotPerChart) {
    TfrmFuelGraph view(nullptr, &Day());
    for (const QSize size : {QSize(560, 330), QSize(700, 420), kViewSize}) {
        SCOPED_TRACE(size.width());
        view.resize(size);
        view.show();
        Settle();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(view.Chart(i).PlotArea().height(), 80);
            const QRectF title = TitleBox(view.Chart(i).Chart());
            ASSERT_FALSE(title.isEmpty());
            EXPECT_GE(view.Chart(i).TopTimeAxisTitleBox().top() - title.bottom(), 2) << "the chart's title on the axis title";
        }
    }
}

// Three days on one graph: over each chart a top axis, "Дата и время", tells the days its hours
// belong to, its labels whole, apart and between its title and the plot.
TEST_F(FieldDayScreensTest, FuelGraphOverDaysTellsTheDaysOnItsTopAxis) {
    TfrmFuelGraph view(nullptr, &OpenDoc(s_Car, kDay - 2, kDay + 1 - 1.0 / 86400));
    Show(view);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Drawer::CChart& chart = view.Chart(i);
        EXPECT_EQ(chart.TopTimeAxisTitle().toStdString(), "Дата и время");
        const std::vector<Drawer::STimeLabel> labels = chart.TopTimeLabels();
        ASSERT_GE(labels.size(), 6u);
        const QRectF plot = chart.PlotArea(), title = chart.TopTimeAxisTitleBox();
        const QRectF whole(QPointF(0, 0), chart.Size());
        EXPECT_TRUE(whole.contains(title));
        std::set<std::string> days;
        for (std::size_t l = 0; l < labels.size(); ++l) {
            SCOPED_TRACE(labels[l].Text.toStdString());
            const QStringList lines = labels[l].Text.split('\n');
            ASSERT_EQ(lines.size(), 2);
            days.insert(lines[0].toStdString());
            EXPECT_TRUE(whole.contains(labels[l].Box));
            EXPECT_LE(labels[l].Box.bottom(), plot.top());
            EXPECT_GE(labels[l].Box.top(), title.bottom());
            if (l > 0) {
                EXPECT_LT(labels[l - 1].Box.right(), labels[l].Box.left());
            }
        }
        // The axis runs to the whole minute after the last point: midnight of the next day.
        EXPECT_EQ(days, (std::set<std::string>{"27.02", "28.02", "01.03", "02.03"}));
        EXPECT_EQ(labels.back().Text.toStdString(), "02.03\n00:00");
    }
    SaveScreenshot(view, "TfrmFuelGraph-days");
}

TEST_F(FieldDayScreensTest, MotoHourGraphOfTheDay) {
    TfrmGraphMoto view(nullptr, &Day());
    Show(view);
    EXPECT_GT(view.lsFiltered->Count(), 1000);
    SaveScreenshot(view, "TfrmGraphMoto");
}

// Three days, the middle one selected: its three labels stand clear of each other, of the
// bars, of the plot's frame and of the time labels under it; the value axis says what it counts
// and counts in round hours.
TEST_F(FieldDayScreensTest, WorkPlanLabelsStandApart) {
    TfrmPlanGraph view(nullptr, &OpenDoc(s_Car, kDay - 2, kDay + 1 - 1.0 / 86400));
    Show(view);
    ASSERT_EQ(view.lvSessions->topLevelItemCount(), 3);
    view.lvSessions->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(::Test::CutTexts(*view.lvSessions), std::vector<std::string>{});
    for (const QSize size : {kViewSize, QSize(500, 320)}) {
        SCOPED_TRACE(size.width());
        const TfrmPlanGraph::SLayout layout =
            view.Layout(QRect(QPoint(0, 0), size), QFontMetricsF(view.ctTime->font()));
        ASSERT_EQ(layout.BarLabels.size(), 3u);
        // The value axis names its unit and counts round hours: 0, 6, 12, 18, 24, not 6,9 or 13,8.
        EXPECT_EQ(layout.ValueTitle.Text.toStdString(), "Время, ч");
        EXPECT_LT(layout.ValueTitle.Box.right(), layout.Plot.left());
        ASSERT_GE(layout.ValueTicks.size(), 3u);
        const double step = layout.ValueTicks[1] - layout.ValueTicks[0];
        EXPECT_TRUE(std::set<double>({0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 24}).count(step)) << step;
        for (std::size_t i = 0; i < layout.ValueTicks.size(); ++i) {
            EXPECT_NEAR(layout.ValueTicks[i], step * static_cast<double>(i), 1e-9);
            EXPECT_FALSE(layout.ValueLabels[i].Box.intersects(layout.ValueTitle.Box)) << i;
            EXPECT_EQ(layout.ValueLabels[i].Text.toStdString(), QLocale().toString(layout.ValueTicks[i]).toStdString());
        }
        for (const TfrmPlanGraph::SBar& bar : view.Bars())
            EXPECT_LE(bar.Hours, layout.ValueTicks.back()) << "a bar over the axis' top";
        for (std::size_t i = 0; i < layout.BarLabels.size(); ++i) {
            const QRectF& box = layout.BarLabels[i].Box;
            EXPECT_TRUE(layout.Plot.contains(box)) << layout.BarLabels[i].Text.toStdString();
            // A label covers no bar's edge, its own or a neighbour's.
            for (std::size_t b = 0; b < layout.Bars.size(); ++b)
                EXPECT_FALSE(box.intersects(layout.Bars[b])) << layout.BarLabels[i].Text.toStdString() << " on bar " << b;
            const QRectF text =
                QFontMetricsF(view.ctTime->font()).boundingRect(QRectF(), Qt::AlignCenter, layout.BarLabels[i].Text);
            EXPECT_GE(box.width(), text.width());
            EXPECT_GE(box.height(), text.height());
            for (std::size_t j = i + 1; j < layout.BarLabels.size(); ++j)
                EXPECT_FALSE(box.intersects(layout.BarLabels[j].Box)) << i << " " << j;
        }
        ASSERT_FALSE(layout.TimeLabels.empty());
        for (std::size_t i = 0; i < layout.TimeLabels.size(); ++i) {
            EXPECT_GE(layout.TimeLabels[i].Box.top(), layout.Plot.bottom());
            if (i > 0) {
                EXPECT_LT(layout.TimeLabels[i - 1].Box.right(), layout.TimeLabels[i].Box.left());
            }
        }
    }
    SaveScreenshot(view, "TfrmPlanGraph");
}

}  // namespace
