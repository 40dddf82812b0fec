#pragma once
// Paths of the process's executable (not of the library asking): logs and trap files live
// beside it.
#include <string>

namespace SystemHelper {

// Full path of the executable; "torvel" when it cannot be read.
std::string ExecutablePath();
// Folder of the executable with its trailing "/".
std::string ExecutableFolder();

}  // namespace SystemHelper
