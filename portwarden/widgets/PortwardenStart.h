#pragma once
// Portwarden's run once the application object exists: the settings window until it closes, or
// with "-auto" the settings applied without it. Every date and time picker of the program takes
// typed values (Helper::AcceptTypedValuesEverywhere).
#include <functional>

namespace Portwarden {

struct CEnvironment;
class TfrmMain;

// Returns the exit code: 0, 1 after an error shown to the user, 2 after an error of an "-auto"
// run (written to stderr), or RunAuto's; an "-auto" run that a quit signal stopped gives 128 + the
// signal. runWindow shows the window and runs the event loop;
// by default show and QApplication::exec. Tests hand their own.
int RunPortwarden(CEnvironment environment, const std::function<void(TfrmMain&)>& runWindow = {});

}  // namespace Portwarden
