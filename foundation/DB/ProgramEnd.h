#pragma once
// DB::EndProgram: the last step of every program, whatever ended it (a quit signal or its own
// close), on the main thread once its workers have stopped: the connections left in the pool
// (the main thread's own and those of ended threads; each worker closed its own at its end) are
// detached, then the embedded engine is shut down once, before the process's exit handlers
// run. It begins the end's bound (SystemHelper/ProgramEnd.h) when nothing began it before.
// When the end gave a database server up (platform/ibx/ServerWaits.h: an attachment or a call it
// never answered), the last line on standard error says so: "<program>: signal N: stopped: не
// дождалась <what it waited for>; <what it left>", and the status is the one a signal gives a
// tool (128 + N; `code` after the program's own close). An attachment's call the client library
// still holds would keep its shutdown and exit handlers waiting without end: the process then
// ends at once, its output flushed.
#include <string>

namespace DB {

// Returns `code` (see above), for `return DB::EndProgram(Run(...));`. `left`: what the program's work left
// undone, for that last line ("" for the common words).
int EndProgram(int code, const std::string& left = {});

}  // namespace DB
