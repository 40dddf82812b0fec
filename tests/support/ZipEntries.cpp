/*
 * Reads a whole ZIP archive into memory through minizip, entry by entry, and checks each step with
 * gtest expectations.
 */
#include "tests/support/ZipEntries.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

namespace Test {

Entries ZipEntries(const std::filesystem::path& path) {
    Entries entries;
    unzFile zip = unzOpen64(path.c_str());
    // EXPECT, since gtest's ASSERT macros return without a value and this function returns one;
    // the check below does the stopping.
    EXPECT_NE(zip, nullptr) << "not a ZIP archive: " << path;
    if (zip == nullptr) return entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info{};
        EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        EXPECT_EQ(info.compression_method, Z_DEFLATED) << name;
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK) << name;
        std::string data(static_cast<std::size_t>(info.uncompressed_size), '\0');
        const int got = data.empty() ? 0 : unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size()));
        EXPECT_EQ(got, static_cast<int>(data.size())) << name;
        // minizip compares the CRC at closing, and only when the entry was read to its end.
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC check of " << name;
        entries.emplace_back(name, data);
    }
    unzClose(zip);
    return entries;
}

}  // namespace Test
