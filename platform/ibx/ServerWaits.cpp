/*
 * Runs a blocking attach on a detached thread so that its caller can stop waiting for it, and cuts
 * calls on attachments already open by cancelling them from another thread. The caller and the
 * attaching thread share one CCall, whose lock settles whether the result goes to the caller or is
 * disposed of. A process-wide record under its own lock keeps what was given up, how many given-up
 * threads are still out, and which attachments can be cancelled. With no give-up predicate
 * installed, an attach runs directly on the caller's thread.
 */
#include "platform/ibx/ServerWaits.h"

#include "platform/ibx/IbxInternal.h"
#include "platform/ibx/IbxLog.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace Ibx {

namespace {

std::atomic<bool (*)()> g_GiveUp{nullptr};
std::atomic<int> g_Awaited{0};

struct CAwaited {
    CAwaited() { ++g_Awaited; }
    ~CAwaited() { --g_Awaited; }
};

struct CGivenUp {
    std::mutex Lock;
    std::vector<std::string> Calls;  // in the order they were given up
    int Held = 0;                    // attachments' calls still inside the client library
    // Attachments open on a server, each with a reference of its own: a cancel never meets a
    // released object.
    std::map<Firebird::IAttachment*, std::string> Open;
};
CGivenUp& GivenUp() {
    static CGivenUp* given = new CGivenUp;  // a held thread may return while exit handlers run
    return *given;
}

// Owned jointly through a shared_ptr by the caller and the attaching thread, so it lives until the
// later of them is done. Lock guards all the other fields.
struct CCall {
    std::mutex Lock;
    std::condition_variable Done;
    bool Returned = false;
    bool GivenUp = false;
    Firebird::IAttachment* Attachment = nullptr;
    std::exception_ptr Error;
};

// A successful detach also gives up the reference, so release is called only when detach raised.
// The error is just logged: no caller is left to take it, and an exception leaving the thread
// would end the process.
void DetachLate(Firebird::IAttachment* attachment) {
    TStatus st;
    try {
        attachment->detach(st.Ptr());
    } catch (const Firebird::FbException& e) {
        IBX::TraceLog("[%s]: %s", "Ibx::WaitForServer", StatusText(e.getStatus()).c_str());
        attachment->release();
    }
}

}  // namespace

void GiveUpServerWaitsWhen(bool (*giveUp)()) {
    g_GiveUp.store(giveUp);
}

int AwaitedServerCalls() {
    return g_Awaited.load();
}

std::vector<std::string> GivenUpServerCalls() {
    CGivenUp& given = GivenUp();
    std::lock_guard<std::mutex> lock(given.Lock);
    return given.Calls;
}

bool ServerCallsHeld() {
    CGivenUp& given = GivenUp();
    std::lock_guard<std::mutex> lock(given.Lock);
    return given.Held > 0;
}

void RegisterServerAttachment(Firebird::IAttachment* attachment, const std::string& connection) {
    CGivenUp& given = GivenUp();
    std::lock_guard<std::mutex> lock(given.Lock);
    attachment->addRef();
    given.Open.emplace(attachment, connection);
}

// Drops the reference taken at registration, and does nothing for an attachment that is not in the
// map. It waits on the same lock that CancelServerCalls holds throughout, so an entry cannot
// vanish while it is being cancelled.
void ForgetServerAttachment(Firebird::IAttachment* attachment) {
    CGivenUp& given = GivenUp();
    std::lock_guard<std::mutex> lock(given.Lock);
    const auto it = given.Open.find(attachment);
    if (it == given.Open.end()) return;
    given.Open.erase(it);
    attachment->release();
}

void CancelServerCalls() {
    CGivenUp& given = GivenUp();
    std::lock_guard<std::mutex> lock(given.Lock);
    for (const auto& [attachment, connection] : given.Open) {
        TStatus st;
        try {
            attachment->cancelOperation(st.Ptr(), fb_cancel_abort);
        } catch (const Firebird::FbException&) {
            // Detached meanwhile by its owner: nothing waits on it.
            continue;
        }
        const std::string what = "ответа сервера базы данных на запрос к " + connection;
        IBX::TraceLog("[%s][E]: не дождалась %s: соединение закрыто", "Ibx::CancelServerCalls", what.c_str());
        // Two attachments with the same connection string give the same text: both are logged, but
        // it is recorded once.
        if (std::find(given.Calls.begin(), given.Calls.end(), what) == given.Calls.end()) given.Calls.push_back(what);
    }
}

Firebird::IAttachment* WaitForServer(const std::string& connection, std::function<Firebird::IAttachment*()> attach) {
    // Read once: a predicate installed later does not affect a wait already begun.
    bool (*giveUp)() = g_GiveUp.load();
    if (!giveUp) return attach();
    const CAwaited awaited;
    auto call = std::make_shared<CCall>();
    {
        // No signal ever interrupts the call inside the client library.
        sigset_t all, before;
        // A new thread inherits its creator's signal mask, so signals are blocked before the
        // thread starts and the caller's own mask is put back right after.
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &before);
        try {
            std::thread([call, attach = std::move(attach)] {
                Firebird::IAttachment* attachment = nullptr;
                std::exception_ptr error;
                try {
                    attachment = attach();
                } catch (...) {
                    error = std::current_exception();
                }
                // Returned is set and GivenUp tested under one hold of the lock, so the result is
                // either handed to the caller or disposed of here, never both.
                std::unique_lock<std::mutex> lock(call->Lock);
                call->Returned = true;
                if (!call->GivenUp) {
                    call->Attachment = attachment;
                    call->Error = error;
                    call->Done.notify_all();
                    return;
                }
                // The detach may wait on the server, so the lock is let go first. Held falls only
                // after the detach, which keeps ServerCallsHeld true while this thread is still
                // inside the client library.
                lock.unlock();
                if (attachment) DetachLate(attachment);
                CGivenUp& given = GivenUp();
                std::lock_guard<std::mutex> givenLock(given.Lock);
                --given.Held;
            }).detach();
        } catch (const std::system_error& e) {
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
            IBX::TraceLog("[%s][E]: %s", "Ibx::WaitForServer", e.what());
            return attach();
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    const std::string what = "ответа сервера базы данных на подключение к " + connection;
    std::unique_lock<std::mutex> lock(call->Lock);
    // Returned is tested before giveUp, so an answer that is already in wins over giving up.
    while (!call->Returned) {
        if (giveUp()) {
            call->GivenUp = true;
            {
                // Counted while call->Lock is still held: the thread needs that lock to see
                // GivenUp, so its decrement cannot come before this increment.
                CGivenUp& given = GivenUp();
                std::lock_guard<std::mutex> givenLock(given.Lock);
                ++given.Held;
                given.Calls.push_back(what);
            }
            IBX::TraceLog("[%s][E]: не дождалась %s", "Ibx::WaitForServer", what.c_str());
            throw EIBUnansweredError("Сервер базы данных не ответил на подключение к " + connection +
                                     ": программа завершается, не дождавшись его ответа");
        }
        // The timeout brings the loop back to giveUp when nobody notifies; a spurious wake merely
        // repeats both tests.
        call->Done.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (call->Error) std::rethrow_exception(call->Error);
    return call->Attachment;
}

}  // namespace Ibx

EIBUnansweredError::EIBUnansweredError(const std::string& message) : EIBClientError(message) {}
