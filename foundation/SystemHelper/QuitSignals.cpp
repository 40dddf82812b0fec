#include "foundation/SystemHelper/QuitSignals.h"

#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/ibx/ServerWaits.h"
#include "platform/ibx/SignalShutdown.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace SystemHelper {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_Pipe[2] = {-1, -1};
std::atomic<int> g_First{0};
// Signals posted and not yet read by the loop, one bit each: a signal sent again before the loop
// read it is one request.
std::atomic<unsigned> g_Pending{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "used in a signal handler");
std::function<void(int)> g_OnSignal;  // used on the event loop's thread only

void Post(int sig) {
    const int saved = errno;
    int expected = 0;
    g_First.compare_exchange_strong(expected, sig);
    const unsigned bit = sig > 0 && sig < 32 ? 1u << sig : 0u;
    if (bit && (g_Pending.fetch_or(bit) & bit)) {
        errno = saved;
        return;
    }
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a request: the loop will see it.
    [[maybe_unused]] const ssize_t n = ::write(g_Pipe[1], &byte, 1);
    errno = saved;
}

// The signals are taken by a thread of their own, so that none interrupts a thread inside the
// database engine, and so that the signal that came is logged at once, also while the program's
// main thread is held in a database call.
pthread_t g_Taker;
std::atomic<bool> g_TakerRunning{false};
std::atomic<bool> g_PostToLoop{false};

std::atomic<bool> g_Defer{false};
std::atomic<int> g_Deferred{0};

void Take(int sig) {
    int none = 0;
    const bool deferred = g_Defer.load() && g_Deferred.compare_exchange_strong(none, sig);
    if (!deferred) NoteEndSignal(sig);
    Log::WriteToLog("[%s]: сигнал %d: программа закрывается", "SystemHelper::QuitSignals", sig);
    if (deferred) return;
    if (g_PostToLoop.load()) Post(sig);
}

void* TakeSignals(void*) {
    sigset_t quit;
    QuitSignalSet(&quit);
    for (;;) {
        int sig = 0;
        if (::sigwait(&quit, &sig) == 0) Take(sig);
    }
    return nullptr;
}

// A thread that still lets the signals in (one started before the installer) passes them on.
void OnSignal(int sig) {
    const int saved = errno;
    if (g_TakerRunning.load()) {
        ::pthread_kill(g_Taker, sig);
    } else {
        NoteEndSignal(sig);
        if (g_PostToLoop.load()) Post(sig);
    }
    errno = saved;
}

// The engine asked whether it may shut down because of a signal: the program ends on its own.
// The signal itself reaches the taker (the engine's handler passes it on to ours), which names it.
void OnEngineSignal() {}

void StartTaker() {
    static std::once_flag once;
    std::call_once(once, [] {
        sigset_t quit;
        QuitSignalSet(&quit);
        // Blocked in the taker from its start: a signal arriving meanwhile waits for its sigwait.
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, &quit, &before);
        if (::pthread_create(&g_Taker, nullptr, &TakeSignals, nullptr) == 0)
            g_TakerRunning = true;
        else
            Log::WriteToLog("[%s][E]: pthread_create: %s", "SystemHelper::QuitSignals", std::strerror(errno));
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        Ibx::RefuseShutdownOnSignal(&OnEngineSignal);
        Ibx::GiveUpServerWaitsWhen(&ServerWaitsOver);
        OnServerWaitsOver(&Ibx::CancelServerCalls);
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        for (int sig : kSignals)
            if (::sigaction(sig, &sa, nullptr) != 0)
                Log::WriteToLog("[%s][E]: sigaction %d: %s", "SystemHelper::QuitSignals", sig, std::strerror(errno));
    });
}

}  // namespace

void InstallQuitSignals(std::function<void(int signal)> onSignal) {
    g_OnSignal = std::move(onSignal);
    if (g_Pipe[0] >= 0) return;
    PrepareEndWatch();
    if (::pipe2(g_Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Log::WriteToLog("[%s][E]: pipe: %s", "SystemHelper::InstallQuitSignals", std::strerror(errno));
        return;
    }
    auto* notifier = new QSocketNotifier(g_Pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char bytes[16];
        ssize_t n = 0;
        while ((n = ::read(g_Pipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] < 32) g_Pending.fetch_and(~(1u << bytes[i]));
                if (g_OnSignal) g_OnSignal(bytes[i]);
            }
        }
    });
    g_PostToLoop = true;
    StartTaker();
}

void DeferQuitSignals(bool on) {
    g_Defer = on;
}

int DeferredQuitSignal() {
    return g_Deferred.load();
}

int QuitSignal() {
    return g_First.load();
}

void InstallEndOnSignals() {
    PrepareEndWatch();
    StartTaker();
    // The console tools work on the database on their main thread.
    KeepQuitSignalsOff();
}

}  // namespace SystemHelper
