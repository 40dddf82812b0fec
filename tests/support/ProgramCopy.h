#pragma once
// A program of the build run from a folder of the test's own, so that what it keeps beside
// itself (trace log, trap files, Torvel.ini) stays there: the program, the shared libraries
// of its folder, which it finds beside itself ($ORIGIN), and the crash reporter process it
// starts from there (CrashAgent) are linked into the folder (copied
// where no hard link can be made). A hard link is the built file itself: /proc/self/exe of the
// running copy names the test's folder.
#include <filesystem>

namespace Test {

// The path of the program in `folder`. Raises when a file cannot be linked or copied.
std::filesystem::path CopyProgram(const std::filesystem::path& program, const std::filesystem::path& folder);

// Links (or copies) one file or one folder's tree to `to`.
void LinkTree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace Test
