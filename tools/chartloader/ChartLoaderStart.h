#pragma once
// ChartLoader's run once the application object exists: the connection pool set to the database
// of Torvel.ini, then the window until it closes. Every date and time picker of the program takes
// typed values (Helper::AcceptTypedValuesEverywhere).
#include <functional>
#include <string>
#include <vector>

class TfrmMain;

namespace ChartLoader {

// args: the command line without the program name. Returns the exit code (0, also after an
// error, which is logged and shown). runWindow shows the window and runs the event loop; by
// default show and QApplication::exec. Tests hand their own.
int RunChartLoader(const std::vector<std::string>& args, const std::function<void(TfrmMain&)>& runWindow = {});

}  // namespace ChartLoader
