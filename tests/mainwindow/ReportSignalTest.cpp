// A quit signal (SIGTERM, SIGHUP, SIGINT) to TorvelStation's main window in a process of its own,
// wired as the program wires it, while the fleet summary (502, the real module from the reports
// menu) is in its first pass over a day of a dozen trucks: the build stops at its next band, and
// the close the signal asks for, taken between the bands while the build is still on the stack
// or after it stopped, is carried out once the build has returned. No page is shown, nothing
// crashes, and the program ends by itself inside the end's bound (its status says so: the bound
// ends a process with kForcedEndStatus). The same while the stop list (510) computes inside its
// options dialog over two weeks of five trucks: the computation stops at its next step, and the
// report's window and the module go once the dialog has returned.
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

struct CSignalRow {
    const char* Name;
    int Signal;
    const char* Hold;  // where the signal's close is asked (see RecalcCutChild.cpp)
    int Trucks;
    int Days;             // field days in a row from kDay, a series each
    const char* Working;  // the child's progress while the signal is due
    const char* Closed;   // its progress at the close of the report's window
};

class EndsWhole : public MainTest::CInstalledReportsFixture, public ::testing::WithParamInterface<CSignalRow> {
protected:
    static std::string LastLines(const std::string& text, int count) {
        size_t from = text.size();
        if (from > 0 && text[from - 1] == '\n') --from;
        for (int i = 0; i < count && from != std::string::npos && from > 0; ++i) from = text.rfind('\n', from - 1);
        return from == std::string::npos ? text : text.substr(from + 1);
    }
    // The child's progress file: one line.
    static std::string Progress(const fs::path& file) {
        std::string text = ::Test::ReadAll(file);
        if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
        return text;
    }
};

TEST_P(EndsWhole, AQuitSignalWhileAReportIsBuiltEndsTheProgram) {
    const CSignalRow& row = GetParam();
    for (int i = 1; i <= row.Trucks; ++i) AddFieldTruck("КамАЗ 65115", "К" + std::to_string(100 + i) + "ОР", kDay, row.Days);
    // The copy beside the seat's Torvel.ini that names the installed modules' folder, and its own
    // trace log.
    const fs::path& dir = m_Folder.Path();
    const fs::path progress = dir / "progress";
    char day[32], last[32];
    std::snprintf(day, sizeof day, "%.10f", kDay);
    std::snprintf(last, sizeof last, "%.10f", kDay + row.Days - 1);
    const fs::path exe = ::Test::CopyProgram(RECALCCUT_CHILD, dir);
    ::Test::CProgramRun run(exe, {Database().ConnectionString(), progress.string(), day, last, row.Hold}, dir / "home");
    ASSERT_TRUE(run.Started());
    std::string seen;
    ASSERT_TRUE(run.WaitUntil(
        [&] { return (seen = Progress(progress)) == row.Working || seen.rfind("no report", 0) == 0; }, 120000))
        << "not " << row.Working << ": " << seen << ", " << ::Test::DescribeStatus(run.WaitForExit(0)) << "\n"
        << ::Test::ReadAll(exe.string() + ".log") << ::Test::TrapsIn(dir);
    ASSERT_EQ(seen, row.Working);

    ASSERT_EQ(::kill(run.Pid(), row.Signal), 0);
    const int status = run.WaitForExit(120000);
    ASSERT_NE(status, -1) << "still running after the signal";
    const std::string log = ::Test::ReadAll(exe.string() + ".log");
    const std::string traps = ::Test::TrapsIn(dir);
    std::printf("[ signal ] %s: %s; %s; the log ends:\n%s", row.Name, ::Test::DescribeStatus(status).c_str(),
                Progress(progress).c_str(), LastLines(log, 3).c_str());
    const bool bound = WIFEXITED(status) && WEXITSTATUS(status) == SystemHelper::kForcedEndStatus;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << ::Test::DescribeStatus(status)
        << (bound ? ": the end's bound of " + std::to_string(SystemHelper::kEndBoundMs) + " ms ended it" : "") << "\n"
        << log << traps;
    EXPECT_EQ(log.find("Программа не завершилась"), std::string::npos) << log;
    EXPECT_NE(log.find("сигнал " + std::to_string(row.Signal) + ": программа закрывается"), std::string::npos) << log;
    // A report is either whole or not shown: the work stopped at its next step, and its windows
    // went once it had returned.
    EXPECT_EQ(Progress(progress), row.Closed);
    EXPECT_EQ(traps, "");
}

constexpr const char* kFirstPass = "first pass";
constexpr const char* kNoPages = "closed: no pages";
INSTANTIATE_TEST_SUITE_P(
    DuringTheFirstPass, EndsWhole,
    ::testing::Values(CSignalRow{"SIGTERM", SIGTERM, "report:close", 12, 1, kFirstPass, kNoPages},
                      CSignalRow{"SIGHUP", SIGHUP, "report:close", 12, 1, kFirstPass, kNoPages},
                      CSignalRow{"SIGINT", SIGINT, "report:close", 12, 1, kFirstPass, kNoPages},
                      CSignalRow{"SIGTERM_AfterTheBuildStopped", SIGTERM, "report:band", 12, 1, kFirstPass, kNoPages}),
    [](const auto& info) { return std::string(info.param.Name); });

// Five trucks over two weeks, as a new seat has them.
INSTANTIATE_TEST_SUITE_P(M510_Computing, EndsWhole,
                         ::testing::Values(CSignalRow{"SIGTERM", SIGTERM, "stops:step", 5, 14, "computing",
                                                      "closed: no report"},
                                           CSignalRow{"SIGHUP", SIGHUP, "stops:step", 5, 14, "computing",
                                                      "closed: no report"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
