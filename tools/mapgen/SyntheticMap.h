#pragma once
// Synthetic maps for the programs' first start, the tests and the benchmarks: a deterministic
// picture of a made-up landscape (grid of minutes, roads, rivers, woods, towns with names) over
// a given area. Needs a QGuiApplication (fonts).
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
QImage DrawMap(const CMapSpec& spec);
// Writes every map file and GpsMaps.cfg (ids from 100 in file order, as a new database gives
// them) into the folder. Raises System::Exception when a file cannot be written.
void WriteMapFolder(const std::string& folder, const std::vector<CMapSpec>& maps);

}  // namespace MapGen
