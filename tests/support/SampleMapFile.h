#pragma once
// Test::WriteSampleMapFile writes a small map file (.gps) of the sample area: a 64-pixel image
// of one colour under the given name, as an administrator would have one to load.
#include "domain/geocanvas/MapFile.h"

#include <QColor>
#include <QImage>

#include <string>

namespace Test {

inline void WriteSampleMapFile(const std::string& path, const std::string& name, const QColor& colour) {
    GPS::CMapInfo info;
    info.Name = name;
    info.Width = info.Height = 64;
    info.West = 2250;
    info.East = 2260;
    info.North = 3350;
    info.South = 3340;
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    GPS::CMapFile::Write(path, info, image);
}

}  // namespace Test
