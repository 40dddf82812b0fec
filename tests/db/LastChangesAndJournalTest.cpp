/*
 * Checks two things against a real test database: the cache that tells whether a kind of data has
 * changed since it last answered, and the journal of user actions. The cache tests move database
 * generators, ask the question again and watch QueryCount() to see whether the answer came from a
 * new read or from the last one. The journal tests write through the log manager and read the rows
 * back in their own transaction. Both fixtures install process-wide callbacks, one for the
 * validity period and one for the active user, and take them out again in TearDown().
 */
#include "DbTestUtil.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/Log/LogMgr.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using DB::CConnectionPool;
using DB::CLastChangesCache;

class LastChangesCacheTest : public ::Test::CDatabaseTest {
protected:
    // The source is static and outlives the cache under test, so a period left installed here
    // would decide how often caches in later tests query.
    void TearDown() override { CLastChangesCache::SetValidTimeSource(nullptr); }
    // Generator names cannot be bound as SQL parameters, so they are joined into the text; pass
    // literals from the tests.
    static void SetGenerator(const char* gen, int value) {
        ::Test::Exec(std::string("alter sequence ") + gen + " restart with " + std::to_string(value));
    }
    // rdb$database holds exactly one row, so the select advances the generator by exactly one
    // step.
    static void Bump(const char* gen) { ::Test::Exec(std::string("select gen_id(") + gen + ", 1) from rdb$database"); }
};

TEST_F(LastChangesCacheTest, AnswersFromAQueryThenWithinTheValidityPeriodWithoutOne) {
    CLastChangesCache::SetValidTimeSource([] { return 3600 * 1000; });  // no expiry during the test
    CLastChangesCache cache;
    EXPECT_TRUE(cache.IsCarsChanged()) << "the first question about a kind";
    EXPECT_EQ(cache.QueryCount(), 1);
    EXPECT_FALSE(cache.IsCarsChanged()) << "after a true answer the generators are read again";
    EXPECT_EQ(cache.QueryCount(), 2);
    EXPECT_FALSE(cache.IsCarsChanged());
    EXPECT_EQ(cache.QueryCount(), 2) << "within the validity period: no query";

    Bump("GEN_CARS_TABLE_DATA_VERSION");
    EXPECT_FALSE(cache.IsCarsChanged()) << "the change is not seen before the period ends";
    EXPECT_TRUE(cache.IsMapsChanged()) << "first question about maps";
    EXPECT_EQ(cache.QueryCount(), 2) << "served by the last read";
}

TEST_F(LastChangesCacheTest, ReadForOneKindServesTheOthers) {
    CLastChangesCache::SetValidTimeSource([] { return 0; });
    CLastChangesCache cache;
    // The first question about a kind is answered with "changed", so cars and sessions are both
    // asked once to use that answer up. The false that follows proves the baseline is set before
    // the generator moves.
    cache.IsCarsChanged();
    EXPECT_FALSE(cache.IsCarsChanged());
    cache.IsSessionsChanged();
    EXPECT_FALSE(cache.IsSessionsChanged());
    Bump("GEN_CARS_TABLE_DATA_VERSION");
    const int reads = cache.QueryCount();
    EXPECT_FALSE(cache.IsSessionsChanged());
    EXPECT_EQ(cache.QueryCount(), reads + 1) << "validity 0: every question reads";
    // The longer period applies at once to the read already made. The cars question below
    // therefore issues no query, yet reports the move that the sessions question happened to
    // fetch.
    CLastChangesCache::SetValidTimeSource([] { return 3600 * 1000; });
    EXPECT_TRUE(cache.IsCarsChanged()) << "seen by the read made for sessions";
    EXPECT_EQ(cache.QueryCount(), reads + 1);
}

TEST_F(LastChangesCacheTest, GeneratorSetBackCountsAsAChange) {
    CLastChangesCache::SetValidTimeSource([] { return 0; });
    SetGenerator("GEN_REPORTS_TABLE_DATA_VERSION", 50);
    CLastChangesCache cache;
    cache.IsReportsChanged();
    EXPECT_FALSE(cache.IsReportsChanged());
    // Going from 50 to 10 must count: the comparison is for a different value, not for a greater
    // one, as after a restore or a manual reset.
    SetGenerator("GEN_REPORTS_TABLE_DATA_VERSION", 10);
    EXPECT_TRUE(cache.IsReportsChanged());
}

// Has no base class; IsSessionsChanged() accepts it for its IsChanged() member alone. The counter
// shows whether the list was consulted at all.
struct SFakeSessions {
    bool changed;
    int asked = 0;
    bool IsChanged() {
        ++asked;
        return changed;
    }
};

TEST_F(LastChangesCacheTest, SessionsListDecidesWhenTheGeneratorMoved) {
    CLastChangesCache::SetValidTimeSource([] { return 0; });
    CLastChangesCache cache;
    SFakeSessions unchanged{false};
    EXPECT_FALSE(cache.IsSessionsChanged(&unchanged)) << "generator moved (first question), list unchanged";
    EXPECT_EQ(unchanged.asked, 1);
    EXPECT_FALSE(cache.IsSessionsChanged(&unchanged));
    EXPECT_EQ(unchanged.asked, 1) << "the list is asked only when the generator moved";
    Bump("GEN_SESSIONS_TABLE_DATA_VERSION");
    SFakeSessions changed{true};
    EXPECT_TRUE(cache.IsSessionsChanged(&changed));
}

TEST_F(LastChangesCacheTest, TwoCachesEachReportTheChangeOnce) {
    CLastChangesCache::SetValidTimeSource([] { return 0; });
    // Each cache remembers the generator values for itself, so a true answer from one does not use
    // up the change for the other.
    CLastChangesCache a, b;
    a.IsStateChanged();
    b.IsStateChanged();
    Bump("GEN_STATE_DATA_VERSION");
    EXPECT_TRUE(a.IsStateChanged());
    EXPECT_TRUE(b.IsStateChanged());
    EXPECT_FALSE(a.IsStateChanged());
    EXPECT_FALSE(b.IsStateChanged());
}

class ActionJournalTest : public ::Test::CDatabaseTest {
protected:
    // Without this, the lambda returning 42 would go on naming the user for journal rows written
    // by later tests.
    void TearDown() override { Log::CLogMgr::SetActiveUserSource(nullptr); }
    struct SEntry {
        int id;
        int user;
        int type;
        std::string text;
    };
    // Reads in a separate transaction, so it finds just what WriteUserAction() has already
    // committed. Rows are copied out before the commit, which ends the cursor, and IDs break ties
    // between entries with equal times.
    static std::vector<SEntry> Entries() {
        auto c = CConnectionPool::Instance().Connection();
        auto t = c->ReadTransaction(false);
        TIBSQL q(t->IBTransaction());
        q.SetSQL("select IDs, UserId, ActionType, Descript from ActionJournal order by ActionTime, IDs");
        std::vector<SEntry> out;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            out.push_back(
                {q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(), q.Fields(3).AsString()});
        }
        t->Commit();
        return out;
    }
};

TEST_F(ActionJournalTest, RowsCarryTheUserAndDescriptionsCutToThirtyThousandCharacters) {
    Log::CLogMgr::SetActiveUserSource([] { return 42; });
    std::string longText;
    // Letters of one and two bytes alternate so that a limit counted in bytes would show. Index
    // 30000 is even, so the text ends in a two-byte letter: 45002 bytes in all, 45000 after the
    // cut to 30000 characters.
    for (int i = 0; i < 30001; ++i) longText += (i % 2 ? "z" : "ж");
    Log::CLogMgr::Instance().WriteUserAction(1, "Вход в программу с компьютера host");
    Log::CLogMgr::Instance().WriteUserAction(600, longText);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].user, 42);
    EXPECT_EQ(entries[0].type, 1);
    EXPECT_EQ(entries[0].text, "Вход в программу с компьютера host");
    EXPECT_LT(entries[0].id, entries[1].id);
    EXPECT_EQ(entries[1].text, longText.substr(0, longText.size() - 2)) << "the last code point (two bytes) is cut";
}

}  // namespace
