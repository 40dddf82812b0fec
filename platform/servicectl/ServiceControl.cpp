/*
 * Runs programs without a shell and builds the systemctl commands that stop, start and restart a
 * unit. CSystemdControl checks the service name, assembles the argument vector and passes it to
 * its runner, by default its own CSpawnRunner. The runner starts the child, waits for it and
 * reduces the outcome to an exit code or -1.
 */
#include "platform/servicectl/ServiceControl.h"

#include "platform/system/SpawnSignals.h"

#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace ServiceCtl {

int CSpawnRunner::Run(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the call. The cast only satisfies the
    // signature; posix_spawnp does not modify the arguments.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // The CSpawnSignals temporary lives until the end of this full expression, so what Get returns
    // stays valid during the call. The error comes back as the result, not in errno.
    int rc = ::posix_spawnp(&pid, args[0], nullptr, System::CSpawnSignals().Get(), args.data(), environ);
    if (rc != 0) {
        std::fprintf(stderr, "servicectl: cannot start %s: %s\n", args[0], std::strerror(rc));
        return -1;
    }
    int status = 0;
    // A signal may interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CSpawnRunner::RunOutput(const std::vector<std::string>& argv, std::string* output) {
    if (output) output->clear();
    if (argv.empty()) return -1;
    int fds[2];
    // Close-on-exec shuts the original pipe ends in the child, while the dup2 copies on 1 and 2
    // stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, System::CSpawnSignals().Get(), args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        if (output) *output = std::string("cannot start: ") + std::strerror(rc);
        return -1;
    }
    char buf[4096];
    // End of file comes once all write ends are closed, hence the parent closes its own before
    // reading. Reading goes on past the size limit so that the child does not block on a full
    // pipe. The limit is tested before appending, so the text may reach 65535 + 4096 = 69631
    // bytes.
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            // Enough for a message; a chatty program is not kept in memory whole.
            if (output && output->size() < 64 * 1024) output->append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CSystemdControl::CSystemdControl(IProcessRunner* runner) : m_Runner(runner ? runner : &m_OwnRunner) {}

std::string CSystemdControl::UnitName(const std::string& service) {
    if (service.empty() || service[0] == '-' || service.size() > 250) return {};
    for (char c : service) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
                  c == '.' || c == '-' || c == '@' || c == '\\';
        if (!ok) return {};
    }
    // "Quillon" becomes "Quillon.service"; a name with a dot anywhere is taken as complete and
    // returned unchanged.
    if (service.find('.') == std::string::npos) return service + ".service";
    return service;
}

bool CSystemdControl::Command(const std::vector<std::string>& verb, const std::string& service) {
    const std::string unit = UnitName(service);
    if (unit.empty()) {
        std::fprintf(stderr, "servicectl: unacceptable service name\n");
        return false;
    }
    std::vector<std::string> argv{"systemctl"};
    argv.insert(argv.end(), verb.begin(), verb.end());
    argv.push_back("--");
    argv.push_back(unit);
    return m_Runner->Run(argv) == 0;
}

bool CSystemdControl::Stop(const std::string& service) {
    return Command({"stop"}, service);
}

bool CSystemdControl::Start(const std::string& service) {
    return Command({"start"}, service);
}

bool CSystemdControl::Restart(const std::string& service) {
    // Success here means the restart was queued, not that the service is running again.
    return Command({"--no-block", "restart"}, service);
}

}  // namespace ServiceCtl
