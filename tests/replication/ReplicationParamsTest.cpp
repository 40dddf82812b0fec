/*
 * Checks how replication settings become a map of numbered texts and are read back. Params()
 * writes the map and RestoreState() reads it: key 11 holds the number of servers, keys 12 to 61
 * hold up to fifty entries, and an older set of keys describing a single server is read when no
 * list is stored. Each entry is itself one comma-separated text, made by ToText() and parsed by
 * FromText(). The last test leaves the settings and works on database rows kept per server
 * address.
 */
#include "domain/replication/ReplicationParams.h"

#include "foundation/Config/ParamText.h"
#include "foundation/DB/DBFrame.h"
#include "platform/system/Exception.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using Replication::CReplicationParams;
using CServer = CReplicationParams::CServerParams;

namespace {

// The flag and the numbers all differ from a new entry's defaults (port 5853, 30 days, flags -1,
// version -1, priority 3), so a field lost on the way shows up. The flags 0x2B are the 43 written
// in the text rows further down.
CServer Entry(const std::string& descript, const std::string& password = "pw") {
    CServer s;
    s.m_Enabled = true;
    s.m_Descript = descript;
    s.m_Server = "10.0.0.1";
    s.m_Port = 6000;
    s.m_Login = "user";
    s.m_Password = password;
    s.m_RecvDays = 12;
    s.m_RecvFlags = 0x2B;
    s.m_Version = 2;
    s.m_Priority = 4;
    return s;
}

CReplicationParams Restored(const Config::CStoredParams& stored) {
    CReplicationParams p;
    p.MergeParams(stored);
    return p;
}

}  // namespace

TEST(ReplicationParams, EmptyMapGivesDefaultsAndOneEntryFromTheOlderKeys) {
    CReplicationParams p;
    p.RestoreState({});
    EXPECT_EQ(p.m_PollPeriod, 300);
    EXPECT_FALSE(p.m_UseProxy);
    EXPECT_EQ(p.m_ProxyServer, "");
    EXPECT_EQ(p.m_ProxyPort, 81);
    ASSERT_EQ(p.m_Servers.size(), 1u);
    const CServer& s = p.m_Servers[0];
    EXPECT_FALSE(s.m_Enabled);
    EXPECT_EQ(s.m_Server, TORVEL_REPL_DEFAULT_SERVER);
    // The description repeats the address here, while a bare CServer has an empty one: it is
    // filled in when the entry is built from the older keys.
    EXPECT_EQ(s.m_Descript, TORVEL_REPL_DEFAULT_SERVER);
    EXPECT_EQ(s.m_Port, 5853);
    EXPECT_EQ(s.m_Login, TORVEL_REPL_DEFAULT_LOGIN);
    EXPECT_EQ(s.m_Password, TORVEL_REPL_DEFAULT_PASSWORD);
    EXPECT_EQ(s.m_RecvDays, 30);
    EXPECT_EQ(s.m_RecvFlags, -1);
    EXPECT_EQ(s.m_Version, -1);
    EXPECT_EQ(s.m_Priority, 3);
}

TEST(ReplicationParams, OlderSingleServerKeysAreReadWhenNoListIsStored) {
    CReplicationParams p;
    // A count of zero in key 11 means no list, so the single-server keys are used: 1 switches the
    // entry on, 2 gives the address and also the description, 3 the port and 10 the flags.
    p.RestoreState({{11, "0.000000"}, {1, "1"}, {2, "old.host"}, {3, "777"}, {4, "l"}, {5, "p"}, {9, "5"}, {10, "3"}});
    ASSERT_EQ(p.m_Servers.size(), 1u);
    EXPECT_TRUE(p.m_Servers[0].m_Enabled);
    EXPECT_EQ(p.m_Servers[0].m_Descript, "old.host");
    EXPECT_EQ(p.m_Servers[0].m_Port, 777);
    EXPECT_EQ(p.m_Servers[0].m_RecvFlags, 3);
    // Saving converts to the list form and drops the older keys, so they cannot compete with the
    // list on the next load.
    const auto stored = p.Params();
    for (int oldKey : {1, 2, 3, 4, 5, 9, 10}) EXPECT_EQ(stored.count(oldKey), 0u) << oldKey;
}

TEST(ReplicationParams, KeyTwelveWithoutCountRestoresThatEntry) {
    CReplicationParams p;
    // Key 11 is missing, yet an entry under key 12 is taken as a list of one and wins over the
    // older keys.
    p.RestoreState({{12, Entry("one").ToText()}});
    ASSERT_EQ(p.m_Servers.size(), 1u);
    EXPECT_EQ(p.m_Servers[0], Entry("one"));
}

TEST(ReplicationParams, FiftyFiveEntriesStoreTheCountButOnlyFiftyTexts) {
    CReplicationParams p;
    for (int i = 0; i < 55; ++i) p.m_Servers.push_back(Entry("s" + std::to_string(i)));
    const auto stored = p.Params();
    // Entry i goes to key 12 + i, so the fiftieth lands on 61. A fifty-first would overwrite key
    // 62, which belongs to the proxy flag; the count still says 55.
    EXPECT_EQ(stored.at(11), "55.000000");
    EXPECT_EQ(stored.count(61), 1u);
    EXPECT_EQ(stored.count(62), 1u);  // the proxy flag, not an entry
    EXPECT_EQ(stored.at(62), "0");
    const CReplicationParams back = Restored(stored);
    // Reading limits the stored 55 to 50, so s49 is the last to return and s50 to s54 are lost.
    ASSERT_EQ(back.m_Servers.size(), 50u);
    EXPECT_EQ(back.m_Servers[49].m_Descript, "s49");
}

TEST(ReplicationParams, NegativeCountRestoresFiftyEntriesWithDefaultsWhereMissing) {
    CReplicationParams p;
    // A negative count is read as the full fifty. Only key 12 has a text, so the other 49 come out
    // as default entries.
    p.RestoreState({{11, "-1"}, {12, Entry("first").ToText()}});
    ASSERT_EQ(p.m_Servers.size(), 50u);
    EXPECT_EQ(p.m_Servers[0].m_Descript, "first");
    EXPECT_EQ(p.m_Servers[1], CServer());
}

TEST(ReplicationParams, EntryTextForms) {
    struct Row {
        const char* name;
        std::string text;
        CServer expected;
    };
    CServer base = Entry("x");
    CServer seven = base;
    seven.m_RecvFlags = -1;
    seven.m_Version = -1;
    seven.m_Priority = 3;
    CServer fraction = base;
    fraction.m_Port = 6000;
    // Seven fields are the least accepted: with six the whole text is ignored, even the fields
    // that are there. Fractions are cut, 6000.75 to 6000 and 12.9 to 12. 4294967295 is 2^32 - 1,
    // all 32 bits set, which reads as -1 in a signed field.
    const std::vector<Row> rows{
        {"seven fields keep the defaults of the rest", "1,x,10.0.0.1,6000,user,pw,12", seven},
        {"six fields leave a default entry", "1,x,10.0.0.1,6000,user,pw", CServer()},
        {"real port and days cut to whole numbers", "1,x,10.0.0.1,6000.75,user,pw,12.9,43,2,4", fraction},
        {"all bits as unsigned read back as -1", "1,x,10.0.0.1,6000,user,pw,12,4294967295,2,4",
         [&] { CServer s = base; s.m_RecvFlags = -1; return s; }()},
    };
    for (const Row& row : rows) {
        CServer s;
        s.FromText(row.text);
        EXPECT_EQ(s, row.expected) << row.name;
    }
}

TEST(ReplicationParams, QuotedFieldsRoundTrip) {
    // The separator, the quote character, an empty text and non-ASCII letters each have to
    // survive, and the password puts a blank, a comma and a quote into one field.
    for (const std::string& descript : {std::string("a, b"), std::string("with \"quote\""), std::string(""),
                                       std::string("Удалённый сервер 1")}) {
        CServer s = Entry(descript, "p w,\"");
        const std::string text = s.ToText();
        CServer back;
        back.FromText(text);
        EXPECT_EQ(back, s) << text;
    }
    CServer empty = Entry("");
    // An empty field is written as nothing between two commas, without quotes, whereas a blank
    // inside a field is enough to bring quotes on.
    EXPECT_NE(empty.ToText().find(",,"), std::string::npos);
    EXPECT_EQ(Entry("a b").ToText().substr(0, 8), "1,\"a b\",");
    // Of the two fields that default to -1, the flags are written unsigned as 4294967295 and the
    // version keeps its sign.
    EXPECT_EQ(CServer().ToText(), std::string("0,,") + TORVEL_REPL_DEFAULT_SERVER + ",5853," + TORVEL_REPL_DEFAULT_LOGIN +
                                      "," + TORVEL_REPL_DEFAULT_PASSWORD + ",30,4294967295,-1,3");
}

TEST(ReplicationParams, RoundTripKeepsEveryFieldAndLeavesExtra) {
    CReplicationParams p;
    p.m_PollPeriod = -120;
    p.m_UseProxy = true;
    p.m_ProxyServer = "socks.local";
    p.m_ProxyPort = 1080;
    p.m_Servers = {Entry("a"), Entry("b", "")};
    CReplicationParams back;
    // Set before the restore and absent from the stored map, so it must still be 17 afterwards.
    // The equality above it cannot show this, because it ignores m_Extra.
    back.m_Extra = 17;
    back.RestoreState(p.Params());
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.m_Servers, p.m_Servers);
    EXPECT_EQ(back.m_Extra, 17);
}

TEST(ReplicationParams, EqualityIgnoresExtraButSeesEveryServerField) {
    CReplicationParams a, b;
    a.m_Servers = b.m_Servers = {Entry("a")};
    b.m_Extra = 5;
    EXPECT_TRUE(a == b);
    b.m_Servers[0].m_Priority = 5;
    EXPECT_TRUE(a != b);
}

class ReplFilesCountTest : public Test::CDatabaseTest {};

TEST_F(ReplFilesCountTest, ClearsOnlyThatServersRows) {
    DB::InWritePlain([](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL("insert into ReplLastFiles (ServerAddress, CarId, LastFileId) values (:S, :C, 1)");
        // Car 1 appears under both hosts, so clearing by car instead of by address would give a
        // different count. Two of the three rows belong to a.host, which leaves one.
        for (auto [s, c] : {std::pair{"a.host", 1}, {"a.host", 2}, {"b.host", 1}}) {
            sql.ParamByName("S").SetAsString(s);
            sql.ParamByName("C").SetAsInteger(c);
            sql.ExecQuery();
        }
    });
    Replication::ClearServerFilesCount("a.host");
    int left = 0;
    DB::InReadPlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL("select count(*) from ReplLastFiles");
        sql.ExecQuery();
        left = sql.Fields(0).AsInteger();
    });
    EXPECT_EQ(left, 1);
}
