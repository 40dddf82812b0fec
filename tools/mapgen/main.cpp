// mapgen: writes the shipped synthetic maps and their GpsMaps.cfg into a folder.
//   mapgen <folder>
#include "tools/mapgen/SyntheticMap.h"

#include <QGuiApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mapgen <folder>\n");
        return 1;
    }
    // It draws into images only: no display needed, whatever the session has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        MapGen::WriteMapFolder(argv[1], MapGen::ShippedMaps());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mapgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
