#pragma once
// The end of a program, the same whatever asked for it (SIGTERM, SIGINT, SIGHUP or the
// program's own close): from the moment it begins, the program has kEndBoundMs to stop its
// workers, roll back and detach (DB::EndProgram). Should it still wait after that, for a worker
// held in a database call or a server that does not answer, the trace log names what it waited
// for and the process ends anyway, with status kForcedEndStatus once what it printed is flushed:
// what was committed is safe in the database, and what was not is rolled back by the engine at
// the next attachment.
#include <signal.h>

#include <functional>
#include <string>

// One state per process, whichever module asks: it lives in the trap handler's library.
#define END_API __attribute__((visibility("default")))

namespace SystemHelper {

// The bound from the end's start to the end of the process.
constexpr int kEndBoundMs = 5000;
// The exit status of a process the bound ended: its work was cut, whatever it was doing.
constexpr int kForcedEndStatus = 124;

// Starts the bound; later calls do nothing. Async-signal-safe: a quit handler calls it.
END_API void BeginEnd();
// True once the end has begun (a quit signal came, or the program closes).
END_API bool EndBegun();
// Milliseconds since the end began; 0 before.
END_API long EndElapsedMs();

// Makes the watch ready, so that a quit handler's BeginEnd is watched (the installers call it).
END_API void PrepareEndWatch();

// Keeps the quit signals off the calling thread (and the threads it starts from now on) in a
// program that handles them: the program's signal thread takes them. A thread that works on the
// database calls it before it attaches: the embedded engine's detach spins without end on an
// attachment whose thread was interrupted by a signal. Does nothing before PrepareEndWatch.
END_API void KeepQuitSignalsOff();
// The quit signals, for the threads that take or keep them off.
END_API void QuitSignalSet(sigset_t* set);

// The first quit signal that came; 0 while none did.
END_API int EndSignal();
// Records the signal and begins the end (from a signal handler).
END_API void NoteEndSignal(int sig);

// The exit status of a tool (a program run for one piece of work): 128 + the signal when a quit
// signal came before it ended, since its work is then not known to be whole; else `code`.
inline int ToolStatus(int code) {
    const int sig = EndSignal();
    return sig != 0 ? 128 + sig : code;
}

// Long work that the UI thread does on its own stack (a report being built) while it takes the
// window system's events between its steps. The program's close deletes windows that such work
// may still hold: it waits until none is on the stack. Entered and left in pairs, on the UI thread.
END_API void EnterForegroundWork();
END_API void LeaveForegroundWork();
END_API bool InForegroundWork();
// Code on the stack whose windows the close would delete, or whose module it would unload (a
// report module's run and handlers, its dialogs among them): held for its length as such work.
class CForegroundScope {
public:
    CForegroundScope() { EnterForegroundWork(); }
    ~CForegroundScope() { LeaveForegroundWork(); }
    CForegroundScope(const CForegroundScope&) = delete;
    CForegroundScope& operator=(const CForegroundScope&) = delete;
};

// A report being built on the UI thread's stack (Helper::CForegroundWork): nothing of the rest of
// the program runs inside it. What would (a timer's tick, a queued notice or close) is handed to
// AfterReportBuild and runs once the outermost build has returned: on leaving it, in the order it
// came. UI thread only.
END_API void EnterReportBuild();
END_API void LeaveReportBuild();
END_API bool InReportBuild();
END_API void AfterReportBuild(std::function<void()> release);

// What the end waits for while it lasts, named in the log should the bound pass meanwhile.
class END_API CEndWait {
public:
    explicit CEndWait(std::string what);
    ~CEndWait();
    CEndWait(const CEndWait&) = delete;
    CEndWait& operator=(const CEndWait&) = delete;

private:
    unsigned long m_Id;
};

}  // namespace SystemHelper
