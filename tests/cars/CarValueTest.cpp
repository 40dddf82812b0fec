// The car value: display name, copying and moving of its trackers list, and the comparisons
// that must not reach the database.
#include "domain/cars/Car.h"
#include "domain/trackers/TorvelsRef.h"

#include <gtest/gtest.h>

using Car::CCar;

namespace {

CCar MakeCar(int id, const std::string& name, const std::string& number)
{
    CCar c(id);
    c.SetName(name);
    c.SetNumber(number);
    return c;
}

TEST(CarValue, FullName)
{
    EXPECT_EQ(MakeCar(1, "КамАЗ", "").FullName(), "КамАЗ");
    EXPECT_EQ(MakeCar(1, "КамАЗ", "А123ВС").FullName(), "КамАЗ (А123ВС)");
    EXPECT_EQ(CCar().Id(), -1);
}

TEST(CarValue, MoveHandsTheTrackersListOver)
{
    CCar a = MakeCar(5, "a", "");
    CCar b = MakeCar(6, "b", "");
    Torvel::CTorvelsRef* listOfA = a.Torvels();
    b.Torvels();
    b = std::move(a);
    EXPECT_EQ(b.Torvels(), listOfA);
    EXPECT_EQ(b.Id(), 5);
    EXPECT_FALSE(a.HasTorvels());
    // The source makes a fresh list for its own id when used again.
    EXPECT_NE(a.Torvels(), listOfA);
    EXPECT_EQ(a.Torvels()->CarIdFilter(), 5);
}

TEST(CarValue, CopyCarriesTrackersAndLeavesSourceIntact)
{
    CCar a = MakeCar(5, "a", "n");
    Torvel::CTorvelsRef* listOfA = a.Torvels();
    CCar b(a);
    EXPECT_TRUE(b.HasTorvels());
    EXPECT_NE(b.Torvels(), listOfA);
    EXPECT_EQ(a.Torvels(), listOfA);
    EXPECT_EQ(b.Torvels()->CarIdFilter(), 5);

    CCar c = MakeCar(9, "c", "");
    c = a;
    EXPECT_EQ(c.Id(), 5);
    EXPECT_EQ(a.Torvels(), listOfA);
    EXPECT_TRUE(c.HasTorvels());
}

TEST(CarValue, ListIsBoundToIdAtCreation)
{
    CCar a(5);
    a.Torvels();
    a.SetId(6);
    EXPECT_EQ(a.Torvels()->CarIdFilter(), 5);
}

// No database is configured for these: a comparison that read trackers would fail.
TEST(CarValue, DifferenceInFieldsComparesWithoutDatabase)
{
    EXPECT_NE(MakeCar(1, "a", "x"), MakeCar(1, "a", "y"));
    EXPECT_NE(MakeCar(1, "a", "x"), MakeCar(1, "b", "x"));
    EXPECT_NE(MakeCar(1, "a", "x"), MakeCar(2, "a", "x"));
}

}  // namespace
