#pragma once
// The process trace log: one file named after the executable, shared by every module loaded
// into the process. Never throws and never reports a failure.
#include <string>

namespace Log {

// printf-style; writes one record "[tid]: dd.mm.yyyy hh:mm:ss: message\r\n".
void WriteToLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The executable's path with its extension replaced by ".log".
std::string LogFileName();

}  // namespace Log
