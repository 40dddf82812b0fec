// Car tasks: the zone test, and the task lists on the database (overlap of the period with
// both ends included, corners as stored, the list's car).
#include "domain/tasks/CarTask.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/refdata/RefDbHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using Car::CCarTask;
using Car::CCarTasksRef;

namespace {

// Corners are paired by index: (0,0), (0,10), (10,10), (10,0) as latitude and longitude, walking
// round the square.
CCarTask Square() {
    CCarTask task;
    task.SetLatitudes({0, 0, 10, 10});
    task.SetLongitudes({0, 10, 10, 0});
    return task;
}

struct InsideRow {
    const char* label;
    double latitude;
    double longitude;
    bool inside;
};

class TaskZone : public ::testing::TestWithParam<InsideRow> {};

TEST_P(TaskZone, IsInside) {
    const InsideRow& row = GetParam();
    EXPECT_EQ(Square().IsInside(row.latitude, row.longitude), row.inside);
}

// The zone owns its north and east edges but not its south and west ones. A corner needs both of
// its edges, so of the four only the north-east one is inside.
const InsideRow kInsideRows[] = {
    {"Centre", 5, 5, true},           {"WestEdge", 5, 0, false},         {"SouthEdge", 0, 5, false},
    {"EastEdge", 5, 10, true},        {"NorthEdge", 10, 5, true},        {"NorthEastCorner", 10, 10, true},
    {"SouthWestCorner", 0, 0, false}, {"SouthEastCorner", 0, 10, false}, {"NorthWestCorner", 10, 0, false},
    {"EastOutside", 5, 11, false},    {"NorthOutside", 11, 5, false},    {"SouthOutside", -1, 5, false},
    {"WestOutside", 5, -1, false},
};

INSTANTIATE_TEST_SUITE_P(CarTask, TaskZone, ::testing::ValuesIn(kInsideRows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CarTask, DegenerateZonesHoldNothing) {
    CCarTask task;
    EXPECT_FALSE(task.IsInside(0, 0));
    // Two corners make only a segment. The point (5, 5) lies on it and is still not inside.
    task.SetLatitudes({0, 10});
    task.SetLongitudes({0, 10});
    EXPECT_FALSE(task.IsInside(5, 5));
    // Only the corners both vectors have count.
    task.SetLatitudes({0, 0, 10, 10});
    task.SetLongitudes({0, 10});
    EXPECT_FALSE(task.IsInside(5, 5));
    // A triangle.
    task.SetLongitudes({0, 10, 10});
    task.SetLatitudes({0, 0, 10});
    // The corners are (0,0), (0,10) and (10,10), so the zone lies where longitude exceeds
    // latitude: (2, 8) is in it and (8, 2) is across the diagonal.
    EXPECT_TRUE(task.IsInside(2, 8));
    EXPECT_FALSE(task.IsInside(8, 2));
}

class CarTasksDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        // The tests compare whole lists, including that of all cars, so leftover rows would break
        // them.
        RefTest::Exec("delete from Tasks");
    }

    static const System::TDateTime kFrom;
    static const System::TDateTime kTo;

    // The task gets its car from the list it is inserted through, and InsertToDB writes the new id
    // back into it. The list's period does not restrict inserts: tasks outside it are added this
    // way too.
    static int Add(int carId, const std::string& name, System::TDateTime from, System::TDateTime to) {
        CCarTask task = Square();
        task.SetName(name);
        task.SetValidFrom(from);
        task.SetValidTo(to);
        CCarTasksRef list(carId, kFrom, kTo);
        list.InsertToDB(&task);
        return task.Id();
    }

    static std::vector<std::string> Names(CCarTasksRef& list) {
        std::vector<std::string> names;
        for (auto it = list.Begin(); it != list.End(); ++it) names.push_back(it->Name());
        return names;
    }
};

const System::TDateTime CarTasksDb::kFrom = Helper::EncodeDate(2025, 5, 10);
const System::TDateTime CarTasksDb::kTo = Helper::EncodeDate(2025, 5, 20);

TEST_F(CarTasksDb, OverlapIncludesBothEnds) {
    Add(1, "ends-at-from", kFrom - 3, kFrom);
    Add(1, "starts-at-to", kTo, kTo + 3);
    // 0.001 of a day is 86.4 seconds, just enough to miss the period.
    Add(1, "before", kFrom - 3, kFrom - 0.001);
    Add(1, "after", kTo + 0.001, kTo + 3);
    Add(1, "around", kFrom - 30, kTo + 30);
    Add(2, "other-car", kFrom, kTo);

    CCarTasksRef car1(1, kFrom, kTo);
    EXPECT_EQ(Names(car1), (std::vector<std::string>{"around", "ends-at-from", "starts-at-to"}));
    CCarTasksRef all(kFrom, kTo);
    // The order is by car first and then by name; by name alone "other-car" would come before
    // "starts-at-to".
    EXPECT_EQ(Names(all), (std::vector<std::string>{"around", "ends-at-from", "starts-at-to", "other-car"}));
}

TEST_F(CarTasksDb, StoredCornersNameAndCar) {
    CCarTask task(-1);
    task.SetCarId(-1);
    task.SetName(std::string(300, 'z'));
    task.SetValidFrom(kFrom);
    task.SetValidTo(kTo);
    // Four corners are stored whatever the vectors hold: three latitudes are filled up with a 0,
    // and five longitudes lose the last one.
    task.SetLatitudes({1, 2, 3});
    task.SetLongitudes({4, 5, 6, 7, 8});
    CCarTasksRef list(42, kFrom, kTo);
    list.InsertToDB(&task);
    ASSERT_NE(task.Id(), -1);

    CCarTasksRef reread(42, kFrom, kTo);
    const CCarTask stored = reread.ById(task.Id());
    EXPECT_EQ(stored.CarId(), 42);
    EXPECT_EQ(stored.Name(), std::string(256, 'z'));
    EXPECT_EQ(stored.Latitudes(), (std::vector<double>{1, 2, 3, 0}));
    EXPECT_EQ(stored.Longitudes(), (std::vector<double>{4, 5, 6, 7}));
    // The test sets none of the next three values; they are what a newly inserted task is stored
    // with.
    EXPECT_EQ(stored.State(), 2);
    EXPECT_EQ(stored.DonePoint(), 0);
    EXPECT_EQ(stored.DoneTime(), Helper::EncodeDate(9999, 1, 1));

    CCarTask changed = stored;
    changed.SetName("новое");
    changed.SetLatitudes({9, 9, 9, 9});
    // Unlike an insert, an update does not hand the task over to the list's car: it goes through
    // the list of car 7 and the task stays with car 42.
    CCarTasksRef(7, kFrom, kTo).UpdateDB(changed);
    const CCarTask after = CCarTasksRef(42, kFrom, kTo).ById(task.Id());
    EXPECT_EQ(after.Name(), "новое");
    EXPECT_EQ(after.Latitudes(), (std::vector<double>{9, 9, 9, 9}));
    EXPECT_EQ(after.CarId(), 42);
}

}  // namespace
