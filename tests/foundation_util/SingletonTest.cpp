/*
 * Exercises singleton creation and destruction across an executable and a loaded module, then the
 * destroy stack, object lifetime and creation lock within the executable alone. The cross-module
 * test calls C symbols and compares addresses and stack counts on both sides. Later tests that
 * count or run destroy callbacks first take a CDestroyStackScope, so their counts start at zero
 * and running the stack destroys nothing of other tests. Callbacks log their order in g_Order,
 * which those tests clear first. A destroyed singleton stays refused for the rest of the process,
 * so each lifetime test has its own probe class.
 */
#include "SingletonProbes.h"

#include "foundation/Customs/Customs.h"
#include "foundation/Helper/Module.h"
#include "foundation/Singleton/ClassLevelLockable.h"
#include "foundation/Singleton/DestroyStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <latch>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ZrxTest {
const char* ModuleTag() { return "executable"; }
}  // namespace ZrxTest

namespace {

// Empties this module's destroy stack for one test and puts the saved one back afterwards, so
// that the singletons of other tests keep their callbacks.
class CDestroyStackScope {
public:
    // The initialiser copies the stack before the body zeroes the live count; the other order
    // would save an empty stack.
    CDestroyStackScope() : m_Saved(zrx::GetDestroyStack()) { zrx::GetDestroyStack().count = 0; }
    // Overwrites the whole stack, so a callback the test registered but did not run is dropped.
    // Tests that create singletons therefore run the callbacks themselves.
    ~CDestroyStackScope() { zrx::GetDestroyStack() = m_Saved; }

private:
    zrx::DestroyStack m_Saved;
};

template <class F>
F Symbol(void* module, const char* name) {
    // F has to be the export's exact function pointer type, since neither dlsym nor the cast
    // checks it.
    void* p = ::dlsym(module, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
}

TEST(SingletonAcrossModules, ModuleAndExecutableShareProcessWideAndNotLocalObjects) {
    // RTLD_NOW makes an unresolved function fail here rather than at its first call, and
    // RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded later.
    void* module = ::dlopen(TEST_SINGLETON_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    // Kept loaded: the executable adopts an object the module owns.
    auto moduleShared = Symbol<void* (*)()>(module, "TestModule_Shared");
    auto moduleLocal = Symbol<void* (*)()>(module, "TestModule_Local");
    auto moduleCustoms = Symbol<void* (*)()>(module, "TestModule_Customs");
    auto moduleCustomsFile = Symbol<const char* (*)()>(module, "TestModule_CustomsFileName");
    auto moduleStackCount = Symbol<int (*)()>(module, "TestModule_DestroyStackCount");
    auto moduleRunDestroy = Symbol<void (*)()>(module, "TestModule_RunDestroyCallbacks");
    auto moduleLocalError = Symbol<const char* (*)()>(module, "TestModule_LocalError");
    auto moduleHandle = Symbol<void* (*)()>(module, "TestModule_Handle");

    // The plug-in asks first: it creates the object and stores it in the executable's cell.
    const int moduleStackBefore = moduleStackCount();
    void* fromModule = moduleShared();
    // The creator registers the destroy callback, so the module's own stack grows by one although
    // the cell is the executable's.
    EXPECT_EQ(moduleStackCount(), moduleStackBefore + 1);
    EXPECT_EQ(static_cast<void*>(ZrxTest::g_SharedProbe), fromModule);

    // The executable picks the same object up and registers no destroy callback for it.
    const int exeStackBefore = zrx::GetDestroyStack().count;
    ZrxTest::CSharedProbe& fromExe = ZrxTest::CSharedProbe::Instance();
    EXPECT_EQ(static_cast<void*>(&fromExe), fromModule);
    // The constructor reads ModuleTag() as linked into the creating binary, so the text shows
    // whose code ran.
    EXPECT_EQ(fromExe.Creator(), "module");
    EXPECT_EQ(zrx::GetDestroyStack().count, exeStackBefore);
    EXPECT_EQ(moduleShared(), fromModule);

    // Module-local classes give each module its own object; the ini file is the executable's.
    EXPECT_NE(moduleLocal(), static_cast<void*>(&ZrxTest::CLocalProbe::Instance()));
    EXPECT_EQ(moduleLocal(), moduleLocal());
    EXPECT_NE(moduleCustoms(), static_cast<void*>(&Customs::CCustoms::Instance()));
    // Compared as text, because the two names come from different CCustoms objects.
    EXPECT_EQ(std::string(moduleCustomsFile()), Customs::CCustoms::Instance().FileName());
    EXPECT_NE(moduleHandle(), Helper::CurrentModuleHandle());

    // Module shutdown: its objects go, the cell no longer offers the deleted one, and the
    // module's later requests are refused rather than recreating anything.
    moduleRunDestroy();
    EXPECT_EQ(moduleStackCount(), 0);
    EXPECT_EQ(ZrxTest::g_SharedProbe, nullptr);
    EXPECT_STREQ(moduleLocalError(), "Dead Reference Detected");
    // Asked twice to show that the first refusal does not reset the state and let a second request
    // build a new object.
    EXPECT_STREQ(moduleLocalError(), "Dead Reference Detected");
}

std::vector<int> g_Order;

// A callback is a plain function without context, so each number needs its own instantiation to
// leave a distinct mark.
template <int N>
int RecordCallback() {
    g_Order.push_back(N);
    return 0;
}

// Expands the sequence 0 to 32 into &RecordCallback<0> through &RecordCallback<32>, so index i
// holds the callback that records i.
template <int... N>
std::vector<zrx::DestroyCallback> Callbacks(std::integer_sequence<int, N...>) {
    return {&RecordCallback<N>...};
}

TEST(DestroyStack, HoldsThirtyTwoCallbacksAndRunsThemNewestFirst) {
    CDestroyStackScope scope;
    g_Order.clear();
    const auto callbacks = Callbacks(std::make_integer_sequence<int, 33>());
    for (int i = 0; i < 32; ++i) ASSERT_EQ(zrx::RegisterDestroyCallback(callbacks[i]), 0) << i;
    // The 33rd registration returns 1 and leaves the 32 stored callbacks as they were.
    EXPECT_EQ(zrx::RegisterDestroyCallback(callbacks[32]), 1);
    EXPECT_EQ(zrx::GetDestroyStack().count, 32);

    zrx::RunDestroyCallbacks();
    std::vector<int> expected;
    for (int i = 31; i >= 0; --i) expected.push_back(i);
    EXPECT_EQ(g_Order, expected);
    EXPECT_EQ(zrx::GetDestroyStack().count, 0);

    // A second run finds the stack empty, so no callback runs twice and the log stays at 32
    // entries.
    zrx::RunDestroyCallbacks();
    EXPECT_EQ(g_Order.size(), 32u);
}

int RegistersAnother() {
    g_Order.push_back(100);
    zrx::RegisterDestroyCallback(&RecordCallback<7>);
    return 0;
}

TEST(DestroyStack, CallbackRegisteredWhileEmptyingRunsInTheSamePass) {
    CDestroyStackScope scope;
    g_Order.clear();
    zrx::RegisterDestroyCallback(&RecordCallback<1>);
    zrx::RegisterDestroyCallback(&RegistersAnother);
    zrx::RunDestroyCallbacks();
    // RegistersAnother is on top and logs 100; the callback it adds is then the newest and logs 7,
    // and the oldest logs 1 last.
    EXPECT_EQ(g_Order, (std::vector<int>{100, 7, 1}));
}

std::atomic<int> g_DeadProbeBuilt{0};
struct CDeadProbe : zrx::SingletonHolder<CDeadProbe> {
    CDeadProbe() { ++g_DeadProbeBuilt; }
};

TEST(SingletonLifetime, UseAfterDestructionIsRefusedAndNothingIsRecreated) {
    CDestroyStackScope scope;
    CDeadProbe* first = &CDeadProbe::Instance();
    EXPECT_EQ(&CDeadProbe::Instance(), first);
    // Two requests leave one callback: it is registered on creation, not on each use.
    EXPECT_EQ(zrx::GetDestroyStack().count, 1);
    zrx::RunDestroyCallbacks();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            CDeadProbe::Instance();
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Dead Reference Detected");
        }
    }
    // Still one construction after two refused requests, so neither built an object before
    // throwing.
    EXPECT_EQ(g_DeadProbeBuilt.load(), 1);
}

int g_ThrowingAttempts = 0;
struct CThrowingProbe : zrx::SingletonHolder<CThrowingProbe> {
    CThrowingProbe() {
        // Only the first attempt throws, so the second request can succeed and the counter ends at
        // 2.
        if (++g_ThrowingAttempts == 1) throw std::runtime_error("first construction fails");
    }
};

TEST(SingletonLifetime, FailedConstructionIsRetriedOnNextRequest) {
    CDestroyStackScope scope;
    EXPECT_THROW(CThrowingProbe::Instance(), std::runtime_error);
    // A failed construction leaves no callback behind, as there is no object to destroy.
    EXPECT_EQ(zrx::GetDestroyStack().count, 0);
    CThrowingProbe& made = CThrowingProbe::Instance();
    EXPECT_EQ(&CThrowingProbe::Instance(), &made);
    EXPECT_EQ(g_ThrowingAttempts, 2);
    // Destroys the probe before the scope restores the saved stack, which would discard its
    // callback.
    zrx::RunDestroyCallbacks();
}

std::atomic<int> g_RacedBuilt{0};
struct CRacedProbe : zrx::SingletonHolder<CRacedProbe> {
    CRacedProbe() {
        ++g_RacedBuilt;
        // Yielding inside the constructor widens the window in which other threads can ask while
        // the object is half built.
        std::this_thread::yield();
    }
};

TEST(SingletonLifetime, ConcurrentFirstRequestsBuildOneObject) {
    constexpr int kThreads = 8;
    // Holds every thread until all eight have arrived, so that their first requests overlap.
    std::latch start(kThreads);
    std::vector<CRacedProbe*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // The vector is sized beforehand and each thread writes only its own element, so no
            // lock is needed; the joins make the results visible to the checks.
            seen[i] = &CRacedProbe::Instance();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(g_RacedBuilt.load(), 1);
    EXPECT_EQ(std::set<CRacedProbe*>(seen.begin(), seen.end()).size(), 1u);
}

namespace Outer::Inner {
struct CNamedThing {};
}  // namespace Outer::Inner

TEST(CreationLock, NamedAfterClassWithoutNamespacesAndProcessId) {
    char expected[64];
    // The process id is padded to eight upper-case hex digits: id 4660 gives
    // "clCNamedThing00001234", without Outer::Inner.
    std::snprintf(expected, sizeof expected, "clCNamedThing%08X", static_cast<unsigned>(::getpid()));
    EXPECT_EQ(zrx::detail::CreationLockName(typeid(Outer::Inner::CNamedThing)), expected);
}

TEST(CreationLock, ExcludesOtherOpeningsInTheProcessAndLeavesNoFile) {
    zrx::detail::CCreationLockFile lock(typeid(Outer::Inner::CNamedThing));
    lock.Acquire();
    // Opened without O_CREAT, so success also shows that the lock file exists while the lock is
    // held.
    const int other = ::open(lock.Path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // flock belongs to the open file description, so a second opening conflicts even within one
    // process. LOCK_NB makes the call fail at once instead of waiting forever on this same thread.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    lock.Release();
    // The name has to be gone although the descriptor in other is still open.
    EXPECT_NE(::access(lock.Path().c_str(), F_OK), 0) << "lock file left behind";
    ::close(other);
}

}  // namespace
