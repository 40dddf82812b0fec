#pragma once
// DB::EndProgram: the last step of every program, whatever ended it (a quit signal or its own
// close), on the main thread once its workers have stopped: the connections left in the pool
// (the main thread's own and those of ended threads; each worker closed its own at its end) are
// detached, then the embedded engine is shut down once, before the process's exit handlers
// run. It begins the end's bound (SystemHelper/ProgramEnd.h) when nothing began it before.
// A database server that never answered a call the end gave up (platform/ibx/ServerWaits.h)
// still holds it inside the client library, whose shutdown and exit handlers would wait for it
// without end: the process then ends at once, its output flushed, its last line on standard error
// "<program>: signal N: stopped: не дождалась <what it waited for>; <what it left>", with the
// status a signal gives a tool (128 + N; `code` after the program's own close).
#include <string>

namespace DB {

// Returns `code`, for `return DB::EndProgram(Run(...));`. `left`: what the program's work left
// undone, for that last line ("" for the common words).
int EndProgram(int code, const std::string& left = {});

}  // namespace DB
