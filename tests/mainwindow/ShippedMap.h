#pragma once
// The first of the maps the program ships, written as map generation writes it and stored in the
// database as TorvelDbInit stores it.
#include "domain/geocanvas/MapsRef.h"
#include "tests/support/TempFolder.h"
#include "tools/mapgen/SyntheticMap.h"

namespace MainTest {

inline void StoreShippedMap() {
    ::Test::CTempFolder folder("torvel-shipped-map");
    MapGen::WriteMapFolder(folder.Path().string(), {MapGen::ShippedMaps()[0]});
    GPS::CMapsRef::Instance().InsertFromFile((folder.Path() / MapGen::ShippedMaps()[0].FileName).string());
}

}  // namespace MainTest
