#pragma once
// Renames a file to a name that must be free, never replacing an existing file there: the
// rejected-file store and the export's finishing move both rely on it.
#include <string>

namespace FileOps {

// False (errno set) when `to` exists or the move fails.
bool MoveNoReplace(const std::string& from, const std::string& to);

}  // namespace FileOps
