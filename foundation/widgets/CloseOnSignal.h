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

// For the program's own close while dialogs are open (the main window closed by the window
// manager during a dialog's work): the open pop-up menus, modal dialogs and message boxes are
// cancelled as a quit signal cancels them, innermost first, the next one each 50 ms as long as
// any is left, so that every dialog's loop ends, also one that opened the dialog that was up.
void CancelModalDialogs();

}  // namespace Helper
