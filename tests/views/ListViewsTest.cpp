// Statistics, stops, task state and events: rows from the fixture, the duration texts, the
// print-list record handed to report 509, and the tasks of the user's cars only.
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "domain/cars/Car.h"
#include "domain/cars/CarListFilter.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/sites/SitesRef.h"
#include "domain/tasks/CarTask.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DurationText.h"
#include "foundation/Helper/Format.h"
#include "station/views/ListViews.h"
#include "tests/views/ViewsFixture.h"

#include <QAction>
#include <QFont>
#include <QTreeWidget>

namespace {

using ViewsTest::kDay;

// Builds four list views on cars stored in the test database and reads the results back from their
// tree widgets. The fixture tests store cars, sites, tasks or events first, then open the document
// and construct the view over it, so the order matters: the lists show what was stored by then.
// Print leaves a record in the fixture's Printed, which is compared with what the widget shows.
// The duration texts are checked apart, without a document. Some tests also change the document or
// select a row, to see that view and document follow each other.
class ListViewsTest : public ViewsTest::CViewsFixture {
protected:
    // Reads the top-level rows in display order, so comparing the result with a vector checks
    // order as well as content. The texts are copies: after the list is rebuilt it has to be
    // called again.
    static std::vector<std::string> Column(const QTreeWidget& list, int column) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.topLevelItemCount(); ++i) texts.push_back(list.topLevelItem(i)->text(column).toStdString());
        return texts;
    }
};

// Accepts every car but one name.
class CAllBut : public Car::CAcceptAllFilter {
public:
    explicit CAllBut(std::string name) : m_Name(std::move(name)) {}
    std::unique_ptr<Car::ICarListFilter> Clone() const override { return std::make_unique<CAllBut>(*this); }
    // Compares the car's name and ignores the second argument, so the filter gives the same answer
    // whatever string is passed.
    bool IsMatch(const Car::CCar& car, const std::string&) const override { return car.Name() != m_Name; }

private:
    std::string m_Name;
};

TEST(ListViewTexts, DurationsOfStatisticsAndStops) {
    // One second as a fraction of a day, the unit in which the durations and times here are
    // counted.
    const double s = 1.0 / 86400;
    struct Row {
        double duration;
        const char* text;
    } stats[] = {{(59 * 60 + 29) * s, "00:59"}, {(59 * 60 + 30) * s, "01:00"}, {100 * 3600 * s, "100:00"},
                 {(26 * 3600 + 5 * 60 + 40) * s, "26:06"}, {(3600 + 59 * 60 + 30) * s, "02:00"}};
    // The text is rounded to the nearest minute, with the half going up: 59 min 29 s gives 00:59
    // and 59 min 30 s gives 01:00. Hours are not wrapped into days, so 100 hours stay 100:00.
    for (const Row& r : stats) EXPECT_EQ(Helper::DurationToText(r.duration), r.text) << r.text;
    EXPECT_EQ(TfrmStatistics::DurationCaption(2.0 / 24), "02:00 чч:мм");

    // Builds a stop from its three times. A moving time of 0 lies before any end used here, so the
    // duration then runs from FromTime to ToTime.
    const auto stop = [&](double from, double to, double moving) {
        Alg::CStopover st;
        st.FromTime = from;
        st.ToTime = to;
        st.MovingTime = moving;
        return TfrmStopovers::DurationText(st);
    };
    const double t0 = kDay + 0.5;
    // Below an hour the seconds are kept, and below a minute they stand alone. From an hour on the
    // text has only hours and minutes.
    EXPECT_EQ(stop(t0, t0 + 45 * s, 0), "45 сек");
    EXPECT_EQ(stop(t0, t0 + (5 * 60 + 7) * s, 0), "5 мин 7 сек");
    EXPECT_EQ(stop(t0, t0 + 60 * s, t0 + (2 * 3600 + 3 * 60 + 40) * s), "2 час 4 мин");  // the later of the two ends
    // Rounding must carry into the hours: 1 h 59 min 30 s becomes 2 h 0 min, not 1 h 60 min.
    EXPECT_EQ(stop(t0, t0 + (3600 + 59 * 60 + 30) * s, 0), "2 час 0 мин");
    EXPECT_EQ(stop(t0, t0 + (24 * 3600 + 10 * 60 + 5) * s, 0), "24 час 10 мин");
    // Three days stay 72 hours, as the text has no unit above the hour.
    EXPECT_EQ(stop(t0, t0 + (72 * 3600 + 20 * 60) * s, 0), "72 час 20 мин");
}

TEST_F(ListViewsTest, StatisticsHasTwentyTwoRowsOrTwentyForStationaryMachinery) {
    const int car = MakeCar("Газель", "", "1", SampleDay(kDay));
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmStatistics view(nullptr, &doc);
    view.resize(500, 600);
    ASSERT_EQ(view.lvStats->topLevelItemCount(), 22);
    EXPECT_EQ(view.lvStats->topLevelItem(0)->text(1).toStdString(), "01.03.26 08:00:00");
    EXPECT_EQ(view.lvStats->topLevelItem(6)->text(1).toStdString(), "10:00 чч:мм");

    view.Print();
    ASSERT_EQ(Printed.size(), 1u);
    const Report::CPrintListParams& p = Printed[0];
    // Both ends of the period fall on midnight, so the caption gives them as bare dates.
    EXPECT_EQ(p.m_Caption, "Статистика работы для Газель (А123ВС)\nза 01.03.2026 - 02.03.2026");
    EXPECT_EQ(p.m_Columns, (std::vector<std::string>{"Статистика", "Значение"}));
    // The shares of the columns as shown (the captions' column widened to its longest text).
    ASSERT_EQ(p.m_Widths.size(), 2u);
    const double w0 = view.lvStats->columnWidth(0), w1 = view.lvStats->columnWidth(1);
    EXPECT_GE(w0, 300);
    EXPECT_EQ(w1, 150);
    // Widths are handed over as percentages of the columns' total, not as pixels: 300 and 150
    // would give about 66.67 and 33.33.
    EXPECT_NEAR(p.m_Widths[0], 100 * w0 / (w0 + w1), 0.01);
    EXPECT_NEAR(p.m_Widths[1], 100 * w1 / (w0 + w1), 0.01);
    EXPECT_EQ(p.m_Rows.size(), 22u);
    EXPECT_EQ(p.m_Aligns.size(), 2u);
    EXPECT_EQ(static_cast<int>(p.m_Aligns.at(1)), 8);

    // The flag lives in the configuration singleton, not in the document, so the list is refilled
    // by hand to pick it up.
    Config::CConfigMgr::Instance().SetStationary(car, true);
    view.FillList();
    EXPECT_EQ(view.lvStats->topLevelItemCount(), 20);
    // The singleton outlives this test, so the flag is put back. The check above is an EXPECT,
    // which lets this line run even when the count is wrong.
    Config::CConfigMgr::Instance().SetStationary(car, false);
}

TEST_F(ListViewsTest, PrintListCountsNarrowColumnsAsFiftyPixelsAndTitlesWithoutACar) {
    const int car = MakeCar("Газель", "11", "1", {});
    // Ends one second before midnight, so the caption has to show a time for the end (23:59:59)
    // while the start stays a bare date.
    Torvel::CTorvelDoc& doc = OpenDoc(car, kDay, kDay + 1 - 1.0 / 86400);
    doc.SelectCar(-1);
    TfrmStatistics view(nullptr, &doc);
    view.lvStats->setColumnWidth(0, 30);
    view.lvStats->setColumnWidth(1, 150);
    view.Print();
    ASSERT_EQ(Printed.size(), 1u);
    // The 30 pixel column is counted as 50, so the shares are 50 / 200 = 25% and 150 / 200 = 75%.
    EXPECT_NEAR(Printed[0].m_Widths[0], 25.0, 1e-9);
    EXPECT_NEAR(Printed[0].m_Widths[1], 75.0, 1e-9);
    EXPECT_EQ(Printed[0].m_Caption, "Статистика работы для \nза 01.03.2026 - 01.03.2026 23:59:59");
}

TEST_F(ListViewsTest, StopsListTheStartEachStopAndTheEnd) {
    ::Test::Exec("delete from Sites");
    {
        Site::CSitesRef sites(0);
        Site::CSite garage;
        garage.SetName("Гараж");
        garage.SetLatitude(3345);
        // One minute of longitude east of where the sample day starts, about 1.5 km at this
        // latitude. The radius has to reach back over that distance for the first row to name the
        // garage.
        garage.SetLongitude(2257);
        garage.SetRadius(2000);
        sites.InsertToDB(&garage);
    }
    const int car = MakeCar("Газель", "", "1", SampleDay(kDay));
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmStopovers view(nullptr, &doc);
    view.resize(900, 300);
    const auto captions = Column(*view.lvStopovers, 0);
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions.front(), "Начало");
    EXPECT_EQ(captions.back(), "Конец");
    // The number of stops between the two fixed rows is left open, so the numbering is checked
    // only if there is one.
    if (captions.size() > 2) { EXPECT_EQ(captions[1], "Остановка 1"); }
    EXPECT_EQ(view.lvStopovers->topLevelItem(0)->text(3).toStdString(), "Гараж");
    view.lvStopovers->topLevelItem(0)->setSelected(true);
    // Selecting the start row moves the document's current point to the first point of the
    // filtered session.
    EXPECT_EQ(doc.CurrentPoint(), doc.FilteredDataSession()->Begin()->Id());
    view.Print();
    ASSERT_EQ(Printed.size(), 1u);
    EXPECT_EQ(Printed[0].m_Caption, "Список остановок для Газель (А123ВС) за 01.03.2026 - 02.03.2026");
    EXPECT_EQ(static_cast<int>(Printed[0].m_Aligns.at(3)), 11);
    EXPECT_EQ(static_cast<int>(Printed[0].m_Aligns.at(0)), 8);
    EXPECT_EQ(Printed[0].m_Rows.size(), captions.size());
}

TEST_F(ListViewsTest, StopsOfAnEmptySeriesGiveAnEmptyList) {
    const int car = MakeCar("Газель", "11", "1", {});
    TfrmStopovers view(nullptr, &OpenDoc(car));
    // Without points the start and end rows are left out too.
    EXPECT_EQ(view.lvStopovers->topLevelItemCount(), 0);
}

TEST_F(ListViewsTest, TaskStatesAndWithoutACarOnlyTheUsersCars) {
    ::Test::Exec("delete from Tasks");
    const int car = MakeCar("Газель", "", "1", SampleDay(kDay));
    const int hidden = MakeCar("Чужая", "11", "1", {});
    const auto addTask = [](int carId, const std::string& name, double from, double to, double lat, double lon) {
        Car::CCarTasksRef tasks(carId, 0.0, 100000.0);
        Car::CCarTask task;
        task.SetCarId(carId);
        task.SetName(name);
        task.SetValidFrom(from);
        task.SetValidTo(to);
        // The two lists are read in pairs and go round the square, so its sides do not cross. For
        // the centre (3345, 2257) it spans 3344 to 3346 and 2256 to 2258, which puts the start of
        // the drive on its western edge.
        task.SetLatitudes({lat - 1, lat - 1, lat + 1, lat + 1});
        task.SetLongitudes({lon - 1, lon + 1, lon + 1, lon - 1});
        tasks.InsertToDB(&task);
    };
    // The sample day starts at (3345, 2256) and drives east.
    addTask(car, "Старт", kDay + 7.0 / 24, kDay + 9.0 / 24, 3345, 2257);
    // Has the same hours as the first task but an area far from the drive, so only the place can
    // make it fail.
    addTask(car, "Луна", kDay + 7.0 / 24, kDay + 9.0 / 24, 1000, 1000);
    // Its hours begin 400 days after the sample day, yet it is listed, as awaited and not as
    // missed.
    addTask(car, "Будущее", kDay + 400, kDay + 401, 1000, 1000);
    addTask(hidden, "Чужое", kDay + 7.0 / 24, kDay + 9.0 / 24, 1000, 1000);
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmCarTasksState view(nullptr, &doc);
    view.resize(800, 300);
    const auto states = Column(*view.lvCarTasksState, 2);
    // Must stay an ASSERT, because the states are indexed up to 2 below. With a car selected, the
    // other car's task is absent.
    ASSERT_EQ(Column(*view.lvCarTasksState, 0), (std::vector<std::string>{"Старт", "Луна", "Будущее"}));
    // Matches the beginning only, as the text goes on after it.
    EXPECT_EQ(states[0].rfind("Выполнено в ", 0), 0u) << states[0];
    EXPECT_EQ(states[1], "*** НЕ ВЫПОЛНЕНО ***");
    EXPECT_EQ(states[2], "*** Ожидается к выполнению ***");
    SaveScreenshot(view, "TfrmCarTasksState");
    view.lvCarTasksState->topLevelItem(0)->setSelected(true);
    EXPECT_NE(doc.CurrentPoint(), 0);
    view.lvCarTasksState->topLevelItem(1)->setSelected(true);
    // Leaves the missed task as the sole selection. It has no point to show, so the current point
    // falls back to 0.
    view.lvCarTasksState->topLevelItem(0)->setSelected(false);
    EXPECT_EQ(doc.CurrentPoint(), 0);

    doc.UserCars().SetFilter(9999, CAllBut("Чужая"));
    doc.UserCars().Refresh();
    // Comes after the filter is set and refreshed, so that the open view, when it rebuilds for no
    // car, takes its tasks from the reduced set of cars.
    doc.SelectCar(-1);
    const auto names = Column(*view.lvCarTasksState, 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Чужое"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Луна"), 1);
    view.Print();
    ASSERT_EQ(Printed.size(), 1u);
    for (const auto& row : Printed[0].m_Rows) EXPECT_NE(row[0], "Чужое");
}

TEST_F(ListViewsTest, EventsShowKindsInSchemeColoursAndArtificialOnesOnRequest) {
    const int car = MakeCar("Газель", "", "1", SampleDay(kDay));
    // Writes the row straight into the table under the fixture's Series. In the format string mm
    // is the month and nn the minutes.
    const auto addEvent = [&](int id, double time, int kind, int artificial) {
        ::Test::Exec("insert into CarEvents(IDs, CarId, SessionId, EventDate, EventType, Artificial) values (" +
                     std::to_string(id) + ", " + std::to_string(car) + ", " + std::to_string(Series) + ", '" +
                     Helper::FormatDateTime("yyyy-mm-dd hh:nn:ss", time) + "', " + std::to_string(kind) + ", " +
                     std::to_string(artificial) + ")");
    };
    addEvent(900001, kDay + 8.0 / 24, 2, 0);
    // Flagged artificial like the next one, yet this kind is listed without being asked for and is
    // not bold. That is why three of the four events show at first.
    addEvent(900002, kDay + 9.0 / 24, 5, 1);
    addEvent(900003, kDay + 10.0 / 24, 3, 1);
    addEvent(900004, kDay + 11.0 / 24, 12, 0);
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmEventsList view(nullptr, &doc);
    view.resize(500, 300);
    ASSERT_EQ(view.lvEvents->topLevelItemCount(), 3);
    EXPECT_EQ(view.lvEvents->topLevelItem(0)->text(1).toStdString(), "включение зажигания");
    EXPECT_EQ(view.lvEvents->topLevelItem(0)->background(0).color(), QColor(255, 255, 0));
    EXPECT_EQ(view.lvEvents->topLevelItem(1)->text(1).toStdString(), "большой перерыв в данных GPS");
    EXPECT_FALSE(view.lvEvents->topLevelItem(1)->font(0).bold());
    // A kind without a caption still gets its row, with an empty text and a black background.
    EXPECT_EQ(view.lvEvents->topLevelItem(2)->text(1).toStdString(), "");  // kind 12
    EXPECT_EQ(view.lvEvents->topLevelItem(2)->background(0).color(), QColor(0, 0, 0));
    view.lvEvents->topLevelItem(1)->setSelected(true);
    view.actShowArtificial->trigger();
    ASSERT_EQ(view.lvEvents->topLevelItemCount(), 4);
    // Rows follow the event time, so the 10:00 event now comes third, ahead of the 11:00 one.
    EXPECT_TRUE(view.lvEvents->topLevelItem(2)->font(0).bold());
    // The selection is held by event id: it survives the list being refilled, both here and when
    // the artificial events are hidden again.
    EXPECT_EQ(view.SelectedEvent(), 900002);
    view.actHideArtificial->trigger();
    EXPECT_EQ(view.lvEvents->topLevelItemCount(), 3);
    EXPECT_EQ(view.SelectedEvent(), 900002);
    EXPECT_EQ(view.actShowArtificial->shortcut(), QKeySequence(Qt::ALT | Qt::Key_1));
    EXPECT_EQ(doc.CurrentPoint(), 0);  // selecting an event moves no point
}

}  // namespace
