// A savepoint whose end fails leaves none of its work in the outer transaction that commits.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The outer transaction as a savepoint's parent, except that the next statement asked for once
// runs in another transaction of the same database, where the savepoint is unknown: its end
// fails as Firebird fails it.
class CDivertingParent : public DB::CTransaction {
public:
    CDivertingParent(DB::CTransaction* outer, TIBTransaction* other) : m_Outer(outer), m_Other(other) {}
    TIBTransaction* Handle() override { return m_Outer->Handle(); }
    TIBTransaction* IBTransaction() override {
        if (!m_Divert) return m_Outer->IBTransaction();
        m_Divert = false;
        return m_Other;
    }
    bool Start() override { return m_Outer->Start(); }
    void DivertOnce() { m_Divert = true; }

private:
    DB::CTransaction* m_Outer;
    TIBTransaction* m_Other;
    bool m_Divert = false;
};

class StoredDataWhole : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        Database().SetUpPool();
        ::Test::Exec("delete from ActionJournal");
    }
    static void Insert(DB::CTransaction* t, int type) {
        TIBSQL q(t->IBTransaction());
        q.SetSQL("insert into ActionJournal (IDs, ActionType, Descript) values (gen_id(ActionJournalIdGen, 1), :T, 'x')");
        q.ParamByName("T").SetAsInteger(type);
        q.ExecQuery();
    }
};

TEST_F(StoredDataWhole, ASavepointWhoseEndFailsLeavesNothingInTheCommittedOuterTransaction) {
    const struct {
        const char* Name;
        bool Release;  // the end that fails: the release, else the roll-back
        // The savepoint's handle outlives the outer commit, as a caller's that takes the error
        // and goes on with the outer transaction: no destructor rolls it back in time.
        bool Kept;
    } rows[] = {{"release fails", true, false},
                {"release fails, the handle kept", true, true},
                {"roll-back fails", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ::Test::Exec("delete from ActionJournal");
        auto connection = DB::CConnectionPool::Instance().Connection();
        TIBTransaction other(connection->Database());
        other.StartTransaction();
        {
            auto outer = connection->WriteTransaction(false);
            Insert(outer.get(), 1);
            CDivertingParent parent(outer.get(), &other);
            std::optional<DB::CSavePoint> savepoint(std::in_place, &parent);
            ASSERT_TRUE(savepoint->Start());
            Insert(&*savepoint, 2);
            parent.DivertOnce();
            if (row.Release)
                EXPECT_THROW(savepoint->Commit(), EIBError);
            else
                EXPECT_THROW(savepoint->Rollback(), EIBError);
            if (!row.Kept) savepoint.reset();
            Insert(outer.get(), 3);
            outer->Commit();
        }
        other.Commit();
        EXPECT_EQ(::Test::Column("select ActionType from ActionJournal order by ActionType"),
                  (std::vector<std::string>{"1", "3"}));
    }
}

}  // namespace
