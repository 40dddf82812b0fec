/*
 * Checks the critical section through its owner, its lock count and the lines it writes to the
 * log. The fixture sends the log to a file in a temporary folder, so a test can read back exactly
 * what the section wrote. Ordinary use must leave the log empty, while contention, a refused leave
 * and destruction while held must show up in it.
 */
#include "foundation/Log/Log.h"
#include "foundation/Log/LogTestHooks.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "tests/support/TempFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

class CriticalSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::CLogTestHooks hooks;
        hooks.logFileName = m_Dir.File("cs.log");
        Log::SetTestHooks(hooks);
    }
    void TearDown() override { Log::ResetTestHooks(); }
    std::string Content() const { return TestFiles::ReadAll(m_Dir.File("cs.log")); }
    // Polls until `what` appears in the log (the other thread writes it before it blocks).
    bool WaitForLine(const std::string& what) const {
        // With 1 ms of sleep a try this gives up after 10 seconds or a little more, so a line that
        // never comes ends in false instead of a hang.
        for (int i = 0; i < 10000; ++i) {
            if (Content().find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    ::Test::CTempFolder m_Dir{"torvel-fc"};
};

TEST_F(CriticalSectionTest, RecursiveEntryWritesNothing) {
    SystemHelper::CCriticalSection cs;
    {
        SystemHelper::CCSGuard outer(cs);
        SystemHelper::CCSGuard inner(cs);
        EXPECT_EQ(cs.LockCount(), 2);
        EXPECT_EQ(cs.Owner(), SystemHelper::CurrentThreadId());
    }
    // Both guards went with the block; owner 0 means that no thread holds the section.
    EXPECT_EQ(cs.Owner(), 0u);
    EXPECT_EQ(Content(), "");
}

TEST_F(CriticalSectionTest, ContentionWritesOneOwnerLineBeforeBlocking) {
    SystemHelper::CCriticalSection cs;
    cs.Enter();
    cs.Enter();
    std::atomic<bool> entered{false};
    // Needs no atomic: the other thread writes it, and this one reads it only after join.
    unsigned long waiter = 0;
    std::thread other([&] {
        waiter = SystemHelper::CurrentThreadId();
        SystemHelper::CCSGuard guard(cs);
        entered = true;
    });
    // The text starts after the thread id, which is the waiter's; the owner named in it is this
    // thread, with the two entries made above.
    const std::string line = ": [CCriticalSection::WriteOwnerToLog]: Заход в занятую критическую секцию. Owner: " +
                             TestFiles::Hex(SystemHelper::CurrentThreadId()) + ", LockCount: 2\r\n";
    // The result is kept and checked after join. Leaving the test early would destroy a joinable
    // std::thread, which ends the program.
    const bool logged = WaitForLine(line);
    EXPECT_FALSE(entered.load()) << "the waiter must block while the section is held";
    // Two entries need two leaves; after one the waiter would still block and join would never
    // return.
    cs.Leave();
    cs.Leave();
    other.join();
    EXPECT_TRUE(logged) << Content();
    EXPECT_TRUE(entered.load());
    const std::string log = Content();
    EXPECT_EQ(TestFiles::CountOf(log, "\r\n"), 1u) << log;
    // A bracket, eight hex digits and "]: " make the 12 characters.
    EXPECT_EQ(log.substr(0, 12), "[" + TestFiles::Hex(waiter) + "]: ") << "written by the waiting thread";
}

TEST_F(CriticalSectionTest, DestroyingAHeldSectionLogsOwnerAndCount) {
    auto cs = std::make_unique<SystemHelper::CCriticalSection>();
    cs->Enter();
    cs->Enter();
    cs.reset();
    const std::string log = Content();
    EXPECT_NE(
        log.find(": [CCriticalSection::WriteOwnerToLog]: Критическая секция осталась занята при удалении. Owner: " +
                 TestFiles::Hex(SystemHelper::CurrentThreadId()) + ", LockCount: 2\r\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(TestFiles::CountOf(log, "\r\n"), 1u);
}

TEST_F(CriticalSectionTest, FreeSectionDestroyedSilently) {
    { SystemHelper::CCriticalSection cs; }
    {
        SystemHelper::CCriticalSection cs;
        cs.Enter();
        cs.Leave();
    }
    EXPECT_EQ(Content(), "");
}

TEST_F(CriticalSectionTest, LeaveByANonOwnerIsRefusedAndLogged) {
    SystemHelper::CCriticalSection cs;
    cs.Enter();
    std::thread([&] { cs.Leave(); }).join();
    EXPECT_EQ(cs.Owner(), SystemHelper::CurrentThreadId()) << "the owner keeps the section";
    EXPECT_EQ(cs.LockCount(), 1);
    EXPECT_NE(Content().find("[CCriticalSection::Leave][E]"), std::string::npos);
    // Released by its owner, so that the destructor does not find the section held.
    cs.Leave();
}

// Many threads bumping one counter under the section: mutual exclusion holds.
TEST_F(CriticalSectionTest, ExcludesOtherThreads) {
    SystemHelper::CCriticalSection cs;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                SystemHelper::CCSGuard guard(cs);
                SystemHelper::CCSGuard again(cs);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads by 2000 rounds; the counter is a plain long, so overlapping increments could lose
    // some.
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(cs.Owner(), 0u);
}

}  // namespace
