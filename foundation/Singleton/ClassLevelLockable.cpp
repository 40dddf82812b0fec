/*
 * Serialises the creation of a singleton class across the modules of a process through a lock
 * file. The constructor builds the name and opens the file in the first folder that accepts it;
 * Acquire locks it and checks that the path still leads to the same file, reopening until it does.
 * Release removes the name and unlocks, and the destructor releases a lock still held before
 * closing the descriptor.
 */
#include "foundation/Singleton/ClassLevelLockable.h"

#include "foundation/Log/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zrx::detail {

namespace {

// Candidate folders in order of preference; every module of the process walks the same list
// with the same rights, so all of them settle on the same file.
std::vector<std::string> LockFolders() {
    std::vector<std::string> folders;
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(var);
        struct stat st {};
        // A variable that is unset, empty or names no existing directory is skipped.
        if (value && *value && ::stat(value, &st) == 0 && S_ISDIR(st.st_mode)) folders.emplace_back(value);
    }
    folders.emplace_back("/tmp");
    return folders;
}

std::string ShortClassName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    // Config::CConfigMgr becomes CConfigMgr: the last colon is at index 7, so 8 characters go. A
    // name without a colon stays whole.
    const auto colon = name.rfind(':');
    if (colon != std::string::npos) name.erase(0, colon + 1);
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

}  // namespace

std::string CreationLockName(const std::type_info& type) {
    // Eight hex digits and the terminator take 9 bytes; process id 3900 gives 00000F3C.
    char pid[16];
    std::snprintf(pid, sizeof pid, "%08X", static_cast<unsigned>(::getpid()));
    return "cl" + ShortClassName(type) + pid;
}

CCreationLockFile::CCreationLockFile(const std::type_info& type)
    : m_Name(CreationLockName(type)) {
    Open();
}

CCreationLockFile::~CCreationLockFile() {
    if (m_Held) Release();
    if (m_Fd >= 0 && ::close(m_Fd) != 0)
        Log::WriteToLog("[zrx::CCreationLockFile::~CCreationLockFile][E]: close %s: %s", m_Path.c_str(),
                        std::strerror(errno));
}

void CCreationLockFile::Open() {
    int err = 0;
    // If every folder fails, the exception carries the error of the last one tried.
    for (const std::string& folder : LockFolders()) {
        m_Path = folder + "/" + m_Name;
        m_Fd = ::open(m_Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_Fd >= 0) return;
        err = errno;
        Log::WriteToLog("[zrx::CCreationLockFile::Open][E]: %s: %s", m_Path.c_str(), std::strerror(err));
    }
    throw std::system_error(err, std::generic_category(), "creation lock " + m_Name);
}

void CCreationLockFile::Acquire() {
    for (;;) {
        if (m_Fd < 0) Open();
        while (::flock(m_Fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            Log::WriteToLog("[zrx::CCreationLockFile::Acquire][E]: %s: %s", m_Path.c_str(), std::strerror(err));
            throw std::system_error(err, std::generic_category(), "creation lock " + m_Path);
        }
        // Device and inode must both match; a failed stat, as when the name is gone, counts as a
        // mismatch.
        struct stat held {}, named {};
        if (::fstat(m_Fd, &held) == 0 && ::stat(m_Path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_Held = true;
            return;
        }
        // The previous holder removed the file while we waited: ours is no longer the lock.
        ::close(m_Fd);
        m_Fd = -1;
    }
}

void CCreationLockFile::Release() {
    if (!m_Held) return;
    m_Held = false;
    // The name goes while the lock is still held. Were it unlocked first, a waiter could pass the
    // check in Acquire and then lose its name, letting another thread create and lock a second
    // file.
    if (::unlink(m_Path.c_str()) != 0)
        Log::WriteToLog("[zrx::CCreationLockFile::Release][E]: unlink %s: %s", m_Path.c_str(), std::strerror(errno));
    if (::flock(m_Fd, LOCK_UN) != 0)
        Log::WriteToLog("[zrx::CCreationLockFile::Release][E]: unlock %s: %s", m_Path.c_str(), std::strerror(errno));
}

}  // namespace zrx::detail
