/*
 * Exercises connections and transactions against real database files: which transaction params are
 * accepted, what closing or destroying does to unfinished work, which error a failed open raises,
 * and what a new database looks like. The fixture gives each test its own scratch database with an
 * empty table T, so tests may leave rows or closed connections behind. A test opens its connection
 * first and declares transactions and statements after it, so they are destroyed in the reverse
 * order, the connection last. One test also starts a second program that works on the same file.
 */
#include <gtest/gtest.h>

#include <ibase.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/wait.h>

#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "tests/ibx/IbxTestUtil.h"

extern char** environ;

namespace {

// Counts in a transaction of its own, so uncommitted rows of other transactions are not included.
// The read-only transaction is left for its destructor to end.
int CountRows(TIBDatabase& db) {
    TIBTransaction tr(&db);
    tr.Params = IbxTest::kRead;
    tr.StartTransaction();
    TIBSQL sql(&tr);
    sql.SetSQL("select count(*) from T");
    sql.ExecQuery();
    return sql.Fields(0).AsInteger();
}

class DatabaseTest : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so this creates a new file each time.
    // It outlives the locals of the test body, which means connections are gone before the folder
    // is deleted.
    IbxTest::CScratchDatabase m_scratch;
};

struct TTpbCase {
    const char* name;
    std::vector<std::string> params;
    bool valid;
};

// The accepted rows show how loosely items may be written: "isc_tpb_WRITE" counts as write, blanks
// around "  Concurrency " are ignored and an empty line is skipped. The refused rows hold a
// misspelt item, a value on an item that takes none and a timeout that is not a number.
const TTpbCase kTpbCases[] = {
    {"write_list", {"write", "read_committed", "rec_version", "wait"}, true},
    {"read_list", {"read", "read_committed", "rec_version", "nowait"}, true},
    {"prefixed_upper_case_blank_lines", {"isc_tpb_WRITE", "", "  Concurrency ", "lock_timeout=5"}, true},
    {"unknown_item", {"write", "readcommitted"}, false},
    {"value_on_plain_item", {"wait=1"}, false},
    {"bad_lock_timeout", {"lock_timeout=soon"}, false},
};

TEST_F(DatabaseTest, TransactionParamsStartOrAreRefused) {
    auto db = m_scratch.Open();
    for (const TTpbCase& c : kTpbCases) {
        SCOPED_TRACE(c.name);
        TIBTransaction tr(db.get());
        tr.Params = c.params;
        if (c.valid) {
            tr.StartTransaction();
            EXPECT_TRUE(tr.InTransaction());
        } else {
            // The expected type is the client-side error, not the one that carries server codes,
            // and a refused start must leave the transaction inactive.
            EXPECT_THROW(tr.StartTransaction(), EIBClientError);
            EXPECT_FALSE(tr.InTransaction());
        }
    }
}

TEST_F(DatabaseTest, CloseEndsLiveTransactionsWithTheirDefaultAction) {
    auto db = m_scratch.Open();
    TIBTransaction rolledBack(db.get());
    rolledBack.StartTransaction();
    // The two transactions insert different IDs, so the query at the end can tell whose work
    // survived.
    rolledBack.ExecuteImmediate("insert into T (ID) values (1)");
    TIBTransaction committed(db.get());
    committed.DefaultAction = TTransactionAction::TACommit;
    committed.StartTransaction();
    committed.ExecuteImmediate("insert into T (ID) values (2)");
    // Leaves a cursor open on purpose: closing the database has to shut and unprepare the
    // statement as well as end its transaction.
    TIBSQL open(&committed);
    open.SetSQL("select ID from T");
    open.ExecQuery();

    db->Close();
    EXPECT_FALSE(rolledBack.InTransaction());
    EXPECT_FALSE(committed.InTransaction());
    EXPECT_FALSE(open.Open());
    EXPECT_FALSE(open.Prepared());

    db->Open();
    TIBTransaction tr(db.get());
    tr.StartTransaction();
    TIBSQL sel(&tr);
    // list() joins the IDs with commas, so one value covers every outcome: "1,2" if both were
    // committed, NULL if neither was, "2" if just the second was.
    sel.SetSQL("select list(ID) from T");
    sel.ExecQuery();
    EXPECT_EQ(sel.Fields(0).AsString(), "2");
}

TEST_F(DatabaseTest, TransactionDestroyedWhileActiveRollsBack) {
    auto db = m_scratch.Open();
    {
        // The inner block destroys the transaction while the connection is still open, so the
        // count afterwards runs on the same connection.
        TIBTransaction tr(db.get());
        tr.StartTransaction();
        tr.ExecuteImmediate("insert into T (ID) values (1)");
    }
    EXPECT_EQ(CountRows(*db), 0);
}

TEST_F(DatabaseTest, OpenOfMissingFileCarriesServerError) {
    TIBDatabase db;
    // The folder exists and just the file is missing, so the error is about the file itself and
    // its text names it.
    db.DatabaseName = m_scratch.Folder() + "/missing.fdb";
    db.Params = {"user_name=SYSDBA"};
    try {
        db.Open();
        FAIL() << "opened a missing file";
    } catch (const EIBInterBaseError& e) {
        EXPECT_EQ(e.IBErrorCode(), isc_io_error) << e.what();
        EXPECT_NE(std::string(e.what()).find("missing.fdb"), std::string::npos) << e.what();
        EXPECT_FALSE(e.IsConnectionLost());
    }
    EXPECT_FALSE(db.Connected());
    // Asking a database that never opened gives false and no exception.
    EXPECT_FALSE(db.TestConnected());
}

TEST_F(DatabaseTest, RefusedServerConnectionCarriesNetworkErrorCode) {
    // A port nobody listens on: bind to any free port, then let it go.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed, so the port is 0, which makes bind pick a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    // Reads back the port that bind picked; it stays in addr after the socket is closed.
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    close(fd);

    TIBDatabase db;
    // The form is host/port:path, for example "localhost/40123:/folder/x.fdb". The port is stored
    // in network byte order, hence ntohs. The connection is refused before any login, so x.fdb
    // need not exist.
    db.DatabaseName = "localhost/" + std::to_string(ntohs(addr.sin_port)) + ":" + m_scratch.Folder() + "/x.fdb";
    db.Params = {"user_name=SYSDBA", "password=masterkey"};
    try {
        db.Open();
        FAIL() << "connected to a closed port";
    } catch (const EIBInterBaseError& e) {
        EXPECT_EQ(e.IBErrorCode(), isc_network_error) << e.what();
    }
    EXPECT_FALSE(db.Connected());
}

TEST_F(DatabaseTest, UnknownDatabaseParameterIsRefused) {
    TIBDatabase db;
    // The file exists and the user name is accepted elsewhere, so the unknown item is the one
    // thing left that can make the open fail.
    db.DatabaseName = m_scratch.Path();
    db.Params = {"user_name=SYSDBA", "no_such_thing=1"};
    EXPECT_THROW(db.Open(), EIBClientError);
    EXPECT_FALSE(db.Connected());
}

TEST_F(DatabaseTest, CreatedDatabaseIsUtf8WithLargePagesAndForcedWritesByDefault) {
    for (const bool forcedWrites : {true, false}) {
        SCOPED_TRACE(forcedWrites ? "forced writes" : "no forced writes");
        TIBDatabase db;
        db.DatabaseName = m_scratch.Folder() + (forcedWrites ? "/fw.fdb" : "/nofw.fdb");
        db.Params = {"user_name=SYSDBA"};
        // Set in the second round alone; the first round leaves the property untouched and so
        // checks its default.
        if (!forcedWrites) db.ForcedWrites = false;
        db.CreateDatabase();
        EXPECT_TRUE(db.TestConnected());
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL sql(&tr);
        // The character set name is a blank-padded system column, so without trim it would not
        // equal "UTF8". Both tables hold one row, so the cross join gives one row too.
        sql.SetSQL(
            "select trim(rdb$character_set_name), mon$page_size, mon$sql_dialect, mon$forced_writes "
            "from rdb$database cross join mon$database");
        sql.ExecQuery();
        EXPECT_EQ(sql.Fields(0).AsString(), "UTF8");
        EXPECT_EQ(sql.Fields(1).AsInteger(), 16384);
        EXPECT_EQ(sql.Fields(2).AsInteger(), 3);
        EXPECT_EQ(sql.Fields(3).AsInteger(), forcedWrites ? 1 : 0);
        // Ends the query's transaction first, so no work is in progress when the database is
        // dropped.
        tr.Commit();
        db.DropDatabase();
        EXPECT_FALSE(std::filesystem::exists(db.DatabaseName));
    }
}

// Two programs work on one embedded database at the same time.
TEST_F(DatabaseTest, SecondProcessSharesTheEmbeddedDatabase) {
    auto db = m_scratch.Open();
    TIBTransaction tr(db.get());
    tr.Params = IbxTest::kWrite;
    tr.StartTransaction();
    // Committed before the peer starts, because the peer must count this row: it inserts ID 2 and
    // expects 2 rows in total.
    tr.ExecuteImmediate("insert into T (ID, S) values (1, 'first')");
    tr.Commit();

    // The attachment stays open while the peer works.
    std::vector<std::string> args = {IBX_PEER_PATH, m_scratch.Path(), "2", "2"};
    // Holds pointers into the strings of args, so args must stay alive and unchanged until the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The peer gets none of our open files: it must reach the database on its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Closes descriptors from 3 upwards; 0 to 2 stay open, so what the peer writes to stderr still
    // shows in the test output.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so rc is checked and not errno.
    const int rc = ::posix_spawn(&pid, IBX_PEER_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
    int status = 0;
    // The peer commits before it exits, so after this wait its row is there to be counted.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status has a meaning just for a normal exit, so a peer killed by a signal must fail
    // here. Exit code 1 means a wrong row count, 2 wrong arguments and 3 an exception.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the peer could not open, write or see the first row";

    // The attachment opened before the peer started must see the row the peer committed.
    EXPECT_EQ(CountRows(*db), 2);
}

}  // namespace
