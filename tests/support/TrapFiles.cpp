/*
 * Finds trap files in a folder by their name prefix and counts, removes or prints them; it also
 * throws and catches errors until WriteTrap reports success.
 */
#include "tests/support/TrapFiles.h"

#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Trap/Trap.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace Test {

namespace fs = std::filesystem;

int TakeTraps(const char* where) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(SystemHelper::ExecutableFolder())) {
        if (e.path().filename().string().rfind("ExcTrap_", 0) != 0) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find(where) == std::string::npos) continue;
        ++n;
        fs::remove(e.path());
    }
    return n;
}

void DrainTrapSkips() {
    // Each pass throws afresh, so that WriteTrap runs while an exception is being handled; its
    // first true result ends the loop, and the limit of 1000 ends it if none comes.
    for (int i = 0; i < 1000; ++i) {
        try {
            throw std::runtime_error("drain");
        } catch (...) {
            if (SystemHelper::WriteTrap("Test::DrainTrapSkips")) break;
        }
    }
    // Searches for the same text that was given to WriteTrap, so trap files without it stay.
    TakeTraps("Test::DrainTrapSkips");
}

std::string TrapsIn(const fs::path& folder) {
    std::string traps;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("ExcTrap_", 0) == 0)
            traps += "\n" + entry.path().string() + ":\n" + ReadAll(entry.path());
    return traps;
}

}  // namespace Test
