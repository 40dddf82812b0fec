#pragma once
// SIGTERM, SIGINT and SIGHUP (system shutdown, end of the session, kill, Ctrl+C, a closed
// terminal) end a desktop program the way its close command does, on its event loop. A thread
// of their own takes the signals (the threads that work on the database keep them off, see
// SystemHelper::KeepQuitSignalsOff), logs the one that came and writes its number into a pipe;
// a socket notifier on the event loop reads it and calls the program's routine. Each signal also
// begins the program's end with its bound (SystemHelper/ProgramEnd.h): a main thread held in a
// database call ends all the same. The embedded Firebird engine's own handling of these signals
// (shutting the engine down under the running program) is refused.
#include <functional>

namespace SystemHelper {

// Installs the handlers once per process; `onSignal` runs on the calling thread's event loop
// (that of the QCoreApplication, which must exist) for every such signal that arrives, with
// its number. A second call replaces the routine.
void InstallQuitSignals(std::function<void(int signal)> onSignal);
// The first of these signals that arrived; 0 while none did.
int QuitSignal();

// Programs without an event loop (the console tools): these signals begin the program's end
// (SystemHelper::BeginEnd); the program sees EndBegun() at its next step and ends through
// DB::EndProgram. The engine's own shutdown on them is refused here as well. The calling thread
// keeps the signals off from here on: call it before the program starts other threads.
void InstallEndOnSignals();

// While a step runs that a quit signal must not cut (a schema statement and its commit may take
// minutes), the first quit signal is only recorded and logged: the program asks
// DeferredQuitSignal() before its next step and begins its end then (NoteEndSignal). A second
// signal meanwhile, or one while nothing is deferred, begins the end at once.
void DeferQuitSignals(bool on);
// The signal recorded while deferred; 0 while none came.
int DeferredQuitSignal();

}  // namespace SystemHelper
