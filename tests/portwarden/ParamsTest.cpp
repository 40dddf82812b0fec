/*
 * Checks how the file server's and the updater's settings become numbered texts and are read back
 * from them. Both classes work on a map from parameter number to text, so no database is needed.
 * The tests cover the defaults, a round trip through Params, the reading of odd texts, and the
 * comparison, in which a time counts without its date.
 */
#include "foundation/Config/ParamText.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "portwarden/settings/FileServerParams.h"
#include "portwarden/updater/ServerUpdaterParams.h"

#include <gtest/gtest.h>

TEST(FileServerParams, DefaultsAreStoredInTheReceivingServersForms) {
    const Config::CStoredParams expected{{1, "16"}, {2, "5853"}, {3, "1000"}, {4, "0:00:00"}, {5, "5854"}, {6, "0"}};
    EXPECT_EQ(CFileServerParams().Params(), expected);
    CFileServerParams p;
    // Merging an empty map must leave every default in place.
    p.MergeParams({});
    EXPECT_EQ(p.Params(), expected);
}

TEST(FileServerParams, RoundTripAndReadingRules) {
    CFileServerParams p;
    p.m_Port = 7000;
    p.m_Timeout = 2500;
    p.m_TR102Port = 7001;
    p.m_LogMessages = true;
    p.m_Key1 = 3;
    p.m_Time = Helper::EncodeTime(13, 45, 10, 0);
    CFileServerParams back;
    back.RestoreState(p.Params());
    EXPECT_EQ(back, p);
    EXPECT_EQ(p.Params().at(4), "13:45:10");

    struct Row {
        const char* name;
        Config::CStoredParams stored;
        int port;
        bool log;
    };
    for (const Row& r : std::vector<Row>{{"log 0 is false", {{6, "0"}}, 5853, false},
                                         {"any other integer is true", {{6, "7"}}, 5853, true},
                                         {"not a number is false", {{6, "yes"}}, 5853, false},
                                         {"port not a number reads 0", {{2, "abc"}}, 0, false}}) {
        // Each row starts from the defaults and stores one parameter, so the other one checked
        // must keep its default. A bad port does not fall back to 5853: it reads 0.
        CFileServerParams q;
        q.MergeParams(r.stored);
        EXPECT_EQ(q.m_Port, r.port) << r.name;
        EXPECT_EQ(q.m_LogMessages, r.log) << r.name;
    }
}

TEST(FileServerParams, EqualityLooksAtTheTimeOfDayOnly) {
    CFileServerParams a, b;
    // The whole part counts days and the fraction is the time: 10.25 and 0.25 are both 06:00,
    // while 0.26 is 06:14:24.
    a.m_Time = 10.25;  // 06:00 of some day
    b.m_Time = 0.25;
    EXPECT_TRUE(a == b);
    b.m_Time = 0.26;
    EXPECT_TRUE(a != b);
    b = a;
    b.m_Key1 = 17;
    EXPECT_TRUE(a != b);
}

TEST(ServerUpdaterParams, DefaultsAndStoredTexts) {
    const Alg::CServerUpdaterParams d;
    const Config::CStoredParams stored = d.Params();
    EXPECT_EQ(stored.at(1), "0");  // off unless turned on
    // Day 0 of TDateTime is 30.12.1899, so a time without a date is stored under that day.
    EXPECT_EQ(stored.at(2), "30.12.1899 23:00:00");
    EXPECT_EQ(stored.at(3), TORVEL_UPDATE_SERVER);
    EXPECT_EQ(stored.at(4), "0");
    EXPECT_EQ(stored.at(5), "");
    EXPECT_EQ(stored.at(6), "-1");
    EXPECT_EQ(Alg::CServerUpdaterParams(Config::CStoredParams{}), d);
}

TEST(ServerUpdaterParams, RoundTripAndTimeOfDayEquality) {
    Alg::CServerUpdaterParams p;
    p.AutoUpdateServer = true;
    p.UpdateTime = 46000.0 + Helper::EncodeTime(4, 30, 0, 0).Val;
    p.UpdateServer = "https://updates.example";
    p.UseProxy = true;
    p.HTTPProxy = "proxy.local";
    p.HTTPPort = 3128;
    const Alg::CServerUpdaterParams back(p.Params());
    EXPECT_EQ(back, p);
    // Equality skips the date, so the day, 46000, needs this check of its own.
    EXPECT_DOUBLE_EQ(back.UpdateTime.Val, p.UpdateTime.Val);

    Alg::CServerUpdaterParams other = p;
    other.UpdateTime = Helper::EncodeTime(4, 30, 0, 0);  // another date, same time of day
    EXPECT_TRUE(other == p);
    other.UpdateTime = Helper::EncodeTime(4, 30, 0, 1);
    EXPECT_TRUE(other != p);
    other = p;
    other.UpdateServer = "https://Updates.example";  // case counts
    EXPECT_TRUE(other != p);
}

TEST(ServerUpdaterParams, TimeStoredAsPlainNumberIsReadAsDays) {
    // 0.5 is half a day, 12:00.
    const Alg::CServerUpdaterParams p(Config::CStoredParams{{2, "0.5"}});
    EXPECT_TRUE(Helper::IsSameTimeOfDay(p.UpdateTime, Helper::EncodeTime(12, 0, 0, 0)));
}
