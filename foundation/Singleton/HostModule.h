#pragma once
// Where process-wide singletons keep their address: an exported variable (the cell) of the
// host module, looked up by name. Every module defines and exports its own copy of the cells
// it compiles, but only the host's copy is read or written.
#include <string>

namespace zrx {

// The full path of the process's executable (the host of most cells); kept in a static buffer
// of this module.
const char* HostModulePath();

namespace detail {

// The address of the exported cell cellName in the host module: the executable when
// hostLibrary is null, else the loaded library of that file name. With mustExist, a host that
// is not loaded or does not itself export the cell stops the process with the assertion "p";
// otherwise null is returned for it.
void* FindCell(const char* cellName, const char* hostLibrary, bool mustExist);

// Writes "Assertion failed: <expr>, file <file>, line <line>" to stderr and the trace log, and
// aborts. The holder's checks stay on in release builds.
[[noreturn]] void AssertionFailed(const char* expr, const char* file, int line);

}  // namespace detail

}  // namespace zrx

#define ZRX_ASSERT(expr) ((expr) ? void(0) : ::zrx::detail::AssertionFailed(#expr, __FILE__, __LINE__))
