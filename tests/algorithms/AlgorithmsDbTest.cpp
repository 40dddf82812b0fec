// The algorithms over stored series: each one reads the car's own stored parameters (fill-ups
// at base 1000, drains at 1100, stops at 1300, statistics at 1800, the maximum speed) and a
// detector reused for another car keeps what that car never stored.
#include "calccore/algorithms/CalcStatsAlg.h"
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/ProcessTravelSheetAlg.h"
#include "calccore/algorithms/SpeedLimiterAlg.h"
#include "calccore/algorithms/PointSeries.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"
#include "foundation/Trap/Trap.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

const System::TDateTime kDay = Helper::EncodeDate(2025, 6, 2);

struct Sample {
    double Level;
    double Lat = 3000, Lon = 2000;
    double Path = 0;
};

class AlgorithmsDb : public ::Test::CDatabaseTest {
protected:
    // Points a minute (or `step` seconds) apart from 08:00, in a series of their own.
    static void Store(int carId, const std::vector<Sample>& samples, int step = 60) {
        static int nextSeries = 2000;
        const int series = ++nextSeries;
        if (::Test::Count("from Cars where IDs = " + std::to_string(carId)) == 0)
            ::Test::Exec("insert into Cars(IDs, Name) values (" + std::to_string(carId) + ", 'car')");
        ::Test::Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (" +
                     std::to_string(series) + ", 1, " + std::to_string(carId) +
                     ", '2025-06-02 00:00:00', '2025-06-03 00:00:00')");
        Device::CDataSession writer(series);
        writer.SetCarId(carId);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            Device::CDeviceData p;
            p.SetTime(kDay + Helper::EncodeTime(8, 0, 0, 0) + static_cast<double>(i) * step / 86400.0);
            p.SetTimePeriod(step);
            p.SetLevel1(samples[i].Level);
            p.SetLatitude(samples[i].Lat);
            p.SetLongitude(samples[i].Lon);
            p.SetPath(samples[i].Path);
            p.SetEngine(true);
            writer.InsertToDB(&p);
        }
    }

    static std::vector<Sample> Levels(std::initializer_list<double> levels) {
        std::vector<Sample> out;
        for (double l : levels) out.push_back({l});
        return out;
    }

    static void SetParams(int carId, int base, const Config::CStoredParams& params) {
        Config::CConfigMgr::Instance().SetCarParams(carId, base, params, nullptr);
    }

    static std::vector<double> Volumes(const Alg::CLeadingsList& list) {
        std::vector<double> out;
        for (const auto& e : list) out.push_back(e.Volume);
        return out;
    }

    static std::vector<double> FillUps(Alg::CLeadingDetectAlg& alg, int carId) {
        Device::CDataSession series(0, 0, carId, 0);
        return Volumes(alg.Detect(&series, &series));
    }

    static std::vector<double> Drains(Alg::CDischargeDetectAlg& alg, int carId) {
        Device::CDataSession series(0, 0, carId, 0);
        return Volumes(alg.Detect(&series, &series));
    }
};

TEST_F(AlgorithmsDb, FillUpsWithTheCarsStoredParameters) {
    const struct {
        const char* Name;
        int Car;
        Config::CStoredParams Params;
        std::vector<double> Want;
    } rows[] = {
        {"NothingStored", 31, {}, {12}},
        {"ThresholdAboveTheRise", 32, {{2, "15"}}, {}},
        {"ThresholdAtTheRise", 33, {{2, "12"}}, {12}},
        {"CoarseRounding", 34, {{2, "5"}, {3, "10"}}, {10}},
    };
    for (const auto& row : rows) {
        Store(row.Car, Levels({100, 100, 105, 112, 112}));
        if (!row.Params.empty()) SetParams(row.Car, Alg::CLeadingParams::BaseConfig, row.Params);
        Alg::CLeadingDetectAlg alg;
        EXPECT_EQ(FillUps(alg, row.Car), row.Want) << row.Name;
    }
    // A detector reused for a car that stored no threshold keeps the last car's.
    Store(35, Levels({100, 100, 105, 112, 112}));
    SetParams(35, Alg::CLeadingParams::BaseConfig, {{3, "1"}});
    Alg::CLeadingDetectAlg reused;
    EXPECT_TRUE(FillUps(reused, 32).empty());
    EXPECT_TRUE(FillUps(reused, 35).empty());
    Alg::CLeadingDetectAlg fresh;
    EXPECT_EQ(FillUps(fresh, 35), (std::vector<double>{12}));
}

TEST_F(AlgorithmsDb, DrainsWithTheCarsStoredParameters) {
    Store(41, Levels({200, 200, 150, 150}));
    Store(42, Levels({200, 200, 150, 150}));
    SetParams(42, Alg::CDischargeParams::BaseConfig, {{2, "60"}});
    // The fill-up parameters do not steer drains.
    Store(43, Levels({200, 200, 150, 150}));
    SetParams(43, Alg::CLeadingParams::BaseConfig, {{2, "60"}});
    Alg::CDischargeDetectAlg alg;
    EXPECT_EQ(Drains(alg, 41), (std::vector<double>{-50}));
    EXPECT_TRUE(Drains(alg, 42).empty());
    // Each run starts from the drain defaults: neither the other car's threshold nor a flipped
    // sign is carried over.
    EXPECT_EQ(Drains(alg, 43), (std::vector<double>{-50}));
    EXPECT_EQ(Drains(alg, 41), (std::vector<double>{-50}));
}

TEST_F(AlgorithmsDb, NoisyDrainIsOneRowUnlessTheCarStoresOtherDrainParameters) {
    // Two hours parked, 10-second points with 1 litre of sensor noise, 49 l drained over 8
    // minutes from 09:00; the smoothing window a new car gets from the import (5 minutes).
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<Sample> night;
    for (int i = 0; i < 720; ++i) {
        const double drained = 49.0 * std::clamp((i - 360) / 48.0, 0.0, 1.0);
        night.push_back({200 - drained + noise(rng)});
    }
    const Alg::CDischargeParams defaults;
    Alg::CDischargeParams costlier;
    costlier.m_EngineHourCost = 60;
    Alg::CDischargeParams larger;
    larger.m_Threshold = 30;
    // The defaults the dialogs show are the rule of a car that stores nothing, stored or not,
    // and whatever text holds them; any one value of its own is a rule of the car's.
    const struct {
        const char* Name;
        int Car;
        Config::CStoredParams Stored;
        const Alg::CDischargeParams* Params;
        bool Plain;
    } rows[] = {{"nothing stored", 71, {}, &defaults, false},
                {"defaults stored", 72, defaults.Params(), &defaults, false},
                {"another consumption stored", 73, {{4, "60"}}, &costlier, true},
                {"another least volume stored", 74, {{2, "30"}}, &larger, true},
                {"the default consumption stored as typed", 75, {{4, "50"}, {2, "10.0"}}, &defaults, false}};
    for (const auto& row : rows) {
        Store(row.Car, night, 10);
        SetParams(row.Car, 0, {{14, "00:05:00"}});
        if (!row.Stored.empty()) SetParams(row.Car, Alg::CDischargeParams::BaseConfig, row.Stored);
        Device::CDataSession raw(0, 0, row.Car, 0);
        Device::CFilteredDataSession filtered(&raw);
        Alg::CDischargeDetectAlg alg;
        const std::vector<double> found = Volumes(alg.Detect(&raw, &filtered));
        EXPECT_EQ(alg.CarDefaults(), !row.Plain) << row.Name;
        // What the plain rule gives with the same parameters, on the same two series.
        Alg::CPointSeries src(raw), flt(filtered);
        Alg::CDischargeDetectAlg rule;
        rule.SetParams(*row.Params);
        const std::vector<double> plain = Volumes(rule.DetectPoints(src, flt, {}));
        if (row.Plain) {
            EXPECT_EQ(found, plain) << row.Name;
        } else {
            ASSERT_EQ(found.size(), 1u) << row.Name;
            EXPECT_NEAR(found[0], -49, 2) << row.Name;
            // The plain rule splits and trims this drain.
            EXPECT_NE(found, plain) << row.Name;
        }
    }
}

TEST_F(AlgorithmsDb, StatisticsCountDrainsAsTheCarSays) {
    // Begin 100, a fill-up of 50, a drain of 20, end 125: consumption 25, or 5 when drains
    // reduce it.
    for (int car : {51, 52}) Store(car, Levels({100, 100, 150, 150, 130, 130, 125}));
    SetParams(52, Alg::CCalcStatsParams::BaseConfig, {{1, "0"}});
    const struct {
        int Car;
        double Consumption;
    } rows[] = {{51, 25}, {52, 5}};
    for (const auto& row : rows) {
        Device::CDataSession raw(0, 0, row.Car, 0);
        Device::CDataSession filtered(0, 0, row.Car, 0);
        Alg::CCalcStatsAlg stats;
        const Alg::CCalcStatsAlg r = stats.Calc(&raw, &filtered);
        EXPECT_EQ(r.m_CarId, row.Car);
        EXPECT_DOUBLE_EQ(r.m_Leadings, 50) << row.Car;
        EXPECT_DOUBLE_EQ(r.m_Discharges, 20) << row.Car;
        EXPECT_DOUBLE_EQ(r.m_BeginFuel, 100) << row.Car;
        EXPECT_DOUBLE_EQ(r.m_EndFuel, 125) << row.Car;
        EXPECT_DOUBLE_EQ(r.m_Consumption, row.Consumption) << row.Car;
    }
}

TEST_F(AlgorithmsDb, StatisticsFailingOnTheWayKeepTheirFiguresAndLeaveATrapReport) {
    // The car's stored fill-up interval cannot be read: the detectors fail after the basic
    // figures. The error reaches the caller; a trap report is left unless it was announced.
    Store(55, Levels({100, 100, 150, 150, 125}));
    SetParams(55, Alg::CLeadingParams::BaseConfig, {{1, "not a time"}});
    const struct {
        const char* Name;
        bool Announced;
        int Traps;
    } rows[] = {{"unannounced", false, 1}, {"announced", true, 0}};
    ::Test::TakeTraps("CCalcStatsAlg::Calc");
    for (const auto& row : rows) {
        ::Test::DrainTrapSkips();
        if (row.Announced) SystemHelper::SkipNextTrap();
        Device::CDataSession raw(0, 0, 55, 0);
        Device::CDataSession filtered(0, 0, 55, 0);
        Alg::CCalcStatsAlg stats;
        EXPECT_THROW(stats.Calc(&raw, &filtered), System::Exception) << row.Name;
        EXPECT_DOUBLE_EQ(stats.m_BeginFuel, 100) << row.Name;
        EXPECT_DOUBLE_EQ(stats.m_EndFuel, 125) << row.Name;
        EXPECT_DOUBLE_EQ(stats.m_Leadings, 0) << row.Name;
        EXPECT_EQ(::Test::TakeTraps("CCalcStatsAlg::Calc"), row.Traps) << row.Name;
    }
}

TEST_F(AlgorithmsDb, StopsWithTheCarsStoredParameters) {
    // Six minutes parked, then driving off 0.1 minute of arc (185 m) a minute.
    std::vector<Sample> drive;
    for (int i = 0; i < 7; ++i) drive.push_back({100, 3000, 2000, 0});
    for (int i = 1; i <= 3; ++i) drive.push_back({100, 3000 + 0.1 * i, 2000, 185});
    const struct {
        const char* Name;
        int Car;
        Config::CStoredParams Params;
        std::size_t Stops;
        int MovingMinute;  // of the stop's moving-away point after 08:00
    } rows[] = {
        // 184.9 m is read as 184: the first step of 185 m leaves the stop.
        {"FiveMinutesFirstStepLeaves", 61, {{2, "00:05:00"}, {3, "184.9"}}, 1, 7},
        {"LongerThanTheStop", 62, {{2, "00:07:30"}, {3, "100"}}, 0, 0},
        // 190.5 m is read as 190: only the second step leaves the stop.
        {"FiveMinutesSecondStepLeaves", 63, {{2, "00:05:00"}, {3, "190.5"}}, 1, 8},
    };
    const System::TDateTime eight = kDay + Helper::EncodeTime(8, 0, 0, 0);
    for (const auto& row : rows) {
        Store(row.Car, drive);
        SetParams(row.Car, Alg::CStopoverParams::BaseConfig, row.Params);
        Device::CDataSession series(0, 0, row.Car, 0);
        Alg::CCalcStopoversAlg alg;
        const auto stops = alg.Execute(&series, 0, 0, nullptr);
        ASSERT_EQ(stops.size(), row.Stops) << row.Name;
        if (!stops.empty()) {
            EXPECT_NEAR(stops.front().FromTime.Val, eight.Val, 1e-9) << row.Name;
            EXPECT_NEAR(stops.front().MovingTime.Val, eight.Val + row.MovingMinute / 1440.0, 1e-8) << row.Name;
        }
    }
}

TEST_F(AlgorithmsDb, SpeedingAgainstTheCarsMaximum) {
    // 2000 m a minute is 120 km/h.
    const std::vector<Sample> fast{{100, 3000, 2000, 2000}, {100, 3001, 2000, 2000}};
    Store(71, fast);
    Store(72, fast);
    Config::CConfigMgr::Instance().SetMaxSpeed(72, 90);
    Alg::CSpeedLimiterAlg alg;
    Device::CDataSession unlimited(0, 0, 71, 0), limited(0, 0, 72, 0);
    const auto a = alg.Calc(&unlimited);
    EXPECT_FALSE(a.IsOverspeed);
    EXPECT_DOUBLE_EQ(a.AllowedSpeed, 180);
    const auto b = alg.Calc(&limited);
    EXPECT_TRUE(b.IsOverspeed);
    EXPECT_DOUBLE_EQ(b.AllowedSpeed, 90);
    EXPECT_EQ(b.Overspeeds.size(), 2u);
    EXPECT_DOUBLE_EQ(b.OverspeedPath, 4000);
}

TEST_F(AlgorithmsDb, TravelSheetWithoutItsRouteIsAnError) {
    TravelSheet::CTravelSheet sheet(5);
    sheet.SetName("Рейс 7");
    sheet.SetCarId(81);
    sheet.SetTravelId(424242);
    sheet.SetPeriod(kDay, kDay + 1);
    try {
        Alg::CProcessTravelSheetAlg().Process(sheet);
        ADD_FAILURE() << "no error";
    } catch (const System::Exception& e) {
        EXPECT_EQ(e.Message(), "Не найден маршрут для путевого листа Рейс 7\r");
    }
}

}  // namespace
