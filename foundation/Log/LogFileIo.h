#pragma once
// File locking shared by the trace log and the slow-query log (they write with
// System::WriteAll). On failure errno tells why.
#include "platform/system/FileIo.h"

namespace Log {

// Takes an exclusive lock of the whole file (threads and processes alike), waiting for it.
bool LockFile(int fd);

}  // namespace Log
