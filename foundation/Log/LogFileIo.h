#pragma once
// File writing shared by the trace log and the slow-query log. On failure errno tells why.
#include <cstddef>

namespace Log {

// Writes all of the data, going on after interrupted writes.
bool WriteAll(int fd, const char* data, std::size_t size);
// Takes an exclusive lock of the whole file (threads and processes alike), waiting for it.
bool LockFile(int fd);

}  // namespace Log
