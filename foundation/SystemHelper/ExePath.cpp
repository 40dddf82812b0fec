#include "foundation/SystemHelper/ExePath.h"

#include <unistd.h>
#include <climits>
#include <cstdio>

namespace SystemHelper {

std::string ExecutablePath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "torvel";
    return std::string(buf, static_cast<size_t>(n));
}

namespace {

// Plain storage: read by records written while static objects are destroyed at exit.
char g_Folder[PATH_MAX];

}  // namespace

void SetExecutableFolder(const std::string& folder) {
    std::string value = folder;
    if (!value.empty() && value.back() != '/') value += '/';
    std::snprintf(g_Folder, sizeof g_Folder, "%s", value.c_str());
}

std::string ExecutableFolder() {
    if (g_Folder[0] != '\0') return g_Folder;
    const std::string exe = ExecutablePath();
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

}  // namespace SystemHelper
