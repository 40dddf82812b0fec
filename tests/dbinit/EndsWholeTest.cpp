// TorvelDbInit stopped at any moment (SIGKILL, SIGTERM) of a creation or an upgrade of an
// embedded database leaves under the ini's name either no database, the old one, or the one its
// upgrade reached; the next run makes it whole with the shipped maps. Two lock folders are never
// used on one embedded file at once. What an administrator meets: maps removed stay removed, an
// upgrade without the room for its copy is refused before the copy, a lock file of another
// account says what to do, and every program refuses settings it may not read.
#include "foundation/DB/DBUpdater.h"
#include "foundation/SystemHelper/ProgramEnd.h"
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

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kLimitMs = 300000;  // catches a hang only
constexpr int kShippedMaps = 2;
constexpr long long kOldPoints = 2 * 8640;  // the old database's: two field days of one car

// A moment of the run, seen from outside: the temporary file is there, or the program's output
// or its trace log (which names each statement before it runs) holds a text. A run may end
// before its last moment is seen.
struct SMoment {
    const char* Name;
    enum { TempFile, Output, Log } Where;
    const char* Text;
    bool Last = false;
    int MapsListed = kShippedMaps;  // the shipped list names the shipped maps this many times over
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
        ListShippedMaps(kShippedMaps);
        std::ofstream(Ini()) << "[DB]\nServer=\nAlias=" << Target()
                             << "\nLogin=SYSDBA\nPassword=masterkey\nRestoreConnection=1\n";
    }

    // The folder goes once nothing runs from it: a killed run's reporter, or its child forked
    // before the reporter's exec, may still write there.
    void TearDown() override { EXPECT_TRUE(::Test::WaitUntilNoneRunsFrom(m_Folder.Path(), kLimitMs)); }

    // The program's Maps folder lists the shipped maps, `count` entries in turn: more of them give
    // a stop the time to land between two maps.
    void ListShippedMaps(int count) {
        const fs::path shipped = fs::path(DBINIT_PROGRAM).parent_path() / "Maps";
        const fs::path maps = m_Folder.File("bin/Maps");
        fs::remove_all(maps);
        fs::create_directories(maps);
        const char* const files[] = {"region.gps", "city.gps"};
        std::ofstream cfg(maps / "GpsMaps.cfg");
        cfg << "[\\]\nMapFileCount=" << count << "\n";
        for (int i = 0; i < count; ++i)
            cfg << "MapFile" << i << "=\"Карта " << i + 1 << "\"," << (shipped / files[i % 2]).string() << "," << 100 + i
                << ",0\n";
        m_Maps = count;
    }

    std::string Ini() const { return m_Folder.File("bin/Torvel.ini"); }
    std::string Target() const { return m_Folder.File("data/torvel.fdb"); }
    std::string Temp() const { return Target() + ".new"; }
    std::string Output() const { return m_Folder.File("output.txt"); }
    std::string Log() const { return m_Folder.File("bin/TorvelDbInit.log"); }

    bool Reached(const SMoment& when) const {
        switch (when.Where) {
            case SMoment::TempFile:
                return fs::exists(Temp());
            case SMoment::Output:
                return ::Test::ReadAll(Output()).find(when.Text) != std::string::npos;
            case SMoment::Log:
                return ::Test::ReadAll(Log()).find(when.Text) != std::string::npos;
        }
        return false;
    }

    // A run of TorvelDbInit sent the signal once the moment came (never, when it ended first);
    // its wait status.
    int RunStopped(const SStopRow& row) {
        fs::remove(Log());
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
            if (q.Fields(0).AsInteger() != m_Maps) return q.Fields(0).AsString() + " maps";
            q.Close();
        }
        q.SetSQL(" select count(*) from DeviceData_1 ");
        q.ExecQuery();
        if (q.Fields(0).AsInt64() != dataRows) return q.Fields(0).AsString() + " points";
        return {};
    }

    // What the database under the ini's name holds, in one line: "none", or its schema version,
    // whether it is marked unfinished, its maps ("no table of maps" below the schema that makes
    // them) and its points.
    std::string Left() const {
        if (!fs::exists(Target())) return "none";
        TIBDatabase db;
        db.DatabaseName = Target();
        db.Params = {"user_name=SYSDBA", "password=masterkey"};
        db.Open();
        std::string text = "schema " + std::to_string(DB::CDBUpdater().DBVersion(&db).Version) +
                           (DB::CDBUpdater::CreationUnfinished(&db) ? ", unfinished" : ", finished");
        TIBTransaction transaction(&db);
        transaction.StartTransaction();
        TIBSQL q(&transaction);
        q.SetSQL(" select count(*) from rdb$relations where rdb$relation_name = 'GPSMAPS' ");
        q.ExecQuery();
        const bool maps = q.Fields(0).AsInteger() > 0;
        q.Close();
        if (maps) {
            q.SetSQL(" select count(*) from GpsMaps ");
            q.ExecQuery();
            text += ", " + q.Fields(0).AsString() + " maps";
            q.Close();
        } else {
            text += ", no table of maps";
        }
        q.SetSQL(" select count(*) from DeviceData_1 ");
        q.ExecQuery();
        return text + ", " + q.Fields(0).AsString() + " points";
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

    ::Test::CTempFolder m_Folder{"torvel-ends-whole"};
    fs::path m_Program;
    int m_LockFolders = 0;
    int m_Maps = kShippedMaps;
};

// The last line a run printed.
std::string LastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t cut = text.rfind('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// The schema version a stopped upgrade says it reached ("schema version 50 -> N"); -1 when none.
int ReachedVersion(const std::string& output) {
    const std::string mark = "schema version 50 -> ";
    const size_t at = output.rfind(mark);
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + mark.size());
}

// Moments of every run, creation or upgrade alike.
const SMoment kTempAppears{"the temporary file appears", SMoment::TempFile, ""};
const SMoment kMaps{"the maps step", SMoment::Output, "storing the shipped maps"};
const SMoment kMove{"the move into place", SMoment::Output, "moving ", true};

// A stopped creation leaves nothing under the name but a whole database, and whatever it leaves
// beside it (its temporary file, its claim's file) the next run gets past: each run of the chain
// begins on what the stop before it left, and the last one must make the database whole.
TEST_F(EndsWhole, StoppedCreationLeavesNoneOrAWholeDatabase) {
    const SMoment tables{"the tables of points are being made", SMoment::Log, "CREATE TABLE DeviceData_4"};
    const SMoment version57{"schema version 57 is reached", SMoment::Log, "ALTER SEQUENCE DBVersion RESTART WITH 57"};
    const SStopRow rows[] = {{kTempAppears, SIGKILL}, {tables, SIGTERM}, {kMove, SIGKILL},   {tables, SIGKILL},
                             {version57, SIGTERM},    {kMaps, SIGTERM},  {version57, SIGKILL}, {kMaps, SIGKILL}};
    const int newest = DB::CDBUpdater().LastUpdateVersion();
    for (const SStopRow& row : rows) {
        SCOPED_TRACE(Describe(row));
        // A whole one (the move came before the kill) would leave the next run nothing to do.
        fs::remove(Target());
        const int stopped = InNewLockFolder([&] { return RunStopped(row); });
        ASSERT_NE(stopped, -1) << "the stopped run did not end";
        const std::string output = ::Test::ReadAll(Output());
        if (fs::exists(Target())) {
            EXPECT_EQ(Fault(0, newest), "") << "left by the stopped run (" << ::Test::DescribeStatus(stopped)
                                            << "):\n" << output;
        }
        if (row.Signal != SIGKILL && WIFEXITED(stopped) && WEXITSTATUS(stopped) == 128 + row.Signal) {
            EXPECT_NE(LastLine(output).find("stopped: новая база данных не создана"), std::string::npos) << output;
        }
    }
    std::string output;
    EXPECT_EQ(InNewLockFolder([&] { return RunToEnd(&output); }), 0) << output;
    EXPECT_EQ(Fault(0, newest), "") << output;
    EXPECT_FALSE(fs::exists(Temp())) << output;
    EXPECT_FALSE(fs::exists(Target() + ".lock")) << "the claim is left behind";
}

// What a stopped upgrade leaves, exactly: killed, the old database as it was (a kill during the
// move, the old one or the whole new one); told to stop, the upgrade is moved into place at the
// version it reached, marked unfinished while the maps it brings are not stored, and none of
// them stored (they go in one transaction). The next run finishes it from there.
TEST_F(EndsWhole, StoppedUpgradeKeepsTheDatabaseAndTheNextRunFinishesIt) {
    const fs::path old = m_Folder.File("data/old.fdb");
    const std::string make = std::string(OLD_DATABASE_MAKER) + " '" + old.string() + "' '" SCHEMA_DIR "' 50 2 1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::string oldLeft = "schema 50, finished, no table of maps, " + std::to_string(kOldPoints) + " points";
    const int newest = DB::CDBUpdater().LastUpdateVersion();
    const SMoment gpsMaps{"the table of maps is being made", SMoment::Log, "CREATE TABLE GpsMaps"};
    const SMoment version95{"schema version 95 is reached", SMoment::Log, "ALTER SEQUENCE DBVersion RESTART WITH 95"};
    const SMoment secondMap{"the second of six maps is being stored", SMoment::Log, "storing map 2 of 6", false, 6};
    const SStopRow rows[] = {{kTempAppears, SIGKILL}, {gpsMaps, SIGKILL}, {version95, SIGKILL}, {kMaps, SIGKILL},
                             {kMove, SIGKILL},        {gpsMaps, SIGTERM}, {kMaps, SIGTERM},     {secondMap, SIGTERM}};
    for (const SStopRow& row : rows) {
        SCOPED_TRACE(Describe(row));
        ListShippedMaps(row.When.MapsListed);
        fs::copy_file(old, Target(), fs::copy_options::overwrite_existing);
        const int stopped = InNewLockFolder([&] { return RunStopped(row); });
        ASSERT_NE(stopped, -1) << "the stopped run did not end";
        const std::string output = ::Test::ReadAll(Output());
        const std::string left = Left();
        const std::string trace = "\nleft by the stopped run (" + ::Test::DescribeStatus(stopped) + "):\n" + output;
        if (row.Signal == SIGKILL) {
            if (row.When.Last && left != oldLeft)
                EXPECT_EQ(left, "schema " + std::to_string(newest) + ", finished, " +
                                    std::to_string(row.When.MapsListed) + " maps, " + std::to_string(kOldPoints) +
                                    " points")
                    << trace;
            else
                EXPECT_EQ(left, oldLeft) << trace;
        } else {
            const int reached = ReachedVersion(output);
            EXPECT_GT(reached, 50) << trace;
            EXPECT_EQ(left, "schema " + std::to_string(reached) + ", unfinished, 0 maps, " +
                                std::to_string(kOldPoints) + " points")
                << trace;
            EXPECT_EQ(Fault(kOldPoints, 0), "marked unfinished") << trace;  // and gfix finds it whole
            EXPECT_NE(LastLine(output).find("stopped: "), std::string::npos) << trace;
        }
        std::string finish;
        EXPECT_EQ(InNewLockFolder([&] { return RunToEnd(&finish); }), 0) << finish;
        EXPECT_EQ(Fault(kOldPoints, newest), "") << finish;
        EXPECT_FALSE(fs::exists(Temp())) << finish;
        EXPECT_FALSE(fs::exists(Target() + ".lock")) << "the claim is left behind";
    }
}

// The process waits for a flock of the file (a line "N: -> FLOCK ... <pid> <dev>:<inode> ..." of
// /proc/locks).
bool WaitsForFileLock(pid_t pid, const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string owner = " " + std::to_string(pid) + " ", inode = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("-> FLOCK") != std::string::npos && line.find(owner) != std::string::npos &&
            line.find(inode) != std::string::npos)
            return true;
    return false;
}

// A quit signal while a schema statement runs lets it commit, however long past the end's bound
// it takes, and the upgrade stops before the next one. The run is held inside its statements by
// the test taking its trace log's file lock (the log names each statement before it runs): the
// next statement waits for it as long as a slow index build would.
TEST_F(EndsWhole, AQuitSignalDuringTheSchemaLetsTheStatementCommitPastTheBound) {
    const std::string make = std::string(OLD_DATABASE_MAKER) + " '" + Target() + "' '" SCHEMA_DIR "' 50 2 1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    fs::remove(Log());
    int status = -1;
    {
        ::Test::CProgramRun run(m_Program, {"--ini", Ini()}, m_Folder.File("home"), Output());
        ASSERT_TRUE(run.Started());
        const bool reached = run.WaitUntil(
            [&] { return ::Test::ReadAll(Log()).find("CREATE TABLE ImportNewDevices") != std::string::npos; }, kLimitMs);
        ASSERT_TRUE(reached) << ::Test::ReadAll(Output());
        const int held = ::open(Log().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        // Signalled once it waits for the lock to log its next statement: the statement comes next.
        ASSERT_TRUE(run.WaitUntil([&] { return WaitsForFileLock(run.Pid(), Log()); }, kLimitMs))
            << ::Test::ReadAll(Output());
        ::kill(run.Pid(), SIGTERM);
        // The statement under way outlasts the bound: an end begun at the signal would be cut by it.
        EXPECT_EQ(run.WaitForExit(SystemHelper::kEndBoundMs + 3000), -1) << "ended while its statement ran";
        ::close(held);
        status = run.WaitForExit(kLimitMs);
    }
    const std::string output = ::Test::ReadAll(Output()), log = ::Test::ReadAll(Log());
    ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status) << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << output;
    EXPECT_EQ(log.find("Программа не завершилась"), std::string::npos) << output;
    EXPECT_NE(log.find("CDBUpdater: остановлено перед скриптом"), std::string::npos) << output;
    const int reached = ReachedVersion(output);
    EXPECT_GT(reached, 50) << output;
    EXPECT_LT(reached, DB::CDBUpdater().LastUpdateVersion()) << output;
    // Moved into place at the version reached (its script may have made the table of maps already).
    const std::string left = Left();
    EXPECT_EQ(left.rfind("schema " + std::to_string(reached) + ", unfinished, ", 0), 0u) << left << "\n" << output;
    EXPECT_NE(left.find(", " + std::to_string(kOldPoints) + " points"), std::string::npos) << left;
    EXPECT_TRUE(left.find("no table of maps, ") != std::string::npos || left.find(", 0 maps, ") != std::string::npos)
        << left;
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
        bool SecondStays = false;  // through a second attachment, its first one closed before the run
    } rows[] = {{"another folder while the database is open", m_Folder.File("other-lock"), true, true},
                {"another folder while a second attachment stays, the first closed", m_Folder.File("other-lock"),
                 true, true, true},
                {"the same folder", ownFolder, true, false},
                {"the same folder through a link", m_Folder.File("linked-lock"), true, false},
                {"another folder once the database is closed", m_Folder.File("other-lock"), false, false}};
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TIBDatabase first, held;
        first.DatabaseName = held.DatabaseName = Target();
        first.Params = held.Params = {"user_name=SYSDBA", "password=masterkey"};
        if (row.SecondStays) first.Open();
        if (row.Held) held.Open();
        // One attachment closing must not drop the claim another of the same process holds.
        if (row.SecondStays) first.Close();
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

// --- what an administrator meets ------------------------------------------------------------

class AdminMeets : public EndsWhole {
protected:
    void TearDown() override {
        EndsWhole::TearDown();
        Unmount();
    }

    enum class EDisk { Tmpfs, Ext4WithReserve };

    // A small file system of its own for the database's folder, in place of the last one; empty
    // when none can be mounted. The ext4 one keeps most of its blocks for root, as `mkfs -m`
    // does on a system disk.
    std::string MountSmallDisk(const char* size, EDisk disk = EDisk::Tmpfs) {
        Unmount();
        const std::string mount = m_Folder.File("small");
        fs::create_directories(mount);
        if (::geteuid() != 0) return {};
        if (disk == EDisk::Tmpfs) {
            const std::string options = std::string("size=") + size + ",mode=0700";
            if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, options.c_str()) != 0) return {};
        } else {
            const std::string image = m_Folder.File("small.img");
            fs::remove(image);
            const std::string make = "truncate -s " + std::string(size) + " '" + image +
                                     "' && mkfs.ext4 -q -F -m 50 '" + image + "' && mount -o loop '" + image +
                                     "' '" + mount + "'";
            if (std::system(make.c_str()) != 0) return {};
        }
        m_Mount = mount;
        return mount;
    }

    void Unmount() {
        if (m_Mount.empty()) return;
        ::umount2(m_Mount.c_str(), MNT_DETACH);
        m_Mount.clear();
    }

    void PointIniAt(const std::string& database) {
        std::ofstream(Ini()) << "[DB]\nServer=\nAlias=" << database
                             << "\nLogin=SYSDBA\nPassword=masterkey\nRestoreConnection=1\n";
    }

    std::string m_Mount;
};

// The shipped maps go into a database once, as it is made: maps an administrator removed from
// a finished one are not stored again, and no run copies the database for them.
TEST_F(AdminMeets, MapsDeletedByTheAdministratorStayDeleted) {
    std::string output;
    ASSERT_EQ(RunToEnd(&output), 0) << output;
    ASSERT_EQ(Fault(0, DB::CDBUpdater().LastUpdateVersion()), "") << output;
    {
        TIBDatabase db;
        db.DatabaseName = Target();
        db.Params = {"user_name=SYSDBA", "password=masterkey"};
        db.Open();
        TIBTransaction transaction(&db);
        transaction.StartTransaction();
        transaction.ExecuteImmediate("delete from GpsMaps");
        transaction.Commit();
    }
    const std::string before = Left();
    EXPECT_NE(before.find(", finished, 0 maps"), std::string::npos) << before;
    EXPECT_EQ(RunToEnd(&output), 0) << output;
    EXPECT_NE(output.find("exists and is up to date"), std::string::npos) << output;
    EXPECT_EQ(output.find("working on a copy"), std::string::npos) << output;
    EXPECT_EQ(output.find("storing the shipped maps"), std::string::npos) << output;
    EXPECT_EQ(Left(), before) << output;
}

// Bytes an ordinary writer may still use on the file system of the folder.
long long UsableBytes(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

// An upgrade needs the room of its copy beside the database and of what the upgrade adds to it
// (the schema, the shipped maps), in the space an ordinary writer may use: with less free it is
// refused with the megabytes it needs before any copy begins, and the database stays as it was.
// The first row, with room, measures what the upgrade really takes; what the refusals ask for
// covers it.
TEST_F(AdminMeets, AnUpgradeWithoutRoomForItsCopyIsRefusedBeforeItCopies) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root; the full-disk upgrade is not tried";
    struct SRow {
        const char* Name;
        EDisk Disk;
        const char* Size;
        // What other files leave free to an ordinary writer: the database's size times Half
        // halves, plus Megabytes; none fill the disk when both are 0.
        int Halves;
        int Megabytes;
        bool Refused;
    } rows[] = {
        {"room for the upgrade", EDisk::Tmpfs, "48m", 0, 0, false},
        {"less than the copy", EDisk::Tmpfs, "48m", 1, 0, true},
        {"the copy but not what the upgrade adds", EDisk::Tmpfs, "48m", 2, 3, true},
        {"room only in the root's reserve", EDisk::Ext4WithReserve, "96M", 1, 0, true},
    };
    long long upgraded = 0;  // the size the upgrade really reached
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string small = MountSmallDisk(row.Size, row.Disk);
        if (small.empty()) GTEST_SKIP() << "the small disk could not be mounted";
        const std::string database = small + "/torvel.fdb";
        const std::string make = std::string(OLD_DATABASE_MAKER) + " '" + database + "' '" SCHEMA_DIR "' 50 2 1";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        PointIniAt(database);
        const long long size = static_cast<long long>(fs::file_size(database));
        if (row.Halves > 0 || row.Megabytes > 0) {
            const long long leave = size * row.Halves / 2 + (static_cast<long long>(row.Megabytes) << 20);
            std::ofstream filler(small + "/filler", std::ios::binary);
            const std::string block(1 << 20, 'x');
            for (long long left = UsableBytes(small); left > leave; left = UsableBytes(small)) {
                filler.write(block.data(), static_cast<std::streamsize>(std::min<long long>(block.size(), left - leave)));
                filler.flush();
                ASSERT_TRUE(filler.good());
            }
        }
        std::string output;
        const int status = RunToEnd(&output);
        if (!row.Refused) {
            EXPECT_EQ(status, 0) << output;
            upgraded = static_cast<long long>(fs::file_size(database));
            EXPECT_GT(upgraded, size) << output;
            continue;
        }
        EXPECT_EQ(status, 1) << output;
        const std::string lead = "Для обновления базы данных " + database + " нужна её копия";
        EXPECT_NE(output.find(lead), std::string::npos) << output;
        const size_t at = output.find(" нужно ");
        ASSERT_NE(at, std::string::npos) << output;
        const long long asked = std::atoll(output.c_str() + at + std::string(" нужно ").size());
        EXPECT_GE(asked << 20, upgraded) << "less than the upgrade takes:\n" << output;
        EXPECT_NE(output.find("МБ свободного места"), std::string::npos) << output;
        EXPECT_NE(output.find("Освободите место"), std::string::npos) << output;
        EXPECT_EQ(output.find("working on a copy"), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(database + ".new")) << output;
        EXPECT_EQ(fs::file_size(database), static_cast<std::uintmax_t>(size));
        TIBDatabase db;
        db.DatabaseName = database;
        db.Params = {"user_name=SYSDBA", "password=masterkey"};
        db.Open();
        EXPECT_EQ(DB::CDBUpdater().DBVersion(&db).Version, 50);
    }
}

// What TorvelDbInit cannot do it says in Russian, with what to do, and does nothing else: a
// database folder that is not there, an ini this account may not read (given with --ini, or
// the one beside the program): never a database of settings it made up instead.
TEST_F(AdminMeets, ARunThatCannotWorkSaysWhatFailedAndWhatToDo) {
    if (::geteuid() != 0) GTEST_SKIP() << "an ini another account may not read is made as root";
    for (const std::string& path : {m_Folder.Path().string(), m_Folder.File("bin")})
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const std::string missing = m_Folder.File("none/torvel.fdb");
    struct SRow {
        const char* Name;
        bool OwnIni;      // --ini names the ini (else the one beside the program is found)
        bool Unreadable;  // the ini is root's 0600, the run another account's
        std::string Says;
    } rows[] = {
        {"no folder for the database", true, false,
         "TorvelDbInit: Нет папки " + m_Folder.File("none") + " для базы данных torvel.fdb: создайте её"},
        {"an unreadable ini named by --ini", true, true,
         "TorvelDbInit: Не удалось прочитать файл настроек " + Ini() + ": Permission denied. Дайте право на чтение"},
        {"an unreadable ini beside the program", false, true,
         "TorvelDbInit: Не удалось прочитать файл настроек " + Ini() + ": Permission denied. Дайте право на чтение"},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Name);
        PointIniAt(row.Unreadable ? Target() : missing);
        fs::permissions(Ini(), row.Unreadable ? fs::perms::owner_read | fs::perms::owner_write
                                              : fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
        std::vector<std::string> args = {m_Program.string()};
        if (row.OwnIni) args.insert(args.end(), {"--ini", Ini()});
        if (row.Unreadable) args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
        ::Test::CProgramRun run(row.Unreadable ? fs::path("/usr/bin/setpriv") : m_Program,
                                row.Unreadable ? args : std::vector<std::string>(args.begin() + 1, args.end()),
                                m_Folder.File("home-run"), Output());
        ASSERT_TRUE(run.Started());
        const int status = run.WaitForExit(kLimitMs);
        const std::string output = ::Test::ReadAll(Output());
        ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status) << "\n" << output;
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;
        EXPECT_NE(output.find(row.Says), std::string::npos) << output;
        EXPECT_EQ(output.find("Unable to write"), std::string::npos) << output;
        EXPECT_EQ(output.find("creating it"), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(m_Folder.File("none")));
        EXPECT_FALSE(fs::exists(Target()));
    }
}

// Settings beside an installed program (a folder its account may not write) that the account
// may not read, root's 0600: LiveBoard and ChartLoader say what to do in their error box, and
// Portwarden's run without a window on its output, instead of taking them for settings that name
// no database. The boxes wait until the program is told to end.
TEST_F(AdminMeets, EveryProgramRefusesSettingsItCannotRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "an ini another account may not read is made as root";
    const auto everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(m_Folder.Path(), everyone);
    struct SRow {
        const char* Program;
        std::vector<std::string> Args;
        bool Box;    // shows its error in a box and waits
        int Status;  // its exit status
    } rows[] = {
        {LIVEBOARD_PROGRAM, {}, true, 1},
        {CHARTLOADER_PROGRAM, {}, true, 1},
        {PORTWARDEN_PROGRAM, {"-auto"}, false, 2},
    };
    for (const SRow& row : rows) {
        const std::string name = fs::path(row.Program).filename().string();
        SCOPED_TRACE(name);
        const fs::path bin = m_Folder.File(name);
        const fs::path home = m_Folder.File(name + "-home");
        fs::create_directories(bin);
        fs::permissions(bin, everyone);
        const fs::path exe = ::Test::CopyProgram(row.Program, bin);
        const std::string ini = (bin / "Torvel.ini").string();
        std::ofstream(ini) << "[DB]\nServer=\nAlias=" << Target() << "\nLogin=SYSDBA\nPassword=masterkey\n";
        fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
        // The account's own home, where its trace log goes, and its runtime folder.
        fs::create_directories(home / "runtime");
        for (const fs::path& folder : {home, home / "runtime"}) ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        const std::string output = m_Folder.File(name + ".txt");
        const std::string log = (home / "state/Torvel" / (name + ".log")).string();
        const std::string says = "Не удалось прочитать файл настроек " + ini + ": Permission denied. Дайте право на чтение";
        std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", exe.string()};
        args.insert(args.end(), row.Args.begin(), row.Args.end());
        ::Test::CProgramRun run("/usr/bin/setpriv", args, home, output);
        ASSERT_TRUE(run.Started());
        if (row.Box) {
            // Its error is logged as the box comes up.
            const std::string error = "[" + name + "][E]: ";
            EXPECT_TRUE(run.WaitUntil([&] { return ::Test::ReadAll(log).find(error) != std::string::npos; }, kLimitMs))
                << ::Test::ReadAll(output);
            EXPECT_NE(::Test::ReadAll(log).find(says), std::string::npos) << ::Test::ReadAll(log);
            ::kill(run.Pid(), SIGTERM);
        }
        const int status = run.WaitForExit(kLimitMs);
        const std::string printed = ::Test::ReadAll(output);
        ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status) << "\n" << printed;
        EXPECT_EQ(WEXITSTATUS(status), row.Status) << printed;
        if (!row.Box) {
            EXPECT_NE(printed.find("Portwarden: " + says), std::string::npos) << printed;
        }
        EXPECT_EQ((printed + ::Test::ReadAll(log)).find("Unable to write"), std::string::npos)
            << printed << ::Test::ReadAll(log);
    }
    for (const auto& entry : fs::recursive_directory_iterator(m_Folder.Path()))
        EXPECT_NE(entry.path().extension(), ".fdb") << entry.path();
}

// The lock file of a program of another account that was killed (root's, 0640) cannot be opened
// by an operator's account: the refusal names its owner and what to do, also to a run that
// is not root's.
TEST_F(AdminMeets, AStaleLockFileOfAnotherAccountSaysWhatToDo) {
    if (::geteuid() != 0) GTEST_SKIP() << "a lock file of another account is made as root";
    std::string output;
    ASSERT_EQ(RunToEnd(&output), 0) << output;
    // Every account may reach the program, its ini and the database's folder.
    for (const std::string& path : {m_Folder.Path().string(), m_Folder.File("bin")})
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(m_Folder.File("data"), fs::perms::all);
    fs::permissions(Target(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    const std::string lock = Target() + ".lock";
    std::ofstream(lock) << "/tmp/torvel-firebird-0/lock\n";
    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        ::Test::CProgramRun run("/usr/bin/setpriv",
                                {"--reuid=65534", "--regid=65534", "--clear-groups", m_Program.string(), "--ini", Ini()},
                                m_Folder.File("home-other"), Output());
        ASSERT_TRUE(run.Started());
        const int status = run.WaitForExit(kLimitMs);
        output = ::Test::ReadAll(Output());
        ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status) << "\n" << output;
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    }
    EXPECT_NE(output.find("Файл блокировки " + lock), std::string::npos) << output;
    EXPECT_NE(output.find("принадлежит учётной записи root (root:root, права 0640)"), std::string::npos) << output;
    EXPECT_NE(output.find("Закройте программы, которые работают с этой базой от имени root"), std::string::npos)
        << output;
    EXPECT_NE(output.find("(rm " + lock + ")"), std::string::npos) << output;
    EXPECT_EQ(output.find("от имени root или root"), std::string::npos) << "root named twice:\n" << output;
    fs::remove(lock);
}

}  // namespace
