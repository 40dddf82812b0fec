#pragma once
// The fixture of LiveBoard's window tests: the station fixture's database with one synthetic
// map (around 55.75 N 37.6 E) and three cars whose newest points are 5 and
// 2 minutes and 3 hours old at the fixed moment Now().
#include "tests/support/StationFixture.h"

#include <string>

class CLiveBoardFixture : public ::Test::CStationFixture {
public:
    static void SetUpTestSuite();

protected:
    // Scales of the map of discrete scales, metres per 100 view pixels.
    static const std::vector<double>& MapScales();
    static int MapId() { return s_MapId; }
    static double Now() { return s_Now; }
    // The cars in the order of their names (as the user's car list gives them).
    static int Gazelle() { return s_Cars[0]; }  // "Газель", 5 minutes old
    static int Kamaz() { return s_Cars[1]; }    // "КамАЗ", 2 minutes old
    static int Niva() { return s_Cars[2]; }     // "Нива", 3 hours old: stale
    struct CPos {
        double Lat, Lon;
    };
    static CPos Position(int index);
    // Stores a map made by the map generator (with MapScales when discrete); returns its id.
    static int StoreMap(const std::string& name, unsigned seed, bool discrete = false);

    static int s_MapId;

private:
    static double s_Now;
    static int s_Cars[3];
};
