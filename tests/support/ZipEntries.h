#pragma once
// The entries of a crash report's ZIP archive as they arrived on the tests' FTP server.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Test {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entries (name, bytes) of a ZIP archive in their stored order, each checked to be deflated and
// whole (its CRC); an unreadable archive or entry fails the test.
Entries ZipEntries(const std::filesystem::path& path);

}  // namespace Test
