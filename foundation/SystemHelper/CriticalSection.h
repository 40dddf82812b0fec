#pragma once
// SystemHelper::CCriticalSection: the recursive lock of every shared list, pool and manager.
// It writes the owner thread and lock count into the trace log when a thread has to wait, and
// when it is destroyed while still held.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace SystemHelper {

class CCriticalSection {
public:
    CCriticalSection();
    // Logs when still held; a hold of the destroying thread itself is released.
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // Locks (recursively); logs one line first when another thread holds the section.
    void Enter();
    // Locks only when free or already held by this thread; never waits, never logs.
    bool TryEnter();
    // Unlocks one level. A thread that does not hold the section only gets an error line.
    void Leave();
    // "[CCriticalSection::WriteOwnerToLog]: <text>. Owner: %08x, LockCount: %d" with the state
    // as it is at that moment.
    void WriteOwnerToLog(const std::string& text);

    // Thread id of the owner, 0 when free; a diagnostic hint only.
    unsigned long Owner() const { return m_Owner.load(std::memory_order_relaxed); }
    int LockCount() const { return m_LockCount.load(std::memory_order_relaxed); }

private:
    std::mutex m_Mutex;  // guards the hand-over of ownership only
    std::condition_variable m_Free;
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

// The calling thread's id as the logs print it (the kernel thread id; right after a fork too).
unsigned long CurrentThreadId();

}  // namespace SystemHelper
