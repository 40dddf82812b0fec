#pragma once
// TorvelStation's start-up: from nothing to the main window's event loop and back. Connects
// the UI thread to the database (asking for connection settings until it works or the user
// gives up), lets the version check decide, logs the user in, journals the login with the
// computer's name, runs the main window and journals the logout.
//
// The windows and services it uses are steps that tests replace (a scripted login, a fake
// connection dialog); unset steps take the program's own.
#include <functional>
#include <string>

class QWidget;

namespace Station {

struct CStartUpSteps {
    // The splash window: shown (true) or hidden (false).
    std::function<void(bool show)> Splash;
    // The connection-settings dialog on its database page; returns the modal result (1: OK).
    std::function<int()> ConnectionDialog;
    // The database version check; true when the program may work with the database.
    std::function<bool()> CheckVersion;
    // The login; true when a user logged in.
    std::function<bool()> Login;
    std::function<std::string()> HostName;
    // Creates the main window and runs the event loop until it closes.
    std::function<void()> RunMainWindow;
    // Frees the main window, after the logout entry.
    std::function<void()> FreeMainWindow;
};

// Runs the start-up; returns the program's exit code (0 on every path). Every date and time
// picker of the program takes typed values from its start on (Helper::AcceptTypedValuesEverywhere).
int RunStartUp(CStartUpSteps steps);

}  // namespace Station
