#pragma once
// A program started where its windows cannot be shown (a server without X, an ssh session without
// -X, a display gone with its desktop session): the toolkit would abort with its own English line
// and leave a trap file. Instead the program says so in Russian, with what to do, and ends.
// Called before the program's application object exists.

namespace Helper {

// The status a program with windows ends with when it has no display.
constexpr int kNoDisplayStatus = 3;

// When no display is named, says so on standard error and returns kNoDisplayStatus; else -1, and
// a named display that cannot be reached is said so as the application object is made (the
// process ends there with kNoDisplayStatus). A platform that needs no display
// (QT_QPA_PLATFORM=offscreen, ...) is left alone. `program`: its name in the text.
int SayWhenNoDisplay(const char* program);

// For a run that shows no window (Portwarden -auto): the toolkit draws offscreen, so that the run
// needs no display and behaves the same with one.
void DrawWithoutDisplay();

}  // namespace Helper
