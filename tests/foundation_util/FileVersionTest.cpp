/*
 * Checks how version texts are read from the running executable, from a library and from files
 * that hold none. The macros below give this test program its own entries, which the tests read
 * back through CFileVersion, where an empty path means the executable. Damaged or missing files
 * must give empty texts, not an error.
 */
#include "TextFiles.h"
#include "tests/support/TempFolder.h"

#include "foundation/Version/FileVersion.h"
#include "foundation/Version/ModuleSection.h"
#include "foundation/Version/VersionResource.h"

#include <gtest/gtest.h>

#include <unistd.h>

TORVEL_VERSION_INFO("FileVersion=1.2.3.4\nLegalCopyright=Executable copyright\nComments=\n")
// 102 holds no number; 103 and 104 are missing.
TORVEL_RELEASE_STRINGS("101=1.2 test release\n102=abc\n")

namespace {

TEST(FileVersion, ExecutableAndLibraryResources) {
    const Version::CFileVersion exe("");
    EXPECT_EQ(exe.ModuleVersion(), "1.2.3.4");
    EXPECT_EQ(exe.StringValue("Comments"), "");
    EXPECT_EQ(exe.StringValue("NoSuchKey"), "");
    EXPECT_EQ(exe.ReleaseVersion(), "1.2 test release");
    EXPECT_EQ(exe.FileVersion(), "1.2 test release");
    // Neither number can be read from the strings above, and the two fall back differently: 0
    // here, -1 for the build.
    EXPECT_EQ(exe.ReqDBVersion(), 0);
    EXPECT_EQ(exe.BuildNumber(), -1);
    EXPECT_EQ(exe.Copyright(), "Executable copyright");

    // A library's own resource, but the release strings still come from the executable.
    const Version::CFileVersion module(TEST_SINGLETON_MODULE);
    EXPECT_EQ(module.ModuleVersion(), "9.8.7.6");
    EXPECT_EQ(module.LegalCopyright(), "Module copyright");
    EXPECT_EQ(module.ReleaseVersion(), "1.2 test release");
    EXPECT_EQ(module.Copyright(), "Module copyright");
}

TEST(FileVersion, UnreadableFilesGiveEmptyTexts) {
    ::Test::CTempFolder dir{"torvel-util"};
    char exePath[4096] = {};
    // readlink writes no terminating NUL; the zeroed buffer and the byte held back keep exePath a
    // proper string.
    ASSERT_GT(::readlink("/proc/self/exe", exePath, sizeof exePath - 1), 0);
    const std::string whole = ReadText(exePath);
    ASSERT_GT(whole.size(), 4096u);
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"text", "FileVersion=1.0\n"},
        {"elf header only", whole.substr(0, 64)},
        {"first pages only", whole.substr(0, 4096)},
        {"header of a 32-bit file", std::string("\x7f"
                                                "ELF\x01\x01\x01",
                                                7) +
                                        std::string(57, '\0')},
    };
    for (const auto& r : rows) {
        const std::string path = dir.File(r.name);
        WriteText(path, r.bytes);
        EXPECT_FALSE(Version::ReadModuleSection(path, ".torvel.version").has_value()) << r.name;
        EXPECT_EQ(Version::CFileVersion(path).ModuleVersion(), "") << r.name;
    }
    EXPECT_EQ(Version::CFileVersion(dir.File("missing")).ModuleVersion(), "");
    EXPECT_EQ(Version::CFileVersion(dir.Path()).ModuleVersion(), "");
}

TEST(FileVersion, KeyValueEntries) {
    // The NUL inside the literal ends an entry as a line break does. The length is passed by hand
    // because a plain char pointer would stop there and lose C=3.
    static const char kText[] = "A=1\r\nB=x=y\n\nnoequals\nA=2\0C=3";
    const auto values = Version::ParseKeyValues(std::string(kText, sizeof kText - 1));
    // The first A wins over the later A=2, B is split at its first equals sign only, and the line
    // without one is dropped.
    EXPECT_EQ(values.at("A"), "1");
    EXPECT_EQ(values.at("B"), "x=y");
    EXPECT_EQ(values.at("C"), "3");
    EXPECT_EQ(values.size(), 3u);
}

}  // namespace
