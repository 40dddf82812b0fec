#include "foundation/SystemHelper/CriticalSection.h"

#include <pthread.h>

#include "foundation/Log/Log.h"

#include <unistd.h>

namespace SystemHelper {

namespace {
// The kernel tid is asked once per thread: every lock enter and leave needs it, and the
// system call costs more than the lock itself. A forked child gets its own tid, so the
// forking thread's cached value is dropped in the child.
thread_local unsigned long t_ThreadId = 0;

void ForgetThreadIdInChild() { t_ThreadId = 0; }

const bool g_AtForkRegistered = [] { return ::pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild) == 0; }();
}  // namespace

unsigned long CurrentThreadId() {
    if (t_ThreadId == 0) t_ThreadId = static_cast<unsigned long>(::gettid());
    return t_ThreadId;
}

CCriticalSection::CCriticalSection() = default;

CCriticalSection::~CCriticalSection() {
    const unsigned long owner = Owner();
    if (owner == 0) return;
    WriteOwnerToLog("Критическая секция осталась занята при удалении");
    // Our own hold is dropped so the section is destroyed free; a hold of another thread is
    // that thread's fault and stays visible in the line above.
    if (owner == CurrentThreadId()) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_LockCount.store(0, std::memory_order_relaxed);
        m_Owner.store(0, std::memory_order_relaxed);
    }
}

void CCriticalSection::Enter() {
    const unsigned long self = CurrentThreadId();
    const unsigned long owner = Owner();
    if (owner != 0 && owner != self) WriteOwnerToLog("Заход в занятую критическую секцию");
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Owner.load(std::memory_order_relaxed) == self) {
        m_LockCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_Free.wait(lock, [this] { return m_Owner.load(std::memory_order_relaxed) == 0; });
    m_Owner.store(self, std::memory_order_relaxed);
    m_LockCount.store(1, std::memory_order_relaxed);
}

bool CCriticalSection::TryEnter() {
    const unsigned long self = CurrentThreadId();
    std::lock_guard<std::mutex> lock(m_Mutex);
    const unsigned long owner = m_Owner.load(std::memory_order_relaxed);
    if (owner != 0 && owner != self) return false;
    m_Owner.store(self, std::memory_order_relaxed);
    m_LockCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void CCriticalSection::Leave() {
    const unsigned long self = CurrentThreadId();
    bool freed = false;
    bool owned = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        owned = m_Owner.load(std::memory_order_relaxed) == self;
        if (owned && m_LockCount.fetch_sub(1, std::memory_order_relaxed) == 1) {
            m_Owner.store(0, std::memory_order_relaxed);
            freed = true;
        }
    }
    if (freed) m_Free.notify_one();
    if (!owned)
        Log::WriteToLog("[%s][E]: Leave by thread %08lx. Owner: %08lx, LockCount: %d", "CCriticalSection::Leave", self,
                        Owner(), LockCount());
}

void CCriticalSection::WriteOwnerToLog(const std::string& text) {
    Log::WriteToLog("[%s]: %s. Owner: %08lx, LockCount: %d", "CCriticalSection::WriteOwnerToLog", text.c_str(), Owner(),
                    LockCount());
}

}  // namespace SystemHelper
