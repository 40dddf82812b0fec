/*
 * Keeps one flag under a mutex: Set raises it and wakes all waiters, and it stays up until Reset.
 */
#include "foundation/SystemHelper/Event.h"

#include <chrono>

namespace SystemHelper {

void CEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Set = true;
    }
    m_Cv.notify_all();
}

void CEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Set = false;
}

bool CEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Set;
}

bool CEvent::Wait(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (timeoutMs < 0) {
        m_Cv.wait(lock, [this] { return m_Set; });
        return true;
    }
    // A timeout of 0 just tests the flag; a waiter woken after a Reset finds it down and waits on.
    return m_Cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_Set; });
}

}  // namespace SystemHelper
