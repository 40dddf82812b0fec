// The measurement point and car event values the readers build on.
#include "calccore/devicefiles/CalcDeviceData.h"
#include "Fakes.h"
#include "domain/measurement/CarEvent.h"
#include "domain/measurement/DeviceData.h"
#include "domain/measurement/DeviceDataTable.h"

#include <gtest/gtest.h>

#include <cfloat>

using Device::CDeviceData;
using Device::EScaledColumn;

// Missing values are marked by numbers outside the real range: height -100000 and temperature 300.
// The period starts at 1, not 0.
TEST(DeviceData, NewPointHasNoPositionAltitudeTemperatureOrReceiveTime)
{
    const CDeviceData p(0);
    EXPECT_EQ(p.TimePeriod(), 1);
    EXPECT_FALSE(p.IsHeightValid());
    EXPECT_FALSE(p.IsTemperatureValid());
    EXPECT_FALSE(p.IsValidGPS());
    EXPECT_FALSE(p.HasRecvDate());
    const std::string dump = p.ToString();
    // The searched text includes label, padding and line end, so a change in the layout of
    // ToString fails here too. The full dump is printed on failure.
    EXPECT_NE(dump.find("    Id:            0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    TimePeriod:    1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    Height:        -100000.000000\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    Temperature:   300.000000\n"), std::string::npos) << dump;
}

// Pointers to a setter and its getter let one loop check fields that differ only in their rounding
// step.
struct RoundingRow {
    const char* Name;
    void (CDeviceData::*Set)(const double&);
    double (CDeviceData::*Get)() const;
    double In, Out;
};

// The setters round to the step of the field, with halves going away from zero. ToStoredInt,
// tested below, sends halves toward zero, so the two must not be swapped.
TEST(DeviceData, SettersKeepTheirStep)
{
    const RoundingRow rows[] = {
        {"path below half a step", &CDeviceData::SetPath, &CDeviceData::Path, 100.0004, 100.0},
        {"negative half step goes away from zero", &CDeviceData::SetPath, &CDeviceData::Path, -0.0005, -0.001},
        {"latitude to 0.00001", &CDeviceData::SetLatitude, &CDeviceData::Latitude, 3300.123456, 3300.12346},
        {"height to 0.01", &CDeviceData::SetHeight, &CDeviceData::Height, 152.345, 152.35},
        {"level to 0.001", &CDeviceData::SetLevel1, &CDeviceData::Level1, 12.3456, 12.346},
    };
    for (const auto& r : rows) {
        CDeviceData p(0);
        (p.*r.Set)(r.In);
        // The tolerance is far below the finest step. Unrounded, 3300.123456 would be 0.000004 off
        // the wanted 3300.12346 and fail.
        EXPECT_NEAR((p.*r.Get)(), r.Out, 1e-9) << r.Name;
    }
}

// Speed is path over period in km/h: 10 m in 1 s is 36, and the same path in 10 s is 3.6, or 1
// m/s.
TEST(DeviceData, SpeedFollowsPathAndPeriod)
{
    CDeviceData p(0);
    p.SetPath(10);
    // A period of 0 is kept as 1, so the speed has no division by zero.
    p.SetTimePeriod(0);
    EXPECT_EQ(p.TimePeriod(), 1);
    EXPECT_NEAR(p.Speed(), 36.0, 1e-9);
    p.SetTimePeriod(10);
    EXPECT_NEAR(p.Speed(), 3.6, 1e-9);
    EXPECT_NEAR(p.SpeedMps(), 1.0, 1e-9);
}

TEST(DeviceData, StoredIntegersRoundHalvesTowardZero)
{
    struct Row {
        const char* Name;
        EScaledColumn Column;
        double Value;
        int32_t Stored;
    } rows[] = {
        {"level 12.346", EScaledColumn::GasLevel, 12.346, 12346},
        {"temperature -0.0005", EScaledColumn::Temperature, -0.0005, 0},
        {"scaled 2.5", EScaledColumn::RawLevel1, 2.5, 2},
        {"scaled 2.51", EScaledColumn::RawLevel1, 2.51, 3},
        {"scaled -2.51", EScaledColumn::RawLevel1, -2.51, -3},
        {"no altitude", EScaledColumn::Height, -100000, -10000000},
        {"no temperature", EScaledColumn::Temperature, 300, 300000},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Device::ToStoredInt(r.Column, r.Value), r.Stored) << r.Name;
        // Reading back multiplies by the scale, so what rounding dropped is not restored.
        EXPECT_NEAR(Device::FromStoredInt(r.Column, r.Stored), r.Stored * Device::ColumnScale(r.Column).Scale, 1e-9);
    }
    // The column defaults equal the markers a new point carries for no altitude and no
    // temperature.
    EXPECT_NEAR(Device::ColumnScale(EScaledColumn::Height).Default, -100000, 1e-6);
    EXPECT_NEAR(Device::ColumnScale(EScaledColumn::Temperature).Default, 300, 1e-9);
}

// A cost is the argument minus Level(), divided by the distance or time. With a level of 100, 98
// over 1 km gives -2, and 103 over half an hour gives 6.
TEST(DeviceData, CostsAndLevels)
{
    CDeviceData p(0);
    p.SetLevel1(40);
    p.SetLevel2(60);
    EXPECT_NEAR(p.Level(), 100, 1e-9);
    EXPECT_EQ(p.CostPerKm(100), 0);  // unchanged level, no path
    // A changed level without any path has no finite cost per km, and DBL_MAX stands for that.
    EXPECT_EQ(p.CostPerKm(105), DBL_MAX);
    p.SetPath(1000);
    EXPECT_NEAR(p.CostPerKm(98), -2, 1e-9);
    p.SetTimePeriod(1800);
    EXPECT_NEAR(p.CostPerHour(103), 6, 1e-9);
    // Called last because it turns Level() from the sum of both tanks, 100, into their mean, 50;
    // the costs above count on the sum.
    p.SetTwoDut();
    EXPECT_NEAR(p.Level(), 50, 1e-9);
}

// operator== compares the ID and the values but not the speed. IsEqualValues leaves the ID out as
// well, so a copy made as new still matches its source.
TEST(DeviceData, EqualityIgnoresSpeedButNotId)
{
    CDeviceData a(5), b(5);
    a.SetPath(10);
    b.SetPath(10);
    b.SetSpeed(99);
    EXPECT_TRUE(a == b);
    const CDeviceData c = a.CopyAsNew();
    EXPECT_EQ(c.Id(), 0);
    EXPECT_TRUE(a.IsEqualValues(c));
    EXPECT_TRUE(a != c);
    b.SetRawValue(8, 1);
    EXPECT_FALSE(a == b);
}

// Kinds 3 and 4 have no field behind them: a write to 4 is dropped without an error, and both read
// as 0.
TEST(DeviceData, RawKindsWithoutFieldReadZero)
{
    CDeviceData p(0);
    for (unsigned kind : {0u, 1u, 2u, 5u, 6u, 7u, 8u}) {
        p.SetRawValue(kind, kind + 10.0);
        EXPECT_EQ(p.RawValue(kind), kind + 10.0) << kind;
    }
    p.SetRawValue(4, 99);
    EXPECT_EQ(p.RawValue(3), 0);
    EXPECT_EQ(p.RawValue(4), 0);
}

// The last digit of the ID without its sign picks the table. A plain -17 % 10 is -7 in C++, which
// would give no valid name.
TEST(DeviceData, TableNameByCarId)
{
    EXPECT_EQ(Device::DeviceDataTableName(23), "DeviceData_3");
    EXPECT_EQ(Device::DeviceDataTableName(-17), "DeviceData_7");
    EXPECT_EQ(Device::DeviceDataTableName(0), "DeviceData_0");
}

TEST(CarEvent, StoredKindsOutsideTheTableReadAsUndefined)
{
    for (int k : {0, 16, -1, 255}) EXPECT_EQ(Device::CCarEvent::TypeFromStored(k), Device::CCarEvent::evUndefined) << k;
    for (int k = 1; k <= 15; ++k) EXPECT_EQ(Device::CCarEvent::TypeFromStored(k), k);
    Device::CCarEvent a(1), b(1);
    a.SetEventDate(45000.0);
    // Dates count days, so seconds are divided by 86400. Events 0.4 ms apart are equal and events
    // 0.6 ms apart are not.
    b.SetEventDate(45000.0 + 0.0004 / 86400);
    EXPECT_TRUE(a == b);
    b.SetEventDate(45000.0 + 0.0006 / 86400);
    EXPECT_TRUE(a != b);
}

// Raw kind 2 is the path, doubled to 20 by the ratio; raw kind 0 is the first level, halved to 50
// by the fake tracker.
TEST(CalcDeviceData, AppliesRatiosAndTheFuelFlowFallback)
{
    struct Tracker : TestSupport::FakeTracker {
        double FuelRateRatio() const override { return 0.05; }
    } tracker;
    tracker.m_PathRatio = 2;
    CDeviceData p(0);
    p.SetRawValue(2, 10);
    p.SetRawValue(0, 100);
    p.SetRawValue(7, 2.9);
    Device::CalcDeviceData(tracker, p);
    EXPECT_NEAR(p.Path(), 20, 1e-9);
    EXPECT_NEAR(p.Level1(), 50, 1e-9);
    // The raw 2.9 arrives as 2, without its fraction. Multiplied by the ratio of 0.05 it would be
    // 0.145, so this shows the fallback and not the ratio.
    EXPECT_NEAR(p.FuelRate(), 2.0, 1e-9);
}
