#pragma once
// SystemHelper::CCriticalSection: the recursive lock of every shared list, pool and manager.
// It writes the owner thread and lock count into the trace log when a thread has to wait, and
// when it is destroyed while still held.
#include <atomic>
#include <mutex>
#include <string>

namespace SystemHelper {

class CCriticalSection {
public:
    CCriticalSection();
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter();
    void Leave();
    bool TryEnter();
    void WriteOwnerToLog(const std::string& text);

    // Thread id of the owner, 0 when free; a diagnostic hint only.
    unsigned long Owner() const { return m_Owner.load(std::memory_order_relaxed); }
    int LockCount() const { return m_LockCount.load(std::memory_order_relaxed); }

private:
    std::recursive_mutex m_Mutex;
    std::atomic<unsigned long> m_Owner{0};
    std::atomic<int> m_LockCount{0};
};

class CCSGuard {
public:
    explicit CCSGuard(CCriticalSection& cs) : m_CS(&cs) { m_CS->Enter(); }
    ~CCSGuard() { m_CS->Leave(); }
    CCSGuard(const CCSGuard&) = delete;
    CCSGuard& operator=(const CCSGuard&) = delete;

private:
    CCriticalSection* m_CS;
};

// The calling thread's id as the logs print it (the kernel thread id).
unsigned long CurrentThreadId();

}  // namespace SystemHelper
