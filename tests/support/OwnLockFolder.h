#pragma once
// An engine lock folder of the test program's own, set before its first attach and inherited by
// the children it runs: the engine's shared memory of a folder (its user mapping among them) is
// left as a signalled, killed or crashed child had it, which must not reach the rest of the suite.
//   const bool kOwnLockFolder = ::Test::UseOwnLockFolder("torvel-x-lock");  // at namespace scope
#include "tests/support/TempFolder.h"

#include <cstdlib>

namespace Test {

inline bool UseOwnLockFolder(const char* name) {
    static const CTempFolder folder{name};
    return ::setenv("FIREBIRD_LOCK", folder.Path().c_str(), 1) == 0;
}

}  // namespace Test
