// Travel sheets on the database: one car's sheets only, their order, the stored name length,
// the id of a new sheet, and that a failed insert leaves the sheet unstored.
#include "domain/travelsheets/TravelSheetsRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/refdata/RefDbHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using TravelSheet::CTravelSheet;
using TravelSheet::CTravelSheetsRef;

namespace {

// Puts travel sheets through CTravelSheetsRef into the test database, each test starting from an
// empty TravelSheets table. Add stores a sheet through a short-lived list for its car, and the
// tests then build new lists to read the rows back. Periods are given as day offsets from the
// fixed day kDay, so 1.5 means noon of the day after it.
class TravelSheetsDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        RefTest::Exec("delete from TravelSheets");
    }

    // InsertToDB gets the sheet by pointer and replaces its -1 with the new id, so the returned
    // copy can be looked up by Id() later.
    static CTravelSheet Add(int carId, const std::string& name, double from, double to) {
        CTravelSheet sheet(-1);
        sheet.SetName(name);
        sheet.SetPeriod(kDay + from, kDay + to);
        sheet.SetCarId(carId);
        sheet.SetTravelId(3);
        CTravelSheetsRef(carId).InsertToDB(&sheet);
        return sheet;
    }

    static const System::TDateTime kDay;
};

const System::TDateTime TravelSheetsDb::kDay = Helper::EncodeDate(2025, 6, 1);

// Rows sort by start, then end, then name: "d" starts on day 0, "c" ends at 1.5 before the others'
// 2, and "a" and "b" tie on the period.
TEST_F(TravelSheetsDb, OneCarsSheetsInPeriodThenNameOrder) {
    Add(1, "b", 1, 2);
    Add(1, "a", 1, 2);
    Add(1, "c", 1, 1.5);
    Add(1, "d", 0, 5);
    Add(2, "other", 0, 1);
    Add(-999, "all?", 0, 1);

    CTravelSheetsRef sheets(1);
    std::vector<std::string> names;
    for (auto it = sheets.Begin(); it != sheets.End(); ++it) names.push_back(it->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"d", "c", "a", "b"}));
    EXPECT_EQ(CTravelSheetsRef(7).Count(), 0);
    // -999 is matched like another car id: one sheet comes back, not all six.
    EXPECT_EQ(CTravelSheetsRef(-999).Count(), 1);
}

TEST_F(TravelSheetsDb, WritesEveryColumn) {
    CTravelSheet sheet = Add(4, std::string(300, 'n'), 0.25, 0.75);
    ASSERT_NE(sheet.Id(), -1);
    CTravelSheetsRef sheets(4);
    const CTravelSheet stored = sheets.ById(sheet.Id());
    // 300 characters went in; the name is cut to 256 and the insert still succeeds.
    EXPECT_EQ(stored.Name(), std::string(256, 'n'));
    EXPECT_NEAR(stored.FromDate(), kDay + 0.25, 1e-9);
    EXPECT_NEAR(stored.ToDate(), kDay + 0.75, 1e-9);
    EXPECT_EQ(stored.TravelId(), 3);

    CTravelSheet moved = stored;
    moved.SetCarId(5);
    moved.SetTravelId(8);
    moved.SetName("перенесён");
    // The list was built for car 4, yet the row takes the car id held by the sheet, which moves it
    // to car 5.
    sheets.UpdateDB(moved);
    EXPECT_EQ(CTravelSheetsRef(4).Count(), 0);
    const CTravelSheet after = CTravelSheetsRef(5).ById(sheet.Id());
    EXPECT_EQ(after.Name(), "перенесён");
    EXPECT_EQ(after.TravelId(), 8);

    sheets.RemoveFromDB(after);
    EXPECT_EQ(RefTest::Count("from TravelSheets"), 0);
}

TEST_F(TravelSheetsDb, FailedInsertLeavesTheSheetUnstored) {
    RefTest::FailInsertsWhen("TravelSheets", "1 = 1");
    CTravelSheet sheet(-1);
    sheet.SetCarId(1);
    EXPECT_ANY_THROW(CTravelSheetsRef(1).InsertToDB(&sheet));
    RefTest::StopFailingInserts("TravelSheets");
    // The id stays -1, so a caller can still tell that the sheet has no row.
    EXPECT_EQ(sheet.Id(), -1);
}

}  // namespace
