/*
 * Exercises the connection pool and the kinds of transaction its connections hand out, against a
 * real test database. The tests borrow a connection, ask it for transactions, write rows to
 * ActionJournal whose ActionType marks the step that wrote them, and read the surviving types back
 * with Stored(). A request made while another transaction handle is held on the same connection
 * becomes a savepoint, or a fictitious transaction under a meta transaction, so the order in which
 * handles are taken, ended and dropped decides the result. The pool is one instance for the whole
 * process, and the fixture therefore sets it up again before each test.
 */
#include "DbTestUtil.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

using DB::CConnectionPool;

// The helpers that take a transaction use nothing of it but IBTransaction(), so the same Insert
// serves an outer transaction, a savepoint and a fictitious one.
class TransactionTest : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        Database().SetUpPool();
        // Later checks compare the exact set of stored types, so rows of an earlier test must be
        // gone and the deletion committed. Both handles end with SetUp, which lets the test body's
        // first request open an outer transaction instead of a savepoint.
        auto c = CConnectionPool::Instance().Connection();
        auto t = c->WriteTransaction(false);
        Exec(t.get(), "delete from ActionJournal");
        t->Commit();
    }

    static void Exec(DB::CTransaction* t, const std::string& sql) {
        TIBSQL q(t->IBTransaction());
        q.SetSQL(sql);
        q.ExecQuery();
    }
    static void Insert(DB::CTransaction* t, int type) {
        TIBSQL q(t->IBTransaction());
        q.SetSQL(
            "insert into ActionJournal (IDs, ActionType, Descript) values (gen_id(ActionJournalIdGen, 1), :T, 'x')");
        q.ParamByName("T").SetAsInteger(type);
        q.ExecQuery();
    }
    // The record versions the engine backed out one by one on the connection so far.
    static long Backouts(DB::CDatabase& connection) {
        // The monitoring tables show a snapshot that stays fixed until the transaction ends, so
        // each reading needs a transaction of its own and must be taken while no outer one is
        // open. The counter runs for the whole life of the attachment: callers subtract two
        // readings.
        auto t = connection.ReadTransaction();
        TIBSQL q(t->IBTransaction());
        q.SetSQL("select r.mon$record_backouts from mon$attachments a join mon$record_stats r "
                 "on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = current_connection");
        q.ExecQuery();
        const long n = static_cast<long>(q.Fields(0).AsInt64());
        q.Close();
        t->Commit();
        return n;
    }
    // Action types stored, counted in a transaction of their own.
    static std::multiset<int> Stored() {
        auto c = CConnectionPool::Instance().Connection();
        // Built directly on the database, not requested from the connection: several tests call
        // this while their committed outer handle is still alive, when a request would get a
        // savepoint that cannot start. Read committed also means that rows nobody has committed
        // are not counted.
        TIBTransaction t(c->Database());
        t.Params = {"read", "read_committed", "rec_version", "nowait"};
        t.StartTransaction();
        TIBSQL q(&t);
        q.SetSQL("select ActionType from ActionJournal");
        std::multiset<int> types;
        // ExecQuery already stands on the first row, so an empty table ends the loop at once. The
        // multiset keeps repeated types and makes the order of the rows irrelevant.
        for (q.ExecQuery(); !q.Eof(); q.Next()) types.insert(q.Fields(0).AsInteger());
        t.Commit();
        return types;
    }
};

TEST_F(TransactionTest, ThreadsGetTheirOwnConnectionAndNestedRequestsShareIt) {
    auto& pool = CConnectionPool::Instance();
    DB::CDatabase* mine = nullptr;
    {
        auto outer = pool.Connection();
        auto nested = pool.Connection();
        EXPECT_EQ(outer.get(), nested.get());
        mine = outer.get();
    }
    EXPECT_EQ(pool.Connection().get(), mine) << "the thread keeps its connection between requests";

    DB::CDatabase* other = nullptr;
    // The loan ends inside the thread and only the address comes out, to be compared and not used.
    // The first connection is still kept by the pool, so the two addresses cannot coincide by
    // reuse of memory.
    std::thread([&] { other = pool.Connection().get(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST_F(TransactionTest, EndedThreadsConnectionsAreClosedOnTheNextGiveBack) {
    auto& pool = CConnectionPool::Instance();
    { auto c = pool.Connection(); }
    // The loan just given back ensures that this thread's own connection is already in the count,
    // so the worker adds exactly one.
    const size_t before = pool.ConnectionCount();
    unsigned ended = 0;
    std::thread([&] {
        auto c = pool.Connection();
        ended = static_cast<unsigned>(::gettid());
    }).join();
    EXPECT_EQ(pool.ConnectionCount(), before + 1) << "the ended thread's connection is still held";
    // The join returns once the thread has let go of its stack; the kernel lists the thread's
    // task a little longer, and that listing is what the pool looks at.
    const std::string task = "/proc/self/task/" + std::to_string(ended);
    // The wait is bounded so that a task that stays listed fails the assertion below instead of
    // hanging the run.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::access(task.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_NE(::access(task.c_str(), F_OK), 0) << "the ended thread is still listed";
    // Watching starts after the worker has ended, so the one expected message can come only from
    // the give-back that follows.
    DbTest::CLogWatch log;
    { auto c = pool.Connection(); }  // giving it back runs the check
    EXPECT_EQ(pool.ConnectionCount(), before);
    EXPECT_EQ(log.Count("Detecting closed"), 1u) << log.Text();
}

TEST_F(TransactionTest, NewThreadWithAnEndedThreadsIdGetsItsOwnConnection) {
    auto& pool = CConnectionPool::Instance();
    // The reused id belongs to a thread that stays alive and never uses the pool, so only the
    // change of owner can tell the two users of the id apart.
    std::promise<unsigned> idOfHolder;
    std::promise<void> done;
    // The holder publishes its kernel thread id and then blocks until done is set, so the id stays
    // listed as a living thread during both borrowed uses of it.
    std::thread holder([&] {
        idOfHolder.set_value(static_cast<unsigned>(::gettid()));
        done.get_future().wait();
    });
    const unsigned reused = idOfHolder.get_future().get();
    // Returns the engine's own number for the attachment. Comparing addresses would not do here,
    // since a new connection object may be placed where a closed one was.
    auto attachment = [&] {
        auto c = pool.Connection();
        auto t = c->ReadTransaction(false);
        TIBSQL q(t->IBTransaction());
        q.SetSQL("select current_connection from rdb$database");
        q.ExecQuery();
        const long long id = q.Fields(0).AsInt64();
        t->Commit();
        return id;
    };
    long long first = 0, second = 0;
    size_t detected = 0;
    std::thread([&] {
        // The key has to be replaced before the thread's first request, because the pool files the
        // connection under it.
        CConnectionPool::SetThreadKeyForTests(reused);
        first = attachment();
    }).join();
    std::thread([&] {
        CConnectionPool::SetThreadKeyForTests(reused);
        DbTest::CLogWatch log;
        second = attachment();
        detected = log.Count("Detecting closed thread");
    }).join();
    // Must precede the join: the holder waits for this value and would otherwise never end.
    done.set_value();
    holder.join();
    EXPECT_NE(first, 0);
    EXPECT_NE(second, first) << "the new thread got the ended thread's connection";
    EXPECT_EQ(detected, 1u);
}

TEST_F(TransactionTest, EmptyServerNameOpensTheFileEmbedded) {
    auto& pool = CConnectionPool::Instance();
    // Connections opened under the earlier name are dropped first, so the request below has to
    // attach with the new name.
    pool.CloseAll();
    pool.SetDatabaseName(":" + Database().ConnectionString());  // Server "" + ":" + Alias
    auto c = pool.Connection();
    auto t = c->ReadTransaction(false);
    EXPECT_TRUE(t->IBTransaction()->InTransaction());
}

// The count ends at two more, not three: a and b each open a connection, b's is parked when its
// block ends, and the third request takes that one while a is still held.
TEST_F(TransactionTest, ModeOneGivesEveryRequestItsOwnConnectionAndReusesParkedOnes) {
    auto& pool = CConnectionPool::Instance();
    const size_t before = pool.ConnectionCount();
    pool.SetMode(1);
    DB::CDatabase* second = nullptr;
    {
        auto a = pool.Connection();
        {
            auto b = pool.Connection();
            EXPECT_NE(a.get(), b.get());
            second = b.get();
        }
        EXPECT_EQ(pool.Connection().get(), second) << "the parked connection is reused before a new one is opened";
    }
    EXPECT_EQ(pool.ConnectionCount(), before + 2);
}

TEST_F(TransactionTest, ModeTwoSharesOneConnectionBetweenThreads) {
    auto& pool = CConnectionPool::Instance();
    const size_t before = pool.ConnectionCount();
    pool.SetMode(2);
    // The loan ends within this statement, so the other thread asks for the shared connection
    // while it is free, not while this thread holds it.
    DB::CDatabase* mine = pool.Connection().get();
    DB::CDatabase* other = nullptr;
    std::thread([&] { other = pool.Connection().get(); }).join();
    EXPECT_EQ(other, mine);
    { auto c = pool.Connection(); }
    EXPECT_EQ(pool.ConnectionCount(), before + 1) << "the ended-thread check closes nothing under the shared key";
}

// Copying hands the loan over as a move would: it has one holder at a time, and code that copies
// the pointer must go on with the copy.
TEST_F(TransactionTest, CopiedLoanLeavesTheSourceEmpty) {
    auto& pool = CConnectionPool::Instance();
    DB::CConnectionPtr a = pool.Connection();
    DB::CConnectionPtr b(a);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
}

TEST_F(TransactionTest, NestedRequestIsASavepointWhoseRollbackUndoesOnlyItsOwnWork) {
    auto c = CConnectionPool::Instance().Connection();
    auto outer = c->WriteTransaction(false);
    Insert(outer.get(), 1);
    {
        auto nested = c->WriteTransaction(false);
        EXPECT_NE(dynamic_cast<DB::CSavePoint*>(nested.get()), nullptr);
        // A savepoint has no database transaction of its own; its statements run in the outer one.
        // That is why row 2 can be undone alone, while row 3, whose savepoint is committed, still
        // depends on the outer commit. The result is {1, 3}.
        EXPECT_EQ(nested->IBTransaction(), outer->IBTransaction());
        Insert(nested.get(), 2);
        nested->Rollback();
    }
    {
        auto kept = c->ReadTransaction(false);  // a read request inside a write transaction may write
        Insert(kept.get(), 3);
        kept->Commit();
    }
    outer->Commit();
    EXPECT_EQ(Stored(), (std::multiset<int>{1, 3}));
}

TEST_F(TransactionTest, DroppingAStartedSavepointRollsBackToIt) {
    auto c = CConnectionPool::Instance().Connection();
    auto outer = c->WriteTransaction(false);
    Insert(outer.get(), 1);
    {
        // Neither Commit nor Rollback is called, so leaving the block is what undoes row 2.
        auto nested = c->WriteTransaction(false);
        Insert(nested.get(), 2);
    }
    outer->Commit();
    EXPECT_EQ(Stored(), (std::multiset<int>{1}));
}

TEST_F(TransactionTest, DroppedOuterHandleRollsBackAndTheNextRequestOpensANewOne) {
    auto c = CConnectionPool::Instance().Connection();
    {
        auto outer = c->WriteTransaction(false);
        Insert(outer.get(), 7);
    }
    // Getting an outer transaction here, not a savepoint, shows that the connection has forgotten
    // the dropped one. Row 7 went with it, so nothing is stored even after this commit.
    auto next = c->WriteTransaction(false);
    EXPECT_NE(dynamic_cast<DB::COuterTransaction*>(next.get()), nullptr);
    EXPECT_TRUE(next->IBTransaction()->InTransaction());
    next->Commit();
    EXPECT_TRUE(Stored().empty());
}

// A savepoint given up at the program's end (Abandon). In a bulk write transaction (no undo log)
// none of its rows is undone one by one (the engine's own count of the record versions backed out
// on the connection stays), and its transaction can then only be rolled back: a commit rolls
// back and fails, so that no half of the work is ever kept. In a transaction with an undo log it
// is rolled back to, and the transaction goes on.
TEST_F(TransactionTest, AnAbandonedSavepointIsDroppedWithItsTransactionOrRolledBackTo) {
    struct CRow {
        const char* Name;
        bool Bulk;
        bool Commits;
        std::multiset<int> Stored;
        bool UndoneRowByRow;
    };
    const CRow rows[] = {{"bulk write", true, false, {}, false}, {"write", false, true, {1}, true}};
    constexpr int kRows = 2000;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        auto c = CConnectionPool::Instance().Connection();
        // Read before the outer transaction starts, for then Backouts gets a real transaction and
        // a fresh snapshot.
        const long before = Backouts(*c);
        {
            auto outer = row.Bulk ? c->BulkWriteTransaction() : c->WriteTransaction();
            Insert(outer.get(), 1);
            {
                auto nested = c->WriteTransaction();
                for (int i = 0; i < kRows; ++i) Insert(nested.get(), 2);
                nested->Abandon();
            }
            if (row.Commits)
                EXPECT_NO_THROW(outer->Commit());
            else
                EXPECT_ANY_THROW(outer->Commit());
            // Holds for both rows of the table: the commit that fails has ended the transaction
            // too, by rolling it back.
            EXPECT_FALSE(outer->IBTransaction()->InTransaction());
        }
        // Counted before the rows are read again: a reader collects what a dropped change left.
        const long undone = Backouts(*c) - before;
        // In the bulk case row 1 is lost along with the 2000 of the savepoint. In the other case
        // row 1 stays and the 2000 are backed out singly, so the counter grows by at least that
        // many.
        EXPECT_EQ(Stored(), row.Stored);
        if (row.UndoneRowByRow)
            EXPECT_GE(undone, kRows);
        else
            EXPECT_EQ(undone, 0);
        // SetUp empties the journal once for the whole test, so each pass clears it for the next.
        auto clear = c->WriteTransaction();
        Exec(clear.get(), "delete from ActionJournal");
        clear->Commit();
    }
}

TEST_F(TransactionTest, RepeatedStartRunsOneSavepoint) {
    auto c = CConnectionPool::Instance().Connection();
    auto outer = c->WriteTransaction(false);
    EXPECT_TRUE(outer->Start());
    auto nested = std::dynamic_pointer_cast<DB::CSavePoint>(c->WriteTransaction(false));
    ASSERT_TRUE(nested);
    // The request has already started the savepoint, so it has a name. A second savepoint would
    // bring a new name, which makes an unchanged one the proof that the repeated Start did
    // nothing; Commit then clears it.
    const std::string name = nested->Name();
    EXPECT_TRUE(nested->Start());
    EXPECT_EQ(nested->Name(), name);
    nested->Commit();
    EXPECT_TRUE(nested->Name().empty());
    outer->Commit();
}

TEST_F(TransactionTest, RequestAfterOuterCommitGetsASavepointThatCannotStart) {
    auto c = CConnectionPool::Instance().Connection();
    auto outer = c->WriteTransaction(false);
    outer->Commit();
    // The committed handle is still held, so the connection takes this as a nested request, and a
    // savepoint cannot be set in a transaction that has ended. The outer handle must be dropped
    // before new work can begin.
    EXPECT_THROW(c->WriteTransaction(false), EIBError);
}

TEST(SavePointName, IsTwentyNineCharactersBeginningWithSAndUnique) {
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) {
        // The name goes into SQL as an identifier, which unquoted may not begin with a digit;
        // hence the letter before the 28 hexadecimal characters.
        const std::string name = DB::CSavePoint::NewName();
        ASSERT_EQ(name.size(), 29u) << name;
        EXPECT_EQ(name[0], 's');
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 1), std::string::npos) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 100u);
}

TEST_F(TransactionTest, UnderAMetaTransactionEveryRequestIsFictitious) {
    auto c = CConnectionPool::Instance().Connection();
    auto meta = c->MetaTransaction();
    // The meta transaction counts from its creation, before Start, and stops counting when its
    // handle is released, not when it commits.
    EXPECT_EQ(c->MetasCount(), 1);
    meta->Start();
    {
        auto piece = c->WriteTransaction(false);
        EXPECT_NE(dynamic_cast<DB::CFictionTransaction*>(piece.get()), nullptr);
        Insert(piece.get(), 10);
        piece->Commit();  // nothing happens in the database
    }
    {
        auto piece = c->ReadTransaction(false);
        EXPECT_NE(dynamic_cast<DB::CFictionTransaction*>(piece.get()), nullptr);
        Insert(piece.get(), 11);
        piece->Commit();
    }
    // This is the commit that stores rows 10 and 11; those of the pieces left them pending.
    meta->Commit();
    meta.reset();
    EXPECT_EQ(c->MetasCount(), 0);
    EXPECT_EQ(Stored(), (std::multiset<int>{10, 11}));
}

TEST_F(TransactionTest, FictitiousRollbackMakesTheMetaCommitFailAndNothingIsWritten) {
    auto c = CConnectionPool::Instance().Connection();
    auto meta = c->MetaTransaction();
    meta->Start();
    {
        auto piece = c->WriteTransaction(false);
        Insert(piece.get(), 20);
        piece->Commit();
    }
    {
        auto piece = c->WriteTransaction(false);
        Insert(piece.get(), 21);
        // A piece cannot be undone alone, so its rollback cancels the whole batch. Row 20 is lost
        // as well, though its own piece was committed.
        piece->Rollback();
    }
    DbTest::CLogWatch log;
    try {
        meta->Commit();
        FAIL() << "the commit of a cancelled batch must raise";
    } catch (const System::Exception& e) {
        EXPECT_EQ(e.Message(), "Попытка выполнить Commit при уже отменённой операции\r");
    }
    EXPECT_EQ(log.Count("Exception: Code: -1, Descript: Попытка выполнить Commit при уже отменённой операции"), 1u);
    meta.reset();
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(c->MetasCount(), 0);
}

TEST_F(TransactionTest, MetaTransactionReleasedAfterStartRollsBack) {
    auto c = CConnectionPool::Instance().Connection();
    {
        auto meta = c->MetaTransaction();
        meta->Start();
        EXPECT_TRUE(meta->Start());
        // Declared after meta and so destroyed before it. The piece's commit does not save row 30,
        // because the meta transaction is released without one of its own.
        auto piece = c->WriteTransaction(false);
        Insert(piece.get(), 30);
        piece->Commit();
    }
    auto next = c->WriteTransaction(false);
    EXPECT_NE(dynamic_cast<DB::COuterTransaction*>(next.get()), nullptr);
    next->Commit();
    EXPECT_TRUE(Stored().empty());
}

struct SCountingObserver : DB::ITransactionObserver {
    int commits = 0, rollbacks = 0;
    void OnCommit(DB::CTransaction*) override { ++commits; }
    void OnRollback(DB::CTransaction*) override { ++rollbacks; }
};

TEST_F(TransactionTest, ObserverAttachedTwiceIsToldTwice) {
    auto c = CConnectionPool::Instance().Connection();
    // Declared before the transaction, which is given its bare address, so that it outlives the
    // transaction.
    SCountingObserver o;
    auto t = c->WriteTransaction(false);
    t->AttachObserver(&o);
    t->AttachObserver(&o);
    t->Commit();
    EXPECT_EQ(o.commits, 2);
    EXPECT_EQ(o.rollbacks, 0);
}

}  // namespace

// An attach the database holds back (its connect trigger waits for a row the test holds) while
// the seat's database or login changes: the connection the pool gives is of the new ones.
TEST_F(TransactionTest, AConnectionAttachedWhileTheDatabaseOrLoginChangedIsOfTheNewOnes) {
    auto& pool = CConnectionPool::Instance();
    const std::string first = Database().ConnectionString();
    const std::string second = Database().Folder() + "/second.fdb";
    TIBDatabase created;
    created.DatabaseName = second;
    created.Params = {"user_name=SYSDBA", "password=masterkey"};
    created.ForcedWrites = false;
    created.CreateDatabase();
    created.Close();
    // The test's own attachment, outside the pool: it holds the row and watches the attachments.
    TIBDatabase own;
    own.DatabaseName = first;
    own.Params = {"user_name=SYSDBA", "password=masterkey"};
    own.Open();
    // Runs one statement in a transaction of its own and returns the first field, or an empty
    // string when there is no row. Committing each time makes the new table and trigger usable by
    // the next statement and gives the polling below a fresh monitoring snapshot.
    const auto run = [&](const std::string& sql) {
        TIBTransaction t(&own);
        t.StartTransaction();
        TIBSQL q(&t);
        q.SetSQL(sql);
        q.ExecQuery();
        const std::string value = q.Eof() ? std::string() : q.Fields(0).AsString();
        q.Close();
        t.Commit();
        return value;
    };
    run("create table AttachHold (X integer)");
    run("insert into AttachHold values (0)");
    run("grant all on AttachHold to public");
    // Only the one login is held back, so the test's own attachment, and a new attach under the
    // other login, pass the trigger freely.
    run("create trigger HoldAttach on connect as begin "
        "if (current_user = 'LATECOMER') then update AttachHold set X = X + 1; end");
    const struct {
        const char* Name;
        std::function<void()> Change;  // while the attach is held back
        std::string Database, User;    // of the connection the pool gives
    } rows[] = {
        {"another database", [&] { pool.SetDatabaseName(second); }, second, "LATECOMER"},
        {"another login", [&] { pool.SetLogin("SYSDBA", "masterkey"); }, first, "SYSDBA"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The previous row's change is still in force in the pool, so each pass closes everything
        // and begins again from the first database and the held-back login.
        pool.CloseAll();
        pool.SetDatabaseName(first);
        pool.SetLogin("LATECOMER", "masterkey");
        // The update stays uncommitted, which keeps the row locked and makes the connect trigger's
        // own update wait.
        TIBTransaction hold(&own);
        hold.StartTransaction();
        {
            TIBSQL q(&hold);
            q.SetSQL("update AttachHold set X = X + 1");
            q.ExecQuery();
        }
        // Written by the attaching thread and read after the join, so it needs no lock.
        std::pair<std::string, std::string> got;
        std::thread attaching([&] {
            try {
                auto c = pool.Connection();
                auto t = c->ReadTransaction(false);
                TIBSQL q(t->IBTransaction());
                q.SetSQL("select trim(mon$database_name), trim(current_user) from mon$database");
                q.ExecQuery();
                got = {q.Fields(0).AsString(), q.Fields(1).AsString()};
                q.Close();
                t->Commit();
            } catch (const std::exception& e) {
                // An exception leaving a thread's body would end the process; kept as a value, it
                // shows up in the comparison instead.
                got = {"error", e.what()};
            }
            // The loan has been given back by now, and the thread takes its connection out of the
            // pool itself, so none stays attached to either database.
            pool.CloseThreadConnections(pool.ThreadKey());
        });
        // Held back once it is there: its trigger waits for the row.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The change must come after the attach has begun with the old settings. Made earlier, it
        // would simply be used from the start and the test would prove nothing.
        while (run("select count(*) from mon$attachments where mon$user = 'LATECOMER'") == "0" &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        row.Change();
        // Frees the row, so the trigger finishes and the attach completes with settings that are
        // already outdated. Joining before this would wait for a thread that is itself waiting for
        // the row.
        hold.Rollback();
        attaching.join();
        EXPECT_EQ(got, std::make_pair(row.Database, row.User));
    }
    // The trigger goes first, since the engine refuses to drop a table that a trigger still refers
    // to.
    run("drop trigger HoldAttach");
    run("drop table AttachHold");
    own.Close();
    Database().SetUpPool();
    TIBDatabase drop;
    drop.DatabaseName = second;
    drop.Params = {"user_name=SYSDBA", "password=masterkey"};
    drop.Open();
    // Dropping needs the database to have no other attachment; the worker closed its connection to
    // it as its body ended.
    drop.DropDatabase();
}
