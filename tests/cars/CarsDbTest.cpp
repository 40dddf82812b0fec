// The car list on the database: writes, loading under filters, the status queries, reading a
// car by id, comparisons and the tracker that stands for a car, deletion without orphans.
#include "domain/cars/CarsRef.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/cars/DbHelpers.h"
#include "tests/support/TestDatabase.h"

#include "platform/system/Exception.h"

#include <gtest/gtest.h>

using Car::CCar;
using Car::CCarsRef;

namespace {

class CarsDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override
    {
        ::Test::CDatabaseTest::SetUp();
        // Every test starts from an empty fleet.
        CarsTest::Exec("delete from Cars");
    }

    // InsertItem puts the id given by the database into the car, so the returned value can be used
    // to attach trackers or to look the car up.
    static CCar NewCar(const std::string& name, const std::string& number = "")
    {
        CCar c;
        c.SetName(name);
        c.SetNumber(number);
        CCarsRef cars;
        cars.InsertItem(c);
        return c;
    }

    // The parameters are set before InsertItem, so they are stored together with the tracker; the
    // status queries below find them by their numbers. The returned tracker carries its new id.
    static Torvel::CTorvel NewTorvel(int carId, const std::string& name, const std::map<int, std::string>& params = {})
    {
        Torvel::CTorvel t(0);
        t.SetCarId(carId);
        t.SetName(name);
        for (const auto& [i, v] : params)
            t.SetParam(i, v, false);
        Torvel::CTorvelsRef list(carId);
        list.InsertItem(t);
        return t;
    }
};

// Accepts cars by replication server alone; the other conditions stay as the accept-all base
// answers them.
class CServerFilter : public Car::CAcceptAllFilter {
public:
    // The tests pass temporaries to SetFilter, so the list has to keep a clone. A clone made by
    // the base class would lose the IsMatch override and let every car through.
    std::unique_ptr<Car::ICarListFilter> Clone() const override { return std::make_unique<CServerFilter>(*this); }
    bool IsMatch(const CCar&, const std::string& server) const override { return server == "repl1"; }
};

TEST_F(CarsDb, WritesAndLoadsInNameOrder)
{
    const CCar b = NewCar("Бета", "2");
    const CCar a = NewCar("Альфа");
    const CCar longName = NewCar(std::string(300, 'x'));
    EXPECT_GT(a.Id(), 0);
    // A name of 300 characters is cut to 256 on writing and is not refused.
    EXPECT_EQ(CarsTest::Scalar("select char_length(Name) from Cars where IDs = " + std::to_string(longName.Id())), "256");

    // A new list object, so the cars are read from the database and not from the lists that
    // inserted them.
    CCarsRef cars;
    ASSERT_EQ(cars.Count(), 3);
    auto it = cars.Begin();
    EXPECT_EQ((it++)->Id(), longName.Id());  // Latin sorts before Cyrillic
    EXPECT_EQ((it++)->Name(), "Альфа");
    EXPECT_EQ((it++)->Name(), "Бета");

    // ById hands out a copy; changing it does nothing to the stored car until UpdateItem is
    // called.
    CCar changed = cars.ById(b.Id());
    changed.SetNumber("новый");
    cars.UpdateItem(changed);
    EXPECT_EQ(CCarsRef().ById(b.Id()).FullName(), "Бета (новый)");

    // A list built with a car's id holds just that car.
    CCarsRef one(a.Id());
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.Begin()->Id(), a.Id());
    // An unknown id gives a car with id -1 and no exception, so callers have to test the id.
    EXPECT_EQ(cars.ById(12345).Id(), -1);
}

TEST_F(CarsDb, ServerFilterDropsCarsOnItsReplicationServer)
{
    const CCar a = NewCar("a");
    const CCar b = NewCar("b");
    // Parameter 1018 holds the name of the tracker's replication server, which ReplServers reports
    // by car and the list passes to IsMatch.
    NewTorvel(a.Id(), "ta", {{1018, "repl1"}});
    NewTorvel(b.Id(), "tb", {{1018, "repl2"}});
    CCarsRef cars;
    // The value -999 asks for all cars; any real id narrows the map to that car.
    EXPECT_EQ(cars.ReplServers(-999), (std::map<int, std::string>{{a.Id(), "repl1"}, {b.Id(), "repl2"}}));
    EXPECT_EQ(cars.ReplServers(b.Id()), (std::map<int, std::string>{{b.Id(), "repl2"}}));
    cars.SetFilter(1500, CServerFilter());
    ASSERT_EQ(cars.Count(), 1);
    EXPECT_EQ(cars.Begin()->Id(), a.Id());
}

TEST_F(CarsDb, OnlineStateAndReplicationContact)
{
    const CCar a = NewCar("a");
    const CCar b = NewCar("b");
    // Parameter 1004 is the online flag, "1" or "0", and 1019 the time of the last contact as
    // text.
    NewTorvel(a.Id(), "t1", {{1004, "1"}, {1019, "05.03.2014 17:02:09"}});
    NewTorvel(b.Id(), "t2", {{1004, "0"}});
    CCarsRef cars;
    EXPECT_EQ(cars.OnlineStatusMap(), (std::map<int, bool>{{a.Id(), true}, {b.Id(), false}}));
    const auto contact = cars.LastReplConnect();
    // The second car has no contact time, so it is absent from the map and does not appear with a
    // zero date.
    ASSERT_EQ(contact.size(), 1u);
    EXPECT_EQ(Helper::DateTimeToText(contact.at(a.Id())), "05.03.2014 17:02:09");

    // Text that is no date makes the whole call fail, although the first car's time can still be
    // read.
    NewTorvel(b.Id(), "t3", {{1019, "когда-то"}});
    try {
        cars.LastReplConnect();
        FAIL() << "no error";
    } catch (const System::Exception& e) {
        // rfind with position 0 returns 0 just when the message starts with this text; what
        // follows the carriage return is left open.
        EXPECT_EQ(std::string(e.what()).rfind("CCarsRef::LastReplConnect: Ошибка при получении информации о времени "
                                              "связи с сервером репликации\r",
                                              0),
                  0u)
            << e.what();
    }
}

// Reading a car by id hands out a car with the trackers, and the cached car keeps its own.
TEST_F(CarsDb, ByIdLeavesTheCachedCarsTrackers)
{
    const CCar a = NewCar("a");
    NewTorvel(a.Id(), "t1");
    NewTorvel(a.Id(), "t2");
    CCarsRef cars;
    auto cached = cars.Find(a.Id());
    ASSERT_NE(cached, cars.End());
    EXPECT_EQ(cached->Torvels()->Count(), 2);

    CCar copy = cars.ById(a.Id());
    ASSERT_TRUE(copy.HasTorvels());
    // IsLoaded is asked before Count, so that a load on demand could not hide a copy that came
    // without its trackers.
    EXPECT_TRUE(copy.Torvels()->IsLoaded());
    EXPECT_EQ(copy.Torvels()->Count(), 2);
    // Had ById moved the trackers out of the cached car and not copied them, the cached car would
    // be without a list here.
    ASSERT_TRUE(cached->HasTorvels());
    EXPECT_TRUE(cached->Torvels()->IsLoaded());
    EXPECT_EQ(cached->Torvels()->Count(), 2);
}

TEST_F(CarsDb, EqualityReadsTrackers)
{
    const CCar a = NewCar("a", "n");
    NewTorvel(a.Id(), "t1");
    NewTorvel(a.Id(), "t2");
    CCar first = a;
    // Refresh reads the trackers now, fixing this car's list at two before the third tracker is
    // added.
    first.Torvels()->Refresh();
    NewTorvel(a.Id(), "t3");
    CCar second = a;
    second.Torvels()->Refresh();
    // Id, name and number are the same in both, so the difference can come just from the trackers,
    // two against three.
    EXPECT_NE(first, second);
    // This copy has no tracker list yet, so the comparison has to read the three trackers from the
    // database to find them equal.
    CCar fresh = a;
    EXPECT_EQ(fresh, second);
    EXPECT_FALSE(fresh.HasTorvels());  // compared through copies
}

// expectedIndex counts in the order of trackerNames, which is also the order of insertion.
struct NamedRow {
    const char* name;
    std::vector<std::string> trackerNames;
    int expectedIndex;  // -1: no tracker
};

class FirstNamedTorvelTest : public CarsDb, public ::testing::WithParamInterface<NamedRow> {};

TEST_P(FirstNamedTorvelTest, Picks)
{
    const CCar car = NewCar(GetParam().name);
    std::vector<int> ids;
    for (const auto& n : GetParam().trackerNames)
        ids.push_back(NewTorvel(car.Id(), n).Id());
    CCar c = car;
    const Torvel::CTorvel t = c.FirstNamedTorvel();
    // Without trackers the result is an empty tracker with id 0; otherwise its id is looked up
    // among those just inserted.
    EXPECT_EQ(t.Id(), GetParam().expectedIndex < 0 ? 0 : ids[GetParam().expectedIndex]);
}

// The first tracker with a name wins, so {"", "B", "C"} gives index 1. If all names are empty the
// last tracker is taken, index 2 of three.
INSTANTIATE_TEST_SUITE_P(Rows, FirstNamedTorvelTest,
                         ::testing::Values(NamedRow{"second_named", {"", "B", "C"}, 1},
                                           NamedRow{"all_empty_gives_last", {"", "", ""}, 2},
                                           NamedRow{"first_named", {"A", ""}, 0},
                                           NamedRow{"none", {}, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarsDb, RemovingACarLeavesNoOrphans)
{
    const CCar a = NewCar("a");
    // This and the next two statements put rows into the parameter and calibration tables that
    // hang on the tracker and on the car, so the checks below have something to find if the
    // deletion misses a table.
    Torvel::CTorvel t = NewTorvel(a.Id(), "t", {{1000, "1"}, {1004, "1"}});
    t.FuelRatios(1).SaveToDB({Device::CFuelRatio(0, 1, 1)});
    CarsTest::Exec("insert into CarParams(IDs, CarId, ParamIdx, ParamValue) values (gen_id(CarParamsIdGen, 1), " +
                   std::to_string(a.Id()) + ", 12, '1')");
    const std::string dev = std::to_string(t.Id());

    CCarsRef cars;
    cars.RemoveItem(a);
    EXPECT_EQ(cars.Count(), 0);
    // The tables are counted by SQL, because rows left without their owner would not show in the
    // car list.
    for (const std::string& where :
         {"Devices where IDs = " + dev, "DeviceParams where DeviceId = " + dev, "DeviceNetStats where DeviceId = " + dev,
          "FuelRatios where DeviceId = " + dev, "CarParams where CarId = " + std::to_string(a.Id())})
        EXPECT_EQ(CarsTest::Count("from " + where), 0) << where;
}

TEST_F(CarsDb, CarsVersionMovesOnChanges)
{
    // In Firebird gen_id with step 0 returns the generator's value without advancing it, so
    // reading the version does not change it.
    const std::string before = CarsTest::Scalar("select gen_id(GEN_CARS_TABLE_DATA_VERSION, 0) from rdb$database");
    NewCar("v");
    // The test asks just for a different value, not for a step of one.
    EXPECT_NE(CarsTest::Scalar("select gen_id(GEN_CARS_TABLE_DATA_VERSION, 0) from rdb$database"), before);
}

}  // namespace
