// The programs told to end (SIGTERM, SIGHUP, SIGINT) while each waits on a database server that
// accepts the connection and never answers: each gives the server up and ends by itself within
// the end's bound, with the status of a stopped run (128 + the signal), its last line naming the
// server it waited on and what it left, the signal in its trace log, and no trap file.
#include "foundation/DB/DBUpdater.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/FirebirdServer.h"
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
#include <functional>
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
    const char* Left = "работа, ждавшая ответа, не сделана";  // what its last line says it left
};

struct SignalRow {
    const char* Name;
    int Signal;
};

void PrintTo(const ProgramRow& row, std::ostream* out) {
    *out << row.Name;
}
void PrintTo(const SignalRow& row, std::ostream* out) {
    *out << row.Name;
}

class EndsWhole : public ::testing::TestWithParam<std::tuple<ProgramRow, SignalRow>> {};

}  // namespace

namespace {

struct CToldRun {
    int Status = -1;
    int Port = 0;
    long long TookMs = 0;
    bool AttachingThreadKeepsSignalsOff = false;  // the main thread, while its attach waits
    std::string Log, Output;
    std::vector<std::string> Traps;
};

// Where the program's Torvel.ini points, and when it is signalled.
struct CToldSetup {
    std::string Server, Alias = "/srv/torvel/torvel.fdb", Password = "masterkey";
    std::function<bool(const std::string& output)> Ready;  // asked while it runs
    std::function<void()> BeforeSignal = [] {};
};

// The program in `folder`, beside a Torvel.ini naming the setup's server, signalled once ready.
CToldRun RunTold(const ProgramRow& program, int signal, const CToldSetup& setup, const ::Test::CTempFolder& folder) {
    CToldRun result;
    const fs::path home = folder.Path() / "home";
    const fs::path exe = ::Test::CopyProgram(program.Path, folder.Path());
    const fs::path ini = folder.Path() / "Torvel.ini";
    {
        std::ofstream out(ini);
        out << "[DB]\nServer=" << setup.Server << "\nAlias=" << setup.Alias << "\nLogin=SYSDBA\n"
            << "Password=" << setup.Password << "\nRestoreConnection=1\n";
    }
    std::vector<std::string> args = program.Args;
    if (program.IniByArgument) args.insert(args.begin(), {"--ini", ini.string()});
    const fs::path output = folder.Path() / "output.txt";
    ::Test::CProgramRun run(exe, args, home, output);
    EXPECT_TRUE(run.Started());
    EXPECT_TRUE(run.WaitUntil([&] { return setup.Ready(ReadAll(output.string())); }, 120000)) << "never got ready";
    result.AttachingThreadKeepsSignalsOff = ::Test::KeepsQuitSignalsOff(run.Pid());
    setup.BeforeSignal();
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

// The program, beside a Torvel.ini naming the silent server, signalled once it has connected.
CToldRun RunTold(const ProgramRow& program, int signal) {
    ::Test::CSilentServer server;
    ::Test::CTempFolder folder("torvel-endwhentold");
    CToldSetup setup;
    setup.Server = "127.0.0.1/" + std::to_string(server.Port());
    // It waits on the server: the connection is made, and no answer comes.
    setup.Ready = [&](const std::string&) { return server.Accepted() > 0; };
    CToldRun result = RunTold(program, signal, setup, folder);
    result.Port = server.Port();
    return result;
}

}  // namespace

// The last line of a text, without its line end.
std::string LastLine(const std::string& text) {
    const auto end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return {};
    const auto begin = text.rfind('\n', end);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

TEST_P(EndsWhole, ToldOnASilentServerTheProgramEndsByItselfSayingWhatItWaitedOnAndWhatItLeft) {
    const auto& [program, sig] = GetParam();
    const CToldRun run = RunTold(program, sig.Signal);
    ASSERT_NE(run.Status, -1) << "still running 30 s past the bound";
    ASSERT_TRUE(WIFEXITED(run.Status)) << ::Test::DescribeStatus(run.Status);
    // Ended by itself: a run cut at the bound exits kForcedEndStatus.
    EXPECT_EQ(WEXITSTATUS(run.Status), 128 + sig.Signal) << run.Output << run.Log;
    EXPECT_LT(run.TookMs, SystemHelper::kEndBoundMs) << "ended " << run.TookMs << " ms after the signal";
    EXPECT_EQ(run.Log.find("Программа не завершилась"), std::string::npos) << run.Log;
    for (const std::string& printed : program.Printed) EXPECT_NE(run.Output.find(printed), std::string::npos) << run.Output;
    const std::string last = LastLine(run.Output);
    EXPECT_NE(last.find("signal " + std::to_string(sig.Signal) + ": stopped: "), std::string::npos) << run.Output;
    EXPECT_NE(last.find("не дождалась ответа сервера базы данных на подключение к 127.0.0.1/" + std::to_string(run.Port) + ":"),
              std::string::npos)
        << run.Output;
    EXPECT_NE(last.find(program.Left), std::string::npos) << run.Output;
    // The signal that came is named before the end, and no other.
    const std::string said = "сигнал " + std::to_string(sig.Signal) + ": программа закрывается";
    const auto signalAt = run.Log.find(said);
    EXPECT_NE(signalAt, std::string::npos) << run.Log;
    EXPECT_EQ(run.Log.find("сигнал ", signalAt + said.size()), std::string::npos) << "another signal named\n" << run.Log;
    for (const int other : {SIGTERM, SIGHUP, SIGINT}) {
        if (other != sig.Signal) {
            EXPECT_EQ(run.Log.find("сигнал " + std::to_string(other) + ":"), std::string::npos) << run.Log;
        }
    }
    EXPECT_LT(signalAt, run.Log.find("не дождавшись ответа сервера базы данных")) << run.Log;
    // The engine's detach spins without end on an attachment whose thread a signal interrupted.
    EXPECT_TRUE(run.AttachingThreadKeepsSignalsOff) << "the attaching thread lets the quit signals in";
    EXPECT_TRUE(run.Traps.empty()) << run.Traps.front();
    ::testing::Test::RecordProperty("EndMs", std::to_string(run.TookMs));
    ::testing::Test::RecordProperty("LastLine", last);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, EndsWhole,
    ::testing::Combine(
        ::testing::Values(ProgramRow{"TorvelDbInit", DBINIT_PATH, true, {}, {}, "база данных не тронута"},
                          ProgramRow{"PlugDeploy", PLUGDEPLOY_PATH, false, {"-i", PLUGDEPLOY_MODULE},
                                     {std::string("Installing ") + PLUGDEPLOY_MODULE + " ..."}},
                          ProgramRow{"PlugDeployRemove", PLUGDEPLOY_PATH, false, {"-u", "Путевой лист"}},
                          ProgramRow{"ChartLoader", CHARTLOADER_PATH, false, {}},
                          ProgramRow{"PortwardenAuto", PORTWARDEN_PATH, false, {"-auto"}},
                          ProgramRow{"Portwarden", PORTWARDEN_PATH, false, {}},
                          ProgramRow{"TorvelStation", STATION_PATH, false, {}},
                          ProgramRow{"LiveBoard", LIVEBOARD_PATH, false, {}}),
        ::testing::Values(SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGHUP", SIGHUP}, SignalRow{"SIGINT", SIGINT})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });

namespace {

// A server that stops answering in the middle of the work: its process held (SIGSTOP), its
// sockets open, while PlugDeploy installs one module after another.
class EndsWholeMidWork : public ::testing::TestWithParam<SignalRow> {};

}  // namespace

TEST_P(EndsWholeMidWork, ToldWhileTheServerNoLongerAnswersTheProgramEndsByItselfSayingWhatItWaitedOn) {
    const int sig = GetParam().Signal;
    ::Test::CTempFolder folder("torvel-endwhentold");
    fs::create_directories(folder.Path() / "server");
    ::Test::CFirebirdServer server((folder.Path() / "server").string());
    server.Start();
    const std::string alias = (folder.Path() / "torvel.fdb").string();
    ASSERT_TRUE(
        DB::CDBUpdater::CreateDatabase(server.ConnectionString(alias), server.User(), server.Password(), false, nullptr));
    // Many more modules than can be installed in the moments between the first one's end and the
    // server's stop: the work is under way when the server stops.
    const fs::path modules = folder.Path() / "modules";
    fs::create_directories(modules);
    for (int i = 100; i < 500; ++i) ::Test::LinkTree(PLUGDEPLOY_MODULE, modules / ("Модуль " + std::to_string(i) + ".rpl"));
    CToldSetup setup;
    setup.Server = "127.0.0.1/" + std::to_string(server.Port());
    setup.Alias = alias;
    setup.Password = server.Password();
    setup.Ready = [](const std::string& output) { return output.find(" OK\n") != std::string::npos; };
    bool held = false;
    setup.BeforeSignal = [&] { held = ::kill(server.Pid(), SIGSTOP) == 0; };
    const ProgramRow program{"PlugDeploy", PLUGDEPLOY_PATH, false, {"-i", (modules / "*.rpl").string()}};
    const CToldRun run = RunTold(program, sig, setup, folder);
    if (held) ::kill(server.Pid(), SIGCONT);
    ASSERT_TRUE(held);
    ASSERT_NE(run.Status, -1) << "still running 30 s past the bound";
    ASSERT_TRUE(WIFEXITED(run.Status)) << ::Test::DescribeStatus(run.Status);
    EXPECT_EQ(WEXITSTATUS(run.Status), 128 + sig) << run.Output << run.Log;
    EXPECT_LT(run.TookMs, SystemHelper::kEndBoundMs) << "ended " << run.TookMs << " ms after the signal";
    EXPECT_EQ(run.Log.find("Программа не завершилась"), std::string::npos) << run.Log;
    const std::string last = LastLine(run.Output);
    EXPECT_NE(last.find("signal " + std::to_string(sig) + ": stopped: не дождалась ответа сервера базы данных на "
                        "запрос к 127.0.0.1/" + std::to_string(server.Port()) + ":"),
              std::string::npos)
        << run.Output;
    EXPECT_NE(last.find("не сделана"), std::string::npos) << run.Output;
    EXPECT_TRUE(run.Traps.empty()) << run.Traps.front();
    ::testing::Test::RecordProperty("EndMs", std::to_string(run.TookMs));
    ::testing::Test::RecordProperty("LastLine", last);
}

INSTANTIATE_TEST_SUITE_P(PlugDeploy, EndsWholeMidWork,
                         ::testing::Values(SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGHUP", SIGHUP},
                                           SignalRow{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.Name); });
