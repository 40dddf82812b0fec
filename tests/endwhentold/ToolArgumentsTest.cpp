// The console tools asked for their usage, or given an argument they do not know: the usage is
// printed, the status says whether anything was asked for that it could do, and nothing is
// written (mapgen once took "--help" as the folder to write its maps into).
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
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
    const char* Usage;  // a part of the usage text it prints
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
    ::Test::CProgramRun run(exe, row.Args, home, output);
    ASSERT_TRUE(run.Started());
    const int status = run.WaitForExit(120000);
    ASSERT_NE(status, -1) << "still running after 2 minutes";
    const std::string printed = ReadAll(output.string());
    ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status) << "\n" << printed;
    EXPECT_EQ(WEXITSTATUS(status), row.Status) << printed;
    EXPECT_NE(printed.find(row.Usage), std::string::npos) << printed;
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(home / "work")) written.push_back(e.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder.Path() / "none"));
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
                                  "Syntax: PlugDeploy.exe -i"}),
    [](const auto& info) { return std::string(info.param.Name); });
