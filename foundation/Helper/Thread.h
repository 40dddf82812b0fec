#pragma once
// Helper::CThread: base of every worker thread. A derived class supplies the body
// (WorkThread); the base starts it, offers a stop event the body watches, stops it with bounded,
// logged waits, and keeps the body's result as the exit code.
//
// A thread is never killed: where a caller asks for a forced stop (kill = true), the stop is
// logged (with a stack snapshot of the thread when dump = true) and StopThread returns false;
// the thread keeps running and the destructor still waits for it to end.
#include "foundation/SystemHelper/Event.h"

#include <functional>
#include <memory>
#include <optional>

namespace Helper {

class CThread {
public:
    // Wait without a limit in StopThread.
    static constexpr int INFINITE_WAIT = -1;

    CThread();
    // Waits for a running body: ten logged waits of a second, then without a limit. A derived
    // class whose body uses its members stops the thread in its own destructor first; by the
    // time this one runs, only the base's OnStopThread is called.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Resets the stop event and starts the body on a new thread. False (and logged) when the
    // thread could not be created; the object is then not running.
    bool StartThread();

    // Signals the stop event and the own event, then waits up to `tries` times `waitMs` ms for
    // the thread to end (INFINITE_WAIT: no limit), logging each time-out. True when the thread
    // is not running or ended within the waits; false when it did not end (it keeps running).
    bool StopThread(int waitMs, int tries, bool kill, bool dump);

    // True while the body runs (set by StartThread, cleared on the worker after the body returned).
    bool IsRunning() const;
    // The body's result once the last started thread has ended (-1 when the body threw);
    // empty before the first start and while the thread runs.
    std::optional<int> ExitCode() const;
    // Kernel thread id of the last started thread, 0 before the first start.
    unsigned long ThreadId() const;

    // Run on every worker right after its body returned (the connection pool closes the
    // thread's connections there, so that each attachment is detached by the thread that
    // made it). One per module; null: none.
    static void SetEndOfBodyStep(void (*step)());

protected:
    // The thread body, run on the worker thread; its result becomes the exit code.
    virtual int WorkThread() = 0;
    // Called on the worker thread after the body returned and the running flag was cleared.
    // The object may delete itself here; nothing of it is touched afterwards.
    virtual void OnCloseThreadEvent() {}
    // Called by StopThread on the stopping thread before the events are signalled.
    virtual void OnStopThread() {}

    // The event the body watches to learn that it must end; by default the own event.
    SystemHelper::CEvent& StopEvent() const { return *m_StopEvent; }
    // Makes the body watch another event (owned by the caller, outliving this object).
    void SetStopEvent(SystemHelper::CEvent& event) { m_StopEvent = &event; }
    // The object's own manual-reset event.
    SystemHelper::CEvent& OwnEvent() { return m_OwnEvent; }
    // Run on the worker as its very last step, after OnCloseThreadEvent (the object may be gone
    // by then) and after the thread's own state was updated: whoever waits on it may let the
    // process exit without the worker still running code of ours. Set before StartThread.
    void SetLastStep(std::function<void()> step) { m_LastStep = std::move(step); }

private:
    struct CState;
    static void ThreadProc(CThread* self, std::shared_ptr<CState> state);
    void JoinEnded();

    SystemHelper::CEvent* m_StopEvent;
    SystemHelper::CEvent m_OwnEvent;
    std::shared_ptr<CState> m_State;  // of the last started thread; shared with it
    std::function<void()> m_LastStep;
};

}  // namespace Helper
