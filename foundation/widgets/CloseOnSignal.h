#pragma once
// A desktop program closes on SIGTERM, SIGINT and SIGHUP as through its close command, asking
// nothing: open modal dialogs and message boxes are cancelled (innermost first, each as its
// Cancel or Esc would), then `closeMain` runs. The step repeats every 50 ms while the program
// lives, so a window that a start-up step opens after the signal is closed as well.
#include <functional>

namespace Helper {

// `closeMain`: closes the program's main window without questions; it may find no window yet
// and must do no harm when called again. Null: every top-level window is closed.
void CloseOnQuitSignals(std::function<void()> closeMain = {});

}  // namespace Helper
