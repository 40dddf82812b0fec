#pragma once
// The trap handler: turns a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), an
// uncaught C++ exception (std::terminate) or an exception caught at a thread or event-loop entry
// into a trap file "<kind>Trap_dd_mm_yyyy__hh_mm_ss_mmm.log" beside the executable (in the user's state folder
// where the program's folder cannot be written: SystemHelper::WritableFolder), readable by
// its owner only (0600, whatever the umask), then hands the file to the registered reporter
// (FaultPack).
//
// One per process: the handler lives in the shared library libTrapHandler.so, which every
// module links, so a trap in the program's own code, in CalcCore or in a report module reaches
// the same handler, skip counter and reporter.
//
// Signals: the handlers run on an alternate stack and write the file with async-signal-safe
// calls only (preformatted folder and time-zone offset, write(2), a pre-warmed backtrace()).
// Traps are serialised by one process-wide flag, so two threads trapping at once never share
// a stream; a trap raised inside the trap writer itself goes straight to the default action.
//
// Dump: the optional TrapDump library (TrapDumpInterface.h) is looked up once on an ordinary
// thread (at install, or at the first trap outside a signal), since loading a library is not
// async-signal-safe. Every trap checks it afresh; a library that is missing, lacks its exports
// or has another interface version is not used: its message ("Can not load TrapDump library",
// "Can not find desired exports in TrapDump library", "Can not use TrapDump with wrong
// version. Expect 22012003, found N") goes to stderr and into the trap file's first lines, and
// the built-in dumper writes the trap, which is reported as any other.
//
// Reporter hand-over: the reporter is ordinary code (it allocates, reads files, uploads) and is
// never called from a signal handler. Where the program started its reporter process
// (SetTrapAgent), every trap, fatal or not, hands the file's path to that process in one write(2)
// on a socket and waits only for its one-byte acknowledgement (TrapAgentAckMs at most): no lock,
// no allocation, no resolver of the trapped process is needed. Where there is none, or it died
// or does not answer, the registered in-process reporter gets the file: a fatal signal's on the
// handler's reporter thread, waited for TrapReporterWaitMs at most before the signal takes its
// default action; other traps' on the trapping thread. Without InstallTrapHandler (or in a
// forked child) the file is written and left where it was written.
#include <string>

// What libTrapHandler.so exports.
#define TRAP_API __attribute__((visibility("default")))

namespace SystemHelper {

// `trapFilePath`: full path of the closed trap file. `processEnding`: the process ends once the
// reporter returns (or the bounded wait ran out), so the report must be sent before returning.
using TrapReporter = void (*)(const char* trapFilePath, bool processEnding);

// How long a fatal trap waits for the in-process reporter before the process ends: the file
// stays for the next start's reporter process when it could not go in that time.
constexpr int TrapReporterWaitMs = 5000;
// How long a trap waits for the reporter process's acknowledgement of a handed-over path.
constexpr int TrapAgentAckMs = 1000;

// Installs the signal handlers, the terminate handler and this thread's alternate stack, looks
// up the optional TrapDump library and starts the reporter thread. Idempotent: the first call
// of the process installs.
TRAP_API void InstallTrapHandler();
// Registers the process's reporter (null: none). May be called before or after InstallTrapHandler.
TRAP_API void SetTrapReporter(TrapReporter reporter);
// Registers the process's end of the socket (SOCK_SEQPACKET) to its reporter process: each
// trap file's path goes there, answered by one byte. -1: none. The handler stops using it
// once the other end is gone.
TRAP_API void SetTrapAgent(int socketFd);

// Gives the calling thread an alternate signal stack for its lifetime (worker threads create
// one at their entry) so a stack overflow still reaches the handler.
class TRAP_API CAltStackGuard {
public:
    CAltStackGuard();
    ~CAltStackGuard();
    CAltStackGuard(const CAltStackGuard&) = delete;
    CAltStackGuard& operator=(const CAltStackGuard&) = delete;

private:
    void* m_Stack = nullptr;
};

// An error of an expected kind (Except::HandledKind: a lost link, a refused login, an update
// conflict, a full disk, an unreadable data file) is shown or logged by its catcher and never
// leaves a trap file; neither filter uses up a skip for it.
//
// For use inside a catch block at a thread or event-loop entry. An expected error: returns 1 (the
// caller handles it) and writes nothing. Otherwise, while the skip counter is above 0 it only
// decrements it and returns 0 (the caller lets the exception travel on); else it writes an "Exc"
// trap of the current exception and returns 1 (the caller handles it).
TRAP_API int TrapFilter(const char* where);
// Inside a catch block: writes an "Exc" trap of the current exception (expected errors and the
// skip counter aside). True when a trap file was written; the caller then lets the exception
// travel on as usual.
TRAP_API bool WriteTrap(const char* where);
// The next exception that reaches TrapFilter/WriteTrap (not a fatal signal, not an expected
// error), in whichever module of the process, leaves no trap file.
TRAP_API void SkipNextTrap();
// Writes a "Stack" trap with the stack of the thread with kernel id `tid` of this process
// (the calling thread included). False when the thread could not be reached within a few
// seconds (no such thread, or handlers not installed).
TRAP_API bool WriteThreadTrap(unsigned long tid);

// Trap file name: "<folder><kind>Trap_%02d_%02d_%04d__%02d_%02d_%02d_%03d.log" (day, month, year,
// hours, minutes, seconds, tick % 1000), cut to 255 characters. Exposed for tests.
TRAP_API std::string TrapFileName(const std::string& folder, const char* kind, int day, int month, int year,
                                  int hour, int minute, int second, unsigned tickMs);

}  // namespace SystemHelper
