// TorvelStation, LiveBoard and Portwarden on SIGTERM, SIGINT and SIGHUP (a desktop session
// ending, the service manager, Ctrl+C, a closed terminal): each closes as through its close
// command, within a few seconds, with exit status 0, no trap file and the database intact
// (the embedded engine is not shut down under the program).
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Test::ReadAll;

// CPU time the process has used, in clock ticks.
long long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
}

// Waits until the process uses no CPU for half a second: it sits in its event loop, waiting
// for the user (a loaded machine may take long to get there).
void WaitUntilIdle(pid_t pid, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    long long last = CpuTicks(pid);
    int still = 0;
    while (still < 10 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long long now = CpuTicks(pid);
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

struct ProgramRow {
    const char* Name;
    const char* Path;
    bool AttachesAtStart;  // opens the database before it waits for the user
};

struct SignalRow {
    const char* Name;
    int Signal;
};

class QuitSignals : public Test::CDatabaseTest,
                    public ::testing::WithParamInterface<std::tuple<ProgramRow, SignalRow>> {};

}  // namespace

TEST_P(QuitSignals, TheProgramClosesWithStatusZeroAndNoTrap) {
    const auto& [program, sig] = GetParam();
    ::Test::CTempFolder folder("torvel-quit");
    const fs::path home = folder.Path() / "home";
    const fs::path work = home / "work";
    // A copy beside its own Torvel.ini: the programs read their settings beside themselves.
    // The libraries go along: a program folder is self-contained, found through $ORIGIN.
    const fs::path exe = ::Test::CopyProgram(program.Path, folder.Path());
    {
        std::ofstream ini(folder.Path() / "Torvel.ini");
        ini << "[DB]\nServer=\nAlias=" << Database().ConnectionString() << "\nLogin=" << ::Test::CTestDatabase::User()
            << "\nPassword=" << ::Test::CTestDatabase::Password() << "\nRestoreConnection=1\n";
    }
    ::Test::CProgramRun run(exe, {}, home);
    ASSERT_TRUE(run.Started());
    const pid_t pid = run.Pid();

    // Signalled while it works on the database: at its login (or main window), not at its start.
    const fs::path database = Database().ConnectionString();
    const bool attached =
        run.WaitUntil([&] { return ::Test::HoldsOpen(pid, database); }, program.AttachesAtStart ? 60000 : 2000);
    if (program.AttachesAtStart) {
        EXPECT_TRUE(attached) << "never opened the database";
    }
    ASSERT_EQ(run.WaitForExit(0), -1) << "ended before it was signalled";
    // The window is up and waits for the user.
    WaitUntilIdle(pid, std::chrono::seconds(300));
    ASSERT_EQ(::kill(pid, sig.Signal), 0);

    // A bound of minutes catches a hang; an end held past the program's own bound is told by
    // its watch's line below, whatever the machine's speed.
    const int status = run.WaitForExit(180000);
    ASSERT_NE(status, -1) << "still running minutes after the signal";
    ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::vector<std::string> traps;
    for (const auto& e : fs::directory_iterator(folder.Path()))
        if (e.path().filename().string().find("Trap_") != std::string::npos)
            traps.push_back(e.path().filename().string());
    EXPECT_TRUE(traps.empty()) << traps.front();
    const std::string log = ReadAll(exe.string() + ".log");
    EXPECT_EQ(log.find("connection shutdown"), std::string::npos) << log;
    EXPECT_EQ(log.find("Программа не завершилась"), std::string::npos) << log;
    // One signal, one line: the engine's own handler passes the same signal on to ours.
    const std::string line = "сигнал " + std::to_string(sig.Signal) + ": программа закрывается";
    std::size_t lines = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_TRUE(fs::is_empty(work));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, QuitSignals,
    ::testing::Combine(::testing::Values(ProgramRow{"TorvelStation", STATION_PATH, true},
                                         ProgramRow{"LiveBoard", LIVEBOARD_PATH, true},
                                         ProgramRow{"Portwarden", PORTWARDEN_PATH, false}),
                       ::testing::Values(SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGINT", SIGINT},
                                         SignalRow{"SIGHUP", SIGHUP})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });
