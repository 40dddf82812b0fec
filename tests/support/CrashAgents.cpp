/*
 * Finds crash reporter processes by scanning /proc for children with the right name, then waits
 * for them or kills them. The process id and parent id from each stat entry are the whole state:
 * nothing is remembered between calls. AdoptCrashAgents has to run before the started programs
 * end, because orphans go to a subreaper only if it is one at that moment.
 */
#include "tests/support/CrashAgents.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace Test {

namespace {

// Parent and name of a process from /proc/<pid>/stat ("pid (comm) state ppid ...").
bool ReadStat(pid_t pid, pid_t& parent, std::string& name, char& state) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // The process may have ended since /proc was listed; it is then skipped.
    if (!std::getline(in, text)) return false;
    // The name may itself hold spaces or brackets, so it runs to the last ')': "12 (a) b) S 1"
    // gives "a) b".
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) return false;
    name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    long ppid = 0;
    rest >> state >> ppid;
    parent = static_cast<pid_t>(ppid);
    return true;
}

// The reporter processes whose parent is `parent`, ended ones (not yet reaped) included.
std::vector<pid_t> AgentsUnder(pid_t parent, bool runningOnly) {
    std::vector<pid_t> result;
    std::error_code ec;
    // With ec, a /proc that can't be opened gives an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string dir = e.path().filename().string();
        if (dir.empty() || dir.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(dir));
        pid_t ppid = 0;
        std::string name;
        char state = '?';
        if (ReadStat(pid, ppid, name, state) && ppid == parent && name == "CrashAgent" &&
            !(runningOnly && state == 'Z'))
            result.push_back(pid);
    }
    return result;
}

void Reap(pid_t pid) {
    int status = 0;
    // Retries after a signal only; another error, such as no such child, ends the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void AdoptCrashAgents() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

std::vector<pid_t> AdoptedCrashAgents() {
    return AgentsUnder(::getpid(), true);
}

std::vector<pid_t> CrashAgentsOf(pid_t pid) {
    return AgentsUnder(pid, true);
}

bool WaitForCrashAgents(int limitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        bool running = false;
        // Includes ended processes, so that waitpid can reap them.
        for (pid_t pid : AgentsUnder(::getpid(), false)) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == 0) running = true;
        }
        if (!running) return true;
        // Checked after a scan, so a limit of 0 still looks once.
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void EndCrashAgents() {
    for (pid_t pid : AgentsUnder(::getpid(), false)) {
        ::kill(pid, SIGKILL);
        Reap(pid);
    }
}

}  // namespace Test
