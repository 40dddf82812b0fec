/*
 * Fills the station database once per suite with a generated map and three cars, each with a
 * tracker and a short track. The ids and the fixed moment are kept in statics, which the tests
 * read through the header's accessors. The base suite is set up first, because the map and the
 * cars are stored in its database.
 */
#include "tests/liveboard/LiveBoardFixture.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "domain/geocanvas/MapsRef.h"
#include "tests/support/TempFolder.h"
#include "tools/mapgen/SyntheticMap.h"

int CLiveBoardFixture::s_MapId = 0;
double CLiveBoardFixture::s_Now = 0;
int CLiveBoardFixture::s_Cars[3] = {0, 0, 0};

const std::vector<double>& CLiveBoardFixture::MapScales() {
    static const std::vector<double> scales{250, 500, 800, 1000, 1500, 2000, 3000, 5000, 10000};
    return scales;
}

CLiveBoardFixture::CPos CLiveBoardFixture::Position(int index) {
    // Latitude and longitude are in minutes of arc: 3343.5 / 60 is 55.725 degrees. All three lie
    // inside the bounds StoreMap gives its maps.
    static const CPos positions[3] = {{3343.5, 2253.0}, {3347.0, 2258.5}, {3345.2, 2256.1}};
    return positions[index];
}

int CLiveBoardFixture::StoreMap(const std::string& name, unsigned seed, bool discrete) {
    ::Test::CTempFolder folder("torvel-lbmap");
    MapGen::CMapSpec spec;
    spec.FileName = "city.gps";
    spec.Caption = name;
    spec.Info.Name = name;
    spec.Info.West = 2250;
    spec.Info.East = 2262;
    spec.Info.South = 3339;
    spec.Info.North = 3351;
    spec.Info.Width = 1200;
    spec.Info.Height = 1200;
    if (discrete) spec.Info.Scales = MapScales();
    spec.Seed = seed;
    MapGen::WriteMapFolder(folder.Path().string(), {spec});
    return GPS::CMapsRef::Instance().InsertFromFile(folder.File("city.gps"));
}

void CLiveBoardFixture::SetUpTestSuite() {
    ::Test::CStationFixture::SetUpTestSuite();
    s_MapId = StoreMap("Город", 5);
    // Noon of the current day, so even the point 3 hours old falls on the same date, at 09:00.
    s_Now = Helper::DatePart(Helper::Now()).Val + 12.0 / 24;
    const char* names[3] = {"Газель", "КамАЗ", "Нива"};
    const double ages[3] = {5.0 / 1440, 2.0 / 1440, 3.0 / 24};
    for (int i = 0; i < 3; ++i) {
        s_Cars[i] = AddCar(names[i], i == 1 ? "А123ВС" : "");
        const int tracker = AddTracker(s_Cars[i], std::to_string(700 + i));
        const CPos p = Position(i);
        // Each point is time, longitude, latitude, the reverse of the field order in CPos. The
        // first is 10 minutes older and 0.2 minutes of arc further west.
        AddSeries(s_Cars[i], tracker,
                  {{s_Now - ages[i] - 10.0 / 1440, p.Lon - 0.2, p.Lat}, {s_Now - ages[i], p.Lon, p.Lat}});
    }
}
