#pragma once
// Command-line switches of the tools ("-auto", "-IgnoreServer", "-i", "-u", "-Dir:").
// A switch matches an argument that is the switch itself (its value is then the next argument)
// or that begins with it (its value is the rest of that argument). Matching is case-sensitive
// and never finds a switch in the middle of an argument.
#include <string>
#include <vector>

namespace Helper {

// The arguments of this process without the program name (argument 0).
std::vector<std::string> ProcessArguments();

// Looks the switch up in args (argument 0 not included); the first matching argument wins.
// Returns false and leaves *value untouched when no argument matches. value may be null.
bool CmdLineSwitchValue(const std::string& sw, std::string* value, const std::vector<std::string>& args);

// The same over the process's own arguments.
bool CmdLineSwitchValue(const std::string& sw, std::string* value);
bool HasCmdLineSwitch(const char* sw, std::string* value);

}  // namespace Helper
