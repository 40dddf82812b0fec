#include "foundation/SystemHelper/ExePath.h"

#include "foundation/Singleton/HostModule.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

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

bool ProgramFolderWritable() {
    // access() answers for this process's user, and also refuses a read-only file system, which
    // keeps out even root.
    return ::access(ExecutableFolder().c_str(), W_OK | X_OK) == 0;
}

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

// Every missing folder of the path, for the user only (as the XDG folders are made): trap
// files and logs may hold what was typed.
void MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (::mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return;
}

}  // namespace

std::string WritableFolder(EWritableKind kind) {
    if (ProgramFolderWritable()) return ExecutableFolder();
    const bool state = kind == EWritableKind::State;
    std::string base;
    // Only an absolute path counts: the XDG rule for these variables.
    if (const char* xdg = std::getenv(state ? "XDG_STATE_HOME" : "XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
        base = HomeFolder() + (state ? "/.local/state" : "/.config");
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string folder = base + "/Torvel/";
    MakeFolders(folder);
    return folder;
}

}  // namespace SystemHelper
