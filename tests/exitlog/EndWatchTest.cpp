// The end's bound watches every end, not only one a quit signal began: a program whose window
// closed, or which called DB::EndProgram, and then hangs is ended by the watch at the bound,
// with a line saying so. DB::EndProgram lets a worker that is still running finish with its
// connection before the engine goes down.
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A hang is caught by this; the ends themselves come in seconds.
constexpr int kHangMs = 180000;

class EndWatch : public Test::CDatabaseTest {
protected:
    // The child's wait status and its trace log; each run in a folder of its own.
    std::pair<int, std::string> Run(std::vector<std::string> args) {
        const fs::path home = m_Home.Path() / args.front();
        fs::create_directory(home);
        const fs::path program = ::Test::CopyProgram(ENDWATCH_CHILD_PATH, home);
        ::Test::CProgramRun run(program, std::move(args), home, home / "output.txt");
        EXPECT_TRUE(run.Started());
        const int status = run.WaitForExit(kHangMs);
        return {status, ::Test::ReadAll(home / "endwatch_child.log") + ::Test::ReadAll(home / "output.txt")};
    }
    ::Test::CTempFolder m_Home{"torvel-endwatch"};
};

bool EndedWith(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

TEST_F(EndWatch, AProgramHeldAfterItsEndBeganIsEndedAtTheBound) {
    const struct {
        const char* Name;
        std::vector<std::string> Args;
    } rows[] = {
        {"after its window closed and its loop ended", {"close"}},
        {"after DB::EndProgram", {"endprogram", Database().ConnectionString()}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto [status, log] = Run(row.Args);
        // A forced end is a failure, whatever the program would have answered.
        EXPECT_TRUE(EndedWith(status, SystemHelper::kForcedEndStatus))
            << (status == -1 ? "still running: the watch never began" : log);
        EXPECT_NE(log.find("Программа не завершилась за " + std::to_string(SystemHelper::kEndBoundMs) + " мс"),
                  std::string::npos)
            << log;
    }
}

TEST_F(EndWatch, EndProgramLetsARunningWorkerFinishWithItsConnection) {
    const auto [status, log] = Run({"worker", Database().ConnectionString()});
    EXPECT_TRUE(EndedWith(status, 0)) << log;
    EXPECT_EQ(::Test::Scalar("select count(*) from Cars where IDs = 9001"), "1") << log;
    EXPECT_EQ(log.find("Программа не завершилась"), std::string::npos) << log;
    EXPECT_EQ(log.find("Соединений потоков, которые ещё работают"), std::string::npos) << log;
}

}  // namespace
