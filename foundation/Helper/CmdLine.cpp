/*
 * Looks up switches on the process's command line and checks a program's arguments before it runs.
 * The lookups without an argument list reread /proc/self/cmdline at each call and end in the
 * overload that searches a given list. CheckProgramArguments works on argv instead and stores no
 * values.
 */
#include "foundation/Helper/CmdLine.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace Helper {

std::vector<std::string> ProcessArguments() {
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return args;
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string::size_type pos = 0;
    bool first = true;
    while (pos < all.size()) {
        // Each argument ends in a NUL, so two in a row keep an empty argument in its place.
        auto end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        if (!first) args.emplace_back(all.substr(pos, end - pos));
        first = false;
        pos = end + 1;
    }
    return args;
}

// The first argument starting with sw decides: for "-d", both "-dfoo" and "-d" followed by "foo"
// give "foo". A bare switch at the end returns true with an empty value.
bool CmdLineSwitchValue(const std::string& sw, std::string* value, const std::vector<std::string>& args) {
    if (sw.empty()) return false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (!arg.empty() && arg.back() == '\r') arg.pop_back();
        if (arg.compare(0, sw.size(), sw) != 0) continue;
        std::string v = arg.substr(sw.size());
        if (v.empty() && i + 1 < args.size()) v = args[i + 1];
        if (value) *value = v;
        return true;
    }
    return false;
}

bool CmdLineSwitchValue(const std::string& sw, std::string* value) {
    return CmdLineSwitchValue(sw, value, ProcessArguments());
}

// A null sw becomes the empty switch, which is never found.
bool HasCmdLineSwitch(const char* sw, std::string* value) {
    return CmdLineSwitchValue(std::string(sw ? sw : ""), value);
}

// Returns -1 to go on, 0 after printing the usage on request, 1 after a refusal.
int CheckProgramArguments(int argc, char** argv, const char* program, const char* usage,
                          std::initializer_list<SProgramSwitch> switches) {
    bool asked = false;
    std::set<std::string> given;
    std::string refused;
    for (int i = 1; i < argc && refused.empty(); ++i) {
        std::string arg = argv[i];
        if (!arg.empty() && arg.back() == '\r') arg.pop_back();
        if (arg == "--help" || arg == "-h") {
            // Checking goes on after a help request, so a later bad argument still returns 1.
            asked = true;
            continue;
        }
        const SProgramSwitch* found = nullptr;
        // Without a break, the last matching entry wins when one name is a prefix of another.
        for (const SProgramSwitch& sw : switches)
            if (sw.Value ? arg.rfind(sw.Name, 0) == 0 : arg == sw.Name) found = &sw;
        // Repeats are counted by switch name, so two different values for one switch are refused
        // too.
        if (!found) {
            refused = "unknown argument " + arg;
        } else if (!given.insert(found->Name).second) {
            refused = arg + " given twice";
        } else if (found->Value && arg == found->Name) {
            // Its value is the next argument; none, and the program would run on a value of its own.
            if (i + 1 < argc)
                ++i;
            else
                refused = arg + " needs a value";
        }
    }
    if (!refused.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", program, refused.c_str(), usage);
        return 1;
    }
    if (!asked) return -1;
    std::fputs(usage, stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace Helper
