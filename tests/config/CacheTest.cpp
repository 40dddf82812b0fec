// The parameter cache against an injected clock: freshness, the switch, whole ranges.
#include "foundation/Config/ConfigMgr.h"

#include <gtest/gtest.h>

namespace {

using Config::CStoredParams;

// Tests the parameter cache by moving a clock by hand, with no database involved. The fixture
// gives the manager a clock that reads its own field, so a test ages entries by adding to that
// field between a store and a lookup. Times are in days, hence a minute is 1/1440.
constexpr double kMinute = 1.0 / 1440.0;
constexpr double kSecond = kMinute / 60.0;

class ParamCache : public ::testing::Test {
protected:
    void SetUp() override {
        // Captures the fixture, not the value, so each later change of now is seen by the manager
        // at once.
        mgr.SetClock([this] { return System::TDateTime(now); });
        mgr.SetCacheEnabled(true);
    }

    Config::CConfigMgr mgr;
    double now = 46000.5;
};

struct AgeRow {
    const char* name;
    double age;
    bool hit;
};

TEST_F(ParamCache, EntriesLiveFiveMinutes) {
    // The rows stay one second to either side of the limit, so rounding of the day fractions
    // cannot decide the result.
    const AgeRow rows[] = {
        {"fresh", 0.0, true},
        {"4:59", 4 * kMinute + 59 * kSecond, true},
        {"5:01", 5 * kMinute + 1 * kSecond, false},
    };
    for (const AgeRow& r : rows) {
        const double stored = now;
        // Stores the same key again for each row, which restarts its age; the ages therefore do
        // not add up over the loop.
        mgr.StoreCarParamInCache(1, -1, 12, "90.000000", false);
        mgr.StoreUserParamInCache(7, 2201, "1");
        now = stored + r.age;
        std::string value;
        bool present = false;
        EXPECT_EQ(mgr.FindCarParamInCache(1, -1, 12, value, present), r.hit) << r.name;
        if (r.hit) {
            EXPECT_EQ(value, "90.000000");
            EXPECT_TRUE(present);
        }
    }
}

TEST_F(ParamCache, SwitchGovernsLookupsAndCarStores) {
    std::string value;
    bool present;
    mgr.SetCacheEnabled(false);
    mgr.StoreCarParamInCache(1, -1, 12, "a", false);
    mgr.SetCacheEnabled(true);
    EXPECT_FALSE(mgr.FindCarParamInCache(1, -1, 12, value, present)) << "not stored while off";

    mgr.StoreCarParamInCache(1, -1, 12, "b", false);
    mgr.SetCacheEnabled(false);
    EXPECT_FALSE(mgr.FindCarParamInCache(1, -1, 12, value, present));
    // Three minutes pass while the cache is off, still within the five, so "b" must be found
    // again.
    now += 3 * kMinute;
    mgr.SetCacheEnabled(true);
    EXPECT_TRUE(mgr.FindCarParamInCache(1, -1, 12, value, present)) << "kept while off";
    EXPECT_EQ(value, "b");
}

TEST_F(ParamCache, NoFallbackBetweenUsers) {
    std::string value;
    bool present;
    mgr.StoreCarParamInCache(1, -1, 13, "5.000000", false);
    // The value was stored for user -1; asking for user 5 has to miss.
    EXPECT_FALSE(mgr.FindCarParamInCache(1, 5, 13, value, present));
}

TEST_F(ParamCache, CarRangeNeedsAWholeReadAndAllEntriesFresh) {
    CStoredParams range;
    mgr.StoreCarParamInCache(1, -1, 1001, "x", false);
    EXPECT_FALSE(mgr.FindCarParamsInCache(1, -1, 1000, range)) << "single values are no range";

    // The last argument marks the value as part of a whole range read, which the single store
    // above lacked.
    mgr.StoreCarParamInCache(1, -1, 1001, "x", true);
    now += 2 * kMinute;
    mgr.StoreCarParamInCache(1, -1, 1002, "y", true);
    mgr.StoreCarParamInCache(1, -1, 1100, "other range", true);
    ASSERT_TRUE(mgr.FindCarParamsInCache(1, -1, 1000, range));
    // Keys come back relative to the start of the range, 1001 as 1, and index 1100 already falls
    // outside it.
    EXPECT_EQ(range, (CStoredParams{{1, "x"}, {2, "y"}}));

    // 1001 is now 5:01 old and 1002 only 3:01; one stale entry is enough to refuse the whole
    // range.
    now += 3 * kMinute + kSecond;  // 1001 is stale now, 1002 is not
    EXPECT_FALSE(mgr.FindCarParamsInCache(1, -1, 1000, range));
}

TEST_F(ParamCache, UserRangeAnswersOnlyAfterAWholeRead) {
    CStoredParams range;
    mgr.StoreUserParamInCache(7, 2201, "1");
    EXPECT_FALSE(mgr.FindUserParamsInCache(7, 2200, range)) << "one written value must not stand for the whole range";
}

}  // namespace
