#pragma once
// A queue with no spool folder of its own takes the default one in TMPDIR, which under CTest is
// the test's own area; a test removes what it made there. Outside CTest (no test area) the
// folder may be a real queue's, and is left alone.
#include "calccore/import/FileLoader.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace QueueTest {

inline void RemoveTheAreasDefaultSpool() {
    if (!std::getenv("TORVEL_TEST_AREA")) return;
    std::error_code ec;
    std::filesystem::remove_all(FileLoader::CFileLoader::DefaultSpoolFolder(), ec);
}

}  // namespace QueueTest
