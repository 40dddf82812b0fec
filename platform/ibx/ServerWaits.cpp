#include "platform/ibx/ServerWaits.h"

#include "platform/ibx/IbxInternal.h"
#include "platform/ibx/IbxLog.h"

#include <pthread.h>
#include <signal.h>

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

struct CHeld {
    std::mutex Lock;
    unsigned long Next = 0;
    std::map<unsigned long, std::string> Calls;  // in the order they were given up
};
CHeld& Held() {
    static CHeld* held = new CHeld;  // a held thread may return while exit handlers run
    return *held;
}

struct CCall {
    std::mutex Lock;
    std::condition_variable Done;
    bool Returned = false;
    unsigned long GivenUp = 0;  // its number among the held ones; 0 while waited for
    Firebird::IAttachment* Attachment = nullptr;
    std::exception_ptr Error;
};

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

std::vector<std::string> UnansweredCalls() {
    CHeld& held = Held();
    std::lock_guard<std::mutex> lock(held.Lock);
    std::vector<std::string> calls;
    for (const auto& [id, what] : held.Calls) calls.push_back(what);
    return calls;
}

Firebird::IAttachment* WaitForServer(const std::string& connection, std::function<Firebird::IAttachment*()> attach) {
    bool (*giveUp)() = g_GiveUp.load();
    if (!giveUp) return attach();
    const CAwaited awaited;
    auto call = std::make_shared<CCall>();
    {
        // No signal ever interrupts the call inside the client library.
        sigset_t all, before;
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
                std::unique_lock<std::mutex> lock(call->Lock);
                call->Returned = true;
                if (call->GivenUp == 0) {
                    call->Attachment = attachment;
                    call->Error = error;
                    call->Done.notify_all();
                    return;
                }
                const unsigned long id = call->GivenUp;
                lock.unlock();
                if (attachment) DetachLate(attachment);
                CHeld& held = Held();
                std::lock_guard<std::mutex> heldLock(held.Lock);
                held.Calls.erase(id);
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
    while (!call->Returned) {
        if (giveUp()) {
            CHeld& held = Held();
            {
                std::lock_guard<std::mutex> heldLock(held.Lock);
                call->GivenUp = ++held.Next;
                held.Calls.emplace(call->GivenUp, what);
            }
            IBX::TraceLog("[%s][E]: не дождалась %s", "Ibx::WaitForServer", what.c_str());
            throw EIBUnansweredError("Сервер базы данных не ответил на подключение к " + connection +
                                     ": программа завершается, не дождавшись его ответа");
        }
        call->Done.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (call->Error) std::rethrow_exception(call->Error);
    return call->Attachment;
}

}  // namespace Ibx

EIBUnansweredError::EIBUnansweredError(const std::string& message) : EIBClientError(message) {}
