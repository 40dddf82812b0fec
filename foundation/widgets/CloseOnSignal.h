#pragma once
// A desktop program closes on SIGTERM, SIGINT and SIGHUP as through its close command, asking
// nothing: open modal dialogs and message boxes are cancelled (innermost first, each as its
// Cancel or Esc would), then `closeMain` runs. The step repeats every 50 ms while the program
// lives, so a window that a start-up step opens after the signal is closed as well. A dialog
// busy with a long task answers its Cancel by stopping the task at its next step first. The
// signal, and the end of the main loop, begin the program's end with its bound
// (SystemHelper/ProgramEnd.h); the program's main ends through DB::EndProgram.
#include <functional>

namespace Helper {

// `closeMain`: closes the program's main window without questions; it may find no window yet
// and must do no harm when called again. Null: every top-level window is closed.
void CloseOnQuitSignals(std::function<void()> closeMain = {});

}  // namespace Helper
