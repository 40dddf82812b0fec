/*
 * Runs SQL through TIBSQL and TIBQuery on a real database and checks parameters, repeated
 * execution, fields, cursors, calendar limits and the errors that come back. The suite shares one
 * database file, while each test gets its own connection and a running write transaction. SetUp
 * empties T inside that transaction, and most tests never commit, so their work is rolled back
 * when the transaction is destroyed.
 */
#include <gtest/gtest.h>

#include <ibase.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "tests/ibx/IbxTestUtil.h"

namespace {

class StatementTest : public ::testing::Test {
public:
    // The file is created once for the suite; its unique_ptr is reset explicitly at the end, so
    // the folder is deleted before static destruction.
    static void SetUpTestSuite() { s_db = std::make_unique<IbxTest::CScratchDatabase>(); }
    static void TearDownTestSuite() { s_db.reset(); }

protected:
    void SetUp() override {
        m_db = s_db->Open();
        m_tr = std::make_unique<TIBTransaction>(m_db.get());
        m_tr->Params = IbxTest::kWrite;
        m_tr->StartTransaction();
        // A test that commits leaves its rows in the shared file, so each test starts by deleting
        // them.
        m_tr->ExecuteImmediate("delete from T");
    }

    // Works in the test's own transaction, so the row is visible to the test without a commit.
    void Insert(int id, const std::string& s) {
        TIBSQL ins(m_tr.get());
        ins.SetSQL("insert into T (ID, S) values (:ID, :S)");
        ins.ParamByName("ID").SetAsInteger(id);
        ins.ParamByName("S").SetAsString(s);
        ins.ExecQuery();
    }

    static std::unique_ptr<IbxTest::CScratchDatabase> s_db;
    std::unique_ptr<TIBDatabase> m_db;
    // Declared after m_db so that it is destroyed first: it holds a pointer to the connection.
    std::unique_ptr<TIBTransaction> m_tr;
};

std::unique_ptr<IbxTest::CScratchDatabase> StatementTest::s_db;

TEST_F(StatementTest, ValueSetByNameReachesEveryOccurrence) {
    TIBSQL sql(m_tr.get());
    // The second line ends in a comment, so the lines must be joined with line breaks; otherwise
    // the from clause would become part of that comment. The :A in the literal and the one in the
    // comment are not parameters.
    sql.SetSQL({"select cast(:A as integer) + cast(:b as integer) * 10 + cast(:a as integer) * 100 as R,",
                "  ':A' as L -- :A", "from rdb$database"});
    // ParamCount counts the three occurrences, while ParamNames lists each name once, ignoring
    // case and keeping the first spelling.
    ASSERT_EQ(sql.ParamCount(), 3);
    EXPECT_EQ(sql.ParamNames(), (std::vector<std::string>{"A", "b"}));
    sql.ParamByName("a").SetAsInteger(1);
    sql.ParamByName("B").SetAsInteger(2);
    sql.ExecQuery();
    // 1 + 2 * 10 + 1 * 100 = 121: the value set through "a" reached both :A and :a.
    EXPECT_EQ(sql.FieldByName("r").AsInteger(), 121);
    EXPECT_EQ(sql.FieldByName("L").AsString(), ":A");
}

TEST_F(StatementTest, PreparedStatementRunsAgainWithNewValues) {
    TIBSQL ins(m_tr.get());
    ins.SetSQL("insert into T (ID, S, I32) values (:ID, :S, :I)");
    // Prepared once; the loop then executes the same statement five times.
    ins.Prepare();
    for (int i = 1; i <= 5; ++i) {
        ins.ParamByName("ID").SetAsInteger(i);
        // Alternate kinds and NULLs so the message layout changes between executions.
        if (i % 2)
            ins.ParamByName("S").SetAsString(std::string(static_cast<size_t>(i) * 20, 'x'));
        else
            ins.ParamByName("S").Clear();
        // For i = 3 the number goes in as the text "30", which has to arrive in the integer column
        // as 30.
        if (i % 3)
            ins.ParamByName("I").SetAsInteger(i * 10);
        else
            ins.ParamByName("I").SetAsString(std::to_string(i * 10));
        ins.ExecQuery();
    }
    TIBSQL sel(m_tr.get());
    sel.SetSQL("select ID, S, I32 from T order by ID");
    sel.ExecQuery();
    int rows = 0;
    for (; !sel.Eof(); sel.Next()) {
        ++rows;
        const int id = sel.FieldByName("ID").AsInteger();
        EXPECT_EQ(sel.FieldByName("I32").AsInteger(), id * 10);
        // Odd rows hold 20 characters per ID, so ID 5 fills the varchar(100) exactly; even rows
        // hold NULL.
        if (id % 2)
            EXPECT_EQ(sel.FieldByName("S").AsString().size(), static_cast<size_t>(id) * 20);
        else
            EXPECT_TRUE(sel.FieldByName("S").IsNull());
    }
    // Without this count an empty result would pass, as the loop body would never run.
    EXPECT_EQ(rows, 5);
}

TEST_F(StatementTest, RowsAffectedCountsChangedRows) {
    for (int i = 1; i <= 4; ++i) Insert(i, "r");
    TIBSQL upd(m_tr.get());
    upd.SetSQL("update T set S = 'u' where ID > :Min");
    upd.ParamByName("Min").SetAsInteger(1);
    upd.ExecQuery();
    // IDs 2, 3 and 4 match. The second run matches nothing and must report 0, not the earlier 3.
    EXPECT_EQ(upd.RowsAffected(), 3);
    upd.ParamByName("Min").SetAsInteger(10);
    upd.ExecQuery();
    EXPECT_EQ(upd.RowsAffected(), 0);
}

TEST_F(StatementTest, ReturningGivesOneRow) {
    TIBSQL ins(m_tr.get());
    ins.SetSQL("insert into T (ID, S) values (:ID, 'x') returning ID * 2 as IDS");
    ins.ParamByName("ID").SetAsInteger(21);
    ins.ExecQuery();
    // The returned row can be read straight after ExecQuery, with no call to Next.
    ASSERT_FALSE(ins.Eof());
    EXPECT_EQ(ins.FieldByName("IDS").AsInteger(), 42);
    // An insert with a returning clause is classed as a procedure call, not as an insert.
    EXPECT_EQ(ins.SQLType(), TIBSQLTypes::SQLExecProcedure);
}

TEST_F(StatementTest, PlanNamesTheIndexUsed) {
    TIBSQL sql(m_tr.get());
    sql.SetSQL("select S from T where ID = :ID");
    // Called with no earlier Prepare and no value for :ID; a plan needs neither from the caller.
    const std::string plan = sql.Plan();
    EXPECT_NE(plan.find("INDEX"), std::string::npos) << plan;
    EXPECT_EQ(sql.SQLType(), TIBSQLTypes::SQLSelect);
}

TEST_F(StatementTest, TimesOutsideTheCalendarAreRefused) {
    TIBSQL sql(m_tr.get());
    sql.SetSQL("insert into T (ID, TS) values (1, :TS)");
    TIBXSQLVAR& ts = sql.ParamByName("TS");
    // Besides NaN, infinity and a huge number, these are the days just outside the range: -693594
    // is the day before 1 January of year 1, and 2958466 is the day after 31 December 9999.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -693594.0, 2958466.0, 1e18}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ts.SetAsDateTime(bad), EIBClientError);
        EXPECT_THROW(ts.SetAsDate(bad), EIBClientError);
    }
    // The first and last day Firebird can store pass.
    sql.SetSQL("insert into T (ID, TS) values (:ID, :TS)");
    sql.ParamByName("ID").SetAsInteger(1);
    sql.ParamByName("TS").SetAsDateTime(-693593.0);
    sql.ExecQuery();
    sql.ParamByName("ID").SetAsInteger(2);
    // The half day puts the time at noon on the last day, so a time of day is accepted there too.
    sql.ParamByName("TS").SetAsDateTime(2958465.5);
    sql.ExecQuery();
    TIBSQL sel(m_tr.get());
    // The inner select sorts by ID so that list() joins the two times in a known order.
    sel.SetSQL("select list(TS, '|') from (select TS from T order by ID)");
    sel.ExecQuery();
    EXPECT_EQ(sel.Fields(0).AsString(), "0001-01-01 00:00:00.0000|9999-12-31 12:00:00.0000");
}

TEST_F(StatementTest, UnknownNamesAreClientErrors) {
    TIBSQL sql(m_tr.get());
    sql.SetSQL("select 1 as One from rdb$database where 1 = :P");
    // The ByName calls throw for an unknown name, while the Find calls return null. Known names
    // match in any case, as with "p" for :P.
    EXPECT_THROW(sql.ParamByName("Q"), EIBClientError);
    EXPECT_EQ(sql.FindParam("Q"), nullptr);
    sql.ParamByName("p").SetAsInteger(1);
    sql.ExecQuery();
    EXPECT_EQ(sql.FieldByName("one").AsInteger(), 1);
    EXPECT_THROW(sql.FieldByName("two"), EIBClientError);
    EXPECT_EQ(sql.FindField("TWO"), nullptr);
    // No row after the end: reading is an error, not stale data.
    EXPECT_FALSE(sql.Next());
    EXPECT_THROW(sql.FieldByName("one").AsInteger(), EIBClientError);
}

TEST_F(StatementTest, CommitClosesOpenCursorAndStatementStaysUsable) {
    for (int i = 1; i <= 3; ++i) Insert(i, "c");
    TIBSQL sel(m_tr.get());
    // A count gives a single row, yet the cursor stays open after that row has been read.
    sel.SetSQL("select count(*) from T");
    sel.ExecQuery();
    EXPECT_TRUE(sel.Open());
    m_tr->Commit();
    EXPECT_FALSE(sel.Open());
    m_tr->StartTransaction();
    // Neither the text nor the parameters are set again: the same statement runs in the new
    // transaction. The rows are found because they were committed.
    sel.ExecQuery();
    EXPECT_EQ(sel.Fields(0).AsInteger(), 3);
}

TEST_F(StatementTest, QueryMovesBackAndForth) {
    for (int i = 1; i <= 3; ++i) Insert(i, "row" + std::to_string(i));
    TIBQuery q(m_tr.get());
    q.SetSQL("select ID, S from T where ID >= :From order by ID");
    q.ParamByName("From").SetAsInteger(1);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_TRUE(q.Bof());
    std::vector<std::string> seen;
    // Reading to the end first makes RecordCount cover all three rows.
    for (; !q.Eof(); q.Next()) seen.push_back(q.FieldByName("S").AsString());
    EXPECT_EQ(seen, (std::vector<std::string>{"row1", "row2", "row3"}));
    EXPECT_EQ(q.RecordCount(), 3);
    // After the loop the query still stands on the last row, not behind it, so one step back gives
    // ID 2.
    q.Prior();
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 2);
    q.First();
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1);
    q.Last();
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 3);
    // Record numbers start at 1.
    EXPECT_EQ(q.RecNo(), 3);

    q.ParamByName("From").SetAsInteger(100);
    // Opening again while already open runs the query with the new value; no row has an ID of 100
    // or more.
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.IsEmpty());
}

// Errors carry the server's codes and message.
struct TErrorCase {
    const char* name;
    // Is handed a running write transaction and must end in a server error.
    std::function<void(TIBTransaction&)> run;
    int sqlCode;
    int gdsCode;  // must be among the status vector's codes
    const char* messagePart;
};

const TErrorCase kErrors[] = {
    {"unique_key",
     [](TIBTransaction& tr) {
         // This insert puts ID 1 in place, so the parameterised one after it collides.
         tr.ExecuteImmediate("insert into T (ID) values (1)");
         TIBSQL s(&tr);
         s.SetSQL("insert into T (ID) values (:ID)");
         s.ParamByName("ID").SetAsInteger(1);
         s.ExecQuery();
     },
     -803, isc_unique_key_violation, "violation of PRIMARY or UNIQUE KEY"},
    {"unknown_table",
     [](TIBTransaction& tr) {
         TIBSQL s(&tr);
         s.SetSQL("select * from NoSuchTable");
         // The missing table already shows when the statement is prepared, so it is never
         // executed.
         s.Prepare();
     },
     -204, isc_dsql_relation_err, "NOSUCHTABLE"},
    {"text_not_a_number",
     [](TIBTransaction& tr) {
         TIBSQL s(&tr);
         s.SetSQL("insert into T (ID, I32) values (7, :I)");
         s.ParamByName("I").SetAsString("abc");
         s.ExecQuery();
     },
     -303, isc_convert_error, "abc"},
    {"text_too_long",
     [](TIBTransaction& tr) {
         TIBSQL s(&tr);
         s.SetSQL("insert into T (ID, C) values (8, :C)");
         s.ParamByName("C").SetAsString("ЖЖЖЖЖЖЖЖЖЖЖ");  // 11 characters into CHAR(10)
         s.ExecQuery();
     },
     -802, isc_arith_except, "truncation"},
    {"read_only_transaction",
     [](TIBTransaction& tr) {
         // The running transaction is a writing one, so it is ended and a read-only one started in
         // its place.
         tr.Commit();
         tr.Params = IbxTest::kRead;
         tr.StartTransaction();
         tr.ExecuteImmediate("insert into T (ID) values (9)");
     },
     -817, isc_read_only_trans, "read-only"},
};

TEST_F(StatementTest, ServerErrorsCarryServerCodes) {
    for (const TErrorCase& c : kErrors) {
        SCOPED_TRACE(c.name);
        // A failed statement leaves its transaction active, so the previous case's work is undone
        // before the next one begins. The params are set again because a case may have changed
        // them.
        if (m_tr->InTransaction()) m_tr->Rollback();
        m_tr->Params = IbxTest::kWrite;
        m_tr->StartTransaction();
        try {
            c.run(*m_tr);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EIBInterBaseError& e) {
            EXPECT_EQ(e.SQLCode(), c.sqlCode) << e.what();
            // Stops here if the list is empty, because front() on an empty vector is undefined.
            ASSERT_FALSE(e.ErrorCodes().empty());
            EXPECT_EQ(e.IBErrorCode(), e.ErrorCodes().front());
            // The specific code may stand behind a more general one, so the whole list is searched
            // and not just its first entry.
            EXPECT_NE(std::find(e.ErrorCodes().begin(), e.ErrorCodes().end(), c.gdsCode), e.ErrorCodes().end())
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
            EXPECT_FALSE(e.IsConnectionLost());
        }
    }
}

}  // namespace
