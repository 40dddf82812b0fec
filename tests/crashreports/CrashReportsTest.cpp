// Crash reports from every program and every module: each program of the suite, run as a copy
// of its folder (hard links of the built files) beside its own Torvel.ini, whose crash-report
// server is an FTP server on loopback, writes its trap file on SIGSEGV and that file's report
// arrives on the server, once. Traps that CalcCore's import worker and a report module catch
// themselves reach the process's one reporter too. A program without a server keeps its trap
// file, sends nothing and says so in one line.
#include "tests/crashreports/CrashFixture.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/import/ImportFixture.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/ZipEntries.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace CrashTest {
namespace {

using ::Test::CProgramRun;
using ::Test::DescribeStatus;

class CrashReports : public CCrashTest {
protected:
    void Trap(const CProgramRow& row, bool withServer);
};

// One program's run: its copy with its ini, trapped; a failure ends this program's checks only.
void CrashReports::Trap(const CProgramRow& row, bool withServer) {
    CSilentServer server;
    CSilentServer* const asked = row.Ready == EReady::ServerAsked ? &server : nullptr;
    const fs::path exe = CopyRow(row, withServer, asked);
    const fs::path folder = exe.parent_path().parent_path();
    const std::string log = TrapProgram(row, exe, asked, kReportMs).Log;

    const std::vector<fs::path> traps = TrapFiles(folder / "bin");
    ASSERT_EQ(traps.size(), 1u) << "trap files beside the program";
    EXPECT_EQ(fs::status(traps[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(ReadAll(traps[0]).find("(SIGSEGV)"), std::string::npos) << ReadAll(traps[0]);
    if (withServer) {
        ExpectOneReportOf(traps[0], std::string(row.Name) + ".log");
        EXPECT_EQ(CountOf(log, "FaultPack: "), 0u) << "an upload that failed:\n" << log;
    } else {
        EXPECT_TRUE(Children(Ftp()).empty());
        EXPECT_EQ(CountOf(log, "FaultPack: no crash-report server set ([BugCheck] Host of Torvel.ini), " +
                                   traps[0].filename().string() + " is not sent"),
                  1u)
            << log;
        EXPECT_EQ(CountOf(log, "FaultPack: "), 1u) << "an upload was tried:\n" << log;
    }
    EXPECT_EQ(CountOf(log, "[BugCheck::CFaultPack]"), 0u) << "the report waited for a thread of its own:\n" << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

TEST_F(CrashReports, EveryProgramsTrapFileArrivesOnTheServerOnce) {
    for (const CProgramRow& row : kPrograms) {
        SCOPED_TRACE(row.Name);
        Trap(row, true);
        fs::remove_all(Ftp());
        fs::create_directories(Ftp());
    }
}

// No [BugCheck] Host: the trap file is written all the same, nothing reaches any server, and
// one line of the trace log names the report that was not sent; the program ends at once.
TEST_F(CrashReports, AProgramWithoutAServerKeepsItsTrapFileAndSaysSoOnce) {
    for (const CProgramRow& row : {kPrograms[0], kPrograms[1], kPrograms[5]}) {
        SCOPED_TRACE(row.Name);
        Trap(row, false);
    }
}

// The modules' own filters: a trap that libCalcCore.so's import worker records, and one that a
// report module's guard records, are sent by the process's reporter, each once.
TEST_F(CrashReports, TrapOfCalcCoresImportWorkerIsSent) {
    // The first series insert fails with an error the import does not expect: a fault, which
    // leaves a trap file; the retry imports the file.
    ::Test::Exec("create exception CrashReportsFault 'injected import failure'");
    ::Test::Exec("create sequence CrashReportsFaults");
    ::Test::Exec(
        "create trigger CrashReportsFault for DataSessions before insert as begin "
        "if (gen_id(CrashReportsFaults, 1) <= 1) then exception CrashReportsFault; end");
    const fs::path file = m_Dir.Path() / "a0815_import.tvk";
    {
        const Fixture::Bytes bytes = Fixture::Tvk06File(815, ImportTest::TvkRecords({2024, 4, 1, 10, 0, 0}, 30, 10));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    const fs::path folder = m_Dir.Path() / "child";
    const fs::path exe = CopyWithIni(CRASHREPORTS_CHILD, folder, true, nullptr);
    const fs::path out = m_Dir.Path() / "child-output.txt";
    {
        CProgramRun run(exe, {"import", file.string()}, m_Dir.Path() / "home", out);
        ASSERT_TRUE(run.Started());
        const int status = run.WaitForExit(kReportMs);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status) << ": " << ReadAll(out);
    }
    ::Test::Exec("drop trigger CrashReportsFault");
    EXPECT_FALSE(fs::exists(file)) << "the retry imports the file";
    EXPECT_EQ(ImportTest::Number("select count(*) from DataSessions"), 1);

    const std::vector<fs::path> traps = TrapFiles(folder);
    ASSERT_EQ(traps.size(), 1u);
    const std::string trap = ReadAll(traps[0]);
    EXPECT_NE(trap.find("CInputDataAlg::"), std::string::npos) << trap;
    EXPECT_NE(trap.find("injected import failure"), std::string::npos) << trap;
    ExpectOneReportOf(traps[0], "crashreports_child.log");
}

TEST_F(CrashReports, TrapOfAReportModuleIsSent) {
    const fs::path folder = m_Dir.Path() / "child";
    const fs::path exe = CopyWithIni(CRASHREPORTS_CHILD, folder, true, nullptr);
    const fs::path module = folder / "Reports" / fs::path(PROBE_MODULE).filename();
    ::Test::LinkTree(PROBE_MODULE, module);
    const fs::path out = m_Dir.Path() / "child-output.txt";
    {
        CProgramRun run(exe, {"report", module.string()}, m_Dir.Path() / "home", out);
        ASSERT_TRUE(run.Started());
        const int status = run.WaitForExit(kReportMs);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status) << ": " << ReadAll(out);
    }
    EXPECT_NE(ReadAll(out).find("box: runtime failure"), std::string::npos) << "the module's own box";

    const std::vector<fs::path> traps = TrapFiles(folder);
    ASSERT_EQ(traps.size(), 1u);
    EXPECT_NE(ReadAll(traps[0]).find("ExecuteReport: runtime failure"), std::string::npos) << ReadAll(traps[0]);
    ExpectOneReportOf(traps[0], "crashreports_child.log");
}

}  // namespace
}  // namespace CrashTest
