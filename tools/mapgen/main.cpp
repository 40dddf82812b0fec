// mapgen: writes the shipped synthetic maps and their GpsMaps.cfg into a folder.
//   mapgen <folder>
// --help (-h) prints the usage; any other argument that begins with "-" is refused, never taken
// as a folder (a folder of that name is given as ./-name).
#include "tools/mapgen/SyntheticMap.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

constexpr const char* kUsage = "usage: mapgen <folder>\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s", kUsage);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        if (argc == 2) std::fprintf(stderr, "mapgen: unknown argument %s\n", argv[1]);
        std::fprintf(stderr, "%s", kUsage);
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
