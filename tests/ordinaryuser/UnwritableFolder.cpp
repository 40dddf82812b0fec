/*
 * Forks a child that runs a caller's function and carries the string it returns back to the parent
 * through a pipe. On request the child first detaches its mount namespace, binds the folder onto
 * itself and remounts that bind read-only, which leaves the parent's mounts as they were. It ends
 * with _exit: 0 after the body returned, 90 when the folder is still writable, 91 when the body
 * threw a std::exception.
 */
#include "tests/ordinaryuser/UnwritableFolder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace Test {

namespace {

bool WriteFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as failure, since the kernel takes an id map as one whole write.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A user namespace in which this process keeps its ids and may mount.
bool EnterUserNamespace() {
    // Read before unshare: in a new user namespace with no map yet, getuid and getgid give the
    // overflow id.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // An unprivileged process may write gid_map only after setgroups is denied. A map line is
    // inside id, outside id, length: "1000 1000 1" keeps the one id 1000.
    return WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

std::string BindReadOnly(const std::string& folder) {
    if (::geteuid() == 0 ? ::unshare(CLONE_NEWNS) != 0 : !EnterUserNamespace())
        return std::string("no mount namespace: ") + std::strerror(errno);
    // Where / is a shared mount, the bind below would otherwise spread to the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private /: ") + std::strerror(errno);
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string("bind: ") + std::strerror(errno);
    // A remount must keep the flags the mount already has (a user namespace may not drop them).
    struct statvfs vfs {};
    // A first bind ignores MS_RDONLY, so the flag needs this second call on the new mount.
    unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
    if (::statvfs(folder.c_str(), &vfs) == 0) {
        if (vfs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
        if (vfs.f_flag & ST_NODEV) flags |= MS_NODEV;
        if (vfs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
        if (vfs.f_flag & ST_NOATIME) flags |= MS_NOATIME;
        if (vfs.f_flag & ST_RELATIME) flags |= MS_RELATIME;
    }
    if (::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) != 0)
        return std::string("read-only remount: ") + std::strerror(errno);
    return {};
}

void SendAll(int fd, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

}  // namespace

CChildResult RunInChild(const std::string& folder, bool readOnly, const std::function<std::string()>& body) {
    struct stat before {};
    ::stat(folder.c_str(), &before);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {-1, "pipe"};
    // Buffered output would be copied into the child, and a flush in body would print it twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return {-1, "fork"};
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (readOnly) {
            const std::string failed = BindReadOnly(folder);
            // Modes hold for anyone but root.
            if (!failed.empty() && ::geteuid() != 0) ::chmod(folder.c_str(), 0555);
            if (::access(folder.c_str(), W_OK) == 0) {
                SendAll(pipeFds[1], "the folder stayed writable: " + failed);
                ::_exit(90);
            }
        }
        try {
            result = body();
        } catch (const std::exception& e) {
            SendAll(pipeFds[1], std::string("body raised: ") + e.what());
            ::_exit(91);
        }
        SendAll(pipeFds[1], result);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    CChildResult r;
    char buffer[4096];
    // Reads to end-of-file before waitpid: a child with more output than the pipe holds blocks
    // until it is read.
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    while (::waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
    }
    struct stat after {};
    // The modes differ after the chmod fallback; the mask drops the file type bits that st_mode
    // also holds.
    if (::stat(folder.c_str(), &after) == 0 && after.st_mode != before.st_mode)
        ::chmod(folder.c_str(), before.st_mode & 07777);
    return r;
}

}  // namespace Test
