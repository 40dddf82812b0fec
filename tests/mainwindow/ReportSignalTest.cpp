// A quit signal (SIGTERM, SIGHUP, SIGINT) to TorvelStation's main window in a process of its own,
// wired as the program wires it, while the fleet summary (502, the real module from the reports
// menu) is in its first pass over a day of a dozen trucks: the build stops at its next band, and
// the close the signal asks for, taken between the bands while the build is still on the stack
// or after it stopped, is carried out once the build has returned. No page is shown, nothing
// crashes, and the program ends by itself inside the end's bound (its status says so: the bound
// ends a process with kForcedEndStatus).
#include "tests/mainwindow/InstalledReports.h"

#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/OwnLockFolder.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Its children are signalled, and may crash.
const bool kOwnLockFolder = ::Test::UseOwnLockFolder("torvel-report-signal-lock");

namespace fs = std::filesystem;

constexpr double kDay = 46082.0;  // 01.03.2026
constexpr int kTrucks = 12;

struct CSignalRow {
    const char* Name;
    int Signal;
    const char* Hold;  // where the signal's close is asked (see RecalcCutChild.cpp)
};

class EndsWhole : public MainTest::CInstalledReportsFixture, public ::testing::WithParamInterface<CSignalRow> {
protected:
    // The child's progress file: one line.
    static std::string Progress(const fs::path& file) {
        std::string text = ::Test::ReadAll(file);
        if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
        return text;
    }
};

TEST_P(EndsWhole, AQuitSignalWhileAReportIsBuiltEndsTheProgram) {
    const CSignalRow& row = GetParam();
    for (int i = 1; i <= kTrucks; ++i) AddFieldCar("КамАЗ 65115", "К" + std::to_string(100 + i) + "ОР", kDay);
    // The copy beside the seat's Torvel.ini that names the installed modules' folder, and its own
    // trace log.
    const fs::path& dir = m_Folder.Path();
    const fs::path progress = dir / "progress";
    char day[32];
    std::snprintf(day, sizeof day, "%.10f", kDay);
    const fs::path exe = ::Test::CopyProgram(RECALCCUT_CHILD, dir);
    ::Test::CProgramRun run(exe, {Database().ConnectionString(), progress.string(), day, day, row.Hold}, dir / "home");
    ASSERT_TRUE(run.Started());
    std::string seen;
    ASSERT_TRUE(run.WaitUntil([&] { return (seen = Progress(progress)) == "first pass" || seen == "no report 502"; },
                              120000))
        << "not in the first pass: " << seen << ", " << ::Test::DescribeStatus(run.WaitForExit(0)) << "\n"
        << ::Test::ReadAll(exe.string() + ".log") << ::Test::TrapsIn(dir);
    ASSERT_EQ(seen, "first pass");

    ASSERT_EQ(::kill(run.Pid(), row.Signal), 0);
    const int status = run.WaitForExit(120000);
    ASSERT_NE(status, -1) << "still running after the signal";
    const std::string log = ::Test::ReadAll(exe.string() + ".log");
    const std::string traps = ::Test::TrapsIn(dir);
    std::printf("[ signal ] %s: %s; %s\n", row.Name, ::Test::DescribeStatus(status).c_str(),
                Progress(progress).c_str());
    const bool bound = WIFEXITED(status) && WEXITSTATUS(status) == SystemHelper::kForcedEndStatus;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << ::Test::DescribeStatus(status)
        << (bound ? ": the end's bound of " + std::to_string(SystemHelper::kEndBoundMs) + " ms ended it" : "") << "\n"
        << log << traps;
    EXPECT_EQ(log.find("Программа не завершилась"), std::string::npos) << log;
    EXPECT_NE(log.find("сигнал " + std::to_string(row.Signal) + ": программа закрывается"), std::string::npos) << log;
    // A report is either whole or not shown: the build stopped at its next band.
    EXPECT_EQ(Progress(progress), "closed: no pages");
    EXPECT_EQ(traps, "");
}

INSTANTIATE_TEST_SUITE_P(DuringTheFirstPass, EndsWhole,
                         ::testing::Values(CSignalRow{"SIGTERM", SIGTERM, "report:close"},
                                           CSignalRow{"SIGHUP", SIGHUP, "report:close"},
                                           CSignalRow{"SIGINT", SIGINT, "report:close"},
                                           CSignalRow{"SIGTERM_AfterTheBuildStopped", SIGTERM, "report:band"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
