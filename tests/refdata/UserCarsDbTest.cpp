// The cars a user may see: the user's stored filter (base 1600) beside the owner's filters,
// the window of the last N days, and the user active at each load.
#include "domain/carfilter/CarFilter.h"
#include "domain/carfilter/UserCarsRef.h"
#include "domain/cars/CarsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "platform/ibx/IBSQL.h"
#include "tests/refdata/RefDbHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Car::CCarFilter;
using Car::CUserCarsRef;

namespace {

class UserCarsDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        RefTest::Exec("delete from DataSessions");
        RefTest::Exec("delete from UserParams");
        RefTest::Exec("delete from Cars");
        for (const char* name : {"Alpha", "Alps", "Beta"}) {
            Car::CCar car;
            car.SetName(name);
            Car::CCarsRef cars;
            cars.InsertItem(car);
            m_Ids[name] = car.Id();
        }
    }

    static void StoreFilter(int userId, const CCarFilter& filter) {
        Config::CConfigMgr::Instance().SetUserParams(userId, CUserCarsRef::UserFilterKey, filter.Params(), nullptr);
    }

    static CCarFilter NameFilter(const std::string& pattern) {
        CCarFilter f;
        f.SetNamePattern(pattern);
        return f;
    }

    static std::vector<std::string> Names(Car::CCarsRef& cars) {
        cars.Refresh();
        std::vector<std::string> names;
        for (auto it = cars.Begin(); it != cars.End(); ++it) names.push_back(it->Name());
        return names;
    }

    void AddSession(const std::string& car, System::TDateTime first, System::TDateTime last) {
        static int id = 0;
        DB::InWritePlain([&](TIBTransaction* tr) {
            TIBSQL s(tr);
            s.SetSQL(
                "insert into DataSessions (IDs, DeviceId, CarId, FirstDate, LastDate) values (:IDs, 0, :CarId, :F, "
                ":L)");
            s.ParamByName("IDs").SetAsInteger(++id);
            s.ParamByName("CarId").SetAsInteger(m_Ids.at(car));
            s.ParamByName("F").SetAsDateTime(first);
            s.ParamByName("L").SetAsDateTime(last);
            s.ExecQuery();
        });
    }

    std::map<std::string, int> m_Ids;
};

TEST_F(UserCarsDb, UserWithoutFilterSeesEveryCar) {
    CUserCarsRef cars(10);
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Alpha", "Alps", "Beta"}));
}

TEST_F(UserCarsDb, OwnFilterAndUserFilterBothApply) {
    StoreFilter(11, NameFilter("al*"));
    CUserCarsRef cars(11);
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Alpha", "Alps"}));
    cars.SetFilter(1500, NameFilter("*a"));
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Alpha"}));

    // A filter changed in administration takes effect at the next load.
    StoreFilter(11, NameFilter("*"));
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(UserCarsDb, LastDaysWindow) {
    const System::TDateTime today = Helper::DatePart(Helper::Now());
    const System::TDateTime windowStart = today - 3;
    AddSession("Alpha", windowStart - 5, windowStart);                           // ends right at the start
    AddSession("Alps", windowStart - 5, windowStart - 0.0000001);                // ends just before
    AddSession("Beta", today + Helper::EncodeTime(23, 59, 59, 0), today + 1.5);  // starts late today

    CCarFilter present;
    present.SetDateActive(true);
    present.SetDateMode(2);
    present.SetSubDate(3);
    present.SetMustExists(true);
    StoreFilter(12, present);
    CUserCarsRef cars(12);
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Alpha", "Beta"}));

    CCarFilter absent = present;
    absent.SetMustExists(false);
    StoreFilter(12, absent);
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Alps"}));

    // A fixed period.
    CCarFilter fixed;
    fixed.SetDateActive(true);
    fixed.SetDateMode(1);
    fixed.SetPeriod(windowStart - 6, windowStart - 1);
    StoreFilter(12, fixed);
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Alpha", "Alps"}));
}

TEST_F(UserCarsDb, ActiveUserIsReadAtEachLoad) {
    StoreFilter(21, NameFilter("Beta"));
    StoreFilter(22, NameFilter("Alp*"));
    Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser(21, "first"));
    CUserCarsRef cars(-1);
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Beta"}));
    Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser(22, "second"));
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Alpha", "Alps"}));
    EXPECT_EQ(cars.UserId(), 22);
    // A list built for a named user keeps that user.
    CUserCarsRef named(21);
    EXPECT_EQ(Names(named), (std::vector<std::string>{"Beta"}));
}

// A stored pattern that does not compile lets no car through, whatever the negation or the
// logic would make of a test that matches nothing, and the load says so.
TEST_F(UserCarsDb, BadStoredPatternLetsNoCarThroughAndIsSaid) {
    CCarFilter orNote = NameFilter("(");
    orNote.SetLogicAnd(false);
    orNote.SetDescriptPattern("");  // every note: the OR alone would pass each car
    CCarFilter notName = NameFilter("Alp(s");
    notName.SetNotName(true);  // "кроме": a test matching nothing would pass every car
    CCarFilter badNote;
    badNote.SetDescriptPattern("[(");
    CCarFilter badServer;
    badServer.SetServerPattern("(*");
    const struct {
        const char* Name;
        CCarFilter Filter;
    } rows[] = {{"bad name OR any note", orNote},
                {"bad name with кроме", notName},
                {"bad note", badNote},
                {"bad server", badServer}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        StoreFilter(30, r.Filter);
        CUserCarsRef cars(30);
        try {
            cars.Refresh();
            ADD_FAILURE() << "the load passed";
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith(Car::CarFilterError));
        }
        EXPECT_FALSE(cars.IsLoaded());
        EXPECT_THROW(cars.ById(m_Ids.at("Beta")), std::exception) << "no car is reached through the list";
    }
    // Mended, the same list shows the user's cars again.
    StoreFilter(30, NameFilter("Alp*"));
    CUserCarsRef cars(30);
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"Alpha", "Alps"}));
}

}  // namespace
