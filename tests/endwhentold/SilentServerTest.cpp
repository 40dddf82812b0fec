// Portwarden, ChartLoader, PlugDeploy and TorvelDbInit told to end (SIGTERM, SIGHUP, SIGINT)
// while each waits on a database server that accepts the connection and never answers: each
// ends within the end's bound, says in its trace log what it still waited for, and leaves no
// trap file.
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Test::ReadAll;

struct ProgramRow {
    const char* Name;
    const char* Path;
    bool IniByArgument;             // TorvelDbInit: --ini <file>; the others read it beside themselves
    std::vector<std::string> Args;  // besides --ini
};

struct SignalRow {
    const char* Name;
    int Signal;
};

class EndWhenTold : public ::testing::TestWithParam<std::tuple<ProgramRow, SignalRow>> {};

}  // namespace

TEST_P(EndWhenTold, OnASilentServerTheProgramEndsWithinTheBound) {
    const auto& [program, sig] = GetParam();
    ::Test::CSilentServer server;
    ::Test::CTempFolder folder("torvel-endwhentold");
    const fs::path home = folder.Path() / "home";
    const fs::path exe = ::Test::CopyProgram(program.Path, folder.Path());
    const fs::path ini = folder.Path() / "Torvel.ini";
    {
        std::ofstream out(ini);
        out << "[DB]\nServer=127.0.0.1/" << server.Port() << "\nAlias=/srv/torvel/torvel.fdb\nLogin=SYSDBA\n"
            << "Password=masterkey\nRestoreConnection=1\n";
    }
    std::vector<std::string> args = program.Args;
    if (program.IniByArgument) args.insert(args.begin(), {"--ini", ini.string()});
    ::Test::CProgramRun run(exe, args, home, folder.Path() / "output.txt");
    ASSERT_TRUE(run.Started());

    // It waits on the server: the connection is made, and no answer comes.
    ASSERT_TRUE(run.WaitUntil([&] { return server.Accepted() > 0; }, 120000)) << "never asked the server";
    const auto told = Clock::now();
    ASSERT_EQ(::kill(run.Pid(), sig.Signal), 0);
    const int status = run.WaitForExit(SystemHelper::kEndBoundMs + 30000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - told).count();
    ASSERT_NE(status, -1) << "still running 30 s past the bound";
    EXPECT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status);
    // The bound, and the scheduling of a loaded machine around it.
    EXPECT_LT(took, SystemHelper::kEndBoundMs + 5000) << "ended " << took << " ms after the signal";

    const std::string log = ReadAll(exe.string() + ".log");
    EXPECT_NE(log.find("ожидала: подключения к базе данных"), std::string::npos) << log;
    std::vector<std::string> traps;
    for (const auto& e : fs::directory_iterator(folder.Path()))
        if (e.path().filename().string().find("Trap_") != std::string::npos)
            traps.push_back(e.path().filename().string());
    EXPECT_TRUE(traps.empty()) << traps.front();
    ::testing::Test::RecordProperty("EndMs", std::to_string(took));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, EndWhenTold,
    ::testing::Combine(::testing::Values(ProgramRow{"Portwarden", PORTWARDEN_PATH, false, {}},
                                         ProgramRow{"ChartLoader", CHARTLOADER_PATH, false, {}},
                                         ProgramRow{"PlugDeploy", PLUGDEPLOY_PATH, false, {"-u", "Путевой лист"}},
                                         ProgramRow{"TorvelDbInit", DBINIT_PATH, true, {}}),
                       ::testing::Values(SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGHUP", SIGHUP},
                                         SignalRow{"SIGINT", SIGINT})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });
