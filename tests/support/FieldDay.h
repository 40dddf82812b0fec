#pragma once
// Test::FieldDay: one day of a delivery truck as its tracker records it, for the tests whose
// pictures and figures should look like the field: 10-second points; a fuel sensor that
// jitters, more while driving; a night parking on both ends of the day; a warm-up; town
// driving with traffic lights; a fill-up at a station that takes minutes; a delivery stop; a
// lunch stop; a stretch above 90 km/h; and a slow drain in the evening parking.
#include <vector>

namespace Test {

struct CFieldPoint {
    double Time;            // TDateTime
    double Lon, Lat;        // minutes of arc
    double Speed = 0;       // km/h
    double Fuel1 = 0;       // litres
    int Inputs = 0;         // bit 0: ignition
    double Rpm = 0;         // engine revolutions per minute; 0 when the engine stands
    double RecvDelay = -1;  // seconds from the measurement to its receipt; negative: not known
};

// The plan of the day, in hours after midnight, for tests that check what was found.
namespace FieldDayPlan {
constexpr double kGarageLat = 3345.0, kGarageLon = 2256.0;  // minutes of arc, where the day starts
constexpr double kWarmUp = 6 + 40 / 60.0;                    // engine started, standing
constexpr double kLeave = 6 + 52 / 60.0;                     // driving off
constexpr double kStationIn = 9 + 2 / 60.0;                  // at the fuel station, engine off
constexpr double kFillFrom = 9 + 4 / 60.0, kFillTo = 9 + 10 / 60.0;
constexpr double kFillLitres = 110;
constexpr double kStationOut = 9 + 12 / 60.0;
constexpr double kDeliveryFrom = 10 + 40 / 60.0, kDeliveryTo = 10 + 58 / 60.0;
constexpr double kSpeedingFrom = 11 + 30 / 60.0, kSpeedingTo = 11 + 45 / 60.0;  // about 100 km/h
constexpr double kLunchFrom = 12.5, kLunchTo = 13 + 25 / 60.0;
constexpr double kHome = 17.75;  // parked for the night from here
constexpr double kDrainFrom = 20 + 10 / 60.0, kDrainTo = 20 + 25 / 60.0;
constexpr double kDrainLitres = 32;
}  // namespace FieldDayPlan

// The points of the day that begins at `day` (TDateTime of its midnight), 00:00:00 to
// 23:59:50; the same day always gives the same points.
std::vector<CFieldPoint> FieldDay(double day);

}  // namespace Test
