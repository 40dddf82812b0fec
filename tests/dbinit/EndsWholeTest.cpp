// TorvelDbInit stopped at any moment (SIGKILL, SIGTERM) of a creation or an upgrade of an
// embedded database leaves under the ini's name either no database or one the engine finds
// whole, with its data; the next run makes it whole with the shipped maps. Two lock folders are
// never used on one embedded file at once.
#include "foundation/DB/DBUpdater.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/ibx/LockFolderClaim.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kLimitMs = 300000;  // catches a hang only
constexpr int kShippedMaps = 2;

// A moment of the run, seen from outside: the temporary file is there, or the program's output
// or its trace log (which names each statement before it runs) holds a text. A run may end
// before its last moment is seen.
struct SMoment {
    const char* Name;
    enum { TempFile, Output, Log } Where;
    const char* Text;
    bool Last = false;
};

struct SStopRow {
    SMoment When;
    int Signal;
};

std::string Describe(const SStopRow& row) {
    return std::string(row.When.Name) + (row.Signal == SIGKILL ? ", SIGKILL" : ", SIGTERM");
}

// The engine lock folder of every process of these tests, this one's included: a process killed
// while it holds the engine's shared memory (its user mapping, during an attach) stalls every
// later attach through that folder, which must not reach the rest of the suite.
void UseOwnLockFolder() {
    static const ::Test::CTempFolder folder{"torvel-ends-whole-lock"};
    ::setenv("FIREBIRD_LOCK", folder.Path().c_str(), 1);
}

class EndsWhole : public ::testing::Test {
protected:
    void SetUp() override {
        UseOwnLockFolder();
        fs::create_directories(m_Folder.File("bin"));
        fs::create_directories(m_Folder.File("data"));
        // Linked into the test's folder with the shipped maps, so that its trace log stays there.
        m_Program = ::Test::CopyProgram(DBINIT_PROGRAM, m_Folder.File("bin"));
        fs::create_directory_symlink(fs::path(DBINIT_PROGRAM).parent_path() / "Maps", m_Folder.File("bin/Maps"));
        std::ofstream(Ini()) << "[DB]\nServer=\nAlias=" << Target()
                             << "\nLogin=SYSDBA\nPassword=masterkey\nRestoreConnection=1\n";
    }

    // The folder goes once nothing runs from it: a killed run's reporter, or its child forked
    // before the reporter's exec, may still write there.
    void TearDown() override { EXPECT_TRUE(::Test::WaitUntilNoneRunsFrom(m_Folder.Path(), kLimitMs)); }

    std::string Ini() const { return m_Folder.File("bin/Torvel.ini"); }
    std::string Target() const { return m_Folder.File("data/torvel.fdb"); }
    std::string Temp() const { return Target() + ".new"; }
    std::string Output() const { return m_Folder.File("output.txt"); }

    bool Reached(const SMoment& when) const {
        switch (when.Where) {
            case SMoment::TempFile:
                return fs::exists(Temp());
            case SMoment::Output:
                return ::Test::ReadAll(Output()).find(when.Text) != std::string::npos;
            case SMoment::Log:
                return ::Test::ReadAll(m_Folder.File("bin/TorvelDbInit.log")).find(when.Text) != std::string::npos;
        }
        return false;
    }

    // A run of TorvelDbInit sent the signal once the moment came (never, when it ended first);
    // its wait status.
    int RunStopped(const SStopRow& row) {
        fs::remove(m_Folder.File("bin/TorvelDbInit.log"));
        ::Test::CProgramRun run(m_Program, {"--ini", Ini()}, m_Folder.File("home"), Output());
        EXPECT_TRUE(run.Started());
        const bool reached = run.WaitUntil([&] { return Reached(row.When); }, kLimitMs);
        if (reached) ::kill(run.Pid(), row.Signal);
        EXPECT_TRUE(reached || row.When.Last) << "the run ended before the moment:\n" << ::Test::ReadAll(Output());
        const int status = run.WaitForExit(kLimitMs);
        EXPECT_NE(status, -1) << "the stopped run hangs:\n" << ::Test::DescribeThreads(run.Pid());
        return status;
    }

    // A run to its end: its exit code, its output in *output.
    int RunToEnd(std::string* output) {
        int status = -1;
        std::string hang;
        {
            ::Test::CProgramRun run(m_Program, {"--ini", Ini()}, m_Folder.File("home"), Output());
            status = run.WaitForExit(kLimitMs);
            if (status == -1) hang = "\nthe run hangs:\n" + ::Test::DescribeThreads(run.Pid());
        }
        *output = ::Test::ReadAll(Output()) + hang;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // What keeps the database under the ini's name from being whole; empty when nothing does.
    // dataRows: the points it must hold; schemaAtLeast: the oldest schema it may have (below the
    // newest, a stopped upgrade: its maps come with the next run).
    std::string Fault(long long dataRows, int schemaAtLeast) const {
        const std::string check = ::Test::ValidateDatabase(Target());
        if (!check.empty()) return "gfix -v -full: " + check;
        TIBDatabase db;
        db.DatabaseName = Target();
        db.Params = {"user_name=SYSDBA", "password=masterkey"};
        db.Open();
        if (DB::CDBUpdater::CreationUnfinished(&db)) return "marked unfinished";
        const int version = DB::CDBUpdater().DBVersion(&db).Version;
        if (version < schemaAtLeast) return "schema version " + std::to_string(version);
        TIBTransaction transaction(&db);
        transaction.StartTransaction();
        TIBSQL q(&transaction);
        if (schemaAtLeast >= DB::CDBUpdater().LastUpdateVersion()) {
            q.SetSQL(" select count(*) from GpsMaps ");
            q.ExecQuery();
            if (q.Fields(0).AsInteger() != kShippedMaps) return q.Fields(0).AsString() + " maps";
            q.Close();
        }
        q.SetSQL(" select count(*) from DeviceData_1 ");
        q.ExecQuery();
        if (q.Fields(0).AsInt64() != dataRows) return q.Fields(0).AsString() + " points";
        return {};
    }

    // A run killed inside the engine may leave a mutex of its lock folder's shared memory held,
    // and every later attach through that folder then waits for ever: the stopped run, and the
    // run after it, each get a lock folder of their own. They inherit the variable; this
    // process's engine keeps the folder it began with, and holds the database only between the runs.
    template <class F>
    auto InNewLockFolder(F run) {
        const std::string own = std::getenv("FIREBIRD_LOCK");
        const std::string folder = m_Folder.File("lock-" + std::to_string(++m_LockFolders));
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
        struct CRestore {
            const std::string& Own;
            ~CRestore() { ::setenv("FIREBIRD_LOCK", Own.c_str(), 1); }
        } restore{own};
        return run();
    }

    // The row's stop, then a run that must make the database whole.
    void StopThenFinish(const SStopRow& row, long long dataRows, int schemaAtLeast, bool existed) {
        const int stopped = InNewLockFolder([&] { return RunStopped(row); });
        ASSERT_NE(stopped, -1) << "the stopped run did not end";
        if (fs::exists(Target())) {
            EXPECT_EQ(Fault(dataRows, schemaAtLeast), "")
                << "left by the stopped run (" << ::Test::DescribeStatus(stopped) << "):\n"
                << ::Test::ReadAll(Output());
        } else {
            EXPECT_FALSE(existed) << "the database is gone";
        }
        std::string output;
        EXPECT_EQ(InNewLockFolder([&] { return RunToEnd(&output); }), 0) << output;
        EXPECT_EQ(Fault(dataRows, DB::CDBUpdater().LastUpdateVersion()), "") << output;
        EXPECT_FALSE(fs::exists(Temp())) << output;
        EXPECT_FALSE(fs::exists(Target() + ".lock")) << "the claim is left behind";
    }

    ::Test::CTempFolder m_Folder{"torvel-ends-whole"};
    fs::path m_Program;
    int m_LockFolders = 0;
};

// Moments of every run, creation or upgrade alike.
const SMoment kTempAppears{"the temporary file appears", SMoment::TempFile, ""};
const SMoment kMaps{"the maps step", SMoment::Output, "storing the shipped maps"};
const SMoment kMove{"the move into place", SMoment::Output, "moving ", true};

TEST_F(EndsWhole, StoppedCreationLeavesNoneOrAWholeDatabase) {
    const SMoment tables{"the tables of points are being made", SMoment::Log, "CREATE TABLE DeviceData_4"};
    const SMoment version57{"schema version 57 is reached", SMoment::Log, "ALTER SEQUENCE DBVersion RESTART WITH 57"};
    const SStopRow rows[] = {{kTempAppears, SIGKILL}, {tables, SIGKILL}, {version57, SIGKILL}, {kMaps, SIGKILL},
                             {kMove, SIGKILL},        {tables, SIGTERM}, {version57, SIGTERM}, {kMaps, SIGTERM}};
    for (const SStopRow& row : rows) {
        SCOPED_TRACE(Describe(row));
        fs::remove(Target());
        StopThenFinish(row, 0, DB::CDBUpdater().LastUpdateVersion(), false);
    }
}

TEST_F(EndsWhole, StoppedUpgradeKeepsTheDatabaseAndTheNextRunFinishesIt) {
    const fs::path old = m_Folder.File("data/old.fdb");
    const std::string make = std::string(OLD_DATABASE_MAKER) + " '" + old.string() + "' '" SCHEMA_DIR "' 50 2 1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const long long points = 2 * 8640;
    const SMoment gpsMaps{"the table of maps is being made", SMoment::Log, "CREATE TABLE GpsMaps"};
    const SMoment version95{"schema version 95 is reached", SMoment::Log, "ALTER SEQUENCE DBVersion RESTART WITH 95"};
    const SStopRow rows[] = {{kTempAppears, SIGKILL}, {gpsMaps, SIGKILL}, {version95, SIGKILL}, {kMaps, SIGKILL},
                             {kMove, SIGKILL},        {gpsMaps, SIGTERM}, {kMaps, SIGTERM}};
    for (const SStopRow& row : rows) {
        SCOPED_TRACE(Describe(row));
        fs::copy_file(old, Target(), fs::copy_options::overwrite_existing);
        StopThenFinish(row, points, 50, true);
    }
}

// Two lock folders on one file: the later process is refused, naming the database and what to
// do; the same folder, or one reached through a link, is shared. The test process holds the
// database open with its own folder; TorvelDbInit is the other process.
TEST_F(EndsWhole, TwoLockFoldersOnOneFileAreNeverUsedTogether) {
    std::string output;
    ASSERT_EQ(RunToEnd(&output), 0) << output;
    const char* own = std::getenv("FIREBIRD_LOCK");
    ASSERT_TRUE(own && *own) << "the tests run with a lock folder of their own";
    const std::string ownFolder = own;
    fs::create_directories(m_Folder.File("other-lock"));
    fs::permissions(m_Folder.File("other-lock"), fs::perms::owner_all);
    fs::create_directory_symlink(fs::canonical(ownFolder), m_Folder.File("linked-lock"));
    struct SRow {
        const char* Name;
        std::string Folder;
        bool Held;  // the test holds the database open meanwhile
        bool Refused;
    } rows[] = {{"another folder while the database is open", m_Folder.File("other-lock"), true, true},
                {"the same folder", ownFolder, true, false},
                {"the same folder through a link", m_Folder.File("linked-lock"), true, false},
                {"another folder once the database is closed", m_Folder.File("other-lock"), false, false}};
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TIBDatabase held;
        held.DatabaseName = Target();
        held.Params = {"user_name=SYSDBA", "password=masterkey"};
        if (row.Held) held.Open();
        // The child inherits the variable; this process's engine keeps the folder it began with.
        ::setenv("FIREBIRD_LOCK", row.Folder.c_str(), 1);
        const int code = RunToEnd(&output);
        ::setenv("FIREBIRD_LOCK", ownFolder.c_str(), 1);
        if (row.Refused) {
            EXPECT_EQ(code, 1) << output;
            EXPECT_NE(output.find("База данных " + Target() + " уже открыта программой с другой папкой блокировок"),
                      std::string::npos)
                << output;
            EXPECT_NE(output.find("под одной учётной записью"), std::string::npos) << output;
            EXPECT_NE(output.find("сервер Firebird"), std::string::npos) << output;
        } else {
            EXPECT_EQ(code, 0) << output;
            EXPECT_NE(output.find("exists and is up to date"), std::string::npos) << output;
        }
    }
    EXPECT_FALSE(fs::exists(Target() + ".lock")) << "the last one to close removes the claim";
}

// The file is replaced only while nobody else has it open, and nobody opens it meanwhile: an
// upgrade waits for the test's attachment to go, and a run that only reads waits for a
// replacement (here the test's exclusive claim) to end. Either way the database stays as it was.
TEST_F(EndsWhole, AFileIsReplacedOnlyWhileNoOtherProgramHasItOpen) {
    const std::string make = std::string(OLD_DATABASE_MAKER) + " '" + Target() + "' '" SCHEMA_DIR "' 50 1 1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    std::string output;
    {
        TIBDatabase held;
        held.DatabaseName = Target();
        held.Params = {"user_name=SYSDBA", "password=masterkey"};
        held.Open();
        EXPECT_EQ(RunToEnd(&output), 1) << output;
        EXPECT_NE(output.find("База данных " + Target() + " открыта другими программами: закройте их"),
                  std::string::npos)
            << output;
        EXPECT_EQ(DB::CDBUpdater().DBVersion(&held).Version, 50) << output;
    }
    ASSERT_EQ(RunToEnd(&output), 0) << output;
    {
        const Ibx::CLockFolderClaim replacing(Target(), Ibx::CLockFolderClaim::EKind::Exclusive);
        EXPECT_EQ(RunToEnd(&output), 1) << output;
        EXPECT_NE(output.find("База данных " + Target() + " сейчас создаётся или обновляется"), std::string::npos)
            << output;
    }
    EXPECT_EQ(RunToEnd(&output), 0) << output;
    EXPECT_EQ(Fault(8640, DB::CDBUpdater().LastUpdateVersion()), "") << output;
}

}  // namespace
