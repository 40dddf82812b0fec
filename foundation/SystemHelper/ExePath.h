#pragma once
// Paths of the process's executable (not of the library asking): logs and trap files live
// beside it.
#include <string>

namespace SystemHelper {

// Full path of the executable; "torvel" when it cannot be read.
std::string ExecutablePath();
// The folder the program keeps its files in (trace log, SQL.log, trap files, Torvel.ini,
// quarantine, backups), with its trailing "/": the executable's, unless it was moved.
std::string ExecutableFolder();
// Moves that folder. For test programs, which run from the build's bin folder beside the real
// programs: called before anything is written (a static initialiser); the trace log's name is
// fixed at its first record.
void SetExecutableFolder(const std::string& folder);

}  // namespace SystemHelper
