// CalcCore's queries on the shared lists: a tracker by its identifier, writing a list of
// events in the caller's transaction, the last events of two-state signals before a moment,
// and the series that holds a point.
#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/calccoredomain/DomainDb.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Device::CCarEvent;
using Device::CCarEventsRef;
using DomainTest::Exec;
using DomainTest::Scalar;
using DomainTest::Str;
using System::TDateTime;

// Runs the domain lists against a real test database and compares what they find or write with
// rows inserted by plain SQL. The helpers place cars, series and events on one fixed day, so every
// expected time can be read off the hour passed to them. Each test adds its car first, then the
// series or trackers that refer to it, then the events or points. The fixture empties the car
// table before each test, which lets the tests use fixed ids without meeting rows left by another.
const TDateTime kDay = Helper::EncodeDate(2020, 1, 1);

TDateTime At(int hour, int minute = 0) {
    return kDay + Helper::EncodeTime(hour, minute, 0, 0);
}

void AddCar(int car) {
    Exec("insert into Cars(IDs, Name) values (" + Str(car) + ", 'car " + Str(car) + "')");
}

// Each series gets the same dates, whatever its id. The LastChanged written here, 10:20:30 on 2
// January, is the value the SelectByPoint test expects back, so the two have to change together.
void AddSeries(int id, int car, int device) {
    Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, LastChanged) values (" + Str(id) + ", " +
         Str(device) + ", " + Str(car) + ", '2020-01-01 06:00:00', '2020-01-01 18:00:00', '2020-01-02 10:20:30')");
}

// The moment is split into parts and written as text to the whole second, so a fraction of a
// second would be lost on the way to the table. The id is chosen by the caller, which lets a test
// name the rows it expects.
void AddEvent(int id, int car, int series, TDateTime when, int kind) {
    const Helper::DateTimeParts p = Helper::DecodeDateTime(when);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
    Exec("insert into CarEvents(IDs, CarId, EventDate, EventType, SessionId, Artificial) values (" + Str(id) + ", " +
         Str(car) + ", '" + stamp + "', " + Str(kind) + ", " + Str(series) + ", 0)");
}

class DomainQueriesDb : public Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        Exec("delete from Cars");  // cascades to trackers, series, points and events
    }
};

TEST_F(DomainQueriesDb, FindByIdentifierExactlyAndFirstInOrder) {
    AddCar(1);
    const std::pair<int, const char*> trackers[] = {
        {11, "12345"}, {12, "ABC"}, {13, "777"}, {14, "777"}, {15, nullptr}};
    for (const auto& [id, identifier] : trackers) {
        Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (" + Str(id) + ", 1, 't', 1)");
        // Tracker 15 gets no parameter row at all, which is how the search for an empty identifier
        // comes to find it.
        if (identifier)
            Exec("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (" + Str(id) + ", " + Str(id) +
                 ", 1000, '" + identifier + "')");
    }
    struct Row {
        const char* Identifier;
        int Expected;  // 0: not found
    } rows[] = {
        {"ABC", 12}, {"abc", 0},  // case counts
        {"777", 13},              // the earlier of two
        {"1234", 0},              // no prefix match
        {"", 15},                 // a tracker without an identifier reads as empty
    };
    for (const Row& row : rows) {
        Torvel::CTorvelsRef list;  // not loaded yet: the search loads it
        auto it = list.FindByIdentifier(row.Identifier);
        // The end of the list is mapped to 0, which none of the trackers 11 to 15 uses, so "not
        // found" fits in the same column as an id.
        EXPECT_EQ(it == list.End() ? 0 : it->Id(), row.Expected) << '"' << row.Identifier << '"';
    }
}

// Keeps each progress report in the order it arrives, so a test can compare the whole sequence,
// including reports for events that were not written.
class CRecordingObserver : public CCarEventsRef::IInsertListObserver {
public:
    void OnInsertEvent(int index, int count) override { Calls.emplace_back(index, count); }
    std::vector<std::pair<int, int>> Calls;
};

// Id 0 marks an event that has no row yet and is to be inserted; any other id used here names an
// existing row to update.
CCarEvent Event(int id, TDateTime when, CCarEvent::enuEventType kind) {
    CCarEvent e(id);
    e.SetEventDate(when);
    e.SetEventType(kind);
    return e;
}

TEST_F(DomainQueriesDb, InsertListWritesFromInclusiveToExclusive) {
    AddCar(21);
    AddSeries(210, 21, 1);
    // Row 500 starts as ignition on at 12:00. The list below carries the same id with another kind
    // and 10:00, so an update shows in both columns.
    AddEvent(500, 21, 210, At(12), CCarEvent::evIgnitionOn);
    const TDateTime from = At(8), to = At(16);
    const std::list<CCarEvent> events = {
        Event(0, At(7), CCarEvent::evIgnitionOn),   // before the period: skipped
        Event(0, from, CCarEvent::evIgnitionOff),   // exactly at from: written
        Event(500, At(10), CCarEvent::evGPSBreak),  // has an id: its row is updated
        Event(0, to, CCarEvent::evPowerOff),        // exactly at to: ends the walk
        Event(0, At(9), CCarEvent::evAntennaOff),   // never reached
    };
    CCarEventsRef list(from, to, 21, 0, 210);
    CRecordingObserver observer;
    {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        list.InsertList(events, transaction.get(), from, to, &observer);
        transaction->Commit();
    }
    // A report comes for each event the walk looks at, with its index and the full count of 5.
    // Index 0 is reported though skipped, index 3 is the event at 16:00 that stops the walk, index
    // 4 is missing because it is never reached, and the closing {5, 5} marks the end.
    const std::vector<std::pair<int, int>> calls = {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {5, 5}};
    EXPECT_EQ(observer.Calls, calls);
    // One row is the updated 500 and the other is the event at 08:00. The events at 07:00, 16:00
    // and 09:00 leave no row.
    EXPECT_EQ(Scalar("select count(*) from CarEvents where CarId = 21"), "2");
    EXPECT_EQ(Scalar("select EventType || ' ' || EventDate from CarEvents where IDs = 500"),
              "5 2020-01-01 10:00:00.0000");
    EXPECT_EQ(Scalar("select EventType || ' ' || EventDate from CarEvents where IDs <> 500 and CarId = 21"),
              "3 2020-01-01 08:00:00.0000");
    for (const CCarEvent& e : events) {
        // The event at 10:00 came with id 500, so it is passed over here. The others still have id
        // 0, which shows that the id of an inserted row is not copied back into the caller's list.
        if (e.EventDate().Val != At(10).Val) {
            EXPECT_EQ(e.Id(), 0) << "the list is left as it was";
        }
    }
}

TEST_F(DomainQueriesDb, InsertListOfEventsBeforeThePeriodOnlyReportsProgress) {
    AddCar(22);
    AddSeries(220, 22, 1);
    CCarEventsRef list(At(8), At(16), 22, 0, 220);
    CRecordingObserver observer;
    {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        list.InsertList({Event(0, At(7), CCarEvent::evIgnitionOn)}, transaction.get(), At(8), At(16), &observer);
        transaction->Commit();
    }
    // The single event lies before the period, yet it is reported once as {0, 1}, followed by the
    // closing {1, 1}.
    EXPECT_EQ(observer.Calls, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_EQ(Scalar("select count(*) from CarEvents where CarId = 22"), "0");
}

TEST_F(DomainQueriesDb, LoadLastEventsBeforeGivesTheLastStateOfEachSignal) {
    AddCar(31);
    AddCar(32);
    AddSeries(310, 31, 1);
    AddSeries(320, 32, 1);
    AddEvent(1, 31, 310, At(7), CCarEvent::evIgnitionOff);
    AddEvent(2, 31, 310, At(8), CCarEvent::evIgnitionOn);
    AddEvent(3, 31, 310, At(9), CCarEvent::evIgnitionOff);  // after the moment
    AddEvent(4, 31, 310, At(6), CCarEvent::evAntennaOn);
    AddEvent(5, 31, 310, At(5), CCarEvent::evFuseTripped);
    AddEvent(6, 31, 310, At(5, 30), CCarEvent::evFuseNormal);
    AddEvent(7, 32, 320, At(8, 15), CCarEvent::evIgnitionOn);
    using Pair = std::pair<CCarEvent::enuEventType, CCarEvent::enuEventType>;
    const Pair ignition{CCarEvent::evIgnitionOn, CCarEvent::evIgnitionOff};
    const Pair antenna{CCarEvent::evAntennaOff, CCarEvent::evAntennaOn};
    const Pair fuse{CCarEvent::evFuseTripped, CCarEvent::evFuseNormal};
    const Pair tanker{CCarEvent::evTankerSensorOff, CCarEvent::evTankerSensorOn};
    struct Row {
        const char* Name;
        int Car;
        // Each pair names the two opposite states of one signal. The query gives at most one event
        // per pair, the newer of the two kinds.
        std::list<Pair> Pairs;
        std::vector<int> Ids;  // by time
    } rows[] = {
        {"ignition on at 08:00 is newer than off at 07:00", 31, {ignition}, {2}},
        {"one kind of a pair stored", 31, {antenna}, {4}},
        {"three signals", 31, {ignition, fuse, antenna}, {6, 4, 2}},
        {"nothing stored of the signal", 31, {tanker}, {}},
        {"another car's events stay out", 32, {ignition, antenna}, {7}},
        {"no pairs", 31, {}, {}},
    };
    for (const Row& row : rows) {
        // The list is built with an empty period and no series, so the moment and the pairs passed
        // to the call below do the selecting. For car 31 that moment, 08:30, leaves out the
        // ignition event at 09:00.
        CCarEventsRef list(0, 0, row.Car, 0, 0);
        list.LoadLastEventsBefore(At(8, 30), row.Pairs);
        // The list counts as loaded even when nothing was found or no pairs were asked for.
        EXPECT_TRUE(list.IsLoaded()) << row.Name;
        std::vector<std::pair<double, int>> got;
        for (auto it = list.Begin(); it != list.End(); ++it) got.emplace_back(it->EventDate().Val, it->Id());
        // Sorting by time frees the check from the order in which the list holds its events. Three
        // signals then give fuse at 05:30, antenna at 06:00 and ignition at 08:00: ids 6, 4, 2.
        std::sort(got.begin(), got.end());
        std::vector<int> ids;
        for (const auto& g : got) ids.push_back(g.second);
        EXPECT_EQ(ids, row.Ids) << row.Name;
    }
}

TEST_F(DomainQueriesDb, SelectByPointAimsTheCatalogueAtTheSeriesOfThePoint) {
    AddCar(41);
    AddSeries(410, 41, 7);
    // A second series of the same car and device with the same dates, so that only the point's own
    // SessionId can lead to 410.
    AddSeries(411, 41, 7);
    Exec("insert into DeviceData_1(IDs, CarId, SessionId, MeasureTime) values (5001, 41, 410, '2020-01-01 07:00:00')");

    Device::CDataSessionsRef list(41, 0, 0, 0);
    list.SelectByPoint(5001, 41);
    // SelectByPoint sets the selection without loading the list; the walk below is what brings the
    // series in.
    EXPECT_FALSE(list.IsLoaded());
    EXPECT_EQ(list.SessionId(), 410);
    EXPECT_EQ(list.DeviceId(), 7);
    EXPECT_EQ(list.CarId(), 41);
    EXPECT_DOUBLE_EQ(list.LastChanged().Val, Helper::EncodeDate(2020, 1, 2) + Helper::EncodeTime(10, 20, 30, 0));
    std::vector<int> ids;
    for (auto it = list.Begin(); it != list.End(); ++it) ids.push_back(it->Id());
    EXPECT_EQ(ids, std::vector<int>{410});

    // For a point that does not exist the series becomes 0, while the device 3 and the car given
    // at construction stay.
    Device::CDataSessionsRef other(41, 3, 0, 0);
    other.SelectByPoint(999999, 41);
    EXPECT_EQ(other.SessionId(), 0);
    EXPECT_EQ(other.DeviceId(), 3);
    EXPECT_EQ(other.CarId(), 41);
}

}  // namespace
