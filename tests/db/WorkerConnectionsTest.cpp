// A worker thread's connections are detached by the worker itself as its body ends, not left in
// the pool for whichever thread walks it next (nor for the program's end).
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Helper/Thread.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

class CQueryWorker : public Helper::CThread {
public:
    std::string Result;

private:
    int WorkThread() override {
        Result = ::Test::Scalar("select count(*) from rdb$database");
        return 0;
    }
};

class WorkerConnections : public Test::CDatabaseTest {};

TEST_F(WorkerConnections, AWorkersConnectionIsDetachedAsItsBodyEnds) {
    ASSERT_EQ(::Test::Scalar("select count(*) from rdb$database"), "1");
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    const std::size_t own = pool.ConnectionCount();
    CQueryWorker worker;
    ASSERT_TRUE(worker.StartThread());
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (worker.IsRunning() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.Result, "1");
    // Counted without walking the pool, which would tidy up after an ended thread itself.
    EXPECT_EQ(pool.ConnectionCount(), own);
    EXPECT_TRUE(worker.StopThread(Helper::CThread::INFINITE_WAIT, 1, false, false));
}

}  // namespace
