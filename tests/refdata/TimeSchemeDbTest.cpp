// Time schemes: the shift around a moment for the schemes of the table below, and saving a
// whole scheme as one transaction.
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/refdata/RefDbHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using TimeScheme::CTimeScheme;

namespace {

System::TDateTime H(int hour, int minute = 0, int second = 0) {
    return Helper::EncodeTime(hour, minute, second, 0);
}

const System::TDateTime kDay = Helper::EncodeDate(2025, 3, 10);

struct ShiftRow {
    const char* label;
    std::vector<System::TDateTime> starts;
    System::TDateTime moment;  // relative to kDay
    System::TDateTime begin;   // relative to kDay
    System::TDateTime end;     // relative to kDay
};

class TimeSchemeDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        RefTest::Exec("delete from TimeSchemes");
    }
};

TEST_F(TimeSchemeDb, ShiftAroundAMoment) {
    const ShiftRow rows[] = {
        {"OneStartAfter", {H(8)}, H(10), H(8), 1 + H(8)},
        {"OneStartBefore", {H(8)}, H(7), -1 + H(8), H(8)},
        {"OneStartExactly", {H(8)}, H(8), H(8), 1 + H(8)},
        {"TwoStartsEvening", {H(8), H(20)}, H(21), H(20), 1 + H(8)},
        {"TwoStartsNight", {H(8), H(20)}, H(3), -1 + H(20), H(8)},
        {"TwoStartsAtEvening", {H(8), H(20)}, H(20), H(20), 1 + H(8)},
        {"TwoStartsJustBefore", {H(8), H(20)}, H(19, 59, 59), H(8), H(20)},
        {"MidnightStart", {H(0)}, 0, 0, 1},
        {"SameTimeTwiceDay", {H(8), H(8), H(20)}, H(10), H(8), H(20)},
        {"SameTimeTwiceNight", {H(8), H(8), H(20)}, H(7), -1 + H(20), H(8)},
        // A start stored with a date counts by its time of day only.
        {"StartWithADate", {Helper::EncodeDate(2001, 1, 1) + H(6)}, H(5), -1 + H(6), H(6)},
    };
    int carId = 100;
    for (const ShiftRow& row : rows) {
        SCOPED_TRACE(row.label);
        CTimeScheme scheme(++carId);
        scheme.SaveScheme(row.starts);
        const System::TDateTime moment = kDay + row.moment;
        EXPECT_NEAR(scheme.PeriodBegin(moment), kDay + row.begin, 1e-9);
        EXPECT_NEAR(scheme.PeriodEnd(moment), kDay + row.end, 1e-9);
    }
}

TEST_F(TimeSchemeDb, EmptySchemeAndRereadAfterRemoveAll) {
    CTimeScheme scheme(7);
    EXPECT_EQ(scheme.PeriodBegin(kDay + H(12)), 0.0);
    EXPECT_EQ(scheme.PeriodEnd(kDay + H(12)), Helper::EncodeDate(9999, 1, 1));

    TimeScheme::CTimeItem item(H(9), 555);
    scheme.InsertToDB(&item);
    EXPECT_NE(item.Id(), 555);
    EXPECT_EQ(RefTest::Scalar("select CarId from TimeSchemes where IDs = " + std::to_string(item.Id())), "7");
    // Still the loaded empty list until it is read again.
    EXPECT_EQ(scheme.PeriodBegin(kDay + H(12)), 0.0);
    scheme.Refresh();
    EXPECT_NEAR(scheme.PeriodBegin(kDay + H(12)), kDay + H(9), 1e-9);
    scheme.RemoveAllFromDB();
    EXPECT_EQ(scheme.PeriodBegin(kDay + H(12)), 0.0);
    EXPECT_EQ(RefTest::Count("from TimeSchemes where CarId = 7"), 0);
}

TEST_F(TimeSchemeDb, FailedSaveKeepsTheOldScheme) {
    CTimeScheme scheme(9);
    scheme.SaveScheme({H(8), H(20)});
    ASSERT_NEAR(scheme.PeriodBegin(kDay + H(21)), kDay + H(20), 1e-9);

    // The second start time of the new scheme is refused by the database.
    RefTest::FailInsertsWhen("TimeSchemes", "extract(hour from NEW.BeginTime) = 13");
    EXPECT_ANY_THROW(scheme.SaveScheme({H(6), H(13), H(22)}));
    RefTest::StopFailingInserts("TimeSchemes");

    EXPECT_EQ(RefTest::Count("from TimeSchemes where CarId = 9"), 2);
    EXPECT_NEAR(scheme.PeriodBegin(kDay + H(21)), kDay + H(20), 1e-9);
    EXPECT_NEAR(scheme.PeriodEnd(kDay + H(7)), kDay + H(8), 1e-9);

    // A failed single insert leaves the item without a new id.
    RefTest::FailInsertsWhen("TimeSchemes", "1 = 1");
    TimeScheme::CTimeItem item(H(1), -1);
    EXPECT_ANY_THROW(scheme.InsertToDB(&item));
    RefTest::StopFailingInserts("TimeSchemes");
    EXPECT_EQ(item.Id(), -1);
}

}  // namespace
