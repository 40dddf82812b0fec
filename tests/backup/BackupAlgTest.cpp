// Raw-file backup: folder names, the decision table of the settings (files, rows, source), name
// clashes and identical copies, id reservation and deletion by period.
#include "calccore/import/BackupAlg.h"
#include "calccore/import/DataBlock.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/SystemHelper/ExePath.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

using Alg::CBackupAlg;
using Config::CBackupParams;

// The first column of the first row; -1 for NULL.
int QueryInt(const std::string& text) {
    // stoi throws on text that is not a number, so a query returning something unexpected fails
    // the test instead of reading as a count.
    return std::stoi(Test::Scalar(text, "-1"));
}

using Test::Exec;

// Each test, and each row of the tables that count rows, uses its own CarId, so the count is not
// mixed with rows stored by another case.
int Rows(int car) {
    return QueryInt("select count(*) from FilesBackup where CarId = " + std::to_string(car));
}

// The stream is a temporary: it is flushed and closed when the statement ends, so the bytes are on
// disk before the caller goes on. An existing file is replaced.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, so comparing it with non-empty expected bytes fails
// without a separate existence check.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts the entries at every depth and subtracts the directories: store/Car_1/2009-05-14/x.tvk is
// 3 entries less 2 folders, so 1. The tree is walked twice because a directory iterator can be
// passed over only once. A folder not yet created counts as 0; without that check the iterator
// would throw.
size_t FilesIn(const std::string& dir) {
    if (!fs::exists(dir)) return 0;
    return static_cast<size_t>(std::distance(fs::recursive_directory_iterator(dir), {})) -
           static_cast<size_t>(std::count_if(fs::recursive_directory_iterator(dir), {},
                                             [](const fs::directory_entry& e) { return e.is_directory(); }));
}

// The backslash is the only level separator and becomes a slash; a slash in the input is an
// ordinary character to replace. Latin letters, digits and the hyphen stay. One underscore stands
// for one character, not one byte: the six Cyrillic letters and the space of the first row give
// seven. Dots are replaced too, so ".." cannot climb.
TEST(BackupFolderName, ConvertsEveryOtherCharacter) {
    struct Row {
        const char* In;
        const char* Out;
    } rows[] = {
        {"Газель 12.3", "_______12_3"},
        {"KAMAZ-5\\2009-05-14", "KAMAZ-5/2009-05-14"},
        {"A/B\\2009-05-14", "A_B/2009-05-14"},
        {"..\\..\\etc", "__/__/etc"},
        {"a:b*c?", "a_b_c_"},
        {"Ёж№1", "___1"},
        {"", ""},
    };
    CBackupAlg alg;
    for (const Row& r : rows) EXPECT_EQ(alg.ConvertToDirName(r.In), r.Out) << r.In;
}

// Covers both overloads, file with file and file with bytes in memory. Equal size with a different
// last byte, different sizes and a missing file must all give false.
TEST(BackupCompare, SizesThenBytes) {
    const std::string dir = ::Test::MakeTempFolder("cmp");
    Write(dir + "/a", "abc");
    Write(dir + "/b", "abc");
    Write(dir + "/c", "abd");
    Write(dir + "/d", "abcd");
    Write(dir + "/e1", "");
    Write(dir + "/e2", "");
    CBackupAlg alg;
    EXPECT_TRUE(alg.Compare(dir + "/a", dir + "/b"));
    EXPECT_FALSE(alg.Compare(dir + "/a", dir + "/c"));
    EXPECT_FALSE(alg.Compare(dir + "/a", dir + "/d"));
    // Two empty files do not count as equal, although their sizes and bytes match.
    EXPECT_FALSE(alg.Compare(dir + "/e1", dir + "/e2"));
    EXPECT_FALSE(alg.Compare(dir + "/a", dir + "/missing"));
    EXPECT_TRUE(alg.Compare(dir + "/a", std::vector<unsigned char>{'a', 'b', 'c'}));
    EXPECT_FALSE(alg.Compare(dir + "/a", std::vector<unsigned char>{'a', 'b'}));
    fs::remove_all(dir);
}

// Gives each test a temporary folder with "in" for the source files and "store" as the backup
// folder. "store" is only named here, not created: Backup has to create it. The default parameters
// already have CopyToDB on, so tests that want files alone switch it off.
class BackupDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        m_Dir = ::Test::MakeTempFolder("backup");
        fs::create_directories(m_Dir + "/in");
        m_Params.BackupDir = m_Dir + "/store";
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    // Creates a source file outside the backup folder and returns its path. Using a name again
    // overwrites the earlier source.
    std::string Source(const std::string& name, const std::string& bytes) {
        std::string path = m_Dir + "/in/" + name;
        Write(path, bytes);
        return path;
    }

    std::string m_Dir;
    CBackupParams m_Params;
};

// Each row combines the four switches with a usable or unusable folder and states what must
// remain. The source goes only if RemoveAfter is set and, where copies were asked for, at least
// one succeeded. With no copy asked for at all, it is still removed. A copy failure that is not
// ignored stops the work before the database row and the removal.
TEST_F(BackupDb, DecisionTable) {
    struct Row {
        const char* Name;
        bool MakeCopy, CopyToDB, RemoveAfter, IgnoreErrors, BadFolder;
        bool Throws;
        size_t Files;
        int DbRows;
        bool SourceLeft;
    } rows[] = {
        {"nothing", false, false, false, false, false, false, 0, 0, true},
        {"copy only", true, false, false, false, false, false, 1, 0, true},
        {"database only", false, true, false, false, false, false, 0, 1, true},
        {"database then remove", false, true, true, false, false, false, 0, 1, false},
        {"copy, database, remove", true, true, true, false, false, false, 1, 1, false},
        {"copy fails: raise, keep source", true, true, true, false, true, true, 0, 0, true},
        {"copy fails, ignored: database copy, then remove", true, true, true, true, true, false, 0, 1, false},
        {"copy fails, ignored, no other copy: source kept", true, false, true, true, true, false, 0, 0, true},
        {"remove without any copy", false, false, true, false, false, false, 0, 0, false},
    };
    // A new car number for each row also gives it its own store folder and source name, so no row
    // sees the results of the one before.
    int car = 100;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        ++car;
        CBackupParams p = m_Params;
        p.MakeCopy = r.MakeCopy;
        p.CopyToDB = r.CopyToDB;
        p.RemoveAfter = r.RemoveAfter;
        p.IgnoreErrors = r.IgnoreErrors;
        const std::string store = m_Dir + "/store" + std::to_string(car);
        if (r.BadFolder) {
            // A regular file at the folder's path makes creating the folder fail, which is a copy
            // error that does not depend on access rights.
            Write(store, "a file where the folder should be");
            p.BackupDir = store;
        } else {
            p.BackupDir = store;
        }
        const std::string src = Source("f" + std::to_string(car) + ".tvk", "data" + std::to_string(car));
        CBackupAlg alg;
        // With a null transaction there is no batch and nothing for the caller to commit; the row
        // must still be found by the query below.
        auto run = [&] { alg.Backup(src, "2009_05_14__10_20_30.tvk", "Car 1\\2009-05-14", car, 40000.0, &p, nullptr); };
        if (r.Throws)
            EXPECT_THROW(run(), std::exception);
        else
            EXPECT_NO_THROW(run());
        // In the bad-folder rows the store path is a regular file, and FilesIn would throw on it
        // because it exists but cannot be iterated. No copy can be there, so 0 is used.
        EXPECT_EQ(r.BadFolder ? 0 : FilesIn(store), r.Files);
        EXPECT_EQ(Rows(car), r.DbRows);
        EXPECT_EQ(fs::exists(src), r.SourceLeft);
        if (r.Files == 1) {
            EXPECT_EQ(Read(store + "/Car_1/2009-05-14/2009_05_14__10_20_30.tvk"), "data" + std::to_string(car));
        }
    }
}

// The second call finds the same bytes under the target name and adds neither a file nor a row.
// The third brings other bytes for that name: the first copy must stay untouched, the new one gets
// a name of its own, and a second row appears.
TEST_F(BackupDb, IdenticalCopyIsNotStoredTwiceAndOtherBytesGetCopyName) {
    m_Params.MakeCopy = true;
    const std::string src = Source("a.tvk", "same");
    CBackupAlg alg;
    alg.Backup(src, "x.tvk", "C", 201, 40000.0, &m_Params, nullptr);
    alg.Backup(src, "x.tvk", "C", 201, 40000.0, &m_Params, nullptr);
    EXPECT_EQ(FilesIn(m_Params.BackupDir), 1u);
    EXPECT_EQ(Rows(201), 1);

    const std::string other = Source("b.tvk", "different");
    alg.Backup(other, "x.tvk", "C", 201, 40000.0, &m_Params, nullptr);
    EXPECT_EQ(FilesIn(m_Params.BackupDir), 2u);
    EXPECT_EQ(Read(m_Params.BackupDir + "/C/x.tvk"), "same");
    bool found = false;
    for (const auto& e : fs::directory_iterator(m_Params.BackupDir + "/C")) {
        std::string n = e.path().filename().string();
        // Only the start "x_copy" and the kept extension are fixed; what stands between them is
        // left open.
        if (n.rfind("x_copy", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".tvk") {
            found = true;
            EXPECT_EQ(Read(e.path().string()), "different");
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(Rows(201), 2);
}

// The source already lies below the folder that the copy would go to, here in C/day under target
// C. Nothing is copied, no row is added, and RemoveAfter must not delete it, since it may be the
// only copy.
TEST_F(BackupDb, FileInsideItsBackupFolderIsLeftAlone) {
    m_Params.MakeCopy = true;
    m_Params.RemoveAfter = true;
    fs::create_directories(m_Params.BackupDir + "/C/day");
    const std::string inside = m_Params.BackupDir + "/C/day/f.tvk";
    Write(inside, "x");
    // A sibling whose name merely begins with the folder's name is not inside it.
    fs::create_directories(m_Params.BackupDir + "/CX");
    const std::string sibling = m_Params.BackupDir + "/CX/g.tvk";
    Write(sibling, "y");
    CBackupAlg alg;
    alg.Backup(inside, "n.tvk", "C", 202, 40000.0, &m_Params, nullptr);
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_FALSE(fs::exists(m_Params.BackupDir + "/C/n.tvk"));
    EXPECT_EQ(Rows(202), 0);

    // The sibling goes the normal way: copied to C, recorded in the database and removed from CX.
    alg.Backup(sibling, "n.tvk", "C", 202, 40000.0, &m_Params, nullptr);
    EXPECT_FALSE(fs::exists(sibling));
    EXPECT_EQ(Read(m_Params.BackupDir + "/C/n.tvk"), "y");
    EXPECT_EQ(Rows(202), 1);
}

// A blank folder counts as a failed copy, not as the current or the program's folder. Unless
// errors are ignored, the call throws before the database copy. When they are ignored, the result
// tells whether any copy was made, and only then is the source removed.
TEST_F(BackupDb, EmptyFolderSettingIsAnError) {
    struct Row {
        const char* Name;
        const char* BackupDir;
        const char* DirName;
        bool IgnoreErrors, CopyToDB;
        bool Throws;
        int DbRows;
        bool SourceLeft, Result;
    } rows[] = {
        {"empty, no subfolder", "", "", false, true, true, 0, true, false},
        {"empty, car and day", "", "Car\\2009-05-14", false, true, true, 0, true, false},
        {"blanks only", "  ", "Car", false, true, true, 0, true, false},
        {"ignored: stored in the database, then removed", "", "Car", true, true, false, 1, false, true},
        {"ignored, no database copy: source kept", "", "Car", true, false, false, 0, true, false},
    };
    int car = 300;
    // If an empty setting were resolved against the program's folder, the subfolder "Car" would
    // appear there. One may exist already, so the state before the loop is compared with the state
    // after it.
    const std::string programDirCar = SystemHelper::ExecutableFolder() + "Car";
    const bool programDirHadCar = fs::exists(programDirCar);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        ++car;
        CBackupParams p;
        p.BackupDir = r.BackupDir;
        p.MakeCopy = true;
        p.RemoveAfter = true;
        p.IgnoreErrors = r.IgnoreErrors;
        p.CopyToDB = r.CopyToDB;
        const std::string src = Source("e" + std::to_string(car) + ".tvk", "x");
        CBackupAlg alg;
        bool result = false;
        auto run = [&] { result = alg.Backup(src, "n.tvk", r.DirName, car, 40000.0, &p, nullptr); };
        if (r.Throws) {
            EXPECT_THROW(run(), std::exception);
        } else {
            EXPECT_NO_THROW(run());
            EXPECT_EQ(result, r.Result);
        }
        EXPECT_EQ(fs::exists(src), r.SourceLeft);
        EXPECT_EQ(Rows(car), r.DbRows);
    }
    EXPECT_EQ(fs::exists(programDirCar), programDirHadCar) << "nothing is written beside the program";
}

// The process id in the name keeps test programs running at the same time from sharing a folder.
TEST_F(BackupDb, RelativeFolderCountsFromTheProgramsFolder) {
    const std::string relative = "backup-test-" + std::to_string(::getpid());
    const std::string root = SystemHelper::ExecutableFolder() + relative;
    const fs::path cwd = fs::current_path();
    m_Params.BackupDir = relative;
    m_Params.MakeCopy = true;
    m_Params.CopyToDB = false;
    CBackupAlg alg;
    EXPECT_TRUE(alg.Backup(Source("r.tvk", "rel"), "r.tvk", "C\\day", 313, 40000.0, &m_Params, nullptr));
    EXPECT_EQ(Read(root + "/C/day/r.tvk"), "rel");
    EXPECT_EQ(fs::current_path(), cwd) << "the process's current folder is left alone";
    // This folder lies outside m_Dir, so TearDown does not remove it.
    fs::remove_all(root);
}

// Folder names and file names follow different rules. In a file name the separators become
// underscores but dots stay, so "../../c.tvk" gives ".._.._c.tvk"; a name made only of dots
// becomes underscores. Empty levels, leading or doubled, are dropped.
TEST_F(BackupDb, NamesStayBelowTheBackupFolder) {
    m_Params.MakeCopy = true;
    m_Params.CopyToDB = false;
    struct Row {
        const char* Name;
        const char* DirName;
        const char* FileName;
        const char* Expected;  // below BackupDir
    } rows[] = {
        {"leading separator", "\\abs\\day", "a.tvk", "abs/day/a.tvk"},
        {"climbing subfolder", "..\\..\\up", "b.tvk", "__/__/up/b.tvk"},
        {"file name with levels", "C", "../../c.tvk", "C/.._.._c.tvk"},
        {"file name of dots", "C", "..", "C/__"},
        {"doubled separators", "C\\\\day", "d.tvk", "C/day/d.tvk"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        // Two rows build the same source name, "s_f..tvk". That does no harm: the copy has been
        // made before the next row overwrites the source, and the content is the row's own name.
        const std::string src = Source(std::string("s_") + r.Name[0] + r.FileName[0] + ".tvk", r.Name);
        CBackupAlg alg;
        EXPECT_TRUE(alg.Backup(src, r.FileName, r.DirName, 310, 40000.0, &m_Params, nullptr));
        EXPECT_EQ(Read(m_Params.BackupDir + "/" + r.Expected), r.Name);
    }
    // The total shows a copy that landed beside "in" and "store": store/C/../../c.tvk, for
    // instance, would be m_Dir/c.tvk and make the left side larger.
    EXPECT_EQ(FilesIn(m_Dir), FilesIn(m_Dir + "/in") + FilesIn(m_Params.BackupDir));
}

// Four different contents ask for one name in quick succession, so a copy name that differs only
// from second to second would repeat. Equal sets prove that no content was lost, and the count of
// 4 that none was stored twice.
TEST_F(BackupDb, ClashesWithinOneSecondNeverOverwrite) {
    m_Params.MakeCopy = true;
    m_Params.CopyToDB = false;
    CBackupAlg alg;
    std::set<std::string> contents;
    for (int i = 0; i < 4; ++i) {
        const std::string bytes = "content " + std::to_string(i);
        contents.insert(bytes);
        alg.Backup(Source("c" + std::to_string(i) + ".tvk", bytes), "same.tvk", "C", 311, 40000.0, &m_Params, nullptr);
    }
    std::set<std::string> stored;
    for (const auto& e : fs::directory_iterator(m_Params.BackupDir + "/C")) stored.insert(Read(e.path().string()));
    EXPECT_EQ(stored, contents);
    EXPECT_EQ(FilesIn(m_Params.BackupDir), 4u);
}

TEST_F(BackupDb, IdenticalCopiesLeaveUnusedIdsInTheBatch) {
    m_Params.MakeCopy = true;
    // A step of 0 reads the generator without advancing it. Other tests advance it too, so the ids
    // are checked relative to this value.
    const int before = QueryInt("select gen_id(FilesBackupIdGen, 0) from rdb$database");
    std::vector<std::string> sources;
    for (int i = 0; i < 5; ++i)
        sources.push_back(Source("i" + std::to_string(i) + ".tvk", "bytes " + std::to_string(i)));
    {
        // Puts the first two files in the folder without rows or ids, so that the batch below
        // meets them as identical copies.
        CBackupParams copyOnly = m_Params;
        copyOnly.CopyToDB = false;
        CBackupAlg first;
        for (int i = 0; i < 2; ++i)
            first.Backup(sources[i], "f" + std::to_string(i) + ".tvk", "C", 312, 40000.0, &copyOnly, nullptr);
    }
    {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr t = c->WriteTransaction();
        CBackupAlg alg;
        // Reserves five ids for the car at once; the calls to Backup then draw on them in the same
        // transaction. EndPackets comes after the last file and before the commit.
        alg.BeginPackets(&m_Params, t.get(), 5, 312);
        for (int i = 0; i < 5; ++i)
            alg.Backup(sources[i], "f" + std::to_string(i) + ".tvk", "C", 312, 40000.0, &m_Params, t.get());
        alg.EndPackets();
        t->Commit();
    }
    // Files 0 and 1 are already stored and take neither a row nor an id. The other three get
    // before+1 to before+3, while FileId holds the end of the reserved range, before+5; the last
    // two ids stay unused.
    EXPECT_EQ(Rows(312), 3);
    EXPECT_EQ(QueryInt("select FileId from LastCarsFiles where CarId = 312"), before + 5);
    EXPECT_EQ(QueryInt("select min(IDs) from FilesBackup where CarId = 312"), before + 1);
    EXPECT_EQ(QueryInt("select max(IDs) from FilesBackup where CarId = 312"), before + 3);
}

// The path given to the block names a file that was never written, so the bytes can come only from
// memory. RemoveAfter has no effect on a block: the second call still finds its bytes and
// recognises the identical copy.
TEST_F(BackupDb, MemoryBlockIsWrittenAndNeverRemoved) {
    m_Params.MakeCopy = true;
    m_Params.RemoveAfter = true;
    Alg::CDataBlock block;
    block.SetBlockData({'m', 'e', 'm'}, m_Dir + "/in/block.tvk");
    CBackupAlg alg;
    alg.Backup(block, "m.tvk", "C", 204, 40000.0, &m_Params, nullptr);
    alg.Backup(block, "m.tvk", "C", 204, 40000.0, &m_Params, nullptr);
    EXPECT_EQ(Read(m_Params.BackupDir + "/C/m.tvk"), "mem");
    EXPECT_EQ(FilesIn(m_Params.BackupDir), 1u);
    EXPECT_EQ(Rows(204), 1);
    EXPECT_EQ(QueryInt("select octet_length(Bin) from FilesBackup where CarId = 204"), 3);
}

TEST_F(BackupDb, IdsAreReservedPerBatch) {
    Exec("delete from LastCarsFiles where CarId = 7");
    const int before = QueryInt("select gen_id(FilesBackupIdGen, 0) from rdb$database");
    // Each batch's files are dated apart from the other's: none of them is stored already.
    double day = 40000.0;
    // Runs one whole batch in its own transaction. File i has i bytes and the date day + i, so the
    // first batch covers 40000 to 40002 and the second 40010 to 40014.
    auto batch = [&](int files) {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr t = c->WriteTransaction();
        CBackupAlg alg;
        CBackupParams p;  // CopyToDB only
        alg.BeginPackets(&p, t.get(), files, 7);
        for (int i = 0; i < files; ++i)
            alg.BackupToDB(std::vector<unsigned char>(static_cast<size_t>(i)), "b", 7, day + i, t.get());
        day += 10;
        alg.EndPackets();
        t->Commit();
    };
    batch(3);
    batch(5);
    // The reservations follow each other without a gap: the batch of 3 takes before+1 to before+3,
    // the batch of 5 takes before+4 to before+8.
    EXPECT_EQ(QueryInt("select FileId from LastCarsFiles where CarId = 7"), before + 8);
    EXPECT_EQ(QueryInt("select min(IDs) from FilesBackup where CarId = 7"), before + 1);
    EXPECT_EQ(QueryInt("select max(IDs) from FilesBackup where CarId = 7"), before + 8);
    EXPECT_EQ(Rows(7), 8);
    // Each batch stored one file of 0 bytes: an empty Bin, not a NULL.
    EXPECT_EQ(QueryInt("select count(*) from FilesBackup where CarId = 7 and octet_length(Bin) = 0"), 2);

    // A batch rolled back leaves no rows and LastCarsFiles as it was.
    {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr t = c->WriteTransaction();
        CBackupAlg alg;
        CBackupParams p;
        alg.BeginPackets(&p, t.get(), 2, 7);
        alg.BackupToDB(std::vector<unsigned char>{1}, "r", 7, 40000.0, t.get());
        // A rollback does not turn a Firebird generator back, so only the tables are compared
        // afterwards, not the generator.
        t->Rollback();
    }
    EXPECT_EQ(Rows(7), 8);
    EXPECT_EQ(QueryInt("select FileId from LastCarsFiles where CarId = 7"), before + 8);

    // CopyToDB off: no reservation.
    CBackupParams off;
    off.CopyToDB = false;
    CBackupAlg none;
    // With nothing to reserve, a null transaction is accepted here.
    none.BeginPackets(&off, nullptr, 4, 7);
    EXPECT_EQ(QueryInt("select FileId from LastCarsFiles where CarId = 7"), before + 8);
}

TEST_F(BackupDb, RemoveFromDBIncludesBothEnds) {
    CBackupAlg alg;
    for (double d : {39999.0, 40000.0, 40001.0, 40002.0, 40003.0})
        alg.BackupToDB(std::vector<unsigned char>{1}, "d", 205, d, nullptr);
    // Removes 40000, 40001 and 40002; the dates just outside, 39999 and 40003, remain.
    CBackupAlg::RemoveFromDB(205, 40000.0, 40002.0);
    EXPECT_EQ(QueryInt("select count(*) from FilesBackup where CarId = 205"), 2);
    // A period without rows is not an error and changes nothing.
    EXPECT_NO_THROW(CBackupAlg::RemoveFromDB(205, 50000.0, 50001.0));
    EXPECT_EQ(QueryInt("select count(*) from FilesBackup where CarId = 205"), 2);
}

}  // namespace
