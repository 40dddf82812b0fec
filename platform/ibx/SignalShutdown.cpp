#include "platform/ibx/SignalShutdown.h"

#include "platform/ibx/FirebirdEnv.h"
#include "platform/ibx/IbxLog.h"

#include <ibase.h>

#include <atomic>
#include <exception>
#include <mutex>

namespace Ibx {

namespace {

std::atomic<void (*)()> g_Notify{nullptr};

int OnShutdown(const int reason, const int, void*) {
    if (reason != fb_shutrsn_signal) return 0;  // FB_SUCCESS: not ours to refuse
    if (void (*notify)() = g_Notify.load()) notify();
    return 1;  // anything but success: the engine stays up
}

}  // namespace

bool RefuseShutdownOnSignal(void (*notify)()) {
    g_Notify.store(notify);
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        try {
            // The client reads its root on first use: the private one must be in place first.
            PrepareEnvironment();
        } catch (const std::exception& e) {
            IBX::TraceLog("[%s][E]: %s", "Ibx::RefuseShutdownOnSignal", e.what());
            return;
        }
        ISC_STATUS_ARRAY status{};
        fb_shutdown_callback(status, OnShutdown, fb_shut_confirmation, nullptr);
        registered = status[0] != 1 || status[1] == 0;
        if (!registered)
            IBX::TraceLog("[%s][E]: fb_shutdown_callback: %ld", "Ibx::RefuseShutdownOnSignal",
                            static_cast<long>(status[1]));
    });
    return registered;
}

bool ShutdownEngine(const unsigned timeoutMs) {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return true;
    // The shutdown's own callback (ours) is asked with another reason and lets it pass.
    const int result = fb_shutdown(timeoutMs, fb_shutrsn_app_stopped);
    if (result != 0) IBX::TraceLog("[%s][E]: fb_shutdown: %d", "Ibx::ShutdownEngine", result);
    return result == 0;
}

}  // namespace Ibx
