#pragma once
// The Firebird client library catches SIGINT and SIGTERM itself and shuts the embedded engine
// down under the program: the process goes on, and every later statement fails with
// "connection shutdown". A program that ends on these signals through its own close command
// refuses that shutdown here; `notify` is then called (on the client library's thread, so it
// must be async-signal-safe or at least thread-safe) to tell the program a signal came.
namespace Ibx {

// Registers the refusal once per process (later calls change nothing). False, with the
// reason in the trace log, when the client library would not take it.
bool RefuseShutdownOnSignal(void (*notify)());

// Shuts the engine down once, as drivers that embed it do at the end: from the main thread,
// after the program detached its attachments (fb_shutdown). Later calls do nothing; so does a
// process that never loaded the client. False, with the reason in the trace log, on failure.
bool ShutdownEngine(unsigned timeoutMs);

}  // namespace Ibx
