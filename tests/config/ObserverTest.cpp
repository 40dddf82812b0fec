// The configuration manager's notices without ini file or database.
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ConfigObserver.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class RecordingObserver : public Config::IConfigObserver {
public:
    std::vector<std::string> calls;
    void OnConfigChanged() override { calls.push_back("changed"); }
    void OnConfigBeginUpdate() override { calls.push_back("begin"); }
    void OnConfigEndUpdate() override { calls.push_back("end"); }
};

TEST(ConfigObservers, BracketWithoutChangeGivesNoChangeNotice) {
    Config::CConfigMgr mgr;
    RecordingObserver o;
    mgr.AddObserver(&o);
    {
        Config::CConfigUpdateGuard guard(mgr);
        mgr.NotifyChanged();  // swallowed inside the bracket
    }
    EXPECT_EQ(o.calls, (std::vector<std::string>{"begin", "end"}));
}

TEST(ConfigObservers, TwiceAddedIsCalledTwiceAndRemovedAtOnce) {
    Config::CConfigMgr mgr;
    RecordingObserver o, other;
    mgr.AddObserver(&o);
    mgr.AddObserver(&other);
    mgr.AddObserver(&o);
    mgr.NotifyChanged();
    EXPECT_EQ(o.calls.size(), 2u);
    mgr.RemoveObserver(&o);
    mgr.NotifyChanged();
    EXPECT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(other.calls.size(), 2u);
}

// Whether the thread of this process sleeps (waits in the kernel) now.
bool Sleeps(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end != std::string::npos && line.size() > end + 2 && line[end + 2] == 'S';
}

// A notice of a worker is under way, its first observer held by the test; another thread removes
// the second observer meanwhile. The removal returns only once the notice is over: the removed
// observer is never called after its removal returned.
TEST(ConfigObservers, RemovalWaitsForANoticeOfAnotherThreadUnderWay) {
    Config::CConfigMgr mgr;
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
    struct CHeld : Config::IConfigObserver {
        std::function<void()> Changed;
        void OnConfigChanged() override { Changed(); }
        void OnConfigBeginUpdate() override {}
        void OnConfigEndUpdate() override {}
    } held, removed;
    std::atomic<bool> removalReturned{false};
    std::atomic<int> calledAfterRemoval{0}, calls{0};
    held.Changed = [&] {
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    };
    removed.Changed = [&] {
        ++calls;
        if (removalReturned) ++calledAfterRemoval;
    };
    mgr.AddObserver(&held);
    mgr.AddObserver(&removed);
    std::thread worker([&] { mgr.NotifyChanged(); });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return entered; });
    }
    std::atomic<pid_t> remover{0};
    std::thread removing([&] {
        remover = static_cast<pid_t>(::syscall(SYS_gettid));
        mgr.RemoveObserver(&removed);
        removalReturned = true;
    });
    // The notice goes on once the removal has returned, or waits for it (nothing else puts the
    // removing thread to sleep: the manager's lock is free).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!removalReturned && !(remover != 0 && Sleeps(remover) && !removalReturned) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    changed.notify_all();
    worker.join();
    removing.join();
    EXPECT_EQ(calls, 1) << "the notice's snapshot holds the observer";
    EXPECT_EQ(calledAfterRemoval, 0) << "called after its removal returned";
    mgr.NotifyChanged();
    EXPECT_EQ(calls, 1);
}

}  // namespace
