#pragma once
// Synthetic maps for the programs' first start, the tests and the benchmarks: a deterministic
// picture of a made-up landscape (roads, rivers, woods, towns) over a given area, with the
// towns' names as the map's places and the grid asked of the library: no lettering in the
// picture, so that texts keep their size at every scale. Needs a QGuiApplication.
#include "domain/geocanvas/Map.h"

#include <QImage>

#include <string>
#include <vector>

namespace MapGen {

struct CMapSpec {
    std::string FileName;  // bare name of the .gps file
    std::string Caption;   // caption in GpsMaps.cfg
    GPS::CMapInfo Info;    // name, corners, size, optional scales
    unsigned Seed = 1;
};

// The maps shipped with the programs, over the area of the sample series (around 55.5 N,
// 37.6 E, driving east): a region overview and a detailed city map.
std::vector<CMapSpec> ShippedMaps();
// The picture; the towns' names and positions into *places when given.
QImage DrawMap(const CMapSpec& spec, std::vector<GPS::CMapPlace>* places = nullptr);
// Writes every map file and GpsMaps.cfg (ids from 100 in file order, as a new database gives
// them) into the folder. Raises System::Exception when a file cannot be written.
void WriteMapFolder(const std::string& folder, const std::vector<CMapSpec>& maps);

}  // namespace MapGen
