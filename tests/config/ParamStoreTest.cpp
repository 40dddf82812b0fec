// Car and user parameters on a fresh embedded database, through the configuration manager.
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ConfigObserver.h"
#include "foundation/Config/GraphColors.h"
#include "foundation/Config/UserViewParams.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/system/Exception.h"
#include "platform/ibx/IBQuery.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using Config::CStoredParams;

// Time is counted in days here, so one minute is 1/1440. The tests use these steps around a cache
// life of five minutes: 4:59 is 299 seconds, 5:01 is 301.
constexpr double kMinute = 1.0 / 1440.0;
constexpr double kSecond = kMinute / 60.0;

using Test::Exec;
using Test::Scalar;

int RowCount(const std::string& table) {
    return static_cast<int>(Test::Count("from " + table));
}

class CountingObserver : public Config::IConfigObserver {
public:
    int changed = 0, begins = 0, ends = 0;
    bool changedAfterEnd = false;
    void OnConfigChanged() override {
        ++changed;
        // Overwritten at each notice, so it describes the latest one: true when at least one
        // OnConfigEndUpdate came before it.
        changedAfterEnd = ends > 0;
    }
    void OnConfigBeginUpdate() override { ++begins; }
    void OnConfigEndUpdate() override { ++ends; }
};

// Each test gets a manager, an observer registered with it and a clock moved by hand. Tests write
// through the manager or, with Exec, straight into the tables past its cache, then compare its
// answers, the stored rows and the notice count. User -1 stands for the all-users value.
class ParamStore : public Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        // The base SetUp has to run first because these statements need its database. Both tables
        // must start empty, since tests check absolute row counts.
        Exec("delete from CarParams");
        Exec("delete from UserParams");
        // The lambda reads the member at each call, so assigning to now moves the manager's time
        // at once, with no waiting.
        mgr.SetClock([this] { return System::TDateTime(now); });
        mgr.AddObserver(&observer);
    }
    // Members are destroyed in reverse order, the observer before the manager. Taking it off here
    // ends the link while both are alive.
    void TearDown() override { mgr.RemoveObserver(&observer); }

    Config::CConfigMgr mgr;
    CountingObserver observer;
    double now = 46000.5;
};

TEST_F(ParamStore, OwnValueBeatsTheAllUsersValue) {
    for (bool caching : {false, true}) {
        mgr.SetCacheEnabled(caching);
        mgr.SetCarParam(1, 13, "5.000000", -1);
        mgr.SetCarParam(1, 13, "7.000000", 7);
        EXPECT_EQ(mgr.CarParam(1, 13, "d", 7), "7.000000") << caching;
        EXPECT_EQ(mgr.CarParam(1, 13, "d", 8), "5.000000") << caching;
        EXPECT_EQ(mgr.CarParam(1, 13, "d", -1), "5.000000") << caching;
        EXPECT_EQ(mgr.CarMapId(1, 7), 7);
        mgr.SetActiveUserId(7);
        EXPECT_EQ(mgr.CarMapId(1, 0), 7) << "user 0 is the active user";
        Exec("delete from CarParams");
        // The delete went past the manager, so a cached value could outlive it. Six minutes exceed
        // the five-minute life, and nothing remembered in the first pass can answer in the second.
        now += 6 * kMinute;
    }
}

TEST_F(ParamStore, EqualValueWritesNothingAndNotifiesNobody) {
    mgr.SetCarParam(1, 12, "90.000000", -1);
    mgr.SetUserParams(7, 2200, {{1, "1"}}, nullptr);
    // gen_id with a step of 0 reads the generator without advancing it. An equal value afterwards
    // shows that no new row id was drawn, which a row count alone would not show.
    const std::string nextId = Scalar("select gen_id(CarParamsIdGen, 0) from rdb$database");
    observer.changed = 0;
    mgr.SetCarParam(1, 12, "90.000000", -1);
    // The all-users value is what user 7 sees: no own row is written for him.
    mgr.SetCarParam(1, 12, "90.000000", 7);
    // No row exists for this flag, so it already reads false; setting false must not create one.
    mgr.SetStationary(1, false);
    EXPECT_EQ(observer.changed, 0);
    EXPECT_EQ(Scalar("select gen_id(CarParamsIdGen, 0) from rdb$database"), nextId);
    EXPECT_EQ(RowCount("CarParams"), 1);

    const CStoredParams same{{1, "1"}};
    // Base 2200 plus key 1 is index 2201, the row written above. The single value brings no notice
    // of its own, so the one counted belongs to the range as a whole.
    mgr.SetUserParams(7, 2200, same, &same);
    EXPECT_EQ(observer.changed, 1) << "an unchanged range still notifies once";
    EXPECT_EQ(RowCount("UserParams"), 1);
}

TEST_F(ParamStore, LongValuesAreCutToCharactersNotBytes) {
    std::string value;
    // "Ж" takes two bytes in UTF-8: 300 characters make 600 bytes, and the 256 kept in the column
    // make 512. A cut at 256 bytes would leave just 128 characters.
    for (int i = 0; i < 300; ++i) value += "Ж";
    mgr.SetCacheEnabled(true);
    mgr.SetCarParam(1, 50, value, -1);
    mgr.SetUserParam(7, 2250, value);
    EXPECT_EQ(Scalar("select char_length(ParamValue) from CarParams"), "256");
    EXPECT_EQ(Scalar("select char_length(ParamValue) from UserParams"), "256");
    EXPECT_EQ(Scalar("select ParamValue from CarParams"), value.substr(0, 512));

    EXPECT_EQ(mgr.CarParam(1, 50, "", -1), value) << "a fresh entry holds the full text";
    const int writes = observer.changed;
    // Compared with the cached full text the value is unchanged, although the row holds a shorter
    // one, so no write follows.
    mgr.SetCarParam(1, 50, value, -1);
    EXPECT_EQ(observer.changed, writes);

    // One second past the cache life, the next read loads the 256 stored characters, and the same
    // 300-character value then counts as a change.
    now += 5 * kMinute + kSecond;
    EXPECT_EQ(mgr.CarParam(1, 50, "", -1), value.substr(0, 512)) << "after expiry the stored text";
    mgr.SetCarParam(1, 50, value, -1);
    EXPECT_EQ(observer.changed, writes + 1) << "differs from the stored text, so it writes again";
}

struct AccessorRow {
    const char* name;
    const char* setup;  // statement run before the read, or null
    std::function<std::string(Config::CConfigMgr&)> read;
    const char* expected;
};

TEST_F(ParamStore, TypedAccessorsAndTheirDefaults) {
    const AccessorRow rows[] = {
        {"max speed without row", nullptr, [](auto& m) { return std::to_string(m.MaxSpeed(1)); }, "180.000000"},
        {"max speed stored", "insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 12, '95.500000', -1)",
         [](auto& m) { return std::to_string(m.MaxSpeed(1)); }, "95.500000"},
        {"map id without row", nullptr, [](auto& m) { return std::to_string(m.CarMapId(1, -1)); }, "100"},
        {"map id zero", "insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 13, '0.000000', -1)",
         [](auto& m) { return std::to_string(m.CarMapId(1, -1)); }, "100"},
        {"map id not a number", "insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 13, 'abc', -1)",
         [](auto& m) { return std::to_string(m.CarMapId(1, -1)); }, "100"},
        {"stationary without row", nullptr, [](auto& m) { return std::to_string(m.IsStationary(1)); }, "0"},
        {"stationary stored", "insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 15, '1.000000', -1)",
         [](auto& m) { return std::to_string(m.IsStationary(1)); }, "1"},
        {"bool with default true", nullptr, [](auto& m) { return std::to_string(m.CarParamAsBool(1, 40, true, -1)); },
         "1"},
    };
    for (const AccessorRow& r : rows) {
        // A row left by the case before would answer for the "without row" cases.
        Exec("delete from CarParams");
        if (r.setup) Exec(r.setup);
        EXPECT_EQ(r.read(mgr), r.expected) << r.name;
    }

    Exec("delete from CarParams");
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 15, '1.000000', -1)");
    mgr.SetStationary(1, false);
    EXPECT_EQ(Scalar("select ParamValue from CarParams where ParamIdx = 15"), "0.000000");
    mgr.SetMaxSpeed(1, 90.0);
    EXPECT_EQ(Scalar("select ParamValue from CarParams where ParamIdx = 12"), "90.000000");
}

TEST_F(ParamStore, CacheHitsAt459AndSeesOtherConnectionsAfter501) {
    mgr.SetCacheEnabled(true);
    mgr.SetCarParam(1, 12, "90.000000", -1);
    mgr.SetUserParam(7, 2201, "1");
    // This read loads the whole range into the cache before the table changes underneath it; the
    // single write above does not do that.
    EXPECT_EQ(mgr.UserParams(7, 2200).at(1), "1");
    const double stored = now;
    // The updates go past the manager on a second thread, and join() has them finished before the
    // clock moves. Each table holds one row, so no condition is needed.
    std::thread([] {
        Exec("update CarParams set ParamValue = '60.000000'");
        Exec("update UserParams set ParamValue = '0'");
    }).join();

    now = stored + 4 * kMinute + 59 * kSecond;
    EXPECT_EQ(mgr.CarParam(1, 12, "", -1), "90.000000");
    EXPECT_EQ(mgr.UserParams(7, 2200).at(1), "1");
    now = stored + 5 * kMinute + 1 * kSecond;
    EXPECT_EQ(mgr.CarParam(1, 12, "", -1), "60.000000");
    EXPECT_EQ(mgr.UserParams(7, 2200).at(1), "0");

    mgr.SetCacheEnabled(false);
    Exec("update CarParams set ParamValue = '30.000000'");
    EXPECT_EQ(mgr.CarParam(1, 12, "", -1), "30.000000") << "caching off reads the database";
}

TEST_F(ParamStore, CachedMissingValueAnswersWithEachCallersDefault) {
    mgr.SetCacheEnabled(true);
    EXPECT_EQ(mgr.CarParam(1, 77, "first", -1), "first");
    // The first read caches the absence of the value, not the text "first"; had the default been
    // kept, this caller would get the other one's answer.
    EXPECT_EQ(mgr.CarParam(1, 77, "second", -1), "second");
    EXPECT_DOUBLE_EQ(mgr.MaxSpeed(2), 180.0);
    EXPECT_EQ(mgr.CarParam(2, 12, "", -1), "") << "not the accessor's default text";
}

TEST_F(ParamStore, RangeReadHoldsOnlyAllUsersValues) {
    // Index 13 has both kinds of row, index 20 just one of user 7. The range gives "5.000000" for
    // 13 and leaves 20 out.
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 13, '5.000000', -1)");
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 13, '99.000000', 7)");
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 20, '3', 7)");
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 21, '4', -1)");
    for (bool caching : {false, true}) {
        mgr.SetCacheEnabled(caching);
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(mgr.CarParams(1, 0), (CStoredParams{{13, "5.000000"}, {21, "4"}})) << caching << pass;
    }
    // Base -1 gives the same keys as base 0, 13 and 21, and not keys shifted by one to 14 and 22.
    EXPECT_EQ(mgr.CarParams(1, -1), (CStoredParams{{13, "5.000000"}, {21, "4"}}));
}

TEST_F(ParamStore, SetCarParamsMakesTheAllUsersRangeEqual) {
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 1001, 'a', -1)");
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 1002, 'b', -1)");
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 1003, 'c', -1)");
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 13, '7.000000', 7)");
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 12, '90.000000', -1)");
    Exec("insert into CarParams values (gen_id(CarParamsIdGen, 1), 1, 12, '70.000000', 7)");
    mgr.SetCacheEnabled(true);

    const std::string id1001 = Scalar("select IDs from CarParams where ParamIdx = 1001");
    // Keys are offsets from the base. Index 1001 already holds "a" and stays, 1002 changes from
    // "b" to "B", and 1003 is missing from the new map and is deleted.
    mgr.SetCarParams(1, 1000, {{1, "a"}, {2, "B"}}, nullptr);
    EXPECT_EQ(mgr.CarParams(1, 1000), (CStoredParams{{1, "a"}, {2, "B"}}));
    EXPECT_EQ(Scalar("select IDs from CarParams where ParamIdx = 1001"), id1001) << "unchanged row not rewritten";
    EXPECT_EQ(observer.changed, 2) << "one delete and one write";

    // The filter settings own base 0 but not the per-user map id of user 7.
    mgr.SetCarParams(1, 0, {{20, "1"}}, nullptr);
    EXPECT_EQ(mgr.CarParam(1, 13, "", 7), "7.000000");
    EXPECT_EQ(mgr.CarParam(1, 12, "gone", -1), "gone");
    EXPECT_EQ(mgr.CarParam(1, 12, "", 7), "70.000000") << "a cleared all-users value keeps user 7's own";
    EXPECT_EQ(mgr.CarParams(1, 0), (CStoredParams{{20, "1"}}));
}

TEST_F(ParamStore, ClearCarParamDropsEveryUsersRowAndCachedIndex) {
    mgr.SetCacheEnabled(true);
    mgr.SetCarParam(1, 40, "1.000000", -1);
    mgr.SetCarParam(1, 40, "0.000000", 7);
    mgr.SetCarParam(2, 40, "1.000000", -1);
    mgr.ClearCarParam(1, 40);
    EXPECT_EQ(RowCount("CarParams"), 1);
    EXPECT_EQ(mgr.CarParam(1, 40, "d", 7), "d");
    // Changed past the manager with the clock standing still: an entry for car 2 that was still
    // cached would answer "1.000000".
    Exec("update CarParams set ParamValue = 'other' where CarId = 2");
    EXPECT_EQ(mgr.CarParam(2, 40, "", -1), "other") << "the index left the cache of every car";
}

TEST_F(ParamStore, UserRangeAfterOneWriteStillReadsTheWholeRange) {
    mgr.SetCacheEnabled(true);
    EXPECT_TRUE(mgr.UserParams(7, 2200).empty());
    EXPECT_TRUE(mgr.UserParams(7, 2200).empty()) << "an empty range read once is served empty";
    // The manager has not seen these two rows. Caching 1903 after its write must not pass for
    // having read the whole range, or the size would be 1 instead of 3.
    Exec("insert into UserParams values (gen_id(UserParamsIdGen, 1), 7, 1901, '255.000000')");
    Exec("insert into UserParams values (gen_id(UserParamsIdGen, 1), 7, 1902, '0.000000')");
    mgr.SetUserParam(7, 1903, "1.000000");
    EXPECT_EQ(mgr.UserParams(7, 1900).size(), 3u);
}

TEST_F(ParamStore, BracketGathersChangesAndClosesOnFailure) {
    {
        Config::CConfigUpdateGuard guard(mgr);
        mgr.SetUserParam(7, 2201, "1");
        mgr.SetCarParam(1, 12, "90.000000", -1);
        mgr.ClearCarParam(1, 12);
        EXPECT_EQ(observer.changed, 0);
    }
    EXPECT_EQ(observer.begins, 1);
    EXPECT_EQ(observer.ends, 1);
    EXPECT_EQ(observer.changed, 1);
    EXPECT_TRUE(observer.changedAfterEnd);

    // The folder does not exist, so saving the view days fails, while the user parameter before it
    // goes to the database and succeeds. One saved change is thus waiting when the exception
    // unwinds the guard.
    Customs::CCustoms unwritable("/nonexistent-folder/Torvel.ini");
    Config::CConfigMgr failing(&unwritable);
    CountingObserver o;
    failing.AddObserver(&o);
    EXPECT_THROW(
        {
            Config::CConfigUpdateGuard guard(failing);
            failing.SetUserParam(7, 2202, "1");
            failing.SetViewDays(10);
        },
        System::Exception);
    EXPECT_EQ(o.ends, 1);
    EXPECT_EQ(o.changed, 1) << "the change saved before the failure is still announced";
    // If the manager still counted the bracket as open after the exception, this notice would be
    // held back.
    failing.SetUserParam(7, 2203, "1");
    EXPECT_EQ(o.changed, 2) << "notices are not swallowed afterwards";
}

struct FailingWrite {
    const char* name;
    const char* constraint;
    std::function<void(Config::CConfigMgr&)> write;
    const char* description;
};

TEST_F(ParamStore, DatabaseErrorsCarryTheOperationsDescription) {
    const FailingWrite rows[] = {
        {"car value", "alter table CarParams add constraint CK_TestCar check (ParamIdx <> 9999)",
         [](auto& m) { m.SetCarParam(1, 9999, "x", -1); }, "Ошибка при изменении параметров машины\r"},
        {"user value", "alter table UserParams add constraint CK_TestUser check (ParamIdx <> 9999)",
         [](auto& m) { m.SetUserParam(7, 9999, "x"); }, "Ошибка при изменении параметров пользователя\r"},
    };
    for (const FailingWrite& r : rows) {
        // The constraint makes the database itself refuse index 9999, so the error comes from a
        // real failed statement.
        Exec(r.constraint);
        try {
            r.write(mgr);
            ADD_FAILURE() << r.name << ": no error";
        } catch (const System::Exception& e) {
            // rfind from position 0 tests for a prefix, so further error text may follow the
            // description.
            EXPECT_EQ(std::string(e.what()).rfind(r.description, 0), 0u) << r.name << ": " << e.what();
        }
        EXPECT_EQ(observer.changed, 0) << r.name;
    }
    Exec("alter table CarParams drop constraint CK_TestCar");
    Exec("alter table UserParams drop constraint CK_TestUser");
    mgr.SetCarParam(1, 9999, "x", -1);
    EXPECT_EQ(observer.changed, 1) << "the manager works on after a failed write";
}

TEST_F(ParamStore, ChartColoursStoreOnlyWhatChanged) {
    mgr.SetActiveUserId(7);
    Config::CGraphColors colors(mgr);
    EXPECT_EQ(colors.Params().at(1), "16777215.000000");
    EXPECT_EQ(colors.Params().at(2), "65535.000000");
    colors.UpdateDB();
    EXPECT_EQ(RowCount("UserParams"), 42);
    EXPECT_EQ(Scalar("select min(ParamIdx) || '-' || max(ParamIdx) from UserParams"), "1901-1942");
    const int notices = observer.changed;
    colors.UpdateDB();
    EXPECT_EQ(observer.changed, notices);

    Config::CGraphColors reloaded(mgr);
    // As a signed 32-bit number 0x8000000F is 2147483663 - 4294967296 = -2147483633. The sign has
    // to survive the text form, or the reload at the end would give another colour.
    reloaded.m_LevelColor = static_cast<int>(0x8000000F);
    reloaded.UpdateDB();
    EXPECT_EQ(Scalar("select ParamValue from UserParams where ParamIdx = 1907"), "-2147483633.000000");
    EXPECT_EQ(observer.changed, notices + 2) << "one row written, then the range notice";
    EXPECT_EQ(Config::CGraphColors(mgr).m_LevelColor, static_cast<int>(0x8000000F));
}

}  // namespace
