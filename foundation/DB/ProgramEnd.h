#pragma once
// DB::EndProgram: the last step of every program, whatever ended it (a quit signal or its own
// close), on the main thread once its workers have stopped: the connections left in the pool
// (the main thread's own and those of ended threads; each worker closed its own at its end) are
// detached, then the embedded engine is shut down once, before the process's exit handlers
// run. It begins the end's bound (SystemHelper/ProgramEnd.h) when nothing began it before.
namespace DB {

// Returns `code`, for `return DB::EndProgram(Run(...));`.
int EndProgram(int code);

}  // namespace DB
