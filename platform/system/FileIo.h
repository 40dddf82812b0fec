#pragma once
// Writing a whole buffer to a descriptor, the one loop every file writer of the system uses.
#include <cstddef>

namespace System {

// Writes all `size` bytes, going on after partial and interrupted writes. False on failure,
// with errno telling why (EIO when the descriptor takes nothing). Async-signal-safe: the trap
// handler writes its file through it.
bool WriteAll(int fd, const void* data, std::size_t size) noexcept;

}  // namespace System
