#pragma once
// Exception trap reports of the test program (written beside its executable).
namespace Test {

// Removes the "ExcTrap_" files whose text names `where` and says how many there were.
int TakeTraps(const char* where);
// Uses up skips that announced errors left pending when nothing filtered them.
void DrainTrapSkips();

}  // namespace Test
