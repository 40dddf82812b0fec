// The series catalogue (filters, writes, the change test and its throttle) and the car events
// (kinds as stored, the time index, the cars that inserted rows get).
#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"
#include "tests/measurement/MeasurementDb.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using Device::CCarEvent;
using Device::CCarEventsRef;
using Device::CDataSession;
using Device::CDataSessionsRef;
using System::TDateTime;
using namespace MeasurementTest;

const TDateTime kDay = 43831.0;  // 2020-01-01

// Returns the ids in the order the list iterates them, so a comparison with an expected vector
// checks the sort order as well as the selection.
std::vector<int> Ids(CDataSessionsRef& list) {
    std::vector<int> ids;
    for (auto it = list.Begin(); it != list.End(); ++it) ids.push_back(it->Id());
    return ids;
}

class CatalogueDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        // The lists made for car -999 read the series of every car, so rows left in the table
        // would show up in their expected ids.
        Exec("delete from DataSessions");
    }

    // A series of the car through a catalogue made for it; returns the id.
    static int Add(int car, int device, TDateTime first, TDateTime last) {
        // The car row comes first, because the series row refers to it by number.
        EnsureCar(car);
        CDataSessionsRef list(car, device, 0, 0);
        CDataSession s(first, last, car, device);
        list.InsertToDB(&s);
        // InsertToDB writes the new row's id into the object it was given, which is why the series
        // is passed by pointer and asked for its id afterwards.
        return s.Id();
    }
};

TEST_F(CatalogueDb, FiltersSelectByStartTime) {
    const int a = Add(71, 1, kDay - 1, kDay + 0.5);    // starts before the range
    const int b = Add(71, 1, kDay + 0.2, kDay + 3);    // starts inside, ends after
    const int c = Add(71, 2, kDay + 0.5, kDay + 0.6);  // other tracker
    const int d = Add(72, 1, kDay + 0.3, kDay + 0.4);  // other car
    const int e = Add(71, 1, kDay + 2, kDay + 2.5);    // starts after the range
    // A zero tracker or bound sets no limit. Only the start of a series is compared: a overlaps
    // the one-day range but starts before it, so it is left out, while b ends after the range and
    // is still in. With the lower bound alone, e comes before c although it starts later, because
    // tracker 1 sorts before tracker 2. With the upper bound alone, d starts exactly at kDay + 0.3
    // and is expected, so the bound is inclusive.
    struct Row {
        const char* Name;
        int Car, Device;
        TDateTime From, To;
        std::vector<int> Ids;
    } rows[] = {
        {"all cars, ordered by car, tracker, start", -999, 0, 0, 0, {a, b, e, c, d}},
        {"no car selects nothing", -1, 0, 0, 0, {}},
        {"start inside the range", 71, 0, kDay, kDay + 1, {b, c}},
        {"one tracker", 71, 1, kDay, kDay + 1, {b}},
        {"lower bound only", 71, 0, kDay + 0.3, 0, {e, c}},
        {"upper bound only", -999, 0, 0, kDay + 0.3, {a, b, d}},
    };
    for (const auto& r : rows) {
        CDataSessionsRef list(r.Car, r.Device, r.From, r.To);
        EXPECT_EQ(Ids(list), r.Ids) << r.Name;
    }
    CDataSessionsRef one(-999, 0, 0, 0);
    // The id narrows a list that is otherwise unlimited, and it is set before the first read.
    one.SetSessionId(c);
    EXPECT_EQ(Ids(one), std::vector<int>{c});
}

TEST_F(CatalogueDb, InsertTakesListCarOrItemCar) {
    EnsureCar(73);
    EnsureCar(74);
    // Car and tracker are settled separately: a value named by the list wins, and the item's own
    // is used only where the list leaves it open. The second row takes car 74 from the item but
    // tracker 7 from the list; the third takes car 73 from the list and tracker 8 from the item.
    struct Row {
        const char* Name;
        int ListCar, ListDevice;
        int ItemCar, ItemDevice;
        int StoredCar, StoredDevice;
    } rows[] = {
        {"list of one car and tracker", 73, 7, 74, 8, 73, 7},
        {"list of every car", -999, 7, 74, 8, 74, 7},
        {"list of every tracker", 73, 0, 74, 8, 73, 8},
    };
    for (const auto& r : rows) {
        CDataSessionsRef list(r.ListCar, r.ListDevice, 0, 0);
        CDataSession s(kDay, kDay + 1, r.ItemCar, r.ItemDevice);
        list.InsertToDB(&s);
        ASSERT_GT(s.Id(), 0) << r.Name;
        // The stored row is read with plain SQL, so the check does not depend on what the object
        // in memory says.
        EXPECT_EQ(Scalar("select CarId || '/' || DeviceId from DataSessions where IDs = " + std::to_string(s.Id())),
                  std::to_string(r.StoredCar) + "/" + std::to_string(r.StoredDevice))
            << r.Name;
    }
}

TEST_F(CatalogueDb, ArchiveFlagAndUpdateAndRemove) {
    const int a = Add(75, 1, kDay, kDay + 1);
    const int b = Add(75, 1, kDay + 1, kDay + 2);
    // A series counts as archived once its ArcTime is filled, so setting the column is enough here
    // and no points have to be moved. It is done before the list below exists, so that its load
    // sees the value.
    Exec("update DataSessions set ArcTime = '2020-02-01' where IDs = " + std::to_string(b));
    CDataSessionsRef list(75, 0, 0, 0);
    EXPECT_FALSE(list.Find(a)->IsArc());
    EXPECT_TRUE(list.Find(b)->IsArc());

    CDataSession changed = *list.Find(a);
    changed.SetPeriod(kDay + 5, kDay + 6);
    // The id is set after the period, so that UpdateDB addresses row a with the new dates.
    changed.SetId(a);
    list.UpdateDB(changed);
    list.RemoveFromDB(*list.Find(b));
    // Loading again makes the checks below read the stored rows and not the copies the list held
    // before the two writes.
    list.Refresh();
    EXPECT_EQ(Ids(list), std::vector<int>{a});
    EXPECT_DOUBLE_EQ(list.Find(a)->FromDate(), kDay + 5);
    EXPECT_DOUBLE_EQ(list.Find(a)->ToDate(), kDay + 6);
}

TEST_F(CatalogueDb, ChangeTestFollowsStampsAndThrottle) {
    const int a = Add(76, 1, kDay, kDay + 1);
    Add(77, 1, kDay, kDay + 1);
    // A fixed stamp replaces the one the row has, so that the steps below can be measured from a
    // known moment.
    Exec("update DataSessions set LastChanged = '2020-03-01 10:00:00' where IDs = " + std::to_string(a));

    CDataSessionsRef list(76, 0, 0, 0);
    using namespace std::chrono;
    steady_clock::time_point now{};
    // The lambda holds now by reference, so each addition to it moves the list's clock and the
    // test never has to sleep.
    list.SetClock([&] { return now; });
    // An empty load has no stamp: any stamped row of the filter is a change.
    EXPECT_TRUE(list.IsChanged());
    list.Refresh();
    EXPECT_DOUBLE_EQ(list.LastChanged(), Helper::EncodeDate(2020, 3, 1) + Helper::EncodeTime(10, 0, 0, 0));
    // 300 ms is past the 250 ms throttle, so this answer comes from a new query that finds the
    // same stamp.
    now += milliseconds(300);
    EXPECT_FALSE(list.IsChanged());

    // The rows run in order and share one clock, so each depends on those before it. The first
    // queries and finds a stamp only 0.9 s newer. The second comes 100 ms after that query, so the
    // old answer stands although the stamp is now 5 s newer. The third is 300 ms after the query,
    // asks again and sees it. The fourth, 249 ms later, repeats that answer without a query.
    struct Row {
        const char* Name;
        const char* Stamp;  // new LastChanged of the series, or null
        int StepMs;
        bool Answer;
    } rows[] = {
        {"less than a second newer is no change", "2020-03-01 10:00:00.900", 300, false},
        {"a newer stamp within 250 ms is not seen", "2020-03-01 10:00:05", 100, false},
        {"seen at the next query", nullptr, 200, true},
        {"repeated within 250 ms", nullptr, 249, true},
    };
    for (const auto& r : rows) {
        if (r.Stamp)
            Exec(std::string("update DataSessions set LastChanged = '") + r.Stamp +
                 "' where IDs = " + std::to_string(a));
        now += milliseconds(r.StepMs);
        EXPECT_EQ(list.IsChanged(), r.Answer) << r.Name;
    }
    // Another car's change is outside the filter.
    list.Refresh();
    // With a full second gone the throttle cannot be what answers, so the false below has to come
    // from the car filter.
    now += seconds(1);
    Exec("update DataSessions set LastChanged = '2021-01-01' where CarId = 77");
    EXPECT_FALSE(list.IsChanged());
}

TEST_F(CatalogueDb, ThrottleQueriesAgainAfterQuarterSecond) {
    // Elapsed time of the injected steady clock decides, whatever the wall clock says.
    const int a = Add(78, 1, kDay, kDay + 1);
    CDataSessionsRef list(78, 0, 0, 0);
    std::chrono::steady_clock::time_point now{};
    list.SetClock([&] { return now; });
    list.Refresh();
    EXPECT_FALSE(list.IsChanged());
    Exec("update DataSessions set LastChanged = '2030-01-01' where IDs = " + std::to_string(a));
    // The clock has not moved since the last test, so the earlier answer is repeated although the
    // stamp is already newer.
    EXPECT_FALSE(list.IsChanged());
    // Exactly 250 ms is enough for a new query, while 249 ms in the test above is not; together
    // they fix the edge.
    now += std::chrono::milliseconds(250);
    EXPECT_TRUE(list.IsChanged());
}

class EventsDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        // Some tests below count the whole table, so it has to start empty.
        Exec("delete from CarEvents");
    }
};

// The rows are written with plain SQL to store numbers that have no event kind. Such a number must
// read as undefined and not raise, and that includes 12, which lies between valid kinds.
TEST_F(EventsDb, StoredKindsOutsideRangeReadUndefined) {
    const int session = NewSeries(81);
    const struct {
        int Stored;
        CCarEvent::enuEventType Read;
    } rows[] = {{0, CCarEvent::evUndefined},    {16, CCarEvent::evUndefined},    {-3, CCarEvent::evUndefined},
                {255, CCarEvent::evUndefined},  {1, CCarEvent::evPowerOn},       {12, CCarEvent::evUndefined},
                {13, CCarEvent::evGPSRestored}, {15, CCarEvent::evAlarmReleased}};
    int id = 500;
    for (const auto& r : rows) {
        ++id;
        // The row number is also the last digit of the seconds, so the table can hold at most nine
        // rows before the time text becomes invalid.
        Exec("insert into CarEvents(IDs, CarId, EventDate, EventType, SessionId, Artificial) values (" +
             std::to_string(id) + ", 81, '2020-01-01 10:00:0" + std::to_string(id - 500) + "', " +
             std::to_string(r.Stored) + ", " + std::to_string(session) + ", 0)");
    }
    CCarEventsRef list(0, 0, 81, 0, 0);
    ASSERT_EQ(list.Count(), static_cast<int>(std::size(rows)));
    id = 500;
    for (const auto& r : rows) EXPECT_EQ(list.Find(++id)->EventType(), r.Read) << r.Stored;
}

TEST_F(EventsDb, SameMomentGetsDistinctIndexKeys) {
    const int session = NewSeries(82);
    CCarEventsRef writer(0, 0, 82, 0, session);
    const TDateTime moment = kDay + 0.5;
    // The kinds are inserted in another order than the one expected below, so events of one moment
    // are not simply listed as they were written.
    for (auto kind : {CCarEvent::evIgnitionOff, CCarEvent::evPowerOn, CCarEvent::evIgnitionOn}) {
        CCarEvent e;
        e.SetEventDate(moment);
        e.SetEventType(kind);
        writer.InsertToDB(&e);
        EXPECT_GT(e.Id(), 0);
    }
    CCarEventsRef list(kDay, kDay + 1, 82, 0, 0);
    std::vector<CCarEvent::enuEventType> kinds;
    for (auto it = list.Begin(); it != list.End(); ++it) {
        kinds.push_back(it->EventType());
        EXPECT_DOUBLE_EQ(it->EventDate(), moment);
    }
    EXPECT_EQ(kinds, (std::vector<CCarEvent::enuEventType>{CCarEvent::evPowerOn, CCarEvent::evIgnitionOn,
                                                           CCarEvent::evIgnitionOff}));
    const auto& index = list.TimeIndex();
    ASSERT_EQ(index.size(), 3u);
    // One millisecond as a fraction of a day, the unit of the dates.
    const double ms = 1.0 / 86400000;
    auto it = index.begin();
    for (int i = 0; i < 3; ++i, ++it) {
        // The index is keyed by time, so events of one moment need keys of their own: the second
        // is moved by 1 ms and the third by 2 ms. The events keep their exact date, as checked
        // above. The tolerance of a hundredth of a millisecond leaves room for the rounding of a
        // double of this size.
        EXPECT_NEAR(it->first.Val, moment + i * ms, ms / 100) << i;
        EXPECT_EQ(it->second, kinds[static_cast<size_t>(i)]) << i;
    }
    list.Clear();
    EXPECT_TRUE(list.TimeIndex().empty());
    // Clear empties the index too, and reading the index does not fill it again. Count loads the
    // rows, so it has to come before the last check.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.TimeIndex().size(), 3u);
}

TEST_F(EventsDb, InsertedRowsTakeListCarOrSeriesCar) {
    const int own = NewSeries(83);
    const int foreign = NewSeries(84);
    // Here -1 stands for every car, unlike in the series catalogue, where it selects nothing. The
    // event then gets the car of the list's series, 84.
    struct Row {
        const char* Name;
        int ListCar, ListSession;
        int StoredCar;
    } rows[] = {
        {"list of a car", 83, own, 83},
        {"list of every car takes the series' car", -1, foreign, 84},
    };
    for (const auto& r : rows) {
        CCarEventsRef list(0, 0, r.ListCar, 0, r.ListSession);
        CCarEvent e;
        e.SetEventDate(kDay);
        e.SetEventType(CCarEvent::evGPSBreak);
        e.SetArtificial(1);
        list.InsertToDB(&e);
        EXPECT_EQ(Scalar("select CarId || '/' || SessionId || '/' || Artificial from CarEvents where IDs = " +
                         std::to_string(e.Id())),
                  std::to_string(r.StoredCar) + "/" + std::to_string(r.ListSession) + "/1")
            << r.Name;
    }
    // A list without a series has nothing to hang a new event on: refused, nothing written.
    CCarEventsRef all;
    CCarEvent e;
    try {
        all.InsertToDB(&e);
        ADD_FAILURE() << "no error";
    } catch (const System::Exception& error) {
        // The message has to begin with the name of the operation, closed by a carriage return;
        // rfind with position 0 tests just the start of the text.
        EXPECT_EQ(std::string(error.what()).rfind("Ошибка при добавлении события\r", 0), 0u) << error.what();
    }
    // Only the two events of the table above are there, so the refused insert left no row.
    EXPECT_EQ(Count("from CarEvents"), 2);
}

TEST_F(EventsDb, UpdateMovesToListSeriesOnlyWhenItHasOne) {
    const int first = NewSeries(85);
    const int second = NewSeries(85);
    CCarEventsRef writer(0, 0, 85, 0, first);
    CCarEvent e;
    e.SetEventDate(kDay);
    e.SetEventType(CCarEvent::evPowerOff);
    writer.InsertToDB(&e);

    e.SetEventType(CCarEvent::evAntennaOff);
    CCarEventsRef noSeries(0, 0, 85, 0, 0);
    // This list names no series, so the new kind is stored, as 8, while the event stays with its
    // first series.
    noSeries.UpdateDB(e);
    EXPECT_EQ(Scalar("select SessionId || '/' || EventType from CarEvents where IDs = " + std::to_string(e.Id())),
              std::to_string(first) + "/8");
    CCarEventsRef other(0, 0, 85, 0, second);
    other.UpdateDB(e);
    EXPECT_EQ(Number("select SessionId from CarEvents where IDs = " + std::to_string(e.Id())), second);
    other.RemoveFromDB(e);
    EXPECT_EQ(Count("from CarEvents"), 0);
}

}  // namespace
