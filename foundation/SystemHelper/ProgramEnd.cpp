#include "foundation/SystemHelper/ProgramEnd.h"

#include "foundation/Log/Log.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace SystemHelper {

namespace {

// Plain storage, never destroyed: the watch may end the process while exit handlers run.
sem_t g_Begin;
std::atomic<bool> g_Watching{false};
std::atomic<bool> g_Begun{false};
std::atomic<int> g_Signal{0};
std::atomic<long long> g_BegunAtNs{0};
static_assert(std::atomic<long long>::is_always_lock_free, "set in a signal handler");

long long NowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct CWaits {
    std::mutex Lock;
    unsigned long Next = 0;
    std::map<unsigned long, std::pair<pid_t, std::string>> Items;  // in the order they began: thread, what
};
CWaits& Waits() {
    static CWaits* waits = new CWaits;  // outlives every exit handler
    return *waits;
}

void* Watch(void*) {
    // Quit signals go to the program's threads, never to the watch.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    while (::sem_wait(&g_Begin) != 0 && errno == EINTR) {
    }
    const long long until = g_BegunAtNs.load() + static_cast<long long>(kEndBoundMs) * 1000000LL;
    for (long long left = until - NowNs(); left > 0; left = until - NowNs()) {
        timespec pause{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
        ::nanosleep(&pause, nullptr);
    }
    std::string waited;
    {
        // A thread that ended inside the lock must not keep the process alive.
        CWaits& waits = Waits();
        std::unique_lock<std::mutex> lock(waits.Lock, std::try_to_lock);
        // A thread waits for its innermost wait (a connect inside a database call): the last it began.
        std::map<pid_t, std::string> innermost;
        if (lock.owns_lock())
            for (const auto& [id, item] : waits.Items) innermost[item.first] = item.second;
        std::set<std::string> named;
        for (const auto& [thread, what] : innermost)
            if (named.insert(what).second) waited += (waited.empty() ? "" : ", ") + what;
    }
    if (waited.empty()) waited = "завершения потоков программы";
    Log::WriteToLog("[%s][E]: Программа не завершилась за %d мс, ожидала: %s. Завершение без ожидания",
                    "SystemHelper::ProgramEnd", kEndBoundMs, waited.c_str());
    // What the program printed before is part of what it said it did. A stream held by a stopped
    // thread is not waited for.
    if (::ftrylockfile(stdout) == 0) {
        ::fflush_unlocked(stdout);
        ::funlockfile(stdout);
    }
    if (::ftrylockfile(stderr) == 0) {
        ::fflush_unlocked(stderr);
        ::funlockfile(stderr);
    }
    ::_exit(kForcedEndStatus);
}

void StartWatch() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::sem_init(&g_Begin, 0, 0);
        pthread_attr_t attr;
        ::pthread_attr_init(&attr);
        ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        if (::pthread_create(&thread, &attr, &Watch, nullptr) == 0)
            g_Watching = true;
        else
            Log::WriteToLog("[%s][E]: pthread_create: %s", "SystemHelper::ProgramEnd", std::strerror(errno));
        ::pthread_attr_destroy(&attr);
    });
}

}  // namespace

// Only a program that installed its quit handling is watched: a process that merely runs the
// close path (a test of a window) is never ended from here.
void BeginEnd() {
    const int saved = errno;
    if (!g_Begun.exchange(true)) {
        g_BegunAtNs = NowNs();
        if (g_Watching.load()) ::sem_post(&g_Begin);
    }
    errno = saved;
}

bool EndBegun() {
    return g_Begun.load();
}

long EndElapsedMs() {
    if (!g_Begun.load()) return 0;
    return static_cast<long>((NowNs() - g_BegunAtNs.load()) / 1000000LL);
}

void NoteEndSignal(int sig) {
    int expected = 0;
    g_Signal.compare_exchange_strong(expected, sig);
    BeginEnd();
}

int EndSignal() {
    return g_Signal.load();
}

void PrepareEndWatch() {
    StartWatch();
}

void QuitSignalSet(sigset_t* set) {
    sigemptyset(set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(set, sig);
}

void KeepQuitSignalsOff() {
    if (!g_Watching.load()) return;
    sigset_t quit;
    QuitSignalSet(&quit);
    ::pthread_sigmask(SIG_BLOCK, &quit, nullptr);
}

namespace {
int g_ForegroundWork = 0;  // UI thread only
}  // namespace

void EnterForegroundWork() {
    ++g_ForegroundWork;
}

void LeaveForegroundWork() {
    --g_ForegroundWork;
}

bool InForegroundWork() {
    return g_ForegroundWork > 0;
}

namespace {
int g_ReportBuilds = 0;                            // UI thread only
std::vector<std::function<void()>>* g_AfterBuild;  // never destroyed: a module may leave last
}  // namespace

void EnterReportBuild() {
    ++g_ReportBuilds;
}

void LeaveReportBuild() {
    if (--g_ReportBuilds > 0 || !g_AfterBuild) return;
    for (std::function<void()>& release : std::exchange(*g_AfterBuild, {})) release();
}

bool InReportBuild() {
    return g_ReportBuilds > 0;
}

void AfterReportBuild(std::function<void()> release) {
    if (!g_AfterBuild) g_AfterBuild = new std::vector<std::function<void()>>;
    g_AfterBuild->push_back(std::move(release));
}

CEndWait::CEndWait(std::string what) {
    CWaits& waits = Waits();
    std::lock_guard<std::mutex> lock(waits.Lock);
    m_Id = ++waits.Next;
    waits.Items.emplace(m_Id, std::make_pair(::gettid(), std::move(what)));
}

CEndWait::~CEndWait() {
    CWaits& waits = Waits();
    std::lock_guard<std::mutex> lock(waits.Lock);
    waits.Items.erase(m_Id);
}

}  // namespace SystemHelper
