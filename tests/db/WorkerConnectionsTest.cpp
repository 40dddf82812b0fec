// A worker thread's connections are detached by the worker itself as its body ends, however it
// ends (returning, or throwing what the thread's frame catches and logs), not left in the pool
// for whichever thread walks it next (nor for the program's end).
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Helper/Thread.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

enum class EEnd { Returns, ThrowsAnError, ThrowsSomethingElse };

class CQueryWorker : public Helper::CThread {
public:
    explicit CQueryWorker(EEnd end) : m_End(end) {}
    std::string Result;

private:
    int WorkThread() override {
        Result = ::Test::Scalar("select count(*) from rdb$database");
        if (m_End == EEnd::ThrowsAnError) throw std::runtime_error("the worker's body failed after its query");
        if (m_End == EEnd::ThrowsSomethingElse) throw 42;
        return 0;
    }
    EEnd m_End;
};

class WorkerConnections : public Test::CDatabaseTest {};

TEST_F(WorkerConnections, AWorkersConnectionIsDetachedAsItsBodyEnds) {
    ASSERT_EQ(::Test::Scalar("select count(*) from rdb$database"), "1");
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    const struct {
        const char* Name;
        EEnd End;
    } rows[] = {
        {"its body returns", EEnd::Returns},
        {"its body throws an error", EEnd::ThrowsAnError},
        {"its body throws something else", EEnd::ThrowsSomethingElse},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::size_t own = pool.ConnectionCount();
        CQueryWorker worker(row.End);
        ASSERT_TRUE(worker.StartThread());
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (worker.IsRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(worker.IsRunning());
        EXPECT_EQ(worker.Result, "1");
        // Counted without walking the pool, which would tidy up after an ended thread itself.
        EXPECT_EQ(pool.ConnectionCount(), own);
        EXPECT_TRUE(worker.StopThread(Helper::CThread::INFINITE_WAIT, 1, false, false));
        // A body that throws is a fault of the program: its trap file is written, and taken here.
        EXPECT_EQ(::Test::TakeTraps("CThread::ThreadProc"), row.End == EEnd::Returns ? 0 : 1);
    }
}

}  // namespace
