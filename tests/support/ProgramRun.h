#pragma once
// A program of the build started as a user starts it, with folders of the test's own: HOME, the
// XDG folders and TMPDIR under `home`, the working folder `home`/work, offscreen Qt, the tests'
// time zone and locale (and the embedded engine's root and lock folder of the test and the
// build's folder for pictures, when set).
// Killed at destruction when it still runs; its crash reporter process (CrashAgents.h) is then
// waited for, kAgentEndMs at most, and ended.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Test {

class CProgramRun {
public:
    // A reporter process sends a report within its time-outs; only a hang or a report tried
    // again and again reaches this.
    static constexpr int kAgentEndMs = 120000;

    // `output`: where its standard output and error go (empty: the test's own).
    CProgramRun(const std::filesystem::path& exe, std::vector<std::string> args, const std::filesystem::path& home,
                const std::filesystem::path& output = {});
    ~CProgramRun();
    CProgramRun(const CProgramRun&) = delete;
    CProgramRun& operator=(const CProgramRun&) = delete;

    bool Started() const { return m_Pid > 0 && m_Exit >= 0; }
    // At its end the reporter processes are left to the test (one that is to go on trying).
    void LeaveCrashAgents() { m_WaitForAgents = false; }
    pid_t Pid() const { return m_Pid; }

    // Waits until `ready` holds while the program runs; false when it ended first or limitMs
    // passed.
    bool WaitUntil(const std::function<bool()>& ready, int limitMs);
    // Its wait status once it ended, -1 when it still runs after limitMs.
    int WaitForExit(int limitMs);

private:
    pid_t m_Pid = -1;
    int m_Exit = -1;  // its pidfd: readable once it ended
    int m_Status = 0;
    bool m_Ended = false;
    bool m_WaitForAgents = true;
};

// True once the process has a handler of its own for SIGSEGV: its trap handler is installed.
bool CatchesSegv(pid_t pid);

// True when the process holds the file open (the embedded engine attached the database).
bool HoldsOpen(pid_t pid, const std::filesystem::path& file);

// Bytes the process has written into a file it holds open in `folder`: a file written to a
// temporary name, also one with no name yet (O_TMPFILE, "<folder>/#N (deleted)"); -1 when none.
long long WritingIn(pid_t pid, const std::filesystem::path& folder);

// Waits until no process runs a program of the folder or names the folder on its command line
// (a program's crash reporter, a child forked before its exec); false when some still do after
// limitMs.
bool WaitUntilNoneRunsFrom(const std::filesystem::path& folder, int limitMs);

// "exit code N", "ended by signal N", or "still running" for a wait status of -1.
std::string DescribeStatus(int status);

// What a running process does, to tell a hang from a slow start: each thread's name, state,
// kernel wait and stack (where readable), and the threads' backtraces when gdb is installed.
std::string DescribeThreads(pid_t pid);

}  // namespace Test
