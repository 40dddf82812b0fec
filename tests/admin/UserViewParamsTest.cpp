// The user view parameters' edge cases the configuration tests leave open: the bool keys as
// integers, highlighting off at 00:00 and back, and an unchanged save that writes nothing.
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/UserViewParams.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(UserViewParamsKeys, BoolKeysReadAsNonZeroIntegers) {
    const struct {
        const char* text;
        bool value;
    } rows[] = {{"0", false}, {"1", true}, {"2", true}, {"-1", true}, {"x", false}, {"", false}, {"1abc", true}};
    for (const auto& row : rows) {
        Config::CUserViewParams p;
        // One text goes into all three bool keys. It is read as an integer from the front, so
        // "1abc" is 1 and true, while "x" and an empty text are 0 and false.
        p.RestoreState({{1, row.text}, {3, row.text}, {4, row.text}});
        EXPECT_EQ(p.ShowReplServer, row.value) << row.text;
        EXPECT_EQ(p.SelectCompleteTasks, row.value) << row.text;
        EXPECT_EQ(p.OnceShowCompleteTasks, row.value) << row.text;
    }
    Config::CUserViewParams missing;
    // Set to true first, to show that a missing key resets the switch to false.
    missing.ShowReplServer = true;
    missing.RestoreState({{3, "1"}});
    EXPECT_FALSE(missing.ShowReplServer);
}

TEST(UserViewParamsKeys, OffAtMidnightStoresMinusOneAndReadsBackUncheckedAtMidnight) {
    Config::CUserViewParams p;
    const double threshold = 0.0;  // the time picker at 00:00
    // Off is stored as the negated time less one whole day, since -0 alone could not be told from
    // 0. Day 0 of TDateTime is 30.12.1899, so -1 is the day before.
    p.ReplDisconnectTime = -threshold - 1;
    EXPECT_EQ(p.Params().at(2), "29.12.1899");
    Config::CUserViewParams back;
    back.RestoreState(p.Params());
    EXPECT_DOUBLE_EQ(back.ReplDisconnectTime.Val, -1.0);
    EXPECT_FALSE(back.ReplDisconnectTime.Val >= 0);  // the box
    // The absolute value is 1.0, a whole day, and its time part is 00:00 again.
    EXPECT_DOUBLE_EQ(Helper::TimePart(System::TDateTime(std::fabs(back.ReplDisconnectTime.Val))).Val, 0.0);
}

class UserViewParamsDb : public ::Test::CDatabaseTest {};

TEST_F(UserViewParamsDb, SavingUnchangedParametersWritesNothing) {
    ::Test::Exec("delete from UserParams");
    // The catalogue holds the name in upper case. The check lets the test run again on a database
    // that already has the table and its trigger.
    if (::Test::Count("from rdb$relations where rdb$relation_name = 'USERPARAMSWRITES'") == 0) {
        ::Test::Exec("create table UserParamsWrites (n integer)");
        ::Test::Exec(
            "create trigger UserParamsWritten for UserParams after insert or update or delete as begin "
            "insert into UserParamsWrites (n) values (1); end");
    }
    auto& mgr = Config::CConfigMgr::Instance();
    Config::CUserViewParams p;
    p.ShowReplServer = true;
    // Off, with 02:00 kept as the time: -2/24 - 1 is about -1.083.
    p.ReplDisconnectTime = -2.0 / 24 - 1;
    mgr.SaveUserParams(9, 2200, p, nullptr);
    ::Test::Exec("delete from UserParamsWrites");
    Config::CUserViewParams loaded;
    loaded.RestoreState(mgr.UserParams(9, 2200));
    Config::CUserViewParams same = loaded;
    // The last argument is the state to compare with; nothing differs, so no row is touched.
    mgr.SaveUserParams(9, 2200, same, &loaded);
    EXPECT_EQ(::Test::Count("from UserParamsWrites"), 0);
    same.SelectCompleteTasks = true;
    mgr.SaveUserParams(9, 2200, same, &loaded);
    // The trigger fires once for each row written, so 1 means that only the changed key was saved.
    EXPECT_EQ(::Test::Count("from UserParamsWrites"), 1);
}

}  // namespace
