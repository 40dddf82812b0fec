#pragma once
// The map file .gps (see MAPFORMAT.md): a ZIP of map.ini and map.png. Reading is bounded:
// entry sizes are checked before anything is inflated, the image size before it is decoded.
#include "domain/geocanvas/Map.h"

#include <QImage>

#include <string>
#include <vector>

namespace GPS {

// The open dialogs' filters for a map file: only what CMapFile::Read takes, the last one
// chosen when the dialog opens.
inline constexpr const char* kMapFileFilters = "Карты GPS (*.gps);;Все карты (*.gps)";
inline constexpr const char* kAllMapsFilter = "Все карты (*.gps)";

struct CMapFile {
    static constexpr int FormatVersion = 1;
    static constexpr int MaxSide = 16384;
    static constexpr long long MaxPixels = 100'000'000;
    static constexpr long long MaxIniBytes = 64 * 1024;
    static constexpr long long MaxPngBytes = 512ll * 1024 * 1024;

    CMapInfo Info;  // Id 0; Width, Height from the image; Levels from the pyramid
    QImage Image;

    // Raises System::Exception with the file's name and the reason for anything but a good map.
    static CMapFile Read(const std::string& path);
    // Writes a map file (tools and tests); raises System::Exception when it cannot.
    static void Write(const std::string& path, const CMapInfo& info, const QImage& image);
};

// One PNG tile of the pyramid: level 0 is the image itself, each further level halves the
// previous one until it fits one tile.
struct CMapTile {
    int Level, Row, Col;
    std::string Png;
};
// Stops between tiles once the program's end has begun (SystemHelper::EndBegun), raising
// System::Exception: a large map takes seconds, more than the end may wait.
std::vector<CMapTile> BuildTiles(const QImage& image, int* levels);

// Raises System::Exception ("Программа закрывается: карта не сохранена") once the program's end
// has begun: the long map steps call it between their parts.
void StopMapStepAtTheEnd();

}  // namespace GPS
