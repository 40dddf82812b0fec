#pragma once
// Reading a named section out of an ELF file on disk.
#include <map>
#include <optional>
#include <string>

namespace Version {

// The bytes of the first section named name in the 64-bit ELF file path; nullopt when the file
// cannot be read, is no such ELF file, or has no such section. Every offset and size is
// checked against the file before it is read.
std::optional<std::string> ReadModuleSection(const std::string& path, const std::string& name);

// "key=value" entries separated by new lines or NULs; the first non-empty value of a key wins.
std::map<std::string, std::string> ParseKeyValues(const std::string& text);

}  // namespace Version
