// A long report (hundreds of pages of a truck's points) told to end (SIGTERM, SIGINT, SIGHUP)
// while its pages are prepared (in the first pass or the final one) or written: the program stops at its next band or page, well
// inside the end's bound, names the signal in its log, and leaves no file, whole or in part,
// under the report's name or beside it.
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Phase { FirstPass, Preparing, Exporting };

struct EndRow {
    const char* Name;
    Phase At;
    int Signal;
};

class EndsWhole : public ::testing::TestWithParam<EndRow> {};

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST_P(EndsWhole, ALongReportToldToEndIsAbandonedWithNoFileLeft) {
    const EndRow row = GetParam();
    ::Test::CTempFolder folder("torvel-longreport");
    const fs::path exe = ::Test::CopyProgram(LONGREPORT_CHILD, folder.Path());
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out);
    const fs::path pdf = out / "Точки машины.pdf";
    const fs::path log = exe.string() + ".log";
    std::vector<std::string> args{pdf.string(), "3"};
    if (row.At == Phase::FirstPass) args.push_back("40");  // held there until the signal came
    ::Test::CProgramRun run(exe, args, folder.Path() / "home", folder.Path() / "output.txt");
    ASSERT_TRUE(run.Started());
    // Mid-step: a pass is some pages in, or the file's pages are being written.
    const bool midStep = run.WaitUntil(
        [&] {
            if (row.At == Phase::FirstPass)
                return ::Test::ReadAll(log).find("LongReport: первый проход, страница 40\r\n") != std::string::npos;
            if (row.At == Phase::Preparing)
                return ::Test::ReadAll(log).find("LongReport: страница 40\r\n") != std::string::npos;
            return ::Test::WritingIn(run.Pid(), out) > 100 * 1024;
        },
        300000);
    ASSERT_TRUE(midStep) << ::Test::DescribeStatus(run.WaitForExit(0)) << "\n" << ::Test::ReadAll(log);
    ASSERT_EQ(::kill(run.Pid(), row.Signal), 0);
    const int status = run.WaitForExit(SystemHelper::kEndBoundMs + 120000);
    const std::string text = ::Test::ReadAll(log);
    ASSERT_NE(status, -1) << "still running long past the bound\n" << text;
    ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + row.Signal) << text;
    EXPECT_EQ(text.find("ожидала"), std::string::npos) << text;
    EXPECT_NE(text.find("сигнал " + std::to_string(row.Signal) + ": программа закрывается"), std::string::npos)
        << text;
    EXPECT_NE(text.find(row.At != Phase::Exporting ? "LongReport: отчёт оставлен при подготовке"
                                                    : "LongReport: отчёт не сохранён"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("LongReport: отчёт сохранён"), std::string::npos) << text;
    if (row.At == Phase::FirstPass) {
        EXPECT_EQ(text.find("LongReport: первый проход, страница 41\r\n"), std::string::npos)
            << "the first pass went on after the end began\n" << text;
    }
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsWhole,
                         ::testing::Values(EndRow{"FirstPass_SIGHUP", Phase::FirstPass, SIGHUP},
                                           EndRow{"Preparing_SIGTERM", Phase::Preparing, SIGTERM},
                                           EndRow{"Preparing_SIGINT", Phase::Preparing, SIGINT},
                                           EndRow{"Preparing_SIGHUP", Phase::Preparing, SIGHUP},
                                           EndRow{"Exporting_SIGTERM", Phase::Exporting, SIGTERM},
                                           EndRow{"Exporting_SIGINT", Phase::Exporting, SIGINT},
                                           EndRow{"Exporting_SIGHUP", Phase::Exporting, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.Name); });
