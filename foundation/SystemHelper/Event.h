#pragma once
// SystemHelper::CEvent: a manual-reset event (set stays set until reset), the stop signal of
// worker threads. Safe to use from any thread.
#include <condition_variable>
#include <mutex>

namespace SystemHelper {

class CEvent {
public:
    CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or `timeoutMs` passed (negative: no limit). True when set.
    bool Wait(int timeoutMs) const;

private:
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Cv;
    bool m_Set = false;
};

}  // namespace SystemHelper
