// The storage thread through a Firebird server on loopback that is killed and started again:
// the thread survives, reports the failure, and the data flow resumes.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "liveboard/storage/LastCarsDataStorage.h"
#include "tests/liveboard/StorageRows.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/LogLines.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Checks that Car::CLastCarsDataStorage lives through the death and restart of its Firebird
// server, once while watching a car and once with an empty list. Each test starts a private
// server, creates a database on it and points the process-wide connection pool there, and only
// then constructs the storage, whose thread starts by itself. The test then kills and restarts the
// server and follows the thread from outside, polling its health, counters and last positions. The
// storage is stopped before the pool is closed, and the pool before the server object goes.
bool WaitFor(const std::function<bool()>& condition, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tried before the deadline is looked at, so one that already holds succeeds
    // at once, and a late one gets a last try after the final sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A point of the series that the storage thread sees as new.
void AddPoint(int series, int car, double time, double lat) {
    LiveBoardTest::AddPoint(series, car, time, lat, 2256);
    // Inserting leaves a 'now' stamp on the series, so the mark is set afterwards; it must pass
    // the newest point already read, or the thread will not read the points again.
    LiveBoardTest::SetLastChanged(series, time);
}

double NewestLat(Car::CLastCarsDataStorage& storage) {
    auto list = storage.LastCarsData();
    if (list.empty()) return 0;
    auto& data = list.front().Data;
    SystemHelper::CCSGuard guard(data.Lock());
    return data.Begin() == data.End() ? 0 : data.Begin()->Latitude();
}

// Passes go on through the outage, each failing; the next pass after the restart reads again.
// The outage is logged once where it is met (the pool's loss and restore, the storage's failure
// and recovery), not once per pass.
TEST(WorkerOutage, LiveBoardStorageReadsAgainAfterARestartAndLogsTheOutageOnce) {
    ::Test::CTempFolder folder("torvel-lbsrv");
    ::Test::CFirebirdServer server(folder.Path().string());
    server.Start();
    const std::string connection = server.ConnectionString(folder.File("lb.fdb"));
    ASSERT_TRUE(DB::CDBUpdater::CreateDatabase(connection, server.User(), server.Password(), false, nullptr));
    auto& pool = DB::CConnectionPool::Instance();
    ::Test::PointPoolAt(connection, server.User(), server.Password());

    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    ::Test::Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (1, 1, 'Торвел 1', 1)");
    // Midnight tomorrow, counted in days, so the points are newer than any 'now' stamp; 1.0 / 1440
    // is one minute, which puts the two points at 00:01 and 00:02.
    const double base = Helper::DatePart(Helper::Now()).Val + 1;
    ::Test::Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, LastChanged) values (1, 1, 1, '" +
                 Helper::DateTimeToText(base) + "', '" + Helper::DateTimeToText(base) + "', '" +
                 Helper::DateTimeToText(base) + "')");
    AddPoint(1, 1, base + 1.0 / 1440, 3301);

    {
        Car::CLastCarsDataStorage storage(1);
        storage.SetPauseMs(100);
        storage.SetCarIds({1});
        ASSERT_TRUE(WaitFor([&] { return std::fabs(NewestLat(storage) - 3301) < 1e-6; }))
            << storage.Health().LastError << " passes " << storage.Counters().Passes << " tests "
            << storage.Counters().ChangeTests << " loads " << storage.Counters().PointLoads << " lat "
            << NewestLat(storage) << " entries " << storage.LastCarsData().size();

        const ::Test::CLogLines log;
        server.Kill();
        // Ten failures in a row give weight to the single log lines expected below: one line per
        // pass would show up as ten.
        ASSERT_TRUE(WaitFor([&] { return storage.Health().FailedPasses >= 10; })) << "passes go on failing";
        EXPECT_TRUE(storage.IsRunning()) << "the thread lives on";
        EXPECT_NEAR(NewestLat(storage), 3301, 1e-6) << "the last positions stay";

        server.Start();
        // This thread's own connections date from before the kill and must go before AddPoint
        // writes; the storage's thread is left to reconnect by itself.
        pool.CloseThreadConnections(pool.ThreadKey());
        AddPoint(1, 1, base + 2.0 / 1440, 3302);
        EXPECT_TRUE(WaitFor([&] { return std::fabs(NewestLat(storage) - 3302) < 1e-6; })) << "the data flow resumes";
        EXPECT_TRUE(WaitFor([&] { return !storage.Health().Failing; }));
        EXPECT_GE(storage.Counters().Errors, 10);
        EXPECT_TRUE(storage.StopMonitoring(1000, 10));

        const unsigned long worker = storage.ThreadId();
        // Only the worker's lines count, so the test thread's own use of the pool does not disturb
        // the numbers; the zero means the outage is not blamed on a single car.
        const std::string wrong = log.Mismatches(
            {
                {"DB Connection lost. Try to reconnect... ", 1},
                {"DB Connection restore", 1},
                {"[CLastCarsDataStorage::WorkThread][E]: Не удалось прочитать данные машин: ", 1},
                {"[CLastCarsDataStorage::WorkThread]: Чтение данных машин восстановлено после ", 1},
                {"[CLastCarsDataStorage::RefreshCar][E]: ", 0},
            }, worker);
        EXPECT_EQ(wrong, "");
    }
    pool.CloseAll();
}

TEST(LastCarsDataStorageServer, WatchingNoCarTheOutageIsReportedAndItsEnd) {
    ::Test::CTempFolder folder("torvel-lbsrv");
    ::Test::CFirebirdServer server(folder.Path().string());
    server.Start();
    const std::string connection = server.ConnectionString(folder.File("lb.fdb"));
    ASSERT_TRUE(DB::CDBUpdater::CreateDatabase(connection, server.User(), server.Password(), false, nullptr));
    auto& pool = DB::CConnectionPool::Instance();
    ::Test::PointPoolAt(connection, server.User(), server.Password());
    {
        Car::CLastCarsDataStorage storage(1);
        // With no car there are no points to read, yet the passes must still notice a lost link.
        storage.SetCarIds({});
        ASSERT_TRUE(WaitFor([&] { return storage.Counters().Passes > 2; }));
        EXPECT_FALSE(storage.Health().Failing);

        server.Kill();
        ASSERT_TRUE(WaitFor([&] { return storage.Health().Failing; })) << "the lost link is reported";
        EXPECT_FALSE(storage.Health().LastError.empty());

        server.Start();
        // Nothing is written or reset here: the thread must find the server again unaided.
        EXPECT_TRUE(WaitFor([&] { return !storage.Health().Failing; })) << storage.Health().LastError;
        EXPECT_TRUE(storage.StopMonitoring(1000, 10));
    }
    pool.CloseAll();
}

}  // namespace
