// A stored tracker as the readers see it: its ratios and both calibration tables of the
// database applied to a point.
#include "calccore/devicefiles/TorvelTracker.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/measurement/DeviceData.h"
#include "domain/trackers/TorvelsRef.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class TrackerDb : public Test::CDatabaseTest {};

// The tracker of the identifier as a fresh load from the database (tables not loaded).
Torvel::CTorvel Load(const std::string& identifier) {
    Torvel::CTorvelsRef trackers(-1);
    trackers.SetIdentifierFilter(identifier);
    for (auto it = trackers.Begin(); it != trackers.End(); ++it)
        if (it->Identifier() == identifier) return *it;
    ADD_FAILURE() << "no tracker " << identifier;
    return Torvel::CTorvel(0);
}

TEST_F(TrackerDb, CalibratesWithRatiosAndBothTankTables) {
    Alg::CInputDataAlg::AddCar("5001", "");
    {
        Torvel::CTorvel stored = Load("5001");
        stored.FuelRatios(0).SaveToDB({Device::CFuelRatio(0, 0, 0), Device::CFuelRatio(0, 100, 1000)});
        stored.FuelRatios(1).SaveToDB({Device::CFuelRatio(0, 10, 0), Device::CFuelRatio(0, 20, 100)});
    }
    struct Row {
        const char* Name;
        double FuelRateRatio;
        double ExpectedFuelRate;
    } rows[] = {{"flow ratio used", 2.0, 1.45}, {"flow ratio below 0.1 falls back to 1.45", 0.05, 2.0}};
    for (const auto& r : rows) {
        Torvel::CTorvel tracker = Load("5001");
        tracker.SetPathRatio(2);
        tracker.SetGasRatio(0.5);
        tracker.SetTachRatio(3);
        tracker.SetFuelRateRatio(r.FuelRateRatio);
        Device::CDeviceData p(0);
        p.SetRawValue(2, 10);   // path pulses
        p.SetRawValue(0, 500);  // sensor 1
        p.SetRawValue(1, 50);   // sensor 2
        p.SetRawValue(5, 4);    // tanker counter
        p.SetRawValue(6, 5);    // tachometer
        p.SetRawValue(7, 2.9);  // fuel flow
        Device::CalcDeviceData(tracker, p);
        EXPECT_DOUBLE_EQ(p.Path(), 20) << r.Name;
        EXPECT_DOUBLE_EQ(p.Level1(), 50) << r.Name;
        EXPECT_DOUBLE_EQ(p.Level2(), 15) << r.Name;
        EXPECT_DOUBLE_EQ(p.GasLeading(), 2) << r.Name;
        EXPECT_DOUBLE_EQ(p.Tachograph(), 15) << r.Name;
        EXPECT_NEAR(p.FuelRate(), r.ExpectedFuelRate, 1e-9) << r.Name;

        // The readers' view reads the settings once, the tables when first asked.
        DeviceFiles::CTorvelTracker view(tracker);
        EXPECT_EQ(view.Identifier(), "5001");
        EXPECT_EQ(view.CarId(), tracker.CarId());
        EXPECT_DOUBLE_EQ(view.Level(1, 100), 20);
        EXPECT_DOUBLE_EQ(view.Level(0, 1000), 100);
    }
}

}  // namespace
