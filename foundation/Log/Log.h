#pragma once
// The process trace log: one file named after the executable, shared by every module loaded
// into the process. Never throws and never reports a failure.
#include <string>

namespace Log {

// printf-style; writes one record "[tid]: dd.mm.yyyy hh:mm:ss: message\r\n" (tid: the kernel
// thread id in 8 hex digits). An empty message, or one starting with a line feed, is written
// without the two prefixes. Records of all threads and processes writing the file are whole.
void WriteToLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The executable's name with everything from its last "." replaced by ".log" (a name without
// an extension just gets ".log" appended), in SystemHelper::WritableFolder(): beside the
// executable, or in the user's state folder where the program's folder cannot be written.
std::string LogFileName();

// Fixes the trace log's place before the first record: the crash reporter process writes into
// its program's log. False when the place was fixed already (a record was written or the name
// asked for).
bool SetLogFileName(const std::string& path);

}  // namespace Log
