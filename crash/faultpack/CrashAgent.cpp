#include "crash/faultpack/CrashAgent.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crash/faultpack/FaultPack.h"
#include "crash/faultpack/FtpSettings.h"
#include "crash/faultpack/TrapLedger.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Trap/Trap.h"

extern char** environ;

namespace BugCheck {

namespace {

constexpr int kChannel = 3;  // the reporter's end of the socket
constexpr int kReadyWaitMs = 2000;

// posix_spawn's lists, freed on every path.
struct CSpawnLists {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    CSpawnLists() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~CSpawnLists() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    CSpawnLists(const CSpawnLists&) = delete;
    CSpawnLists& operator=(const CSpawnLists&) = delete;
};

}  // namespace

int StartCrashAgent() {
    const std::string exe = SystemHelper::ExecutablePath();
    const std::string agent = FolderPart(exe) + kCrashAgentName;
    if (::access(agent.c_str(), X_OK) != 0) {
        Log::WriteToLog("CrashAgent: %s cannot be started (%s): the program sends its crash reports itself",
                        agent.c_str(), std::strerror(errno));
        return -1;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        Log::WriteToLog("CrashAgent: no socket (%s): the program sends its crash reports itself", std::strerror(errno));
        return -1;
    }
    // Above the standard descriptors and the reporter's own place for it, whatever was free.
    const int childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    const Customs::CCustoms& ini = Customs::CCustoms::Instance();
    std::vector<std::string> args = {agent, "--log", Log::LogFileName(), "--ini", ini.FileName()};
    if (!ini.SharedFileName().empty()) args.insert(args.end(), {"--shared-ini", ini.SharedFileName()});
    args.insert(args.end(), {"--traps", SystemHelper::WritableFolder(), "--program", exe});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Its socket and nothing else of the program's: no files, no terminal, no blocked signals.
    CSpawnLists lists;
    posix_spawn_file_actions_adddup2(&lists.actions, childEnd, kChannel);
    posix_spawn_file_actions_addopen(&lists.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&lists.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&lists.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&lists.actions, kChannel + 1);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&lists.attr, &none);
    posix_spawnattr_setsigdefault(&lists.attr, &all);
    posix_spawnattr_setflags(&lists.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc =
        childEnd < 0 ? errno : ::posix_spawn(&pid, agent.c_str(), &lists.actions, &lists.attr, argv.data(), environ);
    if (childEnd >= 0) ::close(childEnd);
    if (rc != 0) {
        ::close(ends[0]);
        Log::WriteToLog("CrashAgent: %s cannot be started (%s): the program sends its crash reports itself",
                        agent.c_str(), std::strerror(rc));
        return -1;
    }
    // Registered before it listens: a trap meanwhile hands its path over all the same (it waits
    // in the socket), and the reporter takes it even when the program sent it itself at once.
    SystemHelper::SetTrapAgent(ends[0]);
    return ends[0];
}

void WaitUntilListening(int socketFd) {
    if (socketFd < 0) return;
    // A trap right after the start finds the reporter answering: it says so once it listens
    // (it loads its libraries first).
    pollfd ready{socketFd, POLLIN, 0};
    char byte = 0;
    if (::poll(&ready, 1, kReadyWaitMs) != 1 || ::recv(socketFd, &byte, 1, MSG_DONTWAIT) != 1)
        Log::WriteToLog("CrashAgent: %s%s did not answer within %d ms",
                        FolderPart(SystemHelper::ExecutablePath()).c_str(), kCrashAgentName, kReadyWaitMs);
}

namespace {

struct CAgentArgs {
    std::string Log, Ini, SharedIni, Traps, Program;
};

bool ParseArgs(int argc, char** argv, CAgentArgs& out) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        std::string* slot = key == "--log"          ? &out.Log
                            : key == "--ini"        ? &out.Ini
                            : key == "--shared-ini" ? &out.SharedIni
                            : key == "--traps"      ? &out.Traps
                            : key == "--program"    ? &out.Program
                                                    : nullptr;
        if (!slot) return false;
        *slot = argv[i + 1];
    }
    return (argc % 2) == 1 && !out.Log.empty() && !out.Ini.empty() && !out.Traps.empty() && !out.Program.empty() &&
           out.Traps.back() == '/';
}

// A handed-over file held by another sender is the program's own try when its handler gave up
// waiting for the answer (this process was slow): that one attempt may fail, so the file is
// taken up here once it is let go. The program's end lets it go, but a program of several
// threads may hand this process to another parent while its last thread still closes its
// files: once the parent changed the claim is awaited a while longer. False when it is still
// held then (another reporter of the folder has it).
bool AwaitProgramsClaim(const std::string& trapFile, pid_t program) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> gone;
    while (TrapHeld(trapFile)) {
        if (::getppid() != program) {
            if (!gone) gone = Clock::now();
            else if (Clock::now() - *gone > std::chrono::seconds(10)) return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The program's own try may take the file between the wait and this claim (its handler gave up
// on the answer just then): the file is awaited again, and not left unsent.
void SendHandedOver(const std::string& trapFile, pid_t program) {
    for (;;) {
        if (!AwaitProgramsClaim(trapFile, program)) return;
        CFaultPack report;
        if (report.SendTrapNow(trapFile) || !report.HeldElsewhere()) return;
    }
}

// One thread per report: a report waiting to be tried again holds up no other.
class CReports {
public:
    ~CReports() { Wait(); }
    // `program`: the process that handed the file over (0: a file of an earlier run).
    void Send(const std::string& trapFile, pid_t program = 0) {
        m_Threads.emplace_back([trapFile, program] {
            if (program != 0)
                SendHandedOver(trapFile, program);
            else
                CFaultPack().SendTrapNow(trapFile);
        });
    }
    void Wait() {
        for (std::thread& t : m_Threads) t.join();
        m_Threads.clear();
    }

private:
    std::vector<std::thread> m_Threads;
};

// The paths the program handed over, from the thread that answers the program to the one that
// sends.
class CHandedOver {
public:
    void Push(std::string path) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Paths.push_back(std::move(path));
        }
        m_Changed.notify_one();
    }
    void Close() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Closed = true;
        }
        m_Changed.notify_one();
    }
    // False once closed and empty.
    bool Pop(std::string& path) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Closed || !m_Paths.empty(); });
        if (m_Paths.empty()) return false;
        path = std::move(m_Paths.front());
        m_Paths.pop_front();
        return true;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::string> m_Paths;
    bool m_Closed = false;
};

// Reads the settings (the program may hold Torvel.ini's lock now: its end releases it), sends
// what earlier runs left, then each handed-over trap file.
void SendAll(const CAgentArgs& args, pid_t program, CHandedOver& handed) {
    CReportSetup setup;
    setup.Ftp = ReadFtpSettings(args.Ini, args.SharedIni);
    setup.Program = args.Program;
    setup.ReporterProcess = true;
    CFaultPack::Prepare(setup);
    CReports reports;
    std::vector<std::string> left;
    if (!setup.Ftp.host.empty()) left = UnsentTraps(args.Traps);
    for (const std::string& file : left) reports.Send(file);
    // The end of the start-up, for whoever looks at the reporter from outside: from here on it
    // holds only its socket and the trace log (and, while they go, the files it sends).
    Log::WriteToLog("CrashAgent: ready for the traps of process %d, %zu trap files of earlier runs to send",
                    static_cast<int>(program), left.size());
    for (std::string trapFile; handed.Pop(trapFile);) {
        // Only the program's own trap files are read and sent.
        if (FolderPart(trapFile) != args.Traps || !IsTrapFileName(FileNamePart(trapFile))) {
            Log::WriteToLog("[%s][E]: not a trap file of %s: %s", "BugCheck::RunCrashAgent", args.Traps.c_str(),
                            trapFile.c_str());
            continue;
        }
        reports.Send(trapFile, program);
    }
    reports.Wait();
}

}  // namespace

int RunCrashAgent(int argc, char** argv) {
    CAgentArgs args;
    if (!ParseArgs(argc, argv, args)) return 2;
    // The program's end, its terminal's and a lost server link are no reason to stop sending.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    Log::SetLogFileName(args.Log);
    const pid_t program = ::getppid();
    CHandedOver handed;
    std::thread sender([&] { SendAll(args, program, handed); });
    const char listening = 1;
    (void)::send(kChannel, &listening, 1, MSG_NOSIGNAL);
    // This thread only answers the program, at once: it takes no lock the program may hold (no
    // ini, no trace log). Until the program's end of the socket is gone: the program has ended.
    for (;;) {
        char path[PATH_MAX + 1];
        const ssize_t n = ::recv(kChannel, path, sizeof path - 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const char ack = 1;
        (void)::send(kChannel, &ack, 1, MSG_NOSIGNAL);  // a program gone meanwhile needs none
        handed.Push(std::string(path, static_cast<std::size_t>(n)));
    }
    ::close(kChannel);
    handed.Close();
    sender.join();
    return 0;
}

}  // namespace BugCheck
