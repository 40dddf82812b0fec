#include "foundation/Helper/Thread.h"

#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/Trap/Trap.h"

#include <cxxabi.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>

namespace Helper {

// What the starter and the worker share. The worker holds its own reference, so the object may
// be deleted (even by OnCloseThreadEvent) while the worker finishes.
struct CThread::CState {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;  // tid published by the worker
    bool go = false;       // the starter is done with the object: the body may run (and delete it)
    bool ended = false;    // the worker is past OnCloseThreadEvent
    std::optional<int> exitCode;
    std::atomic<bool> running{false};
    std::atomic<unsigned long> tid{0};
    std::uint32_t handle = 0;  // low bits of the pthread handle, for log lines only
    std::thread thread;
    std::function<void()> lastStep;
};

namespace {

std::string ClassName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : type.name();
    std::free(name);
    return result;
}

std::atomic<void (*)()> g_EndOfBodyStep{nullptr};

}  // namespace

void CThread::SetEndOfBodyStep(void (*step)()) {
    g_EndOfBodyStep = step;
}

CThread::CThread() : m_StopEvent(&m_OwnEvent) {}

CThread::~CThread() {
    // Only the base remains here: the stop below calls the base's empty OnStopThread.
    if (IsRunning()) {
        StopThread(1000, 10, false, true);
        StopThread(INFINITE_WAIT, 1, false, false);
    }
    JoinEnded();
}

bool CThread::IsRunning() const {
    return m_State && m_State->running.load();
}

std::optional<int> CThread::ExitCode() const {
    if (!m_State) return std::nullopt;
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->ended ? m_State->exitCode : std::nullopt;
}

unsigned long CThread::ThreadId() const {
    return m_State ? m_State->tid.load() : 0;
}

void CThread::JoinEnded() {
    if (!m_State || !m_State->thread.joinable()) return;
    if (m_State->thread.get_id() == std::this_thread::get_id())
        m_State->thread.detach();  // deleted from its own OnCloseThreadEvent
    else
        m_State->thread.join();
}

bool CThread::StartThread() {
    if (IsRunning()) {
        Log::WriteToLog("[%s][E]: %s: поток %08lx ещё работает", "CThread::StartThread",
                        ClassName(typeid(*this)).c_str(), ThreadId());
        return false;
    }
    JoinEnded();
    StopEvent().Reset();
    auto state = std::make_shared<CState>();
    state->running = true;
    state->lastStep = m_LastStep;
    try {
        state->thread = std::thread(&CThread::ThreadProc, this, state);
    } catch (const std::system_error& e) {
        // Not running: nobody may wait for a thread that never existed.
        state->running = false;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->started = state->ended = true;
        }
        m_State = state;
        Log::WriteToLog("[%s][%s][E]: Не удалось создать поток: %s", "CThread::StartThread",
                        ClassName(typeid(*this)).c_str(), Except::LogText(e.what()).c_str());
        return false;
    }
    state->handle = static_cast<std::uint32_t>(state->thread.native_handle());
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [&] { return state->started; });
    }
    m_State = state;
    Log::WriteToLog("[%s][%s]: Запуск потока %08lx (handle: %08x)", "CThread::StartThread",
                    ClassName(typeid(*this)).c_str(), state->tid.load(), state->handle);
    // Nothing of this object is touched from here on: a body that deletes it may run.
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->go = true;
    }
    state->changed.notify_all();
    return true;
}

void CThread::ThreadProc(CThread* self, std::shared_ptr<CState> state) {
    state->tid = SystemHelper::CurrentThreadId();
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->started = true;
    }
    state->changed.notify_all();
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [&] { return state->go; });
    }

    int result = -1;
    {
        SystemHelper::CAltStackGuard altStack;
        try {
            result = self->WorkThread();
        } catch (const std::exception& e) {
            SystemHelper::TrapFilter("CThread::ThreadProc");
            Log::WriteToLog("[%s][E]: Exception %s", "CThread::ThreadProc", Except::LogText(e.what()).c_str());
        } catch (...) {
            SystemHelper::TrapFilter("CThread::ThreadProc");
            Log::WriteToLog("[%s][E]: Exception %s", "CThread::ThreadProc", "unknown");
        }
        if (void (*step)() = g_EndOfBodyStep.load()) {
            try {
                step();
            } catch (...) {
            }
        }
        state->running = false;
        try {
            self->OnCloseThreadEvent();  // `self` may be gone after this
        } catch (const std::exception& e) {
            Log::WriteToLog("[%s][E]: Exception %s", "CThread::OnCloseThreadEvent", Except::LogText(e.what()).c_str());
        } catch (...) {
            Log::WriteToLog("[%s][E]: Exception %s", "CThread::OnCloseThreadEvent", "unknown");
        }
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->exitCode = result;
        state->ended = true;
    }
    state->changed.notify_all();
    if (state->lastStep) {
        try {
            state->lastStep();
        } catch (...) {
        }
    }
}

bool CThread::StopThread(int waitMs, int tries, bool kill, bool dump) {
    const std::shared_ptr<CState> state = m_State;
    if (!state || !state->running) return true;
    // Named in the log should the program's end pass its bound while this one waits.
    SystemHelper::CEndWait endWait("остановки потока " + ClassName(typeid(*this)));
    OnStopThread();
    StopEvent().Set();
    m_OwnEvent.Set();
    for (int i = 0; i < tries; ++i) {
        bool ended = false;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            if (waitMs < 0)
                state->changed.wait(lock, [&] { return state->ended; });
            else
                state->changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return state->ended; });
            ended = state->ended;
        }
        if (ended) {
            JoinEnded();
            return true;
        }
        Log::WriteToLog("[%s]: Поток %08lx (handle: %08x) не останавливается в течение %d мс...", "CThread::StopThread",
                        state->tid.load(), state->handle, waitMs);
    }
    if (!kill) return false;
    // A thread is never killed (it would leave its locks and heap in an unknown state): the
    // request is logged, the stack recorded when asked, and the thread left to end by itself.
    Log::WriteToLog(
        "[%s][%s]: Поток %08lx (handle: %08x) не останавливается в течение %d мс. "
        "Принудительное завершение потока не выполняется",
        "CThread::StopThread", ClassName(typeid(*this)).c_str(), state->tid.load(), state->handle, tries * waitMs);
    if (dump && !SystemHelper::WriteThreadTrap(state->tid.load()))
        Log::WriteToLog("[%s][E]: Не удалось записать стек потока %08lx", "CThread::StopThread", state->tid.load());
    return false;
}

}  // namespace Helper
