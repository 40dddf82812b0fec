#pragma once
// Runs code in a child process for which a folder cannot be written, as an installed program's
// folder is for an ordinary user. Root ignores file modes, so the child gets a private mount
// namespace with the folder bound onto itself read-only (in a user namespace of its own when it
// is not root; a plain chmod 0555 where neither can be made).
#include <functional>
#include <string>

namespace Test {

struct CChildResult {
    int status = 0;      // as waitpid gives it
    std::string output;  // what the body returned, or why the folder could not be made read-only
};

// Forks; the child makes `folder` unwritable for itself when readOnly is set, runs body and
// ends with exit code 0, its result handed back as output. The child dies of a signal if the
// body raises one. The parent's view of the folder is never changed (the chmod fallback is
// undone).
CChildResult RunInChild(const std::string& folder, bool readOnly, const std::function<std::string()>& body);

}  // namespace Test
