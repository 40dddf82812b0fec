// The map cache stand-in empties its folder, never the folder itself or anything outside it.
#include "platform/geocanvas/CacheMgr.h"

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
    fs::create_directories(cache / "z10");
    std::ofstream(cache / "a.png") << "x";
    std::ofstream(cache / "z10" / "b.png") << "y";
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
