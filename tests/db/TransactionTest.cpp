#include "DbTestUtil.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using DB::CConnectionPool;

class TransactionTest : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        Database().SetUpPool();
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
    // Action types stored, counted in a transaction of their own.
    static std::multiset<int> Stored() {
        auto c = CConnectionPool::Instance().Connection();
        TIBTransaction t(c->Database());
        t.Params = {"read", "read_committed", "rec_version", "nowait"};
        t.StartTransaction();
        TIBSQL q(&t);
        q.SetSQL("select ActionType from ActionJournal");
        std::multiset<int> types;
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
    std::thread([&] { other = pool.Connection().get(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST_F(TransactionTest, EndedThreadsConnectionsAreClosedOnTheNextGiveBack) {
    auto& pool = CConnectionPool::Instance();
    { auto c = pool.Connection(); }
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
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::access(task.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_NE(::access(task.c_str(), F_OK), 0) << "the ended thread is still listed";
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
    std::thread holder([&] {
        idOfHolder.set_value(static_cast<unsigned>(::gettid()));
        done.get_future().wait();
    });
    const unsigned reused = idOfHolder.get_future().get();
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
        CConnectionPool::SetThreadKeyForTests(reused);
        first = attachment();
    }).join();
    std::thread([&] {
        CConnectionPool::SetThreadKeyForTests(reused);
        DbTest::CLogWatch log;
        second = attachment();
        detected = log.Count("Detecting closed thread");
    }).join();
    done.set_value();
    holder.join();
    EXPECT_NE(first, 0);
    EXPECT_NE(second, first) << "the new thread got the ended thread's connection";
    EXPECT_EQ(detected, 1u);
}

TEST_F(TransactionTest, EmptyServerNameOpensTheFileEmbedded) {
    auto& pool = CConnectionPool::Instance();
    pool.CloseAll();
    pool.SetDatabaseName(":" + Database().ConnectionString());  // Server "" + ":" + Alias
    auto c = pool.Connection();
    auto t = c->ReadTransaction(false);
    EXPECT_TRUE(t->IBTransaction()->InTransaction());
}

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
    DB::CDatabase* mine = pool.Connection().get();
    DB::CDatabase* other = nullptr;
    std::thread([&] { other = pool.Connection().get(); }).join();
    EXPECT_EQ(other, mine);
    { auto c = pool.Connection(); }
    EXPECT_EQ(pool.ConnectionCount(), before + 1) << "the ended-thread check closes nothing under the shared key";
}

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
    auto next = c->WriteTransaction(false);
    EXPECT_NE(dynamic_cast<DB::COuterTransaction*>(next.get()), nullptr);
    EXPECT_TRUE(next->IBTransaction()->InTransaction());
    next->Commit();
    EXPECT_TRUE(Stored().empty());
}

TEST_F(TransactionTest, RepeatedStartRunsOneSavepoint) {
    auto c = CConnectionPool::Instance().Connection();
    auto outer = c->WriteTransaction(false);
    EXPECT_TRUE(outer->Start());
    auto nested = std::dynamic_pointer_cast<DB::CSavePoint>(c->WriteTransaction(false));
    ASSERT_TRUE(nested);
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
    EXPECT_THROW(c->WriteTransaction(false), EIBError);
}

TEST(SavePointName, IsTwentyNineCharactersBeginningWithSAndUnique) {
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) {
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
    SCountingObserver o;
    auto t = c->WriteTransaction(false);
    t->AttachObserver(&o);
    t->AttachObserver(&o);
    t->Commit();
    EXPECT_EQ(o.commits, 2);
    EXPECT_EQ(o.rollbacks, 0);
}

}  // namespace
