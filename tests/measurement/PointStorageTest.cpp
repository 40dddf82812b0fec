// How a point's values become stored integers and come back: the scale and rounding of each
// column, values the columns cannot hold, defaults left out of inserts, NULL columns read as the
// defaults, and a point with every value set surviving the round trip.
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"
#include "tests/measurement/MeasurementDb.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Device::CDataSession;
using Device::CDeviceData;
using Device::EScaledColumn;
using namespace MeasurementTest;

// The value is multiplied by the column's scale and rounded to the nearest integer, with an exact
// half going toward zero on both sides: 0.0015 becomes 1.5 and is stored as 1, and -2.5 as -2.
// Anything past the half goes away from zero, so 2.51 gives 3. The values that mean no temperature
// and no altitude, 300 and -100000, have to fit their columns as well.
TEST(PointScaling, ScaledIntegersOfEachColumn) {
    struct Row {
        const char* Name;
        EScaledColumn Column;
        double Value;
        int32_t Stored;
    } rows[] = {
        {"level to 0.001", EScaledColumn::GasLevel, 12.346, 12346},
        {"level 2 to 0.001", EScaledColumn::GasLevel2, 20, 20000},
        {"negative temperature half toward zero", EScaledColumn::Temperature, -0.0005, 0},
        {"no temperature", EScaledColumn::Temperature, 300, 300000},
        {"no altitude", EScaledColumn::Height, -100000, -10000000},
        {"altitude to 0.01", EScaledColumn::Height, 123.45, 12345},
        {"latitude to 0.00001", EScaledColumn::Latitude, 3300.12346, 330012346},
        {"longitude west", EScaledColumn::Longitude, -2000.5, -200050000},
        {"hdop to 0.1", EScaledColumn::HDOP, 1.2, 12},
        {"half rounds toward zero", EScaledColumn::RawLevel1, 2.5, 2},
        {"above half rounds up", EScaledColumn::RawLevel1, 2.51, 3},
        {"below minus half rounds down", EScaledColumn::RawLevel1, -2.51, -3},
        {"minus half toward zero", EScaledColumn::RawAInput1, -2.5, -2},
        {"largest count", EScaledColumn::RawGasLeading, 2147483647, 2147483647},
        {"smallest count", EScaledColumn::RawTachPulses, -2147483648.0, INT32_MIN},
        {"fuel rate to 0.001", EScaledColumn::FuelRate, 0.0015, 1},
    };
    for (const auto& r : rows) EXPECT_EQ(Device::ToStoredInt(r.Column, r.Value), r.Stored) << r.Name;
}

// The limit applies to the scaled number: a level of 2200000 becomes 2200000000, above the largest
// 32-bit integer, 2147483647. The raw counts are not scaled, so one step past either end is
// enough. Not-a-number needs a case of its own, because each ordered comparison with it is false.
TEST(PointScaling, ValuesOutOfRangeRaise) {
    struct Row {
        const char* Name;
        EScaledColumn Column;
        double Value;
    } rows[] = {
        {"level of 2.2 million litres", EScaledColumn::GasLevel, 2200000.0},
        {"latitude beyond 21474 minutes", EScaledColumn::Latitude, 21475.0},
        {"count one past the largest", EScaledColumn::RawGasLeading, 2147483648.0},
        {"count one below the smallest", EScaledColumn::RawFuelRate, -2147483649.0},
        {"infinite temperature", EScaledColumn::Temperature, std::numeric_limits<double>::infinity()},
        {"not a number", EScaledColumn::HDOP, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& r : rows) {
        try {
            Device::ToStoredInt(r.Column, r.Value);
            ADD_FAILURE() << r.Name << ": no error";
        } catch (const System::Exception& e) {
            // The error has to name the column, so that a refused point can be traced to the value
            // that did not fit.
            EXPECT_NE(std::string(e.what()).find(Device::ColumnScale(r.Column).Column), std::string::npos)
                << r.Name << ": " << e.what();
        }
    }
}

class PointStorageDb : public ::Test::CDatabaseTest {
protected:
    // Reads the point through a new session object found by car and id, so nothing kept by the
    // writing object can hide a storage error. The count is checked with EXPECT, since ASSERT
    // cannot be used in a function that returns a value; when the row is missing, a placeholder
    // point is returned, so that Begin is not dereferenced on an empty list.
    static CDeviceData Reload(int carId, int id) {
        CDataSession series(0, 0, carId, 0);
        series.SetDataId(id);
        EXPECT_EQ(series.Count(), 1);
        return series.Count() == 1 ? *series.Begin() : CDeviceData(-1);
    }
};

TEST_F(PointStorageDb, DefaultPointLeavesOptionalColumnsNull) {
    // The points of a car lie in a numbered table: in these tests cars 41 to 44 use DeviceData_1
    // to DeviceData_4. A changed car number needs the table names in the SQL changed too.
    const int car = 41;
    CDataSession series(NewSeries(car));
    series.SetCarId(car);
    CDeviceData point(0);
    point.SetTime(Helper::EncodeDate(2020, 1, 1) + 0.25);
    // Three seconds and a running engine are set explicitly, yet they equal what a NULL column
    // reads as, so both columns must still stay NULL.
    point.SetTimePeriod(3);
    point.SetEngine(true);
    series.InsertToDB(&point);
    ASSERT_GT(point.Id(), 0);

    // The text starts at "from", so that it can follow a select list and also serve Count as it
    // is.
    const std::string row = " from DeviceData_1 where IDs = " + std::to_string(point.Id());
    for (const char* column :
         {"Path",       "Engine",        "TimePeriod", "GasLevel",    "GasLevel2",  "Latitude", "Longitude",
          "Height",     "Temperature",   "GasLeading", "RawLevel1",   "RawLevel2",  "RawPath",  "RawGasLeading",
          "Tachograph", "RawTachPulses", "FuelRate",   "RawFuelRate", "RawAInput1", "HDOP",     "Sattelites"})
        EXPECT_EQ(Scalar(std::string("select ") + column + row), "<null>") << column;
    EXPECT_EQ(Count(row + " and CarId = 41 and SessionId = " + std::to_string(series.Id())), 1);

    const CDeviceData back = Reload(car, point.Id());
    EXPECT_TRUE(back.Engine());
    EXPECT_EQ(back.TimePeriod(), 3);
    EXPECT_FALSE(back.IsHeightValid());
    EXPECT_FALSE(back.IsTemperatureValid());
    // The test sets no receive time; the insert supplies it.
    EXPECT_TRUE(back.HasRecvDate());
}

TEST_F(PointStorageDb, NullColumnsReadAsDefaults) {
    const int car = 42;
    const int session = NewSeries(car);
    // Plain SQL bypasses the writer, so the optional columns are NULL whatever InsertToDB would
    // have put there.
    Exec("insert into DeviceData_2(IDs, CarId, SessionId, MeasureTime) values (900001, 42, " + std::to_string(session) +
         ", '2020-01-01 06:00:00')");
    const CDeviceData p = Reload(car, 900001);
    EXPECT_TRUE(p.Engine());
    EXPECT_EQ(p.TimePeriod(), 3);
    // Altitude and temperature have no usable zero, so a missing value reads as -100000 and 300,
    // while path and level read as 0.
    EXPECT_DOUBLE_EQ(p.Height(), -100000);
    EXPECT_DOUBLE_EQ(p.Temperature(), 300);
    EXPECT_DOUBLE_EQ(p.Path(), 0);
    EXPECT_DOUBLE_EQ(p.Level1(), 0);
    EXPECT_EQ(p.Sattelites(), 0);
    EXPECT_FALSE(p.HasRecvDate());
    EXPECT_DOUBLE_EQ(p.Time(), Helper::EncodeDate(2020, 1, 1) + 0.25);
}

TEST_F(PointStorageDb, EveryValueRoundTrips) {
    const int car = 43;
    CDataSession series(NewSeries(car));
    series.SetCarId(car);
    CDeviceData p(0);
    p.SetTime(Helper::EncodeDate(2020, 1, 1) + Helper::EncodeTime(7, 8, 9, 123));
    p.SetPath(1234.567);
    p.SetTimePeriod(17);
    // Has more digits than the column keeps: it is stored as 12346 and comes back as 12.346. The
    // comparison below has to hold in spite of this.
    p.SetLevel1(12.3456);
    p.SetLevel2(0.001);
    p.SetEngine(false);
    p.SetLatitude(3300.123456);
    p.SetLongitude(-2220.5);
    p.SetHeight(-12.34);
    p.SetTemperature(-21.5);
    p.SetGasLeading(5.5);
    p.SetTachograph(2400);
    p.SetFuelRate(3.25);
    p.SetHDOP(1.5);
    p.SetSattelites(9);
    // Pairs of a raw value's index and the value. They share an array of doubles, so the index is
    // cast back before use.
    const double raws[][2] = {{0, 4095}, {1, 17}, {2, 1e9 + 0.25}, {5, 77}, {6, -5}, {7, 123456}, {8, 1000}};
    for (const auto& r : raws) p.SetRawValue(static_cast<unsigned>(r[0]), r[1]);
    series.InsertToDB(&p);

    CDeviceData back = Reload(car, p.Id());
    // The receive time is the moment of the insert, not the point's.
    p.SetRecvDate(back.RecvDate());
    EXPECT_TRUE(back == p) << back.ToString() << p.ToString();
    EXPECT_DOUBLE_EQ(back.Level1(), 12.346);
    // Neither the size nor the quarter is lost, so this raw value is not rounded to a whole number
    // as the raw counts are.
    EXPECT_DOUBLE_EQ(back.RawValue(2), 1e9 + 0.25);
    EXPECT_EQ(Number("select GasLevel from DeviceData_3 where IDs = " + std::to_string(p.Id())), 12346);
}

TEST_F(PointStorageDb, ValueTooLargeForItsColumnWritesNothing) {
    const int car = 44;
    CDataSession series(NewSeries(car));
    series.SetCarId(car);
    CDeviceData p(0);
    p.SetTime(Helper::EncodeDate(2020, 1, 1));
    // Scaled by 1000 this is 3000000000, which does not fit a 32-bit column.
    p.SetLevel1(3e6);
    EXPECT_THROW(series.InsertToDB(&p), System::Exception);
    // The id stays 0, so the caller can tell that the point was not stored.
    EXPECT_EQ(p.Id(), 0);
    EXPECT_EQ(Count("from DeviceData_4"), 0);
}

}  // namespace
