#pragma once
// Command-line switches of the tools ("-auto", "-IgnoreServer", "-i", "-u", "-Dir:").
// A switch matches an argument that is the switch itself (its value is then the next argument)
// or that begins with it (its value is the rest of that argument). Matching is case-sensitive
// and never finds a switch in the middle of an argument.
#include <initializer_list>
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

// One switch a program takes: a flag ("-auto"), or a switch with a value joined to it or given
// as the next argument ("-Dir:").
struct SProgramSwitch {
    const char* Name;
    bool Value = false;
};

// A program's whole command line against the switches it takes, before anything else of the
// program runs (a program with windows: before its application object, which needs a display).
// Every argument is one of the switches, each at most once and a value switch with its value,
// or "--help"/"-h". Returns the status to end with at once: 0 once the usage asked for is
// printed on standard output, 1 once an argument is refused ("<program>: unknown argument X",
// then the usage, on standard error); -1 to go on.
int CheckProgramArguments(int argc, char** argv, const char* program, const char* usage,
                          std::initializer_list<SProgramSwitch> switches);

}  // namespace Helper
