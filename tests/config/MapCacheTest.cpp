// The map cache empties its folder of the tiles it wrote, never the folder itself or anything
// outside it.
#include "foundation/geocanvas/CacheMgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(MapCache, ClearEmptiesOnlyTheFolder) {
    char pattern[] = "/tmp/torvel-mapcache-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path cache = root / "cache";
    fs::create_directories(cache / "10");
    std::ofstream(cache / "10" / "0_0_0.png") << "x";
    std::ofstream(cache / "10" / "2_1_3.png") << "y";
    std::ofstream(root / "keep.txt") << "z";

    GPS::CCacheMgr::Clear(cache.string());
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_TRUE(fs::exists(root / "keep.txt"));

    GPS::CCacheMgr::Clear("");                           // no folder set
    GPS::CCacheMgr::Clear((root / "missing").string());  // nothing to do
    EXPECT_TRUE(fs::exists(root / "keep.txt"));
    fs::remove_all(root);
}

}  // namespace
