// The time from a SIGSEGV to the trapped program's end, with its crash reporter process and
// without, the crash-report server reachable, its port closed, or taking connections and never
// answering. The program is the crash report tests' small program (CalcCore and FaultPack
// loaded as in the programs), run from a copy of its folder beside its own Torvel.ini.
//   bench_crashagent [runs]     (default 5 per case)
// Ends with "ratio NAME VALUE" lines: the median time / its target (below 1 meets the target):
// 100 ms with the reporter process, the in-process send's 5-s bound and a second without it.
#include "tests/support/CrashAgents.h"
#include "tests/support/FtpServer.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class EServer { Reachable, Closed, Silent };

struct CCase {
    const char* Name;
    EServer Server;
    bool KillReporter;  // the in-process send instead
    double TargetMs;
};

const CCase kCases[] = {
    {"signal_to_end_reachable", EServer::Reachable, false, 100},
    {"signal_to_end_port_closed", EServer::Closed, false, 100},
    {"signal_to_end_server_silent", EServer::Silent, false, 100},
    {"signal_to_end_no_reporter_reachable", EServer::Reachable, true, 1000},
    {"signal_to_end_no_reporter_server_silent", EServer::Silent, true, 6000},
};

// A listener that takes connections and never answers; its port.
int SilentListener(int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

// One run: ms from the signal to the end, negative when it failed.
double Run(const CCase& c, const fs::path& folder, int port) {
    {
        std::ofstream ini(folder / "Torvel.ini");
        ini << "[BugCheck]\nHost=127.0.0.1\nPort=" << port << "\nLogin=bench\nPassword=bench\n";
    }
    const fs::path exe = folder / fs::path(CRASHREPORTS_CHILD).filename();
    Test::CProgramRun run(exe, {"wait", "-"}, folder / "home", folder / "home" / "output.txt");
    run.LeaveCrashAgents();
    if (!run.Started()) return -1;
    const pid_t pid = run.Pid();
    if (!run.WaitUntil([&] { return Test::CatchesSegv(pid) && !Test::CrashAgentsOf(pid).empty(); }, 120000)) {
        std::fprintf(stderr, "never ready: %s\n", Test::DescribeStatus(run.WaitForExit(0)).c_str());
        return -1;
    }
    if (c.KillReporter) {
        for (pid_t agent : Test::CrashAgentsOf(pid)) ::kill(agent, SIGKILL);
        if (!run.WaitUntil([&] { return Test::CrashAgentsOf(pid).empty(); }, 120000)) return -1;
    }
    const auto start = Clock::now();
    ::kill(pid, SIGSEGV);
    const int status = run.WaitForExit(120000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Test::EndCrashAgents();
    // Each run starts with no trap file of an earlier one to send.
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("ExcTrap_", 0) == 0 || name == "TrapReports.sent") fs::remove(e.path());
    }
    if (status == -1 || !WIFSIGNALED(status)) std::fprintf(stderr, "%s\n", Test::DescribeStatus(status).c_str());
    return status != -1 && WIFSIGNALED(status) ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Test::AdoptCrashAgents();
    Test::CTempFolder dir("bench-crashagent");
    const fs::path folder = dir.Path() / "bin";
    Test::CopyProgram(CRASHREPORTS_CHILD, folder);
    fs::create_directories(dir.Path() / "ftp");
    Test::CFtpServer ftp((dir.Path() / "ftp").string(), "bench", "bench");
    if (!ftp.Running()) {
        std::fprintf(stderr, "no FTP server: %s\n", ftp.Error().c_str());
        return 1;
    }
    int silentFd = -1;
    const int silent = SilentListener(silentFd);
    const int closed = Test::FreeLoopbackPort();
    std::vector<std::pair<const char*, double>> ratios;
    for (const CCase& c : kCases) {
        const int port = c.Server == EServer::Reachable ? ftp.Port() : c.Server == EServer::Silent ? silent : closed;
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const double ms = Run(c, folder, port);
            if (ms < 0) {
                std::fprintf(stderr, "%s: run %d failed\n", c.Name, i + 1);
                return 1;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("%-42s median %8.1f ms, best %8.1f ms, worst %8.1f ms\n", c.Name, median, times.front(),
                    times.back());
        ratios.emplace_back(c.Name, median / c.TargetMs);
    }
    if (silentFd >= 0) ::close(silentFd);
    for (const auto& [name, ratio] : ratios) std::printf("ratio %s %.3f\n", name, ratio);
    return 0;
}
