/*
 * Drives Helper::CThread through small workers whose bodies end in different ways, and checks
 * return values, exit codes, hook calls and the log. Most tests start a worker, stop it or poll
 * until it has ended, and then read the atomic counters and the log file in a temporary folder.
 * Two cases need more: self-deleting workers report through globals that outlive them, and the
 * failed thread start runs in a child process, because it limits the address space of the whole
 * process.
 */
#include "foundation/Helper/Thread.h"
#include "foundation/Log/LogTestHooks.h"
#include "foundation/Trap/Trap.h"
#include "tests/support/TempFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

namespace ThreadTest {

// IgnoresStop stands for a body that never looks at the stop event; it ends only through
// CWorker::Release.
enum class EBody { UntilStop, IgnoresStop, Returns7, Throws };

// Worker with a selectable body that counts the calls of its hooks. The counters are atomic
// because the body runs on the worker's thread while the test reads them from its own.
class CWorker : public Helper::CThread {
public:
    explicit CWorker(EBody body) : m_Body(body) {}
    // The order matters: Release first lets an IgnoresStop body finish, otherwise the unlimited
    // wait would never return. The stop is done here and not left to the base, because the body
    // uses m_Release and the overrides, which are gone once this destructor is over.
    ~CWorker() override {
        Release();
        StopThread(INFINITE_WAIT, 1, false, false);
    }

    void Release() { m_Release.Set(); }
    std::atomic<int> stopCalls{0};
    std::atomic<int> closeCalls{0};
    std::atomic<int> bodyRuns{0};
    using Helper::CThread::OwnEvent;

protected:
    int WorkThread() override {
        ++bodyRuns;
        switch (m_Body) {
            case EBody::UntilStop:
                StopEvent().Wait(-1);
                return 42;
            case EBody::IgnoresStop:
                m_Release.Wait(-1);
                return 5;
            case EBody::Returns7:
                return 7;
            case EBody::Throws:
                throw std::runtime_error("boom");
        }
        // Not reached for the four listed values; it gives the function a result on every path.
        return 0;
    }
    void OnStopThread() override { ++stopCalls; }
    void OnCloseThreadEvent() override { ++closeCalls; }

private:
    EBody m_Body;
    SystemHelper::CEvent m_Release;
};

class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::CLogTestHooks hooks;
        hooks.logFileName = m_Dir.File("thread.log");
        Log::SetTestHooks(hooks);
    }
    void TearDown() override { Log::ResetTestHooks(); }
    std::string Content() const { return TestFiles::ReadAll(m_Dir.File("thread.log")); }
    // Polls until the thread is no longer running and its exit code is set; both are needed, since
    // the tests read the code next. There is no time limit, so call it only after a successful
    // start and with a body that ends by itself.
    static void WaitEnded(const CWorker& w) {
        while (w.IsRunning() || !w.ExitCode()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ::Test::CTempFolder m_Dir{"torvel-fc"};
};

// Paths of the trap files written during a row; cleared per row so that the count belongs to that
// row alone.
std::vector<std::string> g_Reports;
void CollectReport(const char* path, bool) {
    g_Reports.emplace_back(path);
}

// A stop of 3 waits of 20 ms each gives up after 60 ms and returns false. The log then has three
// "20 ms" lines and, only if a kill was asked for, one line with the class name and the total of
// 60. The thread keeps running in every row.
TEST_F(ThreadTest, StopOfABodyThatIgnoresTheStopEvent) {
    struct Row {
        const char* name;
        bool kill;
        bool dump;
    };
    const Row rows[] = {{"no kill: left running", false, false},
                        {"kill asked: logged, still not killed", true, false},
                        {"kill and dump: the thread's stack is recorded", true, true}};
    SystemHelper::InstallTrapHandler();
    SystemHelper::SetTrapReporter(CollectReport);
    for (const Row& row : rows) {
        std::remove(m_Dir.File("thread.log").c_str());
        g_Reports.clear();
        // A new worker per row keeps the counters at zero; if an assertion leaves the test early,
        // its destructor still releases and joins the thread.
        CWorker w(EBody::IgnoresStop);
        ASSERT_TRUE(w.StartThread());
        const std::string tid = TestFiles::Hex(w.ThreadId());
        EXPECT_FALSE(w.StopThread(20, 3, row.kill, row.dump)) << row.name;
        EXPECT_TRUE(w.IsRunning()) << row.name;
        EXPECT_FALSE(w.ExitCode()) << row.name;
        EXPECT_EQ(w.stopCalls.load(), 1);
        const std::string log = Content();
        EXPECT_EQ(TestFiles::CountOf(log, "[CThread::StopThread]: Поток " + tid + " (handle: "), 3u) << log;
        EXPECT_EQ(TestFiles::CountOf(log, ") не останавливается в течение 20 мс...\r\n"), 3u) << log;
        const std::string forced = "[CThread::StopThread][ThreadTest::CWorker]: Поток " + tid;
        EXPECT_EQ(TestFiles::CountOf(log, forced), row.kill ? 1u : 0u) << log;
        if (row.kill) {
            EXPECT_NE(log.find(") не останавливается в течение 60 мс. "), std::string::npos) << log;
        }
        // This has to be an assertion, because g_Reports[0] is read right after it.
        ASSERT_EQ(g_Reports.size(), row.dump ? 1u : 0u) << row.name;
        if (row.dump) {
            const std::string trap = TestFiles::ReadAll(g_Reports[0]);
            std::remove(g_Reports[0].c_str());
            EXPECT_NE(g_Reports[0].find("/StackTrap_"), std::string::npos);
            EXPECT_NE(trap.find("thread " + std::to_string(w.ThreadId()) + ","), std::string::npos) << trap;
        }
        // A failed stop leaves the object usable: once released, the body can be waited for. Exit
        // code 5 is the body's own return value, which proves that the thread was not ended by
        // force.
        w.Release();
        EXPECT_TRUE(w.StopThread(Helper::CThread::INFINITE_WAIT, 1, false, false));
        EXPECT_EQ(w.ExitCode(), 5) << "the body ended by itself";
        EXPECT_EQ(w.closeCalls.load(), 1);
    }
    SystemHelper::SetTrapReporter(nullptr);
}

TEST_F(ThreadTest, CooperativeStopEndsWithinTheWait) {
    CWorker w(EBody::UntilStop);
    ASSERT_TRUE(w.StartThread());
    EXPECT_TRUE(w.IsRunning());
    // 10000 ms is only an upper bound; the body wakes on the stop event and returns 42, so no
    // "does not stop" line may appear in the log.
    EXPECT_TRUE(w.StopThread(10000, 3, false, false));
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.ExitCode(), 42);
    EXPECT_EQ(w.stopCalls.load(), 1);
    EXPECT_EQ(w.closeCalls.load(), 1);
    EXPECT_EQ(Content().find("не останавливается"), std::string::npos);
}

TEST_F(ThreadTest, ExitCodeOfTheBody) {
    struct Row {
        const char* name;
        EBody body;
        int exitCode;
    };
    // An exception leaving the body is caught by the thread procedure and becomes exit code -1;
    // the close hook still runs once.
    const Row rows[] = {{"returns 7", EBody::Returns7, 7}, {"throws", EBody::Throws, -1}};
    for (const Row& row : rows) {
        // The thrown error is logged; skipped, it leaves no trap file beside the program.
        if (row.body == EBody::Throws) SystemHelper::SkipNextTrap();
        CWorker w(row.body);
        ASSERT_TRUE(w.StartThread());
        WaitEnded(w);
        EXPECT_EQ(w.ExitCode(), row.exitCode) << row.name;
        EXPECT_EQ(w.closeCalls.load(), 1) << row.name;
    }
    EXPECT_NE(Content().find("[CThread::ThreadProc][E]: Exception boom\r\n"), std::string::npos) << Content();
}

TEST_F(ThreadTest, StopOfAnEndedThreadSignalsNothing) {
    CWorker w(EBody::Returns7);
    ASSERT_TRUE(w.StartThread());
    WaitEnded(w);
    // Even with kill and dump asked for, stopping an ended thread succeeds at once: no stop hook
    // is called and the stop event stays unset.
    EXPECT_TRUE(w.StopThread(10, 1, true, true));
    EXPECT_EQ(w.stopCalls.load(), 0);
    EXPECT_FALSE(w.OwnEvent().IsSet());
}

TEST_F(ThreadTest, RestartLogsEachThread) {
    CWorker w(EBody::Returns7);
    ASSERT_TRUE(w.StartThread());
    WaitEnded(w);
    // Taken before the second start, after which ThreadId is expected to name the new thread.
    const unsigned long first = w.ThreadId();
    ASSERT_TRUE(w.StartThread());
    WaitEnded(w);
    EXPECT_EQ(w.bodyRuns.load(), 2);
    const std::string log = Content();
    const std::string head = "[CThread::StartThread][ThreadTest::CWorker]: Запуск потока ";
    EXPECT_EQ(TestFiles::CountOf(log, head), 2u) << log;
    EXPECT_NE(log.find(head + TestFiles::Hex(first) + " (handle: "), std::string::npos);
    EXPECT_NE(log.find(head + TestFiles::Hex(w.ThreadId()) + " (handle: "), std::string::npos);
}

TEST_F(ThreadTest, StartWhileRunningIsRefused) {
    CWorker w(EBody::UntilStop);
    ASSERT_TRUE(w.StartThread());
    EXPECT_FALSE(w.StartThread());
    // The body may not have begun yet, so 0 and 1 are both valid here. After the stop it must be
    // exactly 1: the refused start ran no second body.
    EXPECT_EQ(w.bodyRuns.load() <= 1, true);
    EXPECT_TRUE(w.StopThread(10000, 1, false, false));
    EXPECT_EQ(w.bodyRuns.load(), 1);
}

// Globals and not members, because the test reads them after the worker has been destroyed.
std::atomic<bool> g_PlainBodyStarted{false};
std::atomic<bool> g_PlainBodyEnded{false};

// A derived class that leaves the stop to the base destructor (the body must have begun: once
// the derived part is gone, its body can no longer be called).
class CPlainWorker : public Helper::CThread {
protected:
    int WorkThread() override {
        g_PlainBodyStarted = true;
        StopEvent().Wait(-1);
        g_PlainBodyEnded = true;
        return 0;
    }
};

TEST_F(ThreadTest, BaseDestructorStopsAndWaitsForTheBody) {
    auto w = std::make_unique<CPlainWorker>();
    ASSERT_TRUE(w->StartThread());
    while (!g_PlainBodyStarted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Only the base destructor can stop this worker. It must return after the body has ended, so
    // the flag is already set on the next line.
    w.reset();
    EXPECT_TRUE(g_PlainBodyEnded.load());
    EXPECT_EQ(Content().find("не останавливается"), std::string::npos);
}

// Counts destructor runs; it cannot live in the object, which no longer exists when the count is
// read.
std::atomic<int> g_SelfDeleted{0};

// Deletes itself when its body ends, as fire-and-forget workers do; the body ends at once, so it
// races its own start.
class CSelfDeleting : public Helper::CThread {
public:
    // The last step is handed to the base and runs after the close hook has deleted the object, so
    // it must not touch the worker.
    explicit CSelfDeleting(std::function<void()> lastStep) { SetLastStep(std::move(lastStep)); }
    ~CSelfDeleting() override { ++g_SelfDeleted; }

protected:
    int WorkThread() override { return 0; }
    // Needs an object made with new, and nothing may use the worker after this call, the starter
    // included.
    void OnCloseThreadEvent() override { delete this; }
};

// Starts 300 workers whose bodies return at once, so a worker may be deleted while StartThread is
// still returning to the caller; the start must not depend on the object surviving.
TEST(ThreadLastStep, SelfDeletingWorkersStartSafelyAndTheLastStepComesAfterTheDelete) {
    constexpr int kWorkers = 300;
    std::atomic<int> lastSteps{0};
    std::atomic<int> early{0};
    for (int i = 0; i < kWorkers; ++i) {
        // Read before the worker exists. If it is 10 and the last step still sees 10, this
        // worker's destructor cannot have run yet, and the step counts as early.
        const int deletedBefore = g_SelfDeleted.load();
        auto* worker = new CSelfDeleting([&, deletedBefore] {
            if (g_SelfDeleted.load() <= deletedBefore) ++early;
            ++lastSteps;
        });
        ASSERT_TRUE(worker->StartThread());
    }
    // The last steps write to this function's local counters, so the test waits for all of them,
    // checking every 5 ms up to about ten seconds.
    for (int waited = 0; lastSteps.load() < kWorkers && waited < 10000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(lastSteps.load(), kWorkers);
    EXPECT_EQ(g_SelfDeleted.load(), kWorkers);
    EXPECT_EQ(early.load(), 0) << "a last step ran before its object was deleted";
}

// Runs in a fresh process (no thread stacks cached from earlier tests) whose address space is
// too small for another thread's stack: the start fails and the object is not running.
TEST(ThreadCreation, FailureIsReportedAsNotRunning) {
    // Only the child has this variable, so the same test takes this branch there and the launching
    // branch in the parent. The branch leaves through _exit and never reaches the fork below.
    if (const char* log = std::getenv("TORVEL_THREAD_FAIL_LOG")) {
        Log::CLogTestHooks hooks;
        hooks.logFileName = log;
        Log::SetTestHooks(hooks);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        // The first field of statm is the size of the address space in pages. The limit is that
        // size in bytes plus 4 MiB, which leaves room for small allocations but not for a thread
        // stack.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (4u << 20);
        rlimit rl{limit, limit};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &rl), 0);
        CWorker w(EBody::Returns7);
        // Each outcome gets its own exit status for the parent: 3 if the thread started, 4 if it
        // is reported as running, 5 if the stop fails, and 0 if all is as expected.
        const bool started = w.StartThread();
        const bool running = w.IsRunning();
        ::_exit(started ? 3 : running ? 4 : w.StopThread(10, 1, false, false) ? 0 : 5);
    }
    ::Test::CTempFolder dir{"torvel-fc"};
    const std::string log = dir.File("fail.log");
    // fork copies the parent's state, cached stacks included; the exec that follows replaces it,
    // and the filter limits the child to this one test. Status 127 means the exec itself failed.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("TORVEL_THREAD_FAIL_LOG", log.c_str(), 1);
        TestFiles::QuietStdout();
        ::execl("/proc/self/exe", "test_foundation_core", "--gtest_filter=ThreadCreation.FailureIsReportedAsNotRunning",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so this is checked before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: started, 4: reported running, 5: stop waited";
    EXPECT_NE(TestFiles::ReadAll(log).find("[CThread::StartThread][ThreadTest::CWorker][E]: "), std::string::npos);
}

}  // namespace ThreadTest
