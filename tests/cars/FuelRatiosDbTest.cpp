// Calibration tables on the database: batched replacement, reloading, failure leaving the
// stored table as it was, and comparisons.
#include "domain/calibration/FuelRatiosRef.h"
#include "tests/cars/DbHelpers.h"
#include "tests/support/TestDatabase.h"

#include "platform/system/Exception.h"

#include <gtest/gtest.h>

using Device::CFuelRatio;
using Device::CFuelRatiosRef;

namespace {

class FuelRatiosDb : public ::Test::CDatabaseTest {
protected:
    // A car and a tracker for the calibration rows to belong to; returns the tracker id.
    static int MakeDevice()
    {
        // The counter is static, so each call within a run gets new ids and devices do not share
        // calibration rows.
        static int next = 100;
        const int id = ++next;
        // The car is written first because the tracker's row refers to it; both use the same id.
        CarsTest::Exec("insert into Cars(IDs, Name) values (" + std::to_string(id) + ", 'car')");
        CarsTest::Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (" + std::to_string(id) + ", " +
                       std::to_string(id) + ", 't', 1)");
        return id;
    }

    // Point i holds i * 2 litres plus the offset at reading i * 10, so Ramp(300) ends at reading
    // 2990.
    static CFuelRatiosRef::TPoints Ramp(int n, double offset = 0)
    {
        CFuelRatiosRef::TPoints pts;
        for (int i = 0; i < n; ++i)
            pts.emplace_back(0, i * 2.0 + offset, i * 10.0);
        return pts;
    }
};

TEST_F(FuelRatiosDb, SaveManyPointsFlushesSeveralTimesInOneTransaction)
{
    const int dev = MakeDevice();
    CFuelRatiosRef table(dev, 1);
    const auto points = Ramp(300);
    table.SaveToDB(points);
    // More than one execution proves that 300 points did not fit into a single batch.
    EXPECT_GT(table.LastSaveExecutions(), 1);
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_TRUE(table.IsEqual(points));
    EXPECT_EQ(CarsTest::Count("from FuelRatios where DeviceId = " + std::to_string(dev) + " and Tank = 1"), 300);
    // Tank 0 of the same tracker must stay empty; a save concerns just its own tank.
    EXPECT_EQ(CarsTest::Count("from FuelRatios where DeviceId = " + std::to_string(dev) + " and Tank = 0"), 0);
    // The reading 15 lies halfway between 10 with 2 litres and 20 with 4 litres.
    EXPECT_NEAR(table.GasLevel(15.0), 3.0, 1e-9);
}

TEST_F(FuelRatiosDb, FailureInALaterPartLeavesStoredAndCachedTableUnchanged)
{
    const int dev = MakeDevice();
    CFuelRatiosRef table(dev, 0);
    const auto before = Ramp(5);
    table.SaveToDB(before);

    // The last of 300 points is refused by the database, after earlier parts were sent.
    CarsTest::Exec("create exception E_H7_TEST 'refused'");
    // The reading 2990 belongs to the last point of Ramp(300), so the refusal comes as late as
    // possible.
    CarsTest::Exec("create trigger TR_H7_REFUSE for FuelRatios active before insert as begin "
                   "if (new.Ratio = 2990) then exception E_H7_TEST; end");
    try {
        EXPECT_THROW(table.SaveToDB(Ramp(300)), System::Exception);
        // Something had been executed before the failure, so an unchanged table means the sent
        // parts were rolled back.
        EXPECT_GT(table.LastSaveExecutions(), 0);
    } catch (...) {
        // The trigger must not outlive the test, or it would go on refusing that reading in later
        // ones.
        CarsTest::Exec("drop trigger TR_H7_REFUSE");
        throw;
    }
    // The trigger goes first, since Firebird does not drop an exception that a trigger still uses.
    CarsTest::Exec("drop trigger TR_H7_REFUSE");
    CarsTest::Exec("drop exception E_H7_TEST");

    EXPECT_TRUE(table.IsEqual(before));
    // The first object answers from its cached points; a new one has to load the table and so
    // shows what is really stored.
    CFuelRatiosRef fresh(dev, 0);
    EXPECT_TRUE(fresh.IsEqual(before));
}

TEST_F(FuelRatiosDb, SaveEmptyDeletesAndLoadsEmpty)
{
    const int dev = MakeDevice();
    CFuelRatiosRef table(dev, 0);
    table.SaveToDB(Ramp(3));
    table.SaveToDB({});
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(CarsTest::Count("from FuelRatios where DeviceId = " + std::to_string(dev)), 0);
    // An empty table converts any reading to 0 litres and does not fail.
    EXPECT_DOUBLE_EQ(table.GasLevel(100.0), 0.0);
}

TEST_F(FuelRatiosDb, LoadsInReadingOrderAndInsertGivesId)
{
    const int dev = MakeDevice();
    CFuelRatiosRef table(dev, 0);
    // Saved out of order on purpose: the points must come back by reading, as 100, 200, 400,
    // because the conversion walks them in that order. Reading 500 then continues the last segment
    // to 60 litres.
    table.SaveToDB({CFuelRatio(0, 50, 400), CFuelRatio(0, 10, 100), CFuelRatio(0, 30, 200)});
    const auto pts = table.Points();
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[0].Ratio, 100);
    EXPECT_DOUBLE_EQ(pts[2].Ratio, 400);
    EXPECT_NEAR(table.GasLevel(500), 60, 1e-9);

    CFuelRatio extra(55, 60, 500);
    table.InsertToDB(&extra);
    EXPECT_GT(extra.Id(), 0);
    EXPECT_EQ(table.Count(), 3);  // the cached table is not changed
    // Refresh reads the table again and returns the number of points, now including the inserted
    // one.
    EXPECT_EQ(table.Refresh(), 4);
}

TEST_F(FuelRatiosDb, Equality)
{
    const int dev = MakeDevice();
    const auto pts = Ramp(3);
    CFuelRatiosRef tank0(dev, 0), tank1(dev, 1);
    tank0.SaveToDB(pts);
    tank1.SaveToDB(pts);
    // The points have equal values, yet tables of different tanks are not equal; IsEqual compares
    // just the points' values.
    EXPECT_NE(tank0, tank1);
    EXPECT_TRUE(tank1.IsEqual(tank0.Points()));

    CFuelRatiosRef same(dev, 0);
    EXPECT_EQ(tank0, same);
    EXPECT_FALSE(same.IsLoaded());  // compared through copies

    // Equal values, other ids: the same tank rewritten gets new ids.
    CFuelRatiosRef old(tank0);
    tank0.SaveToDB(pts);
    // The copy still holds the points with their former ids, so == sees a difference where IsEqual
    // and IsChanged, which look at values, see none.
    EXPECT_NE(tank0, old);
    EXPECT_TRUE(tank0.IsEqual(old.Points()));
    EXPECT_FALSE(tank0.IsChanged(old.Points()));
}

}  // namespace
