// LiveBoard told to end (SIGTERM, SIGHUP, SIGINT) while its window refreshes the watched cars
// from a fixture database: the program's own body, logged in, ends within the end's bound with
// status 0, in its own order (the reader thread stopped, no wait past the bound), and leaves the
// database whole.
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/liveboard/LiveBoardFixture.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SignalRow {
    const char* Name;
    int Signal;
};

class EndWhenTold : public CLiveBoardFixture, public ::testing::WithParamInterface<SignalRow> {
protected:
    // Rows the other attachments (the program's; the test's own are idle) have read so far: the
    // monitoring tables of the engine.
    static long long RowsReadByOthers() {
        const std::string n = ::Test::Scalar(
            "select coalesce(sum(r.mon$record_seq_reads + r.mon$record_idx_reads), 0) from mon$attachments a "
            "join mon$record_stats r on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id <> current_connection");
        return n.empty() ? 0 : std::stoll(n);
    }
};

}  // namespace

TEST_P(EndWhenTold, DuringARefreshLiveBoardEndsWithinTheBoundAndLeavesTheDatabaseWhole) {
    const SignalRow sig = GetParam();
    ::Test::CTempFolder folder("torvel-endlb");
    const fs::path exe = ::Test::CopyProgram(LIVEBOARD_PROGRAM, folder.Path());
    {
        std::ofstream ini(folder.Path() / "Torvel.ini");
        ini << "[DB]\nServer=\nAlias=" << Database().ConnectionString() << "\nLogin=" << ::Test::CTestDatabase::User()
            << "\nPassword=" << ::Test::CTestDatabase::Password() << "\nRestoreConnection=1\n";
    }
    const fs::path answers = folder.Path() / "login.txt";
    // The first run on the suite's database sets the first administrator's password; the
    // runs after it log in with it.
    const bool first = ::Test::Scalar("select PasswordHash from Users where IDs = 0").empty();
    std::ofstream(answers) << (first ? "Fleet-2024\nFleet-2024\n" : "admin\nFleet-2024\n");
    ::Test::CProgramRun run(exe, {answers.string()}, folder.Path() / "home", folder.Path() / "output.txt");
    ASSERT_TRUE(run.Started());

    // Logged in, the window's reader started, and its passes over the cars going on: what the
    // program has read grows.
    const fs::path log = exe.string() + ".log";
    ASSERT_TRUE(run.WaitUntil(
        [&] { return ReadAll(log).find("[Car::CLastCarsDataStorage]: Запуск потока") != std::string::npos; }, 120000))
        << ::Test::DescribeStatus(run.WaitForExit(0)) << "\n" << ReadAll(log) << ReadAll(folder.Path() / "output.txt");
    long long read = RowsReadByOthers();
    int grew = 0;
    ASSERT_TRUE(run.WaitUntil(
        [&] {
            const long long now = RowsReadByOthers();
            grew += now > read ? 1 : 0;
            read = now;
            return grew >= 2;
        },
        120000))
        << "no refresh seen\n" << ReadAll(log);

    const auto told = Clock::now();
    ASSERT_EQ(::kill(run.Pid(), sig.Signal), 0);
    const int status = run.WaitForExit(SystemHelper::kEndBoundMs + 10000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - told).count();
    ASSERT_NE(status, -1) << "still running 10 s past the bound\n" << ReadAll(log);
    ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(took, SystemHelper::kEndBoundMs + 10000);

    const std::string text = ReadAll(log);
    EXPECT_NE(text.find("сигнал " + std::to_string(sig.Signal) + ": программа закрывается"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Остановка потока чтения данных машин"), std::string::npos) << text;
    EXPECT_EQ(text.find("поток не остановился"), std::string::npos) << text;
    EXPECT_EQ(text.find("Программа не завершилась"), std::string::npos) << text;
    std::vector<std::string> traps;
    for (const auto& e : fs::directory_iterator(folder.Path()))
        if (e.path().filename().string().find("Trap_") != std::string::npos)
            traps.push_back(e.path().filename().string());
    EXPECT_TRUE(traps.empty()) << traps.front();
    EXPECT_EQ(::Test::ValidateDatabase(Database().ConnectionString()), "");
    Database().SetUpPool();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndWhenTold,
                         ::testing::Values(SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGHUP", SIGHUP},
                                           SignalRow{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.Name); });
