// A program that used the connection pool and the trace log ends cleanly: the log keeps its
// name through the exit, and the pooled connections are detached before the engine goes down.
#include "tests/support/ProgramCopy.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class ExitLog : public Test::CDatabaseTest {};

using Test::ReadAll;

}  // namespace

TEST_F(ExitLog, AChildThatLogsThroughThePoolLeavesNoStrayFileAndNoErrorLine) {
    // The child runs as a copy in a folder of its own, so its log (named after the program)
    // lands there, and in an empty working folder where nothing may appear.
    const fs::path home = ::Test::MakeTempFolder("torvel-exitlog");
    const fs::path work = home / "work";
    fs::create_directory(work);
    const fs::path program = ::Test::CopyProgram(EXITLOG_CHILD_PATH, home);

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::string> args = {program.string(), Database().ConnectionString()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(work)) stray.push_back(entry.path().filename().string());
    EXPECT_TRUE(stray.empty()) << "first stray file: " << (stray.empty() ? "" : stray.front());

    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(home)) {
        const std::string name = entry.path().filename().string();
        // What the copy of the program's folder brought: its libraries and crash reporter.
        const bool library = (name.rfind("lib", 0) == 0 && entry.path().extension() == ".so") || name == "CrashAgent";
        if (entry.path() != work && entry.path() != program && !library) others.push_back(name);
    }
    EXPECT_EQ(others, (std::vector<std::string>{"exitlog_child.log"}));

    const std::string log = ReadAll(home / "exitlog_child.log");
    size_t lines = 0;
    for (size_t at = 0; (at = log.find("exitlog child: done", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 3u) << log;
    EXPECT_EQ(log.find("connection shutdown"), std::string::npos) << log;
    EXPECT_EQ(log.find("TIBDatabase::Close"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

    fs::remove_all(home);
}
