// Every program's command line: the switches it takes are taken, the usage asked for is printed,
// an argument it does not know (or a switch twice, or without its value) is refused with the
// usage, the status says whether anything was asked for that it could do, and nothing is written
// (mapgen once took "--help" as the folder to write its maps into). Without a display the
// programs with windows say so, the usage and "Portwarden -auto" need none, and none aborts.
// And a tool stopped by a signal in its work ends in its order with a status that says its work
// was not done.
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Test::ReadAll;

struct ArgumentRow {
    const char* Name;
    const char* Path;
    std::vector<std::string> Args;
    int Status;
    const char* Says;  // a part of what it prints: its usage, or why it could not work
    // Null: offscreen, as the tests run; else the toolkit's own platform, with this display
    // ("": none named).
    const char* Display = nullptr;
};

class EndsWhole : public ::testing::TestWithParam<ArgumentRow> {};

}  // namespace

TEST_P(EndsWhole, AToolAnswersItsUsageAndRefusesAnArgumentItDoesNotKnow) {
    const ArgumentRow& row = GetParam();
    ::Test::CTempFolder folder("torvel-toolargs");
    const fs::path home = folder.Path() / "home";
    const fs::path exe = ::Test::CopyProgram(row.Path, folder.Path());
    // Settings of a database that is not there: a tool that went to work would say so.
    {
        std::ofstream out(folder.Path() / "Torvel.ini");
        out << "[DB]\nServer=\nAlias=" << (folder.Path() / "none" / "torvel.fdb").string() << "\nLogin=SYSDBA\n";
    }
    const fs::path output = folder.Path() / "output.txt";
    std::vector<std::string> args = row.Args;
    fs::path started = exe;
    if (row.Display) {
        std::vector<std::string> env = {"-u", "QT_QPA_PLATFORM"};
        if (*row.Display) env.push_back(std::string("DISPLAY=") + row.Display);
        env.push_back(exe.string());
        args.insert(args.begin(), env.begin(), env.end());
        started = "/usr/bin/env";
    }
    ::Test::CProgramRun run(started, args, home, output);
    ASSERT_TRUE(run.Started());
    const int status = run.WaitForExit(120000);
    ASSERT_NE(status, -1) << "still running after 2 minutes";
    const std::string printed = ReadAll(output.string());
    ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status) << "\n" << printed;
    EXPECT_EQ(WEXITSTATUS(status), row.Status) << printed;
    EXPECT_NE(printed.find(row.Says), std::string::npos) << printed;
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(home / "work")) written.push_back(e.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder.Path() / "none"));
    for (const auto& e : fs::recursive_directory_iterator(folder.Path()))
        EXPECT_NE(e.path().filename().string().rfind("ExcTrap_", 0), 0u) << "a trap: " << e.path() << "\n" << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, EndsWhole,
    ::testing::Values(ArgumentRow{"mapgen_help", MAPGEN_PATH, {"--help"}, 0, "usage: mapgen <folder>"},
                      ArgumentRow{"mapgen_h", MAPGEN_PATH, {"-h"}, 0, "usage: mapgen <folder>"},
                      ArgumentRow{"mapgen_unknown", MAPGEN_PATH, {"--maps"}, 1, "usage: mapgen <folder>"},
                      ArgumentRow{"mapgen_none", MAPGEN_PATH, {}, 1, "usage: mapgen <folder>"},
                      ArgumentRow{"TorvelDbInit_help", DBINIT_PATH, {"--help"}, 0, "usage: TorvelDbInit"},
                      ArgumentRow{"TorvelDbInit_h", DBINIT_PATH, {"-h"}, 0, "usage: TorvelDbInit"},
                      ArgumentRow{"TorvelDbInit_unknown", DBINIT_PATH, {"--folder", "x"}, 1, "usage: TorvelDbInit"},
                      ArgumentRow{"PlugDeploy_help", PLUGDEPLOY_PATH, {"--help"}, 0, "Syntax: PlugDeploy.exe -i"},
                      ArgumentRow{"PlugDeploy_h", PLUGDEPLOY_PATH, {"-h"}, 0, "Syntax: PlugDeploy.exe -i"},
                      ArgumentRow{"PlugDeploy_unknown", PLUGDEPLOY_PATH, {"--remove", "x"}, 4,
                                  "Syntax: PlugDeploy.exe -i"},
                      // A known argument beside one it does not know: never the work of the known one.
                      ArgumentRow{"mapgen_folder_unknown", MAPGEN_PATH, {"maps", "--bogus"}, 1, "usage: mapgen <folder>"},
                      ArgumentRow{"TorvelDbInit_known_unknown", DBINIT_PATH, {"--ini", "Torvel.ini", "--bogus"}, 1,
                                  "usage: TorvelDbInit"},
                      ArgumentRow{"TorvelDbInit_unknown_known", DBINIT_PATH, {"--bogus", "--ini", "Torvel.ini"}, 1,
                                  "usage: TorvelDbInit"},
                      ArgumentRow{"PlugDeploy_known_unknown", PLUGDEPLOY_PATH, {"-u", "Отчёт", "--bogus"}, 4,
                                  "Syntax: PlugDeploy.exe -i"},
                      ArgumentRow{"PlugDeploy_unknown_known", PLUGDEPLOY_PATH, {"--bogus", "-u", "Отчёт"}, 4,
                                  "Syntax: PlugDeploy.exe -i"},
                      ArgumentRow{"PlugDeploy_install_and_remove", PLUGDEPLOY_PATH, {"-i", "x.rpl", "-u", "Отчёт"}, 4,
                                  "Syntax: PlugDeploy.exe -i"},
                      ArgumentRow{"ChartLoader_known_unknown", CHARTLOADER_PATH, {"-Dir:maps", "--bogus"}, 1,
                                  "usage: ChartLoader"},
                      ArgumentRow{"ChartLoader_unknown", CHARTLOADER_PATH, {"--bogus"}, 1, "usage: ChartLoader"},
                      ArgumentRow{"Portwarden_auto_unknown", PORTWARDEN_PATH, {"-auto", "--bogus"}, 1,
                                  "usage: Portwarden"},
                      ArgumentRow{"Portwarden_unknown_auto", PORTWARDEN_PATH, {"--bogus", "-auto"}, 1,
                                  "usage: Portwarden"},
                      // Each program's own switches, as the administrator's scripts give them, and
                      // the same switch twice or without its value; a program with windows refuses
                      // before it looks for a display (none here: one that took the line would say so).
                      ArgumentRow{"Portwarden_auto_twice", PORTWARDEN_PATH, {"-auto", "-auto"}, 1,
                                  "usage: Portwarden", ""},
                      ArgumentRow{"PlugDeploy_install_twice", PLUGDEPLOY_PATH, {"-i", "a.rpl", "-i", "b.rpl"}, 4,
                                  "Syntax: PlugDeploy.exe -i"},
                      // Its switches in each form: taken, and the work they ask for tried (no such
                      // module; a database that is not there).
                      ArgumentRow{"PlugDeploy_install_joined", PLUGDEPLOY_PATH, {"-ix.rpl"}, 1,
                                  "Не найден инсталлируемый отчёт x.rpl"},
                      ArgumentRow{"PlugDeploy_install_slash_capital", PLUGDEPLOY_PATH, {"/I", "x.rpl"}, 1,
                                  "Не найден инсталлируемый отчёт x.rpl"},
                      ArgumentRow{"PlugDeploy_remove", PLUGDEPLOY_PATH, {"-u", "Отчёт"}, 3, "none/torvel.fdb"},
                      ArgumentRow{"TorvelDbInit_ini_without_value", DBINIT_PATH, {"--ini"}, 1,
                                  "TorvelDbInit: --ini needs a value\nusage: TorvelDbInit"},
                      ArgumentRow{"ChartLoader_Dir_without_value", CHARTLOADER_PATH, {"-Dir:"}, 1,
                                  "ChartLoader: -Dir: needs a value\nusage: ChartLoader", ""},
                      ArgumentRow{"ChartLoader_Dir_twice", CHARTLOADER_PATH, {"-Dir:a", "-Dir:b"}, 1,
                                  "usage: ChartLoader", ""},
                      ArgumentRow{"LiveBoard_unknown", LIVEBOARD_PATH, {"-IgnoreServer"}, 1, "usage: LiveBoard", ""},
                      ArgumentRow{"TorvelStation_unknown", TORVELSTATION_PATH, {"-auto"}, 1, "usage: TorvelStation", ""},
                      // Without a display: the usage, and "-auto", which shows no window, need none;
                      // the switches are taken before the display is looked for.
                      ArgumentRow{"Portwarden_help", PORTWARDEN_PATH, {"--help"}, 0, "usage: Portwarden", ""},
                      ArgumentRow{"Portwarden_auto_help", PORTWARDEN_PATH, {"-auto", "--help"}, 0,
                                  "usage: Portwarden [-auto] [-IgnoreServer]", ""},
                      ArgumentRow{"ChartLoader_help", CHARTLOADER_PATH, {"--help"}, 0, "usage: ChartLoader", ""},
                      ArgumentRow{"TorvelStation_help", TORVELSTATION_PATH, {"--help"}, 0,
                                  "usage: TorvelStation [-IgnoreServer]", ""},
                      ArgumentRow{"LiveBoard_h", LIVEBOARD_PATH, {"-h"}, 0, "usage: LiveBoard", ""},
                      ArgumentRow{"Portwarden_unknown_without_display", PORTWARDEN_PATH, {"--bogus"}, 1,
                                  "Portwarden: unknown argument --bogus", ""},
                      // Its settings name a database that is not there: the run says so, as it
                      // would say what it did.
                      ArgumentRow{"Portwarden_auto_without_display", PORTWARDEN_PATH, {"-auto"}, 2,
                                  "Portwarden: ", ""},
                      ArgumentRow{"Portwarden_auto_IgnoreServer", PORTWARDEN_PATH, {"-auto", "-IgnoreServer"}, 2,
                                  "Portwarden: ", ""},
                      ArgumentRow{"Portwarden_IgnoreServer_auto", PORTWARDEN_PATH, {"-IgnoreServer", "-auto"}, 2,
                                  "Portwarden: ", ""},
                      ArgumentRow{"Portwarden_IgnoreServer", PORTWARDEN_PATH, {"-IgnoreServer"}, 3,
                                  "Portwarden: нет дисплея для окон программы", ""},
                      ArgumentRow{"TorvelStation_IgnoreServer", TORVELSTATION_PATH, {"-IgnoreServer"}, 3,
                                  "TorvelStation: нет дисплея для окон программы", ""},
                      ArgumentRow{"ChartLoader_Dir", CHARTLOADER_PATH, {"-Dir:", "maps"}, 3,
                                  "ChartLoader: нет дисплея для окон программы", ""},
                      ArgumentRow{"LiveBoard_without_display", LIVEBOARD_PATH, {}, 3,
                                  "LiveBoard: нет дисплея для окон программы (DISPLAY и WAYLAND_DISPLAY не заданы). "
                                  "Запустите программу в сеансе рабочего стола, через ssh -X или под Xvfb",
                                  ""},
                      // A display named that is not there (a desktop session that ended, ssh -X gone).
                      ArgumentRow{"TorvelStation_display_gone", TORVELSTATION_PATH, {}, 3,
                                  "TorvelStation: не удалось подключиться к дисплею :97531", ":97531"},
                      ArgumentRow{"ChartLoader_display_gone", CHARTLOADER_PATH, {"-Dir:maps"}, 3,
                                  "ChartLoader: не удалось подключиться к дисплею :97531", ":97531"}),
    [](const auto& info) { return std::string(info.param.Name); });

namespace {

struct SignalRow {
    const char* Name;
    int Signal;
};

class EndsWholeStopped : public ::testing::TestWithParam<SignalRow> {};

}  // namespace

// TorvelDbInit creating the embedded database its empty Torvel.ini comes to name, signalled once
// the database's file is there: it stops at its next step, its lines are all printed, and its
// status is 128 + the signal (124 when the bound cut it), not the success it said before.
TEST_P(EndsWholeStopped, ATorvelDbInitStoppedInItsWorkExitsWithTheSignalsStatus) {
    const SignalRow& sig = GetParam();
    ::Test::CTempFolder folder("torvel-toolstop");
    const fs::path exe = ::Test::CopyProgram(DBINIT_PATH, folder.Path());
    const fs::path ini = folder.Path() / "Torvel.ini";
    std::ofstream(ini).close();
    const fs::path output = folder.Path() / "output.txt";
    ::Test::CProgramRun run(exe, {"--ini", ini.string()}, folder.Path() / "home", output);
    ASSERT_TRUE(run.Started());
    // The database's file (under whatever name it is made) is there: the creation is under way.
    const auto creating = [&] {
        for (const auto& e : fs::directory_iterator(folder.Path()))
            if (e.path().filename().string().find(".fdb") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(run.WaitUntil(creating, 120000)) << ReadAll(output.string());
    ASSERT_EQ(::kill(run.Pid(), sig.Signal), 0);
    const int status = run.WaitForExit(120000);
    ASSERT_NE(status, -1) << "still running 2 minutes after the signal";
    const std::string printed = ReadAll(output.string());
    ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status) << "\n" << printed;
    // A creation is not broken off halfway: on a loaded machine it may outlast the end's bound,
    // which then cuts it, and says so by its own status.
    const std::string log = ReadAll(exe.string() + ".log");
    const bool cut = log.find("Программа не завершилась") != std::string::npos;
    EXPECT_EQ(WEXITSTATUS(status), cut ? SystemHelper::kForcedEndStatus : 128 + sig.Signal)
        << printed << "\n" << log;
    EXPECT_NE(printed.find("now names the embedded database"), std::string::npos) << printed;
    // Its last line says it stopped, and that the database it was making is not there.
    if (!cut) {
        std::string last = printed;
        while (!last.empty() && last.back() == '\n') last.pop_back();
        last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
        EXPECT_EQ(last, "TorvelDbInit: signal " + std::to_string(sig.Signal) +
                            ": stopped: новая база данных не создана: запустите TorvelDbInit снова")
            << printed;
    }
    EXPECT_NE(log.find("сигнал " + std::to_string(sig.Signal) + ": программа закрывается"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsWholeStopped,
                         ::testing::Values(SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGHUP", SIGHUP},
                                           SignalRow{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.Name); });
