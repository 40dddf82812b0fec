// Every built program and module carries its version texts, read from the file on disk.
#include "foundation/Version/FileVersion.h"
#include "foundation/Version/ModuleSection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks built binaries against the build's own figures. The list of files comes from a
// compile-time macro split at '|', and the required schema number comes from the script names
// under the source tree. Each file is then read twice, once for its version values and once for
// the key-value texts in its release section, and both are compared with the expected version and
// schema number.
std::vector<std::string> VersionedFiles() {
    std::vector<std::string> files;
    std::stringstream list(TORVEL_VERSIONED_FILES);
    for (std::string f; std::getline(list, f, '|');)
        if (!f.empty()) files.push_back(f);
    return files;
}

// The database version these programs need: the newest schema script.
int NewestSchemaScript() {
    const char* source = std::getenv("TORVEL_SOURCE_DIR");
    int newest = 0;
    // Without the variable the result is 0, which the test's check for a number above 0 turns into
    // a failure.
    if (!source) return newest;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(source) / "schema")) {
        const std::string name = entry.path().filename().string();
        // The length is tested first so that name[4] exists; "0012_a.sql" has 10 characters and
        // gives 12.
        if (name.size() > 9 && name[4] == '_' && entry.path().extension() == ".sql")
            newest = std::max(newest, std::atoi(name.substr(0, 4).c_str()));
    }
    return newest;
}

}  // namespace

TEST(BuiltVersion, EveryProgramAndModuleCarriesItsVersionAndReleaseStrings) {
    const std::vector<std::string> files = VersionedFiles();
    ASSERT_GE(files.size(), 6u);  // CalcCore, FaultPack, TrapDump, Unmangler, unmangle, TorvelDbInit
    const int required = NewestSchemaScript();
    ASSERT_GT(required, 0);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Version::CFileVersion version(file);
        EXPECT_EQ(version.ModuleVersion(), TORVEL_EXPECTED_FILE_VERSION);
        EXPECT_FALSE(version.LegalCopyright().empty());
        EXPECT_EQ(version.StringValue("OriginalFilename"), std::filesystem::path(file).filename().string());

        const auto release = Version::ReadModuleSection(file, ".torvel.release");
        // Fatal, because the section is dereferenced next; it also ends the loop for the remaining
        // files.
        ASSERT_TRUE(release.has_value());
        const auto values = Version::ParseKeyValues(*release);
        EXPECT_EQ(values.count("101"), 1u);
        EXPECT_EQ(values.count("103"), 1u);
        ASSERT_EQ(values.count("102"), 1u);
        EXPECT_EQ(std::atoi(values.at("102").c_str()), required);
        ASSERT_EQ(values.count("104"), 1u);
        EXPECT_EQ(std::string(TORVEL_EXPECTED_FILE_VERSION).substr(std::string(TORVEL_EXPECTED_FILE_VERSION).rfind('.') + 1),
                  values.at("104"));
    }
}
