// Portwarden, ChartLoader, PlugDeploy and TorvelDbInit told to end (SIGTERM, SIGHUP, SIGINT)
// while each waits on a database server that accepts the connection and never answers: each
// ends within the end's bound, says in its trace log what it still waited for, and leaves no
// trap file.
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SilentServer.h"
#include "tests/support/QuitSignalsOff.h"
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
    std::vector<std::string> Printed = {};  // on its output before it connects
};

struct SignalRow {
    const char* Name;
    int Signal;
};

class EndWhenTold : public ::testing::TestWithParam<std::tuple<ProgramRow, SignalRow>> {};

}  // namespace

namespace {

struct CToldRun {
    int Status = -1;
    long long TookMs = 0;
    bool AttachingThreadKeepsSignalsOff = false;  // the main thread, while its attach waits
    std::string Log, Output;
    std::vector<std::string> Traps;
};

// The program, beside a Torvel.ini naming the silent server, signalled once it has connected.
CToldRun RunTold(const ProgramRow& program, int signal) {
    CToldRun result;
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
    const fs::path output = folder.Path() / "output.txt";
    ::Test::CProgramRun run(exe, args, home, output);
    EXPECT_TRUE(run.Started());
    // It waits on the server: the connection is made, and no answer comes.
    EXPECT_TRUE(run.WaitUntil([&] { return server.Accepted() > 0; }, 120000)) << "never asked the server";
    result.AttachingThreadKeepsSignalsOff = ::Test::KeepsQuitSignalsOff(run.Pid());
    const auto told = Clock::now();
    EXPECT_EQ(::kill(run.Pid(), signal), 0);
    result.Status = run.WaitForExit(SystemHelper::kEndBoundMs + 30000);
    result.TookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - told).count();
    result.Log = ReadAll(exe.string() + ".log");
    result.Output = ReadAll(output.string());
    for (const auto& e : fs::directory_iterator(folder.Path()))
        if (e.path().filename().string().find("Trap_") != std::string::npos)
            result.Traps.push_back(e.path().filename().string());
    return result;
}

}  // namespace

TEST_P(EndWhenTold, OnASilentServerTheProgramEndsWithinTheBound) {
    const auto& [program, sig] = GetParam();
    const CToldRun run = RunTold(program, sig.Signal);
    ASSERT_NE(run.Status, -1) << "still running 30 s past the bound";
    EXPECT_TRUE(WIFEXITED(run.Status)) << ::Test::DescribeStatus(run.Status);
    // The bound, and the scheduling of a loaded machine around it.
    EXPECT_LT(run.TookMs, SystemHelper::kEndBoundMs + 5000) << "ended " << run.TookMs << " ms after the signal";
    EXPECT_NE(run.Log.find("ожидала: подключения к базе данных"), std::string::npos) << run.Log;
    // The engine's detach spins without end on an attachment whose thread a signal interrupted.
    EXPECT_TRUE(run.AttachingThreadKeepsSignalsOff) << "the attaching thread lets the quit signals in";
    EXPECT_TRUE(run.Traps.empty()) << run.Traps.front();
    ::testing::Test::RecordProperty("EndMs", std::to_string(run.TookMs));
}

// A tool cut at the end's bound did not do its work: its status says so whichever signal came,
// what it printed before is there, and its log names the signal that came, before the cut.
class EndsWhole : public EndWhenTold {};

TEST_P(EndsWhole, AToolCutAtTheBoundExitsNonZeroWithItsOutputAndTheSignalNamed) {
    const auto& [program, sig] = GetParam();
    const CToldRun run = RunTold(program, sig.Signal);
    ASSERT_NE(run.Status, -1) << "still running 30 s past the bound";
    ASSERT_TRUE(WIFEXITED(run.Status)) << ::Test::DescribeStatus(run.Status);
    EXPECT_EQ(WEXITSTATUS(run.Status), SystemHelper::kForcedEndStatus) << run.Output;
    for (const std::string& printed : program.Printed) EXPECT_NE(run.Output.find(printed), std::string::npos) << run.Output;
    const std::string said = "сигнал " + std::to_string(sig.Signal) + ": программа закрывается";
    const auto signalAt = run.Log.find(said);
    EXPECT_NE(signalAt, std::string::npos) << run.Log;
    EXPECT_EQ(run.Log.find("сигнал ", signalAt + said.size()), std::string::npos) << "another signal named\n" << run.Log;
    for (const int other : {SIGTERM, SIGHUP, SIGINT}) {
        if (other != sig.Signal) {
            EXPECT_EQ(run.Log.find("сигнал " + std::to_string(other) + ":"), std::string::npos) << run.Log;
        }
    }
    EXPECT_LT(signalAt, run.Log.find("Программа не завершилась")) << run.Log;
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

INSTANTIATE_TEST_SUITE_P(
    Tools, EndsWhole,
    ::testing::Combine(::testing::Values(ProgramRow{"PlugDeploy", PLUGDEPLOY_PATH, false, {"-i", PLUGDEPLOY_MODULE},
                                                    {std::string("Installing ") + PLUGDEPLOY_MODULE + " ..."}},
                                         ProgramRow{"Portwarden", PORTWARDEN_PATH, false, {"-auto"}},
                                         ProgramRow{"TorvelDbInit", DBINIT_PATH, true, {}}),
                       ::testing::Values(SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGHUP", SIGHUP},
                                         SignalRow{"SIGINT", SIGINT})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });
