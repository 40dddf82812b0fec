/*
 * Checks the batch that queues SQL statements with their parameter values and sends them together,
 * and the cache of prepared statements kept per transaction handle. Tests fill a TIBSQL, hand it
 * to AddPacket() and reuse it for the next row, then flush explicitly, by reaching a limit or by
 * destroying the batch. The outcome is read back from the PacketRows table, mostly after a commit.
 * Tests of the parameterised fixture run once per execution mode, because both must give the same
 * rows and the same behaviour on failure. The cache tests ask for equal and different texts on
 * outer and nested handles and follow HandleCount() as handles end.
 */
#include "DbTestUtil.h"

#include "foundation/DB/CacheQueryMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/PacketSQL.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using DB::CConnectionPool;

// The parameter names here must match those that SetRow() fills.
const char* const kInsert =
    "insert into PacketRows (Id, Txt, Note, Num, Stamp, Cnt) values (:Id, :Txt, :Note, :Num, :Stamp, :Cnt)";

// An empty optional stands for NULL, which is kept apart from an empty string or a zero.
struct SRow {
    const char* name;
    std::optional<std::string> txt;
    std::optional<std::string> note;
    std::optional<double> num;
    std::optional<double> stamp;  // TDateTime
    std::optional<int> cnt;
};

// 2026-03-01 12:34:56.789 as days since 1899-12-30.
const double kStamp = 46082.0 + (12 * 3600 + 34 * 60 + 56.789) / 86400.0;

// Other tests pick rows by position: kRows[0] has every value filled and kRows[1] is all NULL but
// for the Id, so keep these two in front. Texts with a zero character are built with an explicit
// length, since the plain constructor would stop at the zero and "a\0b" would shrink to "a". The
// last row's stamp is one millisecond past midnight, where a time part is easily lost.
const SRow kRows[] = {
    {"QuotesAndColonInText", std::string("O'Brien said: 'hi' :Name"), std::string("a\rb\nc"), 1.5, kStamp, 1},
    {"AllNull", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"EmptyIsNotNull", std::string(""), std::string(""), 0.0, 0.0, 0},
    {"Cyrillic", std::string("Грузовик №5 — ёлка"), std::string("Длинное примечание"), -1e-6, kStamp + 1, -7},
    {"ZeroCharacter", std::string("a\0b", 3), std::string("x\0y\0", 4), 1.5e20, 2.5, 2147483647},
    {"MidnightWithMilliseconds", std::string("  two  blanks  "), std::string("semi;colon"), 123456789.125,
     46082.0 + 0.001 / 86400.0, 3},
};

class PacketSQLTest : public ::Test::CDatabaseTest {
protected:
    // Hides the base version, so it has to call it: the database must exist before the table is
    // created. The table is made once per suite, and SetUp() empties it before each test.
    static void SetUpTestSuite() {
        ::Test::CDatabaseTest::SetUpTestSuite();
        ::Test::Exec(
            "create table PacketRows (Id integer, Txt varchar(200), Note blob sub_type text, Num double precision, "
            "Stamp timestamp, Cnt integer)");
    }
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        ::Test::Exec("delete from PacketRows");
    }
    // Touches all six parameters on every call, with Clear() for the missing ones. The tests reuse
    // one statement for many rows, and a parameter skipped here would keep the value of the row
    // before.
    static void SetRow(TIBSQL& q, int id, const SRow& r) {
        q.ParamByName("Id").SetAsInteger(id);
        r.txt ? q.ParamByName("Txt").SetAsString(*r.txt) : q.ParamByName("Txt").Clear();
        r.note ? q.ParamByName("Note").SetAsBlob(*r.note) : q.ParamByName("Note").Clear();
        r.num ? q.ParamByName("Num").SetAsDouble(*r.num) : q.ParamByName("Num").Clear();
        r.stamp ? q.ParamByName("Stamp").SetAsDateTime(*r.stamp) : q.ParamByName("Stamp").Clear();
        r.cnt ? q.ParamByName("Cnt").SetAsInteger(*r.cnt) : q.ParamByName("Cnt").Clear();
    }
    // Counts in a transaction of its own, which does not see uncommitted work of others. Callers
    // that expect rows must commit first; a count of 0 after a commit proves that nothing was
    // kept.
    static int CountRows() {
        auto c = CConnectionPool::Instance().Connection();
        TIBTransaction t(c->Database());
        t.StartTransaction();
        TIBSQL q(&t);
        q.SetSQL("select count(*) from PacketRows");
        q.ExecQuery();
        const int n = q.Fields(0).AsInteger();
        t.Commit();
        return n;
    }
};

// Both ways of executing a flush: statement by statement (embedded) and as parameterised
// EXECUTE BLOCKs (through a server; forced here on the embedded database).
class PacketSQLModeTest : public PacketSQLTest, public ::testing::WithParamInterface<DB::CPacketSQL::EExecMode> {};

TEST_P(PacketSQLModeTest, RowsRoundTripExactly) {
    const int copies = 3;  // runs long enough to fill blocks of several rows
    {
        auto c = CConnectionPool::Instance().Connection();
        auto t = c->WriteTransaction(false);
        DB::CPacketSQL packet(t.get());
        packet.SetExecMode(GetParam());
        TIBSQL q(t->IBTransaction());
        q.SetSQL(kInsert);
        TIBSQL other(t->IBTransaction());
        other.SetSQL("update PacketRows set Cnt = Cnt + :Delta where Id = :Id");
        // Ids run on across the copies, so ordering by Id on reading gives back the exact order of
        // the nested loops: 0 to 17 for six rows in three copies, then 18 for the extra row.
        int id = 0;
        for (int k = 0; k < copies; ++k) {
            for (const auto& r : kRows) {
                SetRow(q, id++, r);
                packet.AddPacket(&q, 1);
            }
        }
        // Adding 0 leaves row 0 as it was, so the comparison below still holds; the update is
        // there to break the run of equal insert texts.
        other.ParamByName("Delta").SetAsInteger(0);
        other.ParamByName("Id").SetAsInteger(0);
        packet.AddPacket(&other, 2);  // a second text between runs keeps the order
        SetRow(q, id++, kRows[0]);
        packet.AddPacket(&q, 1);
        // 18 inserts, the update and the last insert make 20 statements with a total weight of 21,
        // far below the weight limit of 250.
        EXPECT_EQ(packet.Count(), std::size(kRows) * copies + 2) << "nothing is sent before the limits";
        packet.ExecutePackets();
        t->Commit();
    }
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->ReadTransaction(false);
    TIBSQL q(t->IBTransaction());
    q.SetSQL("select Id, Txt, Note, Num, Stamp, Cnt from PacketRows order by Id");
    q.ExecQuery();
    for (int k = 0; k < copies; ++k) {
        for (const auto& r : kRows) {
            SCOPED_TRACE(r.name);
            ASSERT_FALSE(q.Eof());
            EXPECT_EQ(q.FieldByName("Txt").IsNull(), !r.txt);
            if (r.txt) {
                EXPECT_EQ(q.FieldByName("Txt").AsString(), *r.txt);
            }
            EXPECT_EQ(q.FieldByName("Note").IsNull(), !r.note);
            if (r.note) {
                EXPECT_EQ(q.FieldByName("Note").AsString(), *r.note);
            }
            EXPECT_EQ(q.FieldByName("Num").IsNull(), !r.num);
            if (r.num) {
                EXPECT_DOUBLE_EQ(q.FieldByName("Num").AsDouble(), *r.num);
            }
            EXPECT_EQ(q.FieldByName("Stamp").IsNull(), !r.stamp);
            if (r.stamp) {
                // Both sides are turned from days into milliseconds. A tolerance of half a
                // millisecond absorbs rounding of the stored timestamp but still tells
                // neighbouring milliseconds apart.
                EXPECT_NEAR(q.FieldByName("Stamp").AsDateTime() * 86400000.0, *r.stamp * 86400000.0, 0.5);
            }
            EXPECT_EQ(q.FieldByName("Cnt").IsNull(), !r.cnt);
            if (r.cnt) {
                EXPECT_EQ(q.FieldByName("Cnt").AsInteger(), *r.cnt);
            }
            q.Next();
        }
    }
    // One row is left after the loops, the insert queued behind the update; after it the table
    // must be at its end.
    ASSERT_FALSE(q.Eof());
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_P(PacketSQLModeTest, FailingFlushLeavesNoneOfItsRows) {
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction(false);
    DB::CPacketSQL packet(t.get());
    packet.SetExecMode(GetParam());
    TIBSQL q(t->IBTransaction());
    q.SetSQL("insert into PacketRows (Id, Cnt) values (:Id, :Cnt)");
    for (int i = 0; i < 10; ++i) {
        q.ParamByName("Id").SetAsInteger(i);
        // The text is accepted by the parameter and by AddPacket(); its conversion to an integer
        // fails when the batch is executed. Rows 0 to 6 are good and come before it, so they have
        // to be undone as well.
        i == 7 ? q.ParamByName("Cnt").SetAsString("not a number") : q.ParamByName("Cnt").SetAsInteger(i);
        packet.AddPacket(&q, 1);
    }
    EXPECT_THROW(packet.ExecutePackets(), EIBError);
    // The commit shows that a failed flush takes back its own rows and leaves the caller's
    // transaction usable.
    t->Commit();
    EXPECT_EQ(CountRows(), 0);
}

// A name standing twice in a text takes the one value at both places, row by row.
TEST_P(PacketSQLModeTest, RepeatedNameTakesItsValueEverywhere) {
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction(false);
    {
        TIBSQL insert(t->IBTransaction());
        // These rows go in directly, not through the batch, and stay uncommitted; the batch and
        // the check below see them because they use the same transaction.
        insert.SetSQL("insert into PacketRows (Id, Cnt) values (:Id, -1)");
        for (int i = 0; i < 5; ++i) {
            insert.ParamByName("Id").SetAsInteger(i);
            insert.ExecQuery();
        }
    }
    DB::CPacketSQL packet(t.get());
    packet.SetExecMode(GetParam());
    TIBSQL q(t->IBTransaction());
    // With V = 3, row 3 goes from -1 to 103. If the two places took values from different rows,
    // the update would hit a wrong Id or store a wrong sum.
    q.SetSQL("update PacketRows set Cnt = :V + 100 where Id = :V");
    for (int i = 0; i < 5; ++i) {
        q.ParamByName("V").SetAsInteger(i);
        packet.AddPacket(&q, 1);
    }
    packet.ExecutePackets();
    TIBSQL check(t->IBTransaction());
    check.SetSQL("select Id, Cnt from PacketRows order by Id");
    check.ExecQuery();
    // Counted so that an empty result cannot pass the loop without a single comparison.
    int rows = 0;
    for (; !check.Eof(); check.Next(), ++rows)
        EXPECT_EQ(check.Fields(1).AsInteger(), check.Fields(0).AsInteger() + 100);
    EXPECT_EQ(rows, 5);
    t->Commit();
}

INSTANTIATE_TEST_SUITE_P(Modes, PacketSQLModeTest,
                         ::testing::Values(DB::CPacketSQL::EExecMode::PerStatement, DB::CPacketSQL::EExecMode::Block),
                         [](const auto& info) {
                             // The mode becomes part of the test name, so a failure tells which
                             // way of executing broke.
                             return info.param == DB::CPacketSQL::EExecMode::Block ? std::string("Block")
                                                                                   : std::string("PerStatement");
                         });

// A batch that outlives its transactions (a series written day after day): the next
// transaction may be made where the ended one stood, at the same address. The batch's prepared
// statements went with the ended one, so the next flush prepares its own.
TEST_P(PacketSQLModeTest, ATransactionAtTheAddressOfAnEndedOneGetsStatementsOfItsOwn) {
    auto c = CConnectionPool::Instance().Connection();
    DB::CPacketSQL packet;
    packet.SetExecMode(GetParam());
    std::optional<TIBTransaction> t;  // one place for every transaction
    int id = 0;
    for (int round = 0; round < 2; ++round) {
        // emplace() builds the new transaction in the optional's own storage, so both rounds have
        // the same address. A batch that recognised its transaction by address alone would take
        // the statements of round 0 for usable in round 1.
        t.emplace(c->Database());
        t->StartTransaction();
        // Binds the batch to the new transaction before anything is queued; the batch object
        // itself lives through both rounds.
        packet.Reset(&*t);
        TIBSQL q(&*t);
        q.SetSQL(kInsert);
        for (int k = 0; k < 3; ++k) {
            SetRow(q, id++, kRows[0]);
            packet.AddPacket(&q, 1);
        }
        ASSERT_NO_THROW(packet.ExecutePackets()) << "round " << round;
        t->Commit();
        t.reset();
    }
    EXPECT_EQ(CountRows(), id);
}

TEST_F(PacketSQLTest, FlushesAtTheWeightLimit) {
    struct SCase {
        const char* name;
        int weight;
        int flushAt;
    };
    // Both cases reach the same total: 250 statements of weight 1 or 125 of weight 2. The weight
    // is whatever the caller passes, so the insert text serves for both.
    const SCase cases[] = {{"Inserts", 1, 250}, {"Updates", 2, 125}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto c = CConnectionPool::Instance().Connection();
        auto t = c->WriteTransaction(false);
        // Created without a transaction, so it has to take one from the first statement added.
        DB::CPacketSQL packet;
        TIBSQL q(t->IBTransaction());
        q.SetSQL(kInsert);
        for (int i = 1; i < cs.flushAt; ++i) {
            SetRow(q, i, kRows[0]);
            packet.AddPacket(&q, cs.weight);
        }
        EXPECT_EQ(packet.Transaction(), t->IBTransaction()) << "bound to the first statement's transaction";
        EXPECT_EQ(packet.Count(), static_cast<size_t>(cs.flushAt - 1));
        // The statement that reaches the limit is part of the flush, not the start of the next
        // batch: the commit finds all 250 or 125 rows.
        SetRow(q, cs.flushAt, kRows[0]);
        packet.AddPacket(&q, cs.weight);
        EXPECT_EQ(packet.Transaction(), nullptr) << "executed and unbound";
        t->Commit();
        EXPECT_EQ(CountRows(), cs.flushAt);
        t.reset();
        // Empties the table for the next case, which counts from 1 again; otherwise its total
        // would be 375 instead of 125.
        auto d = c->WriteTransaction(false);
        TIBSQL del(d->IBTransaction());
        del.SetSQL("delete from PacketRows");
        del.ExecQuery();
        d->Commit();
    }
}

TEST_F(PacketSQLTest, FlushesAtTheLengthLimit) {
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction(false);
    DB::CPacketSQL packet(t.get());
    TIBSQL q(t->IBTransaction());
    q.SetSQL(kInsert);
    SRow big = kRows[0];
    big.note = std::string(30000, 'n');
    int added = 0;
    // An automatic flush unbinds the batch, so a null transaction is the sign that it has
    // happened.
    while (packet.Transaction()) {
        SetRow(q, added++, big);
        packet.AddPacket(&q, 1);
        // Ends the loop if no flush ever comes.
        ASSERT_LT(added, 10);
    }
    // Each text is a little over 30000 characters. The first, counted twice, gives about 60000 and
    // stays queued; with the second, the one already queued plus twice the new one is about 90000
    // and the batch is sent.
    EXPECT_EQ(added, 2) << "the second statement counted twice passes 63000 characters";
    t->Commit();
    EXPECT_EQ(CountRows(), 2);
}

// What the batch counts against its flush limit is never shorter than the text form the values
// take (the limit bounds what an EXECUTE BLOCK of the queue may send through a server).
TEST_F(PacketSQLTest, CountedLengthIsNeverShorterThanTheTextForm) {
    const double values[] = {0.0,
                             -0.0,
                             7.0,
                             -7.5,
                             150.0,
                             1000.0 + 3,
                             55.750123,
                             37.610001,
                             0.1 + 0.2,
                             21.5,
                             999999999999999.0,
                             999999999999999.5,
                             1e15,
                             -1e15 - 2,
                             123456789.125,
                             12345678901234.5,
                             1e-4,
                             0.000123456789012345,
                             -0.000123456789012345,
                             9.99999999999999e-5,
                             1.5e20,
                             -1.23456789012345e-308,
                             4.9e-324,
                             1.7976931348623157e308,
                             0.9999999999999999,
                             99999.99999999999,
                             std::nan(""),
                             -INFINITY};
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction(false);
    TIBSQL q(t->IBTransaction());
    q.SetSQL(kInsert);
    // Starting from the all-NULL row leaves Id and Num as the parts whose length varies.
    SRow row = kRows[1];
    // Begins with eleven characters and is divided by three each round: -2147483647, then
    // -715827883, and so on until it settles at -1. This runs the count through shorter and
    // shorter integers beside the doubles.
    int id = -2147483647;
    for (const double value : values) {
        row.num = value;
        SetRow(q, id, row);
        id = id / 3 - 1;
        DB::CPacketSQL packet(t.get());
        packet.AddPacket(&q, 1);
        const std::string text = DB::CPacketSQL::RenderText(&q);
        EXPECT_GE(packet.TotalLength(), text.size()) << text;
        // Fractions and exponents may be estimated upwards, but whole numbers below 1e15 must be
        // counted to the character. NaN fails the first comparison because it equals nothing, and
        // infinity fails the second.
        if (value == std::trunc(value) && std::fabs(value) < 1e15) {
            EXPECT_EQ(packet.TotalLength(), text.size()) << "a whole number is counted exactly: " << text;
        }
        packet.Reset(nullptr);
    }
    t->Rollback();
}

// A writer may give its one statement another text between two rows: each row goes with the
// text it was queued with.
TEST_F(PacketSQLTest, StatementWhoseTextChangesQueuesEachRowWithItsText) {
    {
        auto c = CConnectionPool::Instance().Connection();
        auto t = c->WriteTransaction(false);
        DB::CPacketSQL packet(t.get());
        TIBSQL q(t->IBTransaction());
        const std::string texts[] = {kInsert, "update PacketRows set Cnt = Cnt + :Delta where Id = :Id", kInsert};
        // Insert row 0 with Cnt 1, add 40 to it, insert row 2: the result is 0:41 2:1, and Id 1 is
        // missing because step 1 is the update. Had the update run before the insert, it would
        // have found no row and left 0:1.
        for (int step = 0; step < 3; ++step) {
            q.SetSQL(texts[step]);
            if (step == 1) {
                q.ParamByName("Delta").SetAsInteger(40);
                q.ParamByName("Id").SetAsInteger(0);
            } else {
                SetRow(q, step, kRows[0]);
            }
            packet.AddPacket(&q, 1);
        }
        EXPECT_EQ(packet.Count(), 3u);
        packet.ExecutePackets();
        t->Commit();
    }
    EXPECT_EQ(::Test::Scalar("select list(Id || ':' || Cnt, ' ') from (select Id, Cnt from PacketRows order by Id)"),
              "0:41 2:1");
}

TEST_F(PacketSQLTest, TooLongStatementIsRefusedWithCode336) {
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction(false);
    DB::CPacketSQL packet(t.get());
    TIBSQL q(t->IBTransaction());
    q.SetSQL(kInsert);
    SRow big = kRows[1];
    // The note alone passes the limit of 63000, so this statement could not be sent even as the
    // only one in a batch.
    big.note = std::string(70000, 'n');
    SetRow(q, 1, big);
    // Started right before the call, so the count below covers the records of this thread from
    // that moment on.
    DbTest::CLogWatch log;
    try {
        packet.AddPacket(&q, 1);
        FAIL() << "a statement above the limit must be refused";
    } catch (const System::Exception& e) {
        EXPECT_EQ(e.Message(), "Слишком длинная строка запроса\rCPacketSQL::AddPacket");
    }
    EXPECT_EQ(log.Count("Exception: Code: 336"), 1u);
    // The refused statement must not stay in the queue, where it would spoil the next flush.
    EXPECT_EQ(packet.Count(), 0u);
    t->Commit();
}

TEST_F(PacketSQLTest, FailingFlushRaisesAndLeavesNoneOfItsRows) {
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction(false);
    DB::CPacketSQL packet(t.get());
    TIBSQL good(t->IBTransaction());
    good.SetSQL(kInsert);
    SetRow(good, 1, kRows[0]);
    // Valid and queued first, under a different text from the bad one, so undoing must reach
    // across separate texts within one flush.
    packet.AddPacket(&good, 1);
    TIBSQL bad(t->IBTransaction());
    bad.SetSQL("insert into PacketRows (Id, Cnt) values (:Id, :Cnt)");
    bad.ParamByName("Id").SetAsInteger(2);
    bad.ParamByName("Cnt").SetAsString("not a number");
    packet.AddPacket(&bad, 1);
    DbTest::CLogWatch log;
    EXPECT_THROW(packet.ExecutePackets(), EIBError);
    EXPECT_EQ(log.Count("Ошибка при выполнении пакетной вставки"), 1u);
    // A failed flush unbinds the batch just as a successful one does.
    EXPECT_EQ(packet.Transaction(), nullptr);
    t->Commit();
    EXPECT_EQ(CountRows(), 0);
}

TEST_F(PacketSQLTest, ErrorOfAFlushFromTheDestructorIsLoggedAsAnError) {
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction(false);
    DbTest::CLogWatch log;
    {
        // Declared before the statement and therefore destroyed after it. The flush in the
        // destructor runs when the TIBSQL is already gone, so AddPacket() must have taken
        // everything it needs.
        DB::CPacketSQL packet;
        TIBSQL bad(t->IBTransaction());
        bad.SetSQL("insert into PacketRows (Id, Cnt) values (:Id, :Cnt)");
        bad.ParamByName("Id").SetAsInteger(1);
        bad.ParamByName("Cnt").SetAsString("not a number");
        packet.AddPacket(&bad, 1);
    }
    // The destructor has no caller to throw to, since an exception leaving it would by default end
    // the process. The log record is where the failure shows.
    EXPECT_EQ(log.Count("[CPacketSQL::~CPacketSQL][E]: Exception"), 1u) << log.Text();
    t->Rollback();
}

TEST_F(PacketSQLTest, RenderedTextShowsValuesAsLiterals) {
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction(false);
    TIBSQL q(t->IBTransaction());
    // Covers the traps of the text form: a double blank and a line break each become one blank,
    // while ':x' in quotes is text and keeps its colon. Nothing is executed here.
    q.SetSQL("insert  into PacketRows (Id, Txt, Stamp, Cnt)\n  values (:Id, ':x', :Stamp, :Cnt)");
    q.ParamByName("Id").SetAsInteger(-3);
    q.ParamByName("Stamp").SetAsDateTime(kStamp);
    q.ParamByName("Cnt").Clear();
    EXPECT_EQ(DB::CPacketSQL::RenderText(&q),
              "insert into PacketRows (Id, Txt, Stamp, Cnt) values (-3, ':x', '01.03.2026 12:34:56.789', NULL);");
    t->Rollback();
}

class CacheQueryMgrTest : public PacketSQLTest {};

TEST_F(CacheQueryMgrTest, OneStatementPerHandleAndTextFreedAtCommit) {
    DB::CCacheQueryMgr cache;
    auto c = CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction(false);
    // The cache owns the statement and returns the same pointer for the same handle and text.
    // Texts are compared as written, without evening out blanks.
    TIBSQL* a = cache.Query("select 1 from rdb$database", t.get());
    EXPECT_EQ(cache.Query("select 1 from rdb$database", t.get()), a);
    EXPECT_NE(cache.Query("select 1  from rdb$database", t.get()), a) << "a text differing in one blank";
    {
        // Opened while the first handle is active, this one is a savepoint inside the same
        // database transaction. It gets a statement of its own although b->Transaction() is that
        // of the outer handle, because the cache goes by handle.
        auto nested = c->WriteTransaction(false);
        TIBSQL* b = cache.Query("select 1 from rdb$database", nested.get());
        EXPECT_NE(b, a);
        EXPECT_EQ(b->Transaction(), t->IBTransaction());
        nested->Commit();
    }
    EXPECT_EQ(cache.HandleCount(), 1u) << "the savepoint's statements went with its commit";
    EXPECT_THROW(cache.Query("select nothing from nowhere", t.get()), EIBError);
    // A failure must leave no half-prepared entry behind, or the second call would return it
    // instead of throwing.
    EXPECT_THROW(cache.Query("select nothing from nowhere", t.get()), EIBError) << "a failed prepare is tried again";
    t->Commit();
    EXPECT_EQ(cache.HandleCount(), 0u);
}

TEST_F(CacheQueryMgrTest, HandleDestroyedWithoutEndingLeavesNothingForItsAddress) {
    DB::CCacheQueryMgr cache;
    auto c = CConnectionPool::Instance().Connection();
    auto outer = c->WriteTransaction(false);
    {
        // Leaves the block with neither commit nor rollback, so the cache cannot rely on those to
        // forget it. A later handle may be created at the same address and would otherwise be
        // given this one's statements.
        auto unstarted = c->WriteTransaction(true);  // a savepoint never started
        cache.Query("select 1 from rdb$database", unstarted.get());
    }
    EXPECT_EQ(cache.HandleCount(), 0u);
    outer->Commit();
}

}  // namespace
