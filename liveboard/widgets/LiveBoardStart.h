#pragma once
// LiveBoard's start-up: splash "Online мониторинг", the connection test, the login, the check
// that the database holds a map, then the monitor window until it closes.
#include <functional>

class TfrmLiveBoard;
namespace Secure {
class ILoginPrompt;
}

namespace LiveBoard {

enum class EStartResult {
    Ran,           // the window was shown and closed
    Failed,        // an error (for example the connection test) was shown
    LoginRefused,  // the login was refused or cancelled: ended without a message
    NoMaps,        // the database holds no map: the message was shown
};

// Every date and time picker of the program takes typed values from here on
// (Helper::AcceptTypedValuesEverywhere).
// runWindow: shows the window and runs the event loop until it closes; by default maximised
// and QApplication::exec. Tests hand their own.
EStartResult RunLiveBoard(const std::function<void(TfrmLiveBoard&)>& runWindow = {});

// The program LiveBoard after its QApplication: the trace log, the end on quit signals, the
// start-up with the login asked through `prompt`, and the program's end; returns main's status.
int RunLiveBoardProgram(Secure::ILoginPrompt& prompt);

// The text shown when the database holds no map.
extern const char* const NoMapsMessage;

}  // namespace LiveBoard
