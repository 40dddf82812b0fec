// A car or user parameter reaches the cache and the observers only once its write committed: a
// write whose commit the database refuses leaves the cache as it was, tells nobody, and the same
// value tried again is stored. The refusal is the database's own: a commit trigger that refuses
// transactions which wrote a parameter while the test asks it to.
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ConfigObserver.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using Test::Exec;
using Test::Scalar;

class CNotices : public Config::IConfigObserver {
public:
    int Changed = 0;
    bool Throw = false;
    void OnConfigChanged() override {
        ++Changed;
        if (Throw) throw std::runtime_error("observer failed");
    }
    void OnConfigBeginUpdate() override {}
    void OnConfigEndUpdate() override {}
};

class StoredDataWhole : public Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        Exec("delete from CarParams");
        Exec("delete from UserParams");
        Exec("create table CommitRefusals (Refuse integer)");
        Exec("create exception CommitRefused 'the test refuses this commit'");
        for (const char* table : {"CarParams", "UserParams"})
            Exec(std::string("create trigger ") + table + "Written for " + table +
                 " after insert or update or delete as begin rdb$set_context('USER_TRANSACTION', 'ParamWritten', '1'); "
                 "end");
        Exec(
            "create trigger RefuseParamCommits on transaction commit as begin "
            "if (rdb$get_context('USER_TRANSACTION', 'ParamWritten') = '1' and "
            "exists(select 1 from CommitRefusals)) then exception CommitRefused; end");
        mgr.SetCacheEnabled(true);
        mgr.AddObserver(&notices);
    }
    void TearDown() override {
        mgr.RemoveObserver(&notices);
        Exec("drop trigger RefuseParamCommits");
        Exec("drop trigger CarParamsWritten");
        Exec("drop trigger UserParamsWritten");
        Exec("drop exception CommitRefused");
        Exec("drop table CommitRefusals");
    }

    Config::CConfigMgr mgr;
    CNotices notices;
};

struct ParamCase {
    const char* Name;
    std::function<void(Config::CConfigMgr&, const std::string&)> Write;
    std::function<std::string(Config::CConfigMgr&)> Read;  // through the cache
    const char* Stored;                                     // the stored value
};

const ParamCase kCases[] = {
    {"car parameter", [](Config::CConfigMgr& m, const std::string& v) { m.SetCarParam(7, 12, v, -1); },
     [](Config::CConfigMgr& m) { return m.CarParam(7, 12, "none", -1); },
     "select ParamValue from CarParams where CarId = 7 and ParamIdx = 12 and UserId = -1"},
    {"user parameter", [](Config::CConfigMgr& m, const std::string& v) { m.SetUserParam(3, 2201, v); },
     [](Config::CConfigMgr& m) {
         const Config::CStoredParams range = m.UserParams(3, 2200);
         const auto it = range.find(1);
         return it == range.end() ? std::string("none") : it->second;
     },
     "select ParamValue from UserParams where UserId = 3 and ParamIdx = 2201"},
};

TEST_F(StoredDataWhole, AParameterWriteWhoseCommitFailsLeavesTheCacheAsItWas) {
    for (const ParamCase& c : kCases) {
        c.Write(mgr, "80.000000");
        ASSERT_EQ(c.Read(mgr), "80.000000") << c.Name << ": read once, now in the cache";
        const int told = notices.Changed;

        Exec("insert into CommitRefusals values (1)");
        EXPECT_ANY_THROW(c.Write(mgr, "95.000000")) << c.Name;
        EXPECT_EQ(Scalar(c.Stored), "80.000000") << c.Name << ": rolled back";
        EXPECT_EQ(c.Read(mgr), "80.000000") << c.Name << ": the cache holds what is stored";
        EXPECT_EQ(notices.Changed, told) << c.Name << ": nobody told of a change that did not happen";

        // The operator tries the same value again once the database takes it.
        Exec("delete from CommitRefusals");
        c.Write(mgr, "95.000000");
        EXPECT_EQ(Scalar(c.Stored), "95.000000") << c.Name << ": the second try is written";
        EXPECT_EQ(c.Read(mgr), "95.000000") << c.Name;
        EXPECT_EQ(notices.Changed, told + 1) << c.Name;
    }
}

// A cleared car parameter likewise: told, and gone from the cache, only once its delete committed.
TEST_F(StoredDataWhole, AClearedCarParameterIsToldOnlyOnceItsDeleteCommitted) {
    const char* stored = "select count(*) from CarParams where CarId = 7 and ParamIdx = 12";
    mgr.SetCarParam(7, 12, "80.000000", -1);
    ASSERT_EQ(mgr.CarParam(7, 12, "none", -1), "80.000000");
    const int told = notices.Changed;

    Exec("insert into CommitRefusals values (1)");
    EXPECT_ANY_THROW(mgr.ClearCarParam(7, 12));
    EXPECT_EQ(Scalar(stored), "1") << "rolled back";
    EXPECT_EQ(mgr.CarParam(7, 12, "none", -1), "80.000000");
    EXPECT_EQ(notices.Changed, told) << "told of a clear that did not happen";

    Exec("delete from CommitRefusals");
    mgr.ClearCarParam(7, 12);
    EXPECT_EQ(Scalar(stored), "0");
    EXPECT_EQ(mgr.CarParam(7, 12, "none", -1), "none");
    EXPECT_EQ(notices.Changed, told + 1);
}

// An observer that fails after the write: the value is stored, and the cache says so.
TEST_F(StoredDataWhole, AFailingObserverLeavesTheCacheAsStored) {
    for (const ParamCase& c : kCases) {
        c.Write(mgr, "80.000000");
        ASSERT_EQ(c.Read(mgr), "80.000000") << c.Name;
        notices.Throw = true;
        EXPECT_ANY_THROW(c.Write(mgr, "95.000000")) << c.Name << ": the observer's error reaches the writer";
        notices.Throw = false;
        EXPECT_EQ(c.Read(mgr), Scalar(c.Stored)) << c.Name;
    }
}

}  // namespace
