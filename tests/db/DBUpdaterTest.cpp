/*
 * Runs the schema updater against Firebird database files in temporary folders. Numbered scripts
 * are executed in order, the sequence DBVersion tells how far a database has got, and a script
 * that failed is taken up again at the failed statement. The fixture gives each test an empty
 * database and a script folder; a test writes scripts, calls Execute, and compares the statements
 * and errors its observer collected with the tables and the version. The remaining tests cover the
 * setup stored in the database, the host name check, and the project's own scripts, which need
 * TORVEL_SOURCE_DIR in the environment.
 */
#include "DbTestUtil.h"

#include "foundation/DB/DBUpdater.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Collects what the updater reports, in order. A statement is reported before its outcome is
// known, so a failing one stands in both executed and, through its message, errors.
struct SRecorder : DB::IDBUpdaterObserver {
    std::vector<std::string> executed;
    std::vector<std::string> errors;
    // Handed back from OnError: false lets the updater go on with the next statement, true ends
    // the run.
    bool stopOnError = false;
    void OnExecute(const std::string& s) override { executed.push_back(s); }
    void OnError(const std::string& m, bool* stop) override {
        errors.push_back(m);
        *stop = stopOnError;
    }
};

// An empty database with DBVersion 0 and a private script folder.
class DBUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Folder = ::Test::MakeTempFolder("torvel-upd");
        m_Scripts = m_Folder + "/scripts";
        fs::create_directory(m_Scripts);
        fs::create_directory(m_Folder + "/empty");
        // The database starts empty: an empty script folder.
        ASSERT_TRUE(DB::CDBUpdater::CreateDatabase(m_Folder + "/u.fdb", "SYSDBA", "masterkey", false, nullptr,
                                                   m_Folder + "/empty"));
        m_Db = std::make_unique<TIBDatabase>();
        m_Db->DatabaseName = m_Folder + "/u.fdb";
        m_Db->Params = {"user_name=SYSDBA", "password=masterkey"};
        m_Db->Open();
    }
    // The connection goes first, because the database file lies in the folder being removed. The
    // error_code overload keeps a failed removal from throwing. One test also calls this between
    // its cases.
    void TearDown() override {
        m_Db.reset();
        std::error_code ec;
        fs::remove_all(m_Folder, ec);
    }
    // The temporary stream closes at the end of the statement, so the updater finds the whole text
    // on disk. Writing the same name again replaces the script.
    void Script(const char* name, const std::string& text) { std::ofstream(m_Scripts + "/" + name) << text; }
    // The argument is pasted after "from", so it may carry a condition, as in "Trips where CarId =
    // 7". Each call starts a transaction of its own and so sees what the updater has committed by
    // then.
    int Count(const std::string& table) {
        TIBTransaction t(m_Db.get());
        t.StartTransaction();
        TIBSQL q(&t);
        q.SetSQL("select count(*) from " + table);
        q.ExecQuery();
        return q.Fields(0).AsInteger();
    }

    std::string m_Folder, m_Scripts;
    std::unique_ptr<TIBDatabase> m_Db;
};

TEST_F(DBUpdaterTest, ScriptsRunInOrderWithDBVersionFollowing) {
    Script("0001_a.sql", "create table A (x int);\ninsert into A values (1);\nalter sequence DBVersion restart with 1;\n");
    // The procedure's body has semicolons inside, so the caret ends it. The later update has SET
    // TERM only within string literals, which must not be taken for a change of terminator.
    Script("0002_b.sql",
           "SET TERM ^ ;\n"
           "create procedure AddRow (v int) as declare n int; begin n = :v * 2; insert into A values (:n); end^\n"
           "SET TERM ; ^\n"
           "execute procedure AddRow(5);\n"
           "update A set x = x where 'SET TERM' = 'SET TERM';\n"
           "alter sequence DBVersion restart with 2;\n");
    // Numbers may have gaps: after 2 comes 5, and the last version is the highest number, not the
    // count of scripts.
    Script("0005_gap.sql", "insert into A values (3);\nalter sequence DBVersion restart with 5;\n");
    DB::CDBUpdater updater(m_Scripts);
    EXPECT_EQ(updater.LastUpdateVersion(), 5);
    EXPECT_EQ(updater.DBVersion(m_Db.get()).Version, 0);
    SRecorder rec;
    EXPECT_TRUE(updater.Execute(m_Db.get(), &rec));
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
    EXPECT_EQ(updater.DBVersion(m_Db.get()).Version, 5);
    // The rows are 1 from the first script, 10 from AddRow(5), and 3 from the last.
    EXPECT_EQ(Count("A"), 3);
    // 3 + 4 + 2 statements; the two SET TERM lines are not reported as statements. Index 3 is
    // therefore the first one of the second script, the procedure.
    ASSERT_EQ(rec.executed.size(), 9u);
    EXPECT_EQ(rec.executed[3].back(), ';') << "a body ended by the caret goes with ';'";
    EXPECT_NE(rec.executed[3].find("create procedure AddRow"), std::string::npos);

    SRecorder again;
    EXPECT_TRUE(DB::CDBUpdater(m_Scripts).Execute(m_Db.get(), &again));
    EXPECT_TRUE(again.executed.empty()) << "version equal to the last script: nothing runs";
}

// Going on past the error still ends with DBVersion 2 and both rows in A, yet Execute returns
// false. Stopping leaves DBVersion at 0, as the first script never reached its last statement.
TEST_F(DBUpdaterTest, FailingStatementIsReportedAndTheObserverDecides) {
    struct SCase { const char* name; bool stop; int rowsAfter; int version; };
    const SCase cases[] = {{"GoOn", false, 2, 2}, {"Stop", true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh database: the first one leaves version 2, at which neither
        // script would run again.
        TearDown();
        SetUp();
        Script("0001_a.sql",
               "create table A (x int);\ninsert into Missing values (1);\ninsert into A values (1);\n"
               "alter sequence DBVersion restart with 1;\n");
        Script("0002_b.sql", "insert into A values (2);\nalter sequence DBVersion restart with 2;\n");
        SRecorder rec;
        rec.stopOnError = c.stop;
        EXPECT_FALSE(DB::CDBUpdater(m_Scripts).Execute(m_Db.get(), &rec));
        ASSERT_EQ(rec.errors.size(), 1u);
        // Firebird folds unquoted names to upper case, hence MISSING for the script's Missing.
        EXPECT_NE(rec.errors[0].find("MISSING"), std::string::npos) << rec.errors[0];
        if (c.stop) {
            // The create table and the failed insert; nothing after them was tried.
            EXPECT_EQ(rec.executed.size(), 2u);
        } else {
            EXPECT_EQ(Count("A"), c.rowsAfter);
        }
        EXPECT_EQ(DB::CDBUpdater(m_Scripts).DBVersion(m_Db.get()).Version, c.version);
    }
}

// Firebird cannot use an object in the transaction that made it, so a script is not one
// transaction: a failure leaves the statements before it done, the version the old one, and the
// next run goes on from the failed statement instead of tripping over what was already made.
TEST_F(DBUpdaterTest, FailedScriptKeepsTheOldVersionAndResumesAtTheFailedStatement) {
    Script("0001_base.sql", "create table Cars0 (id int);\nalter sequence DBVersion restart with 1;\n");
    // Pending does not exist yet, so the third statement fails with Trips and its CarId column
    // already made.
    Script("0002_more.sql",
           "create table Trips (id int);\n"
           "alter table Trips add CarId int;\n"
           "insert into Trips (id, CarId) select id, id from Pending;\n"
           "create index IX_Trips_Car on Trips (CarId);\n"
           "alter sequence DBVersion restart with 2;\n");
    SRecorder first;
    first.stopOnError = true;
    EXPECT_FALSE(DB::CDBUpdater(m_Scripts).Execute(m_Db.get(), &first));
    EXPECT_EQ(DB::CDBUpdater(m_Scripts).DBVersion(m_Db.get()).Version, 1) << "the failed script's version is not reached";
    EXPECT_EQ(Count("Trips"), 0) << "the database stays usable";
    EXPECT_EQ(Count("rdb$indices where rdb$index_name = 'IX_TRIPS_CAR'"), 0);

    // The cause goes away; the same script runs again from its failed statement on.
    {
        // Table and row take two transactions, for the reason given above the test.
        TIBTransaction t(m_Db.get());
        t.StartTransaction();
        t.ExecuteImmediate("create table Pending (id int)");
        t.Commit();
        t.StartTransaction();
        t.ExecuteImmediate("insert into Pending values (7)");
        t.Commit();
    }
    SRecorder second;
    second.stopOnError = true;
    EXPECT_TRUE(DB::CDBUpdater(m_Scripts).Execute(m_Db.get(), &second));
    EXPECT_TRUE(second.errors.empty()) << second.errors.front();
    // The insert, the index and the version. Repeating the first two statements would fail, since
    // Trips and CarId are there.
    ASSERT_EQ(second.executed.size(), 3u);
    EXPECT_NE(second.executed[0].find("insert into Trips"), std::string::npos) << second.executed[0];
    EXPECT_EQ(DB::CDBUpdater(m_Scripts).DBVersion(m_Db.get()).Version, 2);
    EXPECT_EQ(Count("Trips where CarId = 7"), 1);
    EXPECT_EQ(Count("DBUpdateProgress"), 0) << "a whole script leaves no record";
}

TEST_F(DBUpdaterTest, ARecordOfAnotherScriptTextIsNotResumed) {
    Script("0001_a.sql", "create table A (x int);\ninsert into Missing values (1);\nalter sequence DBVersion restart with 1;\n");
    SRecorder first;
    first.stopOnError = true;
    EXPECT_FALSE(DB::CDBUpdater(m_Scripts).Execute(m_Db.get(), &first));
    // Same number and file name, other text. Were the first run's record applied, create table B
    // would be skipped as done and only the alter sequence would run. A is still there from the
    // first run, so the new text makes another table.
    Script("0001_a.sql", "create table B (x int);\nalter sequence DBVersion restart with 1;\n");
    SRecorder second;
    EXPECT_TRUE(DB::CDBUpdater(m_Scripts).Execute(m_Db.get(), &second));
    ASSERT_EQ(second.executed.size(), 2u) << "the changed script runs from its start";
    EXPECT_EQ(Count("B"), 0);
}

TEST_F(DBUpdaterTest, NullObserverIsAllowed) {
    // The failing insert takes the run to the point where an observer would be told, so null is
    // tried there too; the return value is then the only sign of the failure.
    Script("0001_a.sql", "insert into Missing values (1);\nalter sequence DBVersion restart with 1;\n");
    EXPECT_FALSE(DB::CDBUpdater(m_Scripts).Execute(m_Db.get(), nullptr));
}

TEST_F(DBUpdaterTest, DistribStoresAndReturnsTheNewestSetup) {
    Script("0001_d.sql",
           "CREATE TABLE Distrib (VersionId INTEGER NOT NULL, VersionText VARCHAR(256), Binary BLOB SUB_TYPE BINARY,"
           " DistribId INTEGER NOT NULL, Signature VARCHAR(200));\nalter sequence DBVersion restart with 1;\n");
    DB::CDBUpdater updater(m_Scripts);
    ASSERT_TRUE(updater.Execute(m_Db.get(), nullptr));
    std::string text;
    // With no setup stored the answer is false and DistribId is 0. The null third argument asks
    // for the version text without writing a file.
    EXPECT_FALSE(updater.LastVersionDistrib(m_Db.get(), &text, nullptr));
    EXPECT_EQ(updater.DBVersion(m_Db.get()).DistribId, 0);
    const std::string setup = m_Folder + "/setup.bin", back = m_Folder + "/back.bin";
    // The length is given because the zero byte would otherwise end the string after "MZ": 2
    // letters, 3 escaped bytes and 6 characters of " setup" make 11. Such bytes also show up any
    // text conversion on the way through the blob.
    std::string bytes("MZ\0\x01\xff setup", 11);
    std::ofstream(setup, std::ios::binary) << bytes;
    updater.SaveDistrib(m_Db.get(), 3, 1234, "1.2.3", setup, "c2lnbmF0dXJl");
    {
        TIBTransaction tr(m_Db.get());
        tr.StartTransaction();
        TIBSQL q(&tr);
        q.SetSQL("select Signature from Distrib");
        q.ExecQuery();
        EXPECT_EQ(q.FieldByName("Signature").AsString(), "c2lnbmF0dXJl") << "a client checks the setup against it";
        tr.Commit();
    }
    EXPECT_TRUE(updater.LastVersionDistrib(m_Db.get(), &text, &back));
    EXPECT_EQ(text, "1.2.3");
    std::ifstream in(back, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes);
    EXPECT_EQ(updater.DBVersion(m_Db.get()).DistribId, 1234);
}

TEST(DBUpdater, IsCanUpdateNeedsAResolvedName) {
    // The script folder need not exist: the check looks at the server's name alone.
    DB::CDBUpdater updater("/nonexistent");
    EXPECT_TRUE(updater.IsCanUpdate("")) << "embedded: the database is on this computer";
    EXPECT_TRUE(updater.IsCanUpdate("localhost"));
    EXPECT_FALSE(updater.IsCanUpdate("no-such-host.invalid")) << "names that do not resolve do not match";
}

// The program carries exactly the scripts of schema/: nothing is read from the source tree.
TEST(ProjectSchema, BuiltInScriptsAreTheSchemaFolder) {
    const char* source = std::getenv("TORVEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // Without an argument the updater uses the scripts built into the program; with one it reads
    // that folder.
    const DB::CDBUpdater builtIn, folder(std::string(source) + "/schema");
    EXPECT_EQ(builtIn.Scripts(), folder.Scripts());
    // Two empty sets would compare equal and leave the loop below nothing to check.
    ASSERT_GT(builtIn.LastUpdateVersion(), 0);
    for (const auto& [n, name] : folder.Scripts()) EXPECT_EQ(builtIn.ScriptText(n), folder.ScriptText(n)) << name;
}

// Every script of the project's schema moves DBVersion to its own number.
TEST(ProjectSchema, EachScriptMovesDBVersionToItsNumber) {
    const std::string folder = ::Test::MakeTempFolder("torvel-schema");
    const std::string path = folder + "/s.fdb";
    // The new temporary folder doubles as the script folder; it holds no scripts, so none has run
    // before the loop.
    ASSERT_TRUE(DB::CDBUpdater::CreateDatabase(path, "SYSDBA", "masterkey", false, nullptr, folder));
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = {"user_name=SYSDBA", "password=masterkey"};
    db.Open();
    DB::CDBUpdater updater;
    SRecorder rec;
    for (const auto& [n, file] : updater.Scripts()) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(updater.UpdateDB(&db, n));
        // Checked after each script on the same database, so one that leaves out its alter
        // sequence is named here and not hidden by the next script's number.
        EXPECT_EQ(updater.DBVersion(&db).Version, n);
    }
    db.Close();
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
