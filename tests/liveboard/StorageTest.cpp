// Car::CLastCarsDataStorage against a fixture database: which cars get entries, when points are
// read again, the 2100 bound, a shrinking id list during a pass, the stop, and a pass that fails
// without ending the thread.
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"
#include "liveboard/storage/LastCarsDataStorage.h"
#include "tests/liveboard/StorageRows.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Runs work on one thread of its own (its own pooled connection, as the storage's thread has).
class CWorker {
public:
    CWorker() : m_Thread([this] { Loop(); }) {}
    ~CWorker() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Cv.notify_all();
        m_Thread.join();
    }
    void Run(std::function<void()> work) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Work = std::move(work);
        m_Cv.notify_all();
        m_Cv.wait(lock, [this] { return !m_Work; });
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            m_Cv.wait(lock, [this] { return m_Quit || m_Work; });
            if (m_Work) {
                m_Work();
                m_Work = nullptr;
                m_Cv.notify_all();
                continue;
            }
            if (m_Quit) break;
        }
        DB::CConnectionPool::Instance().CloseThreadConnections(DB::CConnectionPool::Instance().ThreadKey());
    }
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::function<void()> m_Work;
    bool m_Quit = false;
    std::thread m_Thread;
};

using LiveBoardTest::AddPoint;
using LiveBoardTest::SetLastChanged;

class LastCarsDataStorageTest : public ::Test::CStationFixture {
protected:
    using CStorage = Car::CLastCarsDataStorage;

    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        // Every change test queries: the clock moves a second per question.
        m_Storage.SetChangeClock([this] { return m_Tick += std::chrono::seconds(1); });
        // Tomorrow: points newer than any 'now' stamp the inserts leave on their series.
        m_Base = Helper::DatePart(Helper::Now()).Val + 1 + 10.0 / 24;
    }

    bool Pass() {
        bool ok = false;
        m_Worker.Run([&] { ok = m_Storage.RunPass(); });
        return ok;
    }
    // A series row without points.
    static int AddEmptySeries(int car, int tracker, double time) {
        const int id = std::stoi(::Test::Scalar("select next value for DataSessionIdGen from rdb$database"));
        const std::string t = "'" + Helper::DateTimeToText(time) + "'";
        ::Test::Exec(
            "insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate, LastChanged) values (" +
            std::to_string(id) + ", " + std::to_string(tracker) + ", " + std::to_string(car) + ", " + t + ", " + t +
            ", " + t + ", " + t + ")");
        return id;
    }
    const CStorage::CLastCarData* Entry(const std::list<CStorage::CLastCarData>& list, int car) {
        for (const auto& e : list)
            if (e.CarId == car) return &e;
        return nullptr;
    }
    static double Lat(CStorage::CLastCarData entry) {
        SystemHelper::CCSGuard guard(entry.Data.Lock());
        return entry.Data.Begin() == entry.Data.End() ? 0 : entry.Data.Begin()->Latitude();
    }

    std::chrono::steady_clock::time_point m_Tick{};
    double m_Base = 0;
    CStorage m_Storage{1, false};
    CWorker m_Worker;
};

TEST_F(LastCarsDataStorageTest, EntriesAndReReadsFollowTheChangeTest) {
    const int noSeries = AddCar("Без серий");
    const int noPoints = AddCar("Без точек");
    const int live = AddCar("Газель");
    AddEmptySeries(noPoints, AddTracker(noPoints, "201"), m_Base - 1);
    const int tracker = AddTracker(live, "202");
    const int series = AddSeries(live, tracker, {{m_Base, 2256, 3345}, {m_Base + 1.0 / 1440, 2257, 3346}});
    m_Storage.SetCarIds({noSeries, noPoints, live});

    ASSERT_TRUE(Pass());
    auto list = m_Storage.LastCarsData();
    ASSERT_EQ(list.size(), 2u) << "a car without series gets no entry";
    EXPECT_EQ(list.front().CarId, noPoints);
    EXPECT_EQ(list.back().CarId, live);
    EXPECT_EQ(list.front().LastTime.Val, 0.0);
    EXPECT_EQ(list.front().Data.Count(), 0);
    EXPECT_NEAR(list.back().LastTime.Val, m_Base + 1.0 / 1440, 1e-8);
    EXPECT_NEAR(Lat(list.back()), 3346, 1e-4);
    auto counters = m_Storage.Counters();
    EXPECT_EQ(counters.ChangeTests, 3);
    EXPECT_EQ(counters.PointLoads, 2);

    // Unchanged: the car without points is read again, the live one is not.
    ASSERT_TRUE(Pass());
    counters = m_Storage.Counters();
    EXPECT_EQ(counters.ChangeTests, 6);
    EXPECT_EQ(counters.PointLoads, 3) << "points only for the car whose threshold stays 0";

    // A point written by another connection is not seen until its series' stamp moves past
    // the newest point read.
    const double next = m_Base + 2.0 / 1440;
    AddPoint(series, live, next, 3350, 2260);
    SetLastChanged(series, m_Base + 1.0 / 1440);
    ASSERT_TRUE(Pass());
    EXPECT_NEAR(Entry(m_Storage.LastCarsData(), live)->LastTime.Val, m_Base + 1.0 / 1440, 1e-8);
    SetLastChanged(series, next + 5.0 / 86400);
    ASSERT_TRUE(Pass());
    list = m_Storage.LastCarsData();
    EXPECT_NEAR(Entry(list, live)->LastTime.Val, next, 1e-8);
    EXPECT_NEAR(Lat(*Entry(list, live)), 3350, 1e-4);
    EXPECT_EQ(m_Storage.Counters().Errors, 0);
}

TEST_F(LastCarsDataStorageTest, PointsFromTheYear2100AreNeverTheNewest) {
    const int car = AddCar("Часы вперёд");
    const int only2100 = AddCar("Только 2100");
    const double y2100 = Helper::EncodeDate(2100, 1, 1);
    AddSeries(car, AddTracker(car, "301"), {{m_Base, 2256, 3345}, {y2100, 2300, 3400}, {y2100 + 30, 2301, 3401}});
    AddSeries(only2100, AddTracker(only2100, "302"), {{y2100, 2300, 3400}});
    m_Storage.SetCarIds({car, only2100});
    ASSERT_TRUE(Pass());
    auto list = m_Storage.LastCarsData();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NEAR(list.front().LastTime.Val, m_Base, 1e-8);
    EXPECT_NEAR(Lat(list.front()), 3345, 1e-4);
    EXPECT_EQ(list.back().Data.Count(), 0);
    EXPECT_EQ(list.back().LastTime.Val, 0.0);
}

TEST_F(LastCarsDataStorageTest, ShrinkingTheIdsDuringAPassEndsItAtTheNewSize) {
    std::vector<int> cars;
    for (int i = 0; i < 3; ++i) {
        cars.push_back(AddCar("Машина " + std::to_string(i)));
        AddSeries(cars.back(), AddTracker(cars.back(), "40" + std::to_string(i)), {{m_Base, 2256.0 + i, 3345}});
    }
    m_Storage.SetCarIds(cars);
    ASSERT_TRUE(Pass());
    ASSERT_EQ(m_Storage.LastCarsData().size(), 3u);
    const long tests = m_Storage.Counters().ChangeTests;

    m_Storage.SetCarHook([&](int index, int) {
        if (index == 0) m_Storage.SetCarIds({cars[2]});
    });
    ASSERT_TRUE(Pass());
    m_Storage.SetCarHook(nullptr);
    EXPECT_EQ(m_Storage.Counters().ChangeTests, tests + 1) << "the pass ends at the new size";
    auto list = m_Storage.LastCarsData();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().CarId, cars[2]);
    // The dropped cars keep their entries and are handed out again once watched.
    m_Storage.SetCarIds({cars[1], cars[0]});
    list = m_Storage.LastCarsData();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().CarId, cars[1]);
}

TEST_F(LastCarsDataStorageTest, FailedPassIsLoggedAndRetriedWithTheLastEntriesKept) {
    const int car = AddCar("Газель");
    AddSeries(car, AddTracker(car, "501"), {{m_Base, 2256, 3345}});
    m_Storage.SetCarIds({car});
    ASSERT_TRUE(Pass());
    ASSERT_FALSE(m_Storage.Health().Failing);

    auto& pool = DB::CConnectionPool::Instance();
    pool.CloseAll();
    pool.SetDatabaseName(Database().Folder() + "/missing.fdb");
    EXPECT_FALSE(Pass());
    EXPECT_FALSE(Pass());
    auto health = m_Storage.Health();
    EXPECT_TRUE(health.Failing);
    EXPECT_EQ(health.FailedPasses, 2);
    EXPECT_FALSE(health.LastError.empty());
    EXPECT_EQ(m_Storage.Counters().Errors, 2);
    ASSERT_EQ(m_Storage.LastCarsData().size(), 1u) << "the last positions stay";

    Database().SetUpPool();
    EXPECT_TRUE(Pass());
    health = m_Storage.Health();
    EXPECT_FALSE(health.Failing);
    EXPECT_EQ(health.FailedPasses, 0);
    EXPECT_GT(health.LastGoodPass.Val, 0.0);
}

// One car that cannot be read is skipped and logged; the others are read and the reader is
// not reported as failing.
TEST_F(LastCarsDataStorageTest, OneUnreadableCarDoesNotStopThePass) {
    std::vector<int> cars;
    for (int i = 0; i < 3; ++i) {
        cars.push_back(AddCar("Машина " + std::to_string(i)));
        AddSeries(cars.back(), AddTracker(cars.back(), "80" + std::to_string(i)), {{m_Base, 2256.0 + i, 3345}});
    }
    m_Storage.SetQueryHook([&](int car) {
        if (car == cars[1]) throw System::Exception("Ошибка чтения машины");
    });
    m_Storage.SetCarIds(cars);
    EXPECT_FALSE(Pass()) << "a car was not read";
    const auto list = m_Storage.LastCarsData();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().CarId, cars[0]);
    EXPECT_EQ(list.back().CarId, cars[2]);
    EXPECT_FALSE(m_Storage.Health().Failing);
    EXPECT_EQ(m_Storage.Counters().Errors, 1);
    m_Storage.SetQueryHook(nullptr);
    EXPECT_TRUE(Pass());
    EXPECT_EQ(m_Storage.LastCarsData().size(), 3u);
}

// The thread itself: it reads, survives a failing pass, and ends on a stop after its pause.
TEST_F(LastCarsDataStorageTest, ThreadReadsAndStopsCooperatively) {
    const int car = AddCar("Газель");
    AddSeries(car, AddTracker(car, "601"), {{m_Base, 2256, 3345}});
    CStorage storage(1);
    ASSERT_TRUE(storage.IsRunning());
    storage.SetCarIds({car});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (storage.LastCarsData().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(storage.LastCarsData().size(), 1u);

    EXPECT_TRUE(storage.StopMonitoring(1000, 10));
    EXPECT_FALSE(storage.IsRunning());
    EXPECT_EQ(storage.ExitCode().value_or(-1), 0);
    const long passes = storage.Counters().Passes;
    // A storage started now, with the same pause, makes two passes while the stopped one makes
    // none.
    CStorage running(1);
    running.SetCarIds({car});
    while (running.Counters().Passes < 2 && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(running.Counters().Passes, 2);
    EXPECT_EQ(storage.Counters().Passes, passes) << "no pass after the stop";
}

// A stop while a statement of the thread runs cancels that statement instead of waiting for it.
TEST_F(LastCarsDataStorageTest, StopCancelsTheStatementInFlight) {
    const int car = AddCar("Газель");
    AddSeries(car, AddTracker(car, "701"), {{m_Base, 2256, 3345}});
    CStorage storage(1, false);
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
    storage.SetQueryHook([&](int) {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr t = c->ReadTransaction();
        TIBSQL q(t->IBTransaction());
        q.SetSQL("select count(*) from rdb$types a, rdb$types b, rdb$types c, rdb$types d");
        started = true;
        try {
            q.ExecQuery();
        } catch (const EIBError& e) {
            cancelled = std::string(e.what()).find("cancel") != std::string::npos;
            throw;
        }
    });
    storage.SetCarIds({car});
    ASSERT_TRUE(storage.StartThread());
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The statement runs on the server: a cancel sent before it began would find nothing to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!::Test::StatementRunning("rdb$types a, rdb$types b") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(::Test::StatementRunning("rdb$types a, rdb$types b"));
    // Ten waits of a second would not cover the statement: only its cancel ends it in time.
    EXPECT_TRUE(storage.StopMonitoring(1000, 10));
    EXPECT_FALSE(storage.IsRunning());
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(storage.Health().Failing) << "a cancel on stop is not a database failure";
}

}  // namespace
