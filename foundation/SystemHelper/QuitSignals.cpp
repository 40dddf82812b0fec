#include "foundation/SystemHelper/QuitSignals.h"

#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/ibx/SignalShutdown.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace SystemHelper {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_Pipe[2] = {-1, -1};
std::atomic<int> g_First{0};
// Signals posted and not yet read by the loop, one bit each: the engine's handler passes a
// signal on to ours and asks through its shutdown callback as well, and one signal must be one
// request.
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

void OnSignal(int sig) {
    NoteEndSignal(sig);
    Post(sig);
}

// The engine asked whether it may shut down because of a signal: the program ends on its own.
// Its handler passed the signal on to ours first, and then it is already posted; the engine asks
// from a thread of its own, perhaps after the loop read that request.
void OnEngineSignal() {
    NoteEndSignal(SIGTERM);
    if (g_First.load() == 0) Post(SIGTERM);
}

void OnConsoleSignal(int sig) {
    NoteEndSignal(sig);
}

void OnConsoleEngineSignal() {
    NoteEndSignal(SIGTERM);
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
                Log::WriteToLog("[%s]: сигнал %d: программа закрывается", "SystemHelper::QuitSignals",
                                static_cast<int>(bytes[i]));
                if (g_OnSignal) g_OnSignal(bytes[i]);
            }
        }
    });
    // Should the client library put its own handlers over ours, it still asks before it shuts down.
    Ibx::RefuseShutdownOnSignal(&OnEngineSignal);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        if (::sigaction(sig, &sa, nullptr) != 0)
            Log::WriteToLog("[%s][E]: sigaction %d: %s", "SystemHelper::InstallQuitSignals", sig,
                            std::strerror(errno));
}

int QuitSignal() {
    return g_First.load();
}

void InstallEndOnSignals() {
    PrepareEndWatch();
    Ibx::RefuseShutdownOnSignal(&OnConsoleEngineSignal);
    struct sigaction sa {};
    sa.sa_handler = OnConsoleSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        if (::sigaction(sig, &sa, nullptr) != 0)
            Log::WriteToLog("[%s][E]: sigaction %d: %s", "SystemHelper::InstallEndOnSignals", sig,
                            std::strerror(errno));
}

}  // namespace SystemHelper
