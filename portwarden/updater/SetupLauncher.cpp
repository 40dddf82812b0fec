/*
 * Runs a setup through its open descriptor and blocks until it ends, turning the outcome into an
 * exit code or -1 with a reason.
 */
#include "portwarden/updater/SetupLauncher.h"

#include "platform/system/SpawnSignals.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Alg {

int CSpawnLauncher::Launch(int fd, const std::string& path, const std::vector<std::string>& args, std::string* error) {
    // The child inherits the descriptor; through it the kernel runs the checked file itself,
    // whatever the name in the folder points at by then.
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) < 0) {
        if (error) *error = std::strerror(errno);
        return -1;
    }
    const std::string exe = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // argv[0] stays the setup's own path although the program is opened through /proc. posix_spawn
    // returns its error number instead of setting errno, hence strerror(rc) below; the
    // descriptor's flags are put back after a failed start too.
    const int rc = ::posix_spawn(&pid, exe.c_str(), nullptr, System::CSpawnSignals().Get(), argv.data(), environ);
    ::fcntl(fd, F_SETFD, flags);
    if (rc != 0) {
        if (error) *error = std::strerror(rc);
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal may interrupt the wait while the setup still runs; other errors end it.
        if (errno != EINTR) {
            if (error) *error = std::strerror(errno);
            return -1;
        }
    }
    if (!WIFEXITED(status)) {
        if (error) *error = "завершена сигналом " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace Alg
