#include "platform/ibx/FirebirdEnv.h"

#include <firebird/Interface.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/ibx/IBError.h"

namespace Ibx {

namespace {

const char* const kInstalledRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
// Raise the suffix when the private root's content changes: programs of an older build keep
// using their folder, a newer build makes its own.
const char* const kRootName = "root-1";
const char* const kConf =
    "# Private Firebird root of Torvel's embedded engine, made by the program itself.\n"
    "# SuperClassic lets several programs open one database file at the same time.\n"
    "ServerMode = SuperClassic\n"
    "UdfAccess = None\n";

std::once_flag g_envOnce;
std::once_flag g_masterOnce;
Firebird::IMaster* g_master = nullptr;
Firebird::IProvider* g_provider = nullptr;
Firebird::IUtil* g_util = nullptr;

// The per-user folder holding the private root and the lock files.
std::string BaseDir() {
    return "/tmp/torvel-firebird-" + std::to_string(::getuid());
}

std::string SysError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// A folder of ours: created 0700 when missing; an existing one must be a real folder owned
// by this user that nobody else may write to, or another user could plant a root for us.
void EnsureOwnDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw EIBClientError(SysError("Cannot create folder", path));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throw EIBClientError(SysError("Cannot read folder", path));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0)
        throw EIBClientError("Folder " + path + " is not a private folder of this user");
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void BuildRoot(const std::string& root) {
    if (IsDir(root)) {
        if (Exists(root + "/firebird.conf") && Exists(root + "/plugins") && Exists(root + "/intl")) return;
        // Emptied by a cleaner of /tmp: move it aside (atomic, so a racing process never sees
        // half a root) and build a new one.
        std::random_device rd;
        const std::string aside = root + ".broken." + std::to_string(::getpid()) + "." + std::to_string(rd());
        if (::rename(root.c_str(), aside.c_str()) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(aside, ec);
        } else if (errno != ENOENT) {
            throw EIBClientError(SysError("Cannot move aside", root));
        }
    }
    namespace fs = std::filesystem;
    std::random_device rd;
    const std::string tmp = root + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(rd());
    if (::mkdir(tmp.c_str(), 0700) != 0) throw EIBClientError(SysError("Cannot create folder", tmp));
    try {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(kInstalledRoot, ec)) {
            const std::string name = entry.path().filename().string();
            if (name == "firebird.conf") continue;
            if (::symlink(entry.path().c_str(), (tmp + "/" + name).c_str()) != 0)
                throw EIBClientError(SysError("Cannot link", tmp + "/" + name));
        }
        if (ec)
            throw EIBClientError("Cannot read the Firebird root " + std::string(kInstalledRoot) + ": " + ec.message());
        const std::string conf = tmp + "/firebird.conf";
        const int fd = ::open(conf.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) throw EIBClientError(SysError("Cannot create", conf));
        const size_t len = std::strlen(kConf);
        const bool written = ::write(fd, kConf, len) == static_cast<ssize_t>(len);
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) throw EIBClientError(SysError("Cannot write", conf));
        // Whoever renames first wins; the others throw their copy away.
        if (::rename(tmp.c_str(), root.c_str()) != 0) {
            if (errno != EEXIST && errno != ENOTEMPTY) throw EIBClientError(SysError("Cannot rename into", root));
            fs::remove_all(tmp, ec);
        }
    } catch (...) {
        std::error_code ec;
        fs::remove_all(tmp, ec);
        throw;
    }
}

void SetUp() {
    const char* fb = std::getenv("FIREBIRD");
    if (!fb || !*fb) {
        EnsureOwnDir(BaseDir());
        const std::string root = PrivateRootDir();
        BuildRoot(root);
        ::setenv("FIREBIRD", root.c_str(), 1);
    }
    const char* lock = std::getenv("FIREBIRD_LOCK");
    if (!lock || !*lock) {
        const std::string dir = PrivateLockDir();
        EnsureOwnDir(dir);
        ::setenv("FIREBIRD_LOCK", dir.c_str(), 1);
    }
}

}  // namespace

std::string PrivateRootDir() {
    return BaseDir() + "/" + kRootName;
}

std::string PrivateLockDir() {
    return BaseDir() + "/lock";
}

void PrepareEnvironment() {
    // A failure is raised to every caller: call_once retries when the first call threw.
    std::call_once(g_envOnce, SetUp);
}

Firebird::IMaster* Master() {
    PrepareEnvironment();
    std::call_once(g_masterOnce, [] {
        g_master = Firebird::fb_get_master_interface();
        g_provider = g_master->getDispatcher();
        g_util = g_master->getUtilInterface();
    });
    return g_master;
}

Firebird::IProvider* Provider() {
    Master();
    return g_provider;
}

Firebird::IUtil* Util() {
    Master();
    return g_util;
}

}  // namespace Ibx
