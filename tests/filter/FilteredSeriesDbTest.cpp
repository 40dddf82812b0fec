// The filtered series against a database: ids and order kept, the car's parameters read, a
// second refresh reads the database rather than the source, and one unreadable parameter does
// not stop the cleaning.
#include "domain/filter/FilteredDataSession.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Device::CDataSession;
using Device::CDeviceData;
using Device::CFilteredDataSession;

const double kDay = 43831.0;  // 2020-01-01
const double kMinute = 1.0 / 1440;

using Test::Exec;

// A car with a stored series; returns the series id.
int NewCarSeries(int car) {
    Exec("insert into Cars(IDs, Name) values (" + std::to_string(car) + ", 'car " + std::to_string(car) + "')");
    Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (" + std::to_string(car * 10) +
         ", 1, " + std::to_string(car) + ", '2020-01-01 00:00:00', '2020-01-02 00:00:00')");
    return car * 10;
}

// Stores points a minute apart; level 100 with a two-point spike to 150 at minutes 5 and 6.
void StorePoints(int car, int session, int from, int count) {
    CDataSession writer(session);
    writer.SetCarId(car);
    for (int i = from; i < from + count; ++i) {
        CDeviceData p(0);
        p.SetTime(kDay + i * kMinute);
        p.SetTimePeriod(60);
        p.SetLevel1(i == 5 || i == 6 ? 150 : 100 + (i % 3));
        p.SetEngine(i % 4 != 0);
        p.SetPath(i % 4 != 0 ? 500 : 0);
        p.SetLatitude(3300 + i * 0.01);
        p.SetLongitude(2200 + i * 0.01);
        writer.InsertToDB(&p);
    }
}

class FilteredSeriesDb : public ::Test::CDatabaseTest {};

TEST_F(FilteredSeriesDb, RefreshKeepsIdsAndOrderAndRereadsTheDatabase) {
    const int car = 31, session = NewCarSeries(car);
    StorePoints(car, session, 0, 20);

    CDataSession raw(kDay, kDay + 1, car, 0);
    ASSERT_EQ(raw.Count(), 20);
    CFilteredDataSession filtered(&raw);
    ASSERT_EQ(filtered.Count(), 20);
    EXPECT_EQ(filtered.Source(), nullptr);
    EXPECT_EQ(filtered.CarId(), car);
    auto r = raw.Begin();
    for (auto f = filtered.Begin(); f != filtered.End(); ++f, ++r) {
        EXPECT_EQ(f->Id(), r->Id());
        EXPECT_DOUBLE_EQ(f->Time(), r->Time());
        EXPECT_LT(f->Level1(), 110) << "spike removed and smoothed at minute " << (f->Time() - kDay) / kMinute;
        if (!f->Engine()) {
            EXPECT_EQ(f->Path(), 0);
        }
    }
    EXPECT_NE(filtered.Find(raw.Begin()->Id()), filtered.End());

    // A point stored later reaches the filtered series at its next refresh, not the source.
    StorePoints(car, session, 20, 1);
    EXPECT_EQ(filtered.Refresh(), 21);
    EXPECT_EQ(raw.Count(), 20);
}

TEST_F(FilteredSeriesDb, CarParametersDriveTheCleaning) {
    struct Row {
        const char* Name;
        std::vector<std::pair<int, std::string>> Params;
        bool LevelsAsStored;
    } rows[] = {
        {"no spike filter, window 0: levels as stored", {{25, "0"}, {14, "00:00:00"}}, true},
        {"defaults: spike removed", {}, false},
        // A window text that cannot be read is logged and the default window used.
        {"unreadable window", {{14, "0.5"}, {25, "0"}}, false},
    };
    int car = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ++car;
        const int session = NewCarSeries(car);
        StorePoints(car, session, 0, 12);
        for (const auto& [key, text] : row.Params)
            Config::CConfigMgr::Instance().SetCarParam(car, key, text, Config::CConfigMgr::AllUsersId);

        CDataSession raw(kDay, kDay + 1, car, 0);
        CFilteredDataSession filtered(&raw);
        ASSERT_NO_THROW(filtered.Refresh());
        ASSERT_EQ(filtered.Count(), 12);
        bool same = true;
        auto r = raw.Begin();
        for (auto f = filtered.Begin(); f != filtered.End(); ++f, ++r) same = same && f->Level1() == r->Level1();
        EXPECT_EQ(same, row.LevelsAsStored);
    }
}

TEST_F(FilteredSeriesDb, SeriesFromIdReadsItsPoints) {
    const int car = 52, session = NewCarSeries(car);
    StorePoints(car, session, 0, 3);
    CFilteredDataSession byId(session);
    byId.SetCarId(car);
    EXPECT_EQ(byId.Count(), 3);
    // A copy of a loaded series keeps its points without reading again.
    CFilteredDataSession copy(static_cast<const CDataSession&>(byId));
    EXPECT_TRUE(copy.IsLoaded());
    EXPECT_EQ(copy.Count(), 3);
}

// Points not stored yet all have id 0; the cleaning must keep every one of them, in order, and
// pin each engine-off point to the engine-on point just before it, not to one sharing its id.
class CUnstoredPoints : public CDataSession {
public:
    explicit CUnstoredPoints(int car) {
        SetCarId(car);
        SetLoaded(true);
    }
    void RefreshFromDB() override {}
    void Add(const CDeviceData& p) { AppendItem(p); }
};

TEST_F(FilteredSeriesDb, UnstoredSourcePointsAreCleanedByPosition) {
    const int car = 61;
    Exec("insert into Cars(IDs, Name) values (61, 'car 61')");
    // No drift suppression: positions then come from the engine step alone.
    for (int key : {21, 23}) Config::CConfigMgr::Instance().SetCarParam(car, key, "0", Config::CConfigMgr::AllUsersId);
    CUnstoredPoints source(car);
    const bool engine[] = {true, false, false, true, false, true};
    for (int i = 0; i < 6; ++i) {
        CDeviceData p(0);
        p.SetTime(kDay + i * kMinute);
        p.SetTimePeriod(60);
        p.SetEngine(engine[i]);
        p.SetPath(engine[i] ? 500 : 0);
        p.SetLatitude(3300 + i);
        p.SetLongitude(2200 + i);
        p.SetLevel1(100);
        source.Add(p);
    }
    CFilteredDataSession filtered(&source);
    ASSERT_EQ(filtered.Count(), 6);
    const double expectedLatitude[] = {3300, 3300, 3300, 3303, 3303, 3305};
    int i = 0;
    for (auto f = filtered.Begin(); f != filtered.End(); ++f, ++i) {
        EXPECT_DOUBLE_EQ(f->Time(), kDay + i * kMinute) << i;
        EXPECT_EQ(f->Engine(), engine[i]) << i;
        EXPECT_DOUBLE_EQ(f->Latitude(), expectedLatitude[i]) << i;
        EXPECT_DOUBLE_EQ(f->Level1(), 100) << i;
        if (!engine[i]) {
            EXPECT_EQ(f->Path(), 0) << i;
        }
    }
}

// A database that loses the car's point table: its own suite, so that no other test sees it.
class FilteredSeriesReadFailure : public ::Test::CDatabaseTest {};

TEST_F(FilteredSeriesReadFailure, FailedRefreshKeepsThePreviousPoints) {
    const int car = 77, session = NewCarSeries(car);
    StorePoints(car, session, 0, 8);
    CFilteredDataSession filtered(0);
    filtered.SetPeriod(kDay, kDay + 1);
    filtered.SetCarId(car);
    ASSERT_EQ(filtered.Count(), 8);
    std::vector<int> ids;
    for (auto f = filtered.Begin(); f != filtered.End(); ++f) ids.push_back(f->Id());

    DB::CConnectionPool::Instance().Connection()->Disconnect();
    Exec("drop table DeviceData_7");
    EXPECT_ANY_THROW(filtered.Refresh());
    EXPECT_TRUE(filtered.IsLoaded());
    std::vector<int> after;
    for (auto f = filtered.Begin(); f != filtered.End(); ++f) after.push_back(f->Id());
    EXPECT_EQ(after, ids);

    // A series that was never loaded stays unloaded and tries again at its next use.
    CFilteredDataSession fresh(0);
    fresh.SetPeriod(kDay, kDay + 1);
    fresh.SetCarId(car);
    EXPECT_ANY_THROW(fresh.Count());
    EXPECT_FALSE(fresh.IsLoaded());
}

}  // namespace
