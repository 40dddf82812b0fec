#include "foundation/Helper/CmdLine.h"

#include <fstream>
#include <iterator>

namespace Helper {

std::vector<std::string> ProcessArguments() {
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return args;
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string::size_type pos = 0;
    bool first = true;
    while (pos < all.size()) {
        auto end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        if (!first) args.emplace_back(all.substr(pos, end - pos));
        first = false;
        pos = end + 1;
    }
    return args;
}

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

bool HasCmdLineSwitch(const char* sw, std::string* value) {
    return CmdLineSwitchValue(std::string(sw ? sw : ""), value);
}

}  // namespace Helper
