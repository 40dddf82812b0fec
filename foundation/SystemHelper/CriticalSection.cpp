#include "foundation/SystemHelper/CriticalSection.h"

#include "foundation/Log/Log.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace SystemHelper {

unsigned long CurrentThreadId() {
    static thread_local unsigned long tid = static_cast<unsigned long>(::syscall(SYS_gettid));
    return tid;
}

CCriticalSection::CCriticalSection() = default;

CCriticalSection::~CCriticalSection() {
    if (Owner() != 0) WriteOwnerToLog("Критическая секция осталась занята при удалении");
}

void CCriticalSection::Enter() {
    const unsigned long self = CurrentThreadId();
    const unsigned long owner = Owner();
    if (owner != 0 && owner != self) WriteOwnerToLog("Заход в занятую критическую секцию");
    m_Mutex.lock();
    m_Owner.store(self, std::memory_order_relaxed);
    m_LockCount.fetch_add(1, std::memory_order_relaxed);
}

bool CCriticalSection::TryEnter() {
    if (!m_Mutex.try_lock()) return false;
    m_Owner.store(CurrentThreadId(), std::memory_order_relaxed);
    m_LockCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void CCriticalSection::Leave() {
    if (m_LockCount.fetch_sub(1, std::memory_order_relaxed) == 1) m_Owner.store(0, std::memory_order_relaxed);
    m_Mutex.unlock();
}

void CCriticalSection::WriteOwnerToLog(const std::string& text) {
    Log::WriteToLog("[%s]: %s. Owner: %08lx, LockCount: %d", "CCriticalSection::WriteOwnerToLog", text.c_str(), Owner(),
                    LockCount());
}

}  // namespace SystemHelper
