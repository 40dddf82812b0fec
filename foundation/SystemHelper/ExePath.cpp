#include "foundation/SystemHelper/ExePath.h"

#include "foundation/Singleton/HostModule.h"

#include <unistd.h>
#include <climits>
#include <cstdio>

// The moved folder, in plain storage (records are written while static objects are destroyed
// at exit). Every module exports its copy; the executable's is the one read and written, so a
// library or plug-in with its own copy of this code keeps its files in the same place.
extern "C" {
__attribute__((visibility("default"))) char SystemHelper_g_ExecutableFolder[PATH_MAX] = {};
}

namespace SystemHelper {

namespace {

char* FolderCell() {
    static char* const cell = [] {
        void* host = zrx::detail::FindCell("SystemHelper_g_ExecutableFolder", nullptr, false);
        return host ? static_cast<char*>(host) : SystemHelper_g_ExecutableFolder;
    }();
    return cell;
}

}  // namespace

std::string ExecutablePath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "torvel";
    return std::string(buf, static_cast<size_t>(n));
}

void SetExecutableFolder(const std::string& folder) {
    std::string value = folder;
    if (!value.empty() && value.back() != '/') value += '/';
    std::snprintf(FolderCell(), PATH_MAX, "%s", value.c_str());
}

std::string ExecutableFolder() {
    if (const char* moved = FolderCell(); moved[0] != '\0') return moved;
    const std::string exe = ExecutablePath();
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

}  // namespace SystemHelper
