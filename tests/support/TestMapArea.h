#pragma once
// The area of the synthetic city map (37 to 38.5 E, 55 to 56.5 N, in minutes; 1400 x 2500
// pixels) that the map tests project over without a map file or a database.
#include "domain/geocanvas/Map.h"

namespace Test {

inline GPS::CMapInfo CityMapArea() {
    GPS::CMapInfo info;
    info.West = 2220;
    info.East = 2310;
    info.South = 3300;
    info.North = 3390;
    info.Width = 1400;
    info.Height = 2500;
    return info;
}

}  // namespace Test
