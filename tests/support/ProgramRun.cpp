/*
 * Starts a program in a fixed environment and follows it through a pidfd, so waiting for its end
 * is a poll with a time limit. The constructor sets m_Pid and m_Exit, WaitUntil watches without
 * reaping, WaitForExit reaps once and keeps the status, and the destructor kills and reaps a
 * program not yet reaped. The free functions look at processes from outside through /proc and need
 * no CProgramRun.
 */
#include "tests/support/ProgramRun.h"

#include "tests/support/CrashAgents.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace Test {

namespace fs = std::filesystem;

CProgramRun::CProgramRun(const fs::path& exe, std::vector<std::string> args, const fs::path& home,
                         const fs::path& output) {
    fs::create_directories(home / "runtime");
    // XDG_RUNTIME_DIR has to be accessible to its owner alone, so the mode is set explicitly
    // instead of left to the umask.
    fs::permissions(home / "runtime", fs::perms::owner_all);
    fs::create_directories(home / "work");
    // This list replaces the test's environment instead of adding to it, so a setting of the
    // calling shell reaches the program only through the names kept below.
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "TZ=Europe/Moscow",
                                    "LC_ALL=C.UTF-8",
                                    "HOME=" + home.string(),
                                    "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string(),
                                    "XDG_STATE_HOME=" + (home / "state").string(),
                                    "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                    "TMPDIR=" + home.string(),
                                    "PATH=/usr/bin:/bin"};
    AdoptCrashAgents();
    // The engine's root and lock folder, and the build's folder that the pictures go to.
    for (const char* keep : {"FIREBIRD", "FIREBIRD_LOCK", "TORVEL_BINARY_DIR"})
        if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    args.insert(args.begin(), exe.string());
    // The pointers go into the strings of args and env, so they are taken after the last
    // insertion: a vector that grows moves its strings and would leave them dangling. Both arrays
    // end with a null pointer, as posix_spawn requires.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added. Descriptors from 3 up are closed
    // first, so the program inherits no file or socket of the test.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard error shares the open file of standard output, and with it the write position,
        // so neither stream overwrites the other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // Added after the output file, so a relative `output` is still resolved in the test's working
    // folder. A relative `exe` would be looked up from home/work.
    posix_spawn_file_actions_addchdir_np(&actions, (home / "work").c_str());
    // The pid is unspecified after a failed spawn; -1 makes Started() false and keeps the
    // destructor from signalling.
    if (::posix_spawn(&m_Pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // A child that has already ended stays a zombie until it is waited for, so its pid still names
    // it here.
    if (m_Pid > 0) m_Exit = static_cast<int>(::syscall(SYS_pidfd_open, m_Pid, 0));
}

CProgramRun::~CProgramRun() {
    // Both conditions guard the kill: a pid of -1 would address every process the user may signal,
    // and a reaped pid may by now belong to another process.
    if (m_Pid > 0 && !m_Ended) {
        ::kill(m_Pid, SIGKILL);
        ::waitpid(m_Pid, &m_Status, 0);
    }
    if (m_Exit >= 0) ::close(m_Exit);
    // Its reporter process sends what it still has and ends; one still trying after that long
    // waits for a server that is not coming.
    if (m_WaitForAgents && !WaitForCrashAgents(kAgentEndMs)) EndCrashAgents();
}

bool CProgramRun::WaitUntil(const std::function<bool()>& ready, int limitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        pollfd ended{m_Exit, POLLIN, 0};
        // The poll is both the 20 ms pause between two calls of ready() and the watch for the end.
        // Once the end is seen, ready() is not asked again.
        if (::poll(&ended, 1, 20) == 1) return false;
    }
    return false;
}

int CProgramRun::WaitForExit(int limitMs) {
    // A child can be reaped only once, so later calls return the kept status.
    if (m_Ended) return m_Status;
    pollfd ended{m_Exit, POLLIN, 0};
    // A limit of 0 only looks, a negative one waits without limit.
    if (::poll(&ended, 1, limitMs) != 1) return -1;
    ::waitpid(m_Pid, &m_Status, 0);
    m_Ended = true;
    return m_Status;
}

bool CatchesSegv(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // The mask is hexadecimal, with bit n-1 for signal n. SIGSEGV is 11, so a mask of 400 shifted
    // right by 10 leaves 1.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGSEGV - 1)) & 1u;
    return false;
}

long long WritingIn(pid_t pid, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    long long bytes = -1;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        // The comparison is exact: `folder` must be written as the kernel shows it, absolute, with
        // symlinks resolved and no trailing slash.
        if (ec || target.parent_path() != folder) continue;
        // The size is asked through the descriptor's entry in /proc, which reaches the open file
        // even when its name is gone. The largest of several files counts.
        const auto size = fs::file_size(fd.path(), ec);
        if (!ec) bytes = std::max(bytes, static_cast<long long>(size));
    }
    return bytes;
}

bool HoldsOpen(pid_t pid, const fs::path& file) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        // A file deleted while open no longer matches, because the kernel adds " (deleted)" to the
        // link's text.
        if (fs::read_symlink(fd.path(), linkError) == file) return true;
    }
    return false;
}

namespace {

std::string ReadText(const fs::path& file) {
    // Files in /proc report a size of 0, so the text is read to the end of the stream; an
    // unreadable file gives an empty string.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string DescribeThreads(pid_t pid) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::string text;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
        std::string stat = ReadText(task.path() / "stat");
        // The thread name stands in parentheses and may itself hold spaces or a ')', so the search
        // is for the last one: "42 (a) b) S 1" gives "S".
        if (const auto end = stat.rfind(')'); end != std::string::npos && end + 3 < stat.size())
            stat = stat.substr(end + 2, 1);
        std::string name = ReadText(task.path() / "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        text += "thread " + task.path().filename().string() + " (" + name + ") " + stat + " wchan " +
                ReadText(task.path() / "wchan") + "\n" + ReadText(task.path() / "stack");
    }
    // Backtraces: gdb attaches for a moment (the process stays as it was).
    const fs::path out = fs::temp_directory_path() / ("threads-" + std::to_string(pid) + ".txt");
    const std::string gdb = "timeout 120 gdb -nx -batch -p " + std::to_string(pid) +
                            " -ex 'thread apply all bt' > '" + out.string() + "' 2>&1 < /dev/null";
    // Only a shell that could not be started is skipped: when gdb fails or reaches its 120
    // seconds, what it printed is still added.
    if (::access("/usr/bin/gdb", X_OK) == 0 && std::system(gdb.c_str()) != -1) {
        text += ReadText(out);
        fs::remove(out, ec);
    }
    return text;
}

bool WaitUntilNoneRunsFrom(const std::filesystem::path& folder, int limitMs) {
    const std::string prefix = folder.string();
    const auto runsFrom = [&prefix] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            // Entries that are not processes are passed over before stoi sees them. The test
            // itself is left out, since its own command line may name the folder.
            if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid()) continue;
            std::error_code linkError;
            const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", linkError).string();
            // A process that ends while it is read fails the read (ESRCH): read as a stream, it
            // then reads as empty instead of throwing.
            const std::string cmdline = ReadText(entry.path() / "cmdline");
            if (exe.rfind(prefix, 0) == 0 || cmdline.find(prefix) != std::string::npos) return true;
        }
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (runsFrom()) {
        // The limit is checked after a scan, so even a limit of 0 looks once.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string DescribeStatus(int status) {
    if (status == -1) return "still running";
    // The raw wait status is not the exit code: on Linux exit code 3 arrives as 768, and an end by
    // SIGKILL as 9.
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace Test
