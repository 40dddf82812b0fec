// The stored form of user messages, alone and through the user parameters of a fixture database.
#include "station/admin/UserMessageParams.h"

#include "foundation/Config/ConfigMgr.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using Secure::CUserMessageParams;

struct RestoreRow {
    const char* name;
    // Rows by key: 1 is the text, 2 the id and 3 the period.
    Config::CStoredParams stored;
    std::string message;
    int id, period;
};

class MessageRestore : public ::testing::TestWithParam<RestoreRow> {};

TEST_P(MessageRestore, Reads) {
    const RestoreRow& row = GetParam();
    CUserMessageParams p;
    // Puts a text, an id and a period in first, so a row with missing keys shows that RestoreState
    // resets them instead of keeping the earlier values.
    p.SetMessage("earlier", 60);
    p.RestoreState(row.stored);
    EXPECT_EQ(p.Message(), row.message);
    EXPECT_EQ(p.Id(), row.id);
    EXPECT_EQ(p.Period(), row.period);
}

// A missing period reads as -1, but one that is present and not a number reads as 0. Numbers are
// read from the front, after any blanks: "42abc" gives 42 and " -60 min" gives -60.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageRestore,
    ::testing::Values(RestoreRow{"NoRows", {}, "", 0, -1},
                      RestoreRow{
                          "All", {{1, "Привет\r\nвсем"}, {2, "-123456"}, {3, "180"}}, "Привет\r\nвсем", -123456, 180},
                      RestoreRow{"NotNumbers", {{2, "abc"}, {3, "x60"}}, "", 0, 0},
                      RestoreRow{"LeadingDigits", {{2, "42abc"}, {3, " -60 min"}}, "", 42, -60},
                      RestoreRow{"OnlyPeriod", {{3, "1"}}, "", 0, 1}),
    [](const ::testing::TestParamInfo<RestoreRow>& info) { return std::string(info.param.name); });

TEST(UserMessageParams, DefaultsAndIds) {
    CUserMessageParams p;
    EXPECT_EQ(p.Params(), (Config::CStoredParams{{1, ""}, {2, "0"}, {3, "-1"}}));
    p.SetMessage("текст", 60);
    const int first = p.Id();
    CUserMessageParams same = p;
    same.SetMessage("текст", -60);  // the period alone keeps the id
    EXPECT_EQ(same.Id(), first);
    EXPECT_TRUE(same != p);
    CUserMessageParams changed = p;
    changed.SetMessage("текст!", 60);  // a changed text gets a new id, even at once
    EXPECT_NE(changed.Id(), first);
    CUserMessageParams back;
    back.RestoreState(p.Params());
    EXPECT_TRUE(back == p);
}

class UserMessageParamsDb : public ::Test::CDatabaseTest {};

TEST_F(UserMessageParamsDb, LongTextComesBackCutTo256CodePoints) {
    std::string text;
    // Mixes one-byte and two-byte characters: 300 code points take 450 bytes in UTF-8. The
    // expected 256 take 384 bytes, so a cut at 256 bytes would fail the test.
    for (int i = 0; i < 300; ++i) text += (i % 2 ? "ж" : "z");
    CUserMessageParams p;
    p.SetMessage(text, 360);
    auto& mgr = Config::CConfigMgr::Instance();
    mgr.SetUserParams(5, CUserMessageParams::UserMessageBase, p.Params(), nullptr);
    // Stored for the same user after the first message, so the checks below would show it if the
    // two bases shared a key and one overwrote the other.
    mgr.SetUserParams(5, CUserMessageParams::ReplMessageBase, CUserMessageParams().Params(), nullptr);
    CUserMessageParams back;
    back.RestoreState(mgr.UserParams(5, CUserMessageParams::UserMessageBase));
    std::string expected;
    for (int i = 0; i < 256; ++i) expected += (i % 2 ? "ж" : "z");
    EXPECT_EQ(back.Message(), expected);
    EXPECT_EQ(back.Id(), p.Id());
    EXPECT_EQ(back.Period(), 360);
    CUserMessageParams repl;
    repl.RestoreState(mgr.UserParams(5, CUserMessageParams::ReplMessageBase));
    EXPECT_TRUE(repl == CUserMessageParams());
    CUserMessageParams none;
    // User 6 has nothing stored, and restoring from no rows gives the default state.
    none.RestoreState(mgr.UserParams(6, CUserMessageParams::UserMessageBase));
    EXPECT_TRUE(none == CUserMessageParams());
}

}  // namespace
