#pragma once
// Errors the programs expect and show or log as such: a lost link to the database, a login the
// server refuses, an update conflict with another writer, a full disk, a data file that vanished
// or cannot be read. None is a fault of the program, so none leaves a trap file; the trap
// handler asks HandledKind of every exception that reaches it.
#include "platform/system/Exception.h"

#include <exception>
#include <string>

namespace Except {

// DiskFull: the disk refused a write (full, over quota, failing). FileRead: a data file vanished
// or cannot be read.
enum class EHandledKind { None, LinkLost, LoginRefused, UpdateConflict, DiskFull, FileRead };

// An error of an expected kind raised by the system's own checks (a file that cannot be read),
// or the engine's error of such a kind passed on in the system's own words.
class EHandledError : public System::Exception {
public:
    EHandledError(const std::string& message, EHandledKind kind) : System::Exception(message), m_Kind(kind) {}
    EHandledKind Kind() const { return m_Kind; }

private:
    EHandledKind m_Kind;
};

// The expected kind of the error: by its type, by the database engine's codes, or (for the
// engine's errors that lists pass on as plain text) by the engine's words. None for any other.
EHandledKind HandledKind(const std::exception& e);
// The same for a caught exception of any type (None for what is no std::exception).
EHandledKind HandledKind(const std::exception_ptr& error);

// Logs the error record as RaiseError does and raises EHandledError "descript\rext".
[[noreturn]] void RaiseHandledError(const std::string& descript, const std::string& ext, int code,
                                    EHandledKind kind);

}  // namespace Except
