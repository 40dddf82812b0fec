#pragma once
// Exception trap reports of the test program (written beside its executable), or of a program
// it ran from a folder of its own.
#include <filesystem>
#include <string>

namespace Test {

// Removes the "ExcTrap_" files whose text names `where` and says how many there were.
int TakeTraps(const char* where);
// Uses up skips that announced errors left pending when nothing filtered them.
void DrainTrapSkips();
// The trap files a program left in `folder`, each named and whole; empty when there is none.
std::string TrapsIn(const std::filesystem::path& folder);

}  // namespace Test
