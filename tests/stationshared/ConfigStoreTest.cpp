// The configuration items store: layout, counts, stale values, both storages and memory.
#include "foundation/Config/CommonConfig.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <fstream>
#include <sstream>

namespace {

using Config::CConfigItem;

// Gives each test its own temporary folder and points the registry emulation at it, so values
// stored by one test cannot show up in another.
class ConfigStore : public ::testing::Test {
protected:
    void SetUp() override { Registry::TRegIniFile::SetTestFolder(m_Folder.Path().string()); }
    // The folder setting is static and would outlive the test, so it is reset here. This runs
    // before m_Folder is destroyed, so the emulation is not left pointing at a dead folder.
    void TearDown() override { Registry::TRegIniFile::SetTestFolder({}); }
    std::string SettingsFile() const { return m_Folder.File("ZRX/TorvelStation.ini"); }
    ::Test::CTempFolder m_Folder{"torvel-config"};
};

TEST_F(ConfigStore, ShorterListReadsShorterAndLeavesTheOldTailStored) {
    Config::CStationConfig store(Config::StationConfigRoot);
    store.WriteItem("frmMain", {"", "Widths", {"10", "20", "30"}});
    // The first write stored Widths0=10, Widths1=20, Widths2=30 and WidthsCount=3. This one
    // replaces only Widths0 and sets the count to 1, so the count alone decides where a list ends.
    store.WriteItem("frmMain", {"", "Widths", {"250"}});
    const CConfigItem item = store.ReadItem("frmMain", "", "Widths");
    EXPECT_EQ(item.Name, "Widths");
    EXPECT_EQ(item.Values, (std::list<std::string>{"250"}));
    Registry::TRegIniFile reg(Config::StationConfigRoot);
    // The default "-" tells a missing key from a stored one: the stale 20 must really still be
    // there.
    EXPECT_EQ(reg.ReadString("frmMain\\", "Widths1", "-"), "20");
    EXPECT_EQ(reg.ReadString("frmMain\\", "WidthsCount", "-"), "1");
}

TEST_F(ConfigStore, EmptyMissingAndBrokenCounts) {
    Config::CStationConfig store(Config::StationConfigRoot);
    store.WriteItem("frmX", {"", "None", {}});
    EXPECT_TRUE(store.ReadItem("frmX", "", "None").Values.empty());
    // An empty list is still recorded as a count of 0, unlike an item that was never written.
    EXPECT_EQ(Registry::TRegIniFile(Config::StationConfigRoot).ReadString("frmX", "NoneCount", "-"), "0");

    // A miss here still returns the requested name, so callers have to look at Values, not Name;
    // the in-memory store differs.
    const CConfigItem never = store.ReadItem("frmX", "", "Never");
    EXPECT_EQ(never.Name, "Never");
    EXPECT_TRUE(never.Values.empty());

    // Plants a count that is not a number under the key the store would use for an item called
    // "Bad"; it has to read as an empty list.
    Registry::TRegIniFile(Config::StationConfigRoot).WriteString("frmX\\", "BadCount", "two");
    EXPECT_TRUE(store.ReadItem("frmX", "", "Bad").Values.empty());

    // Empty strings are real elements and keep their positions, so an empty value must not be
    // taken for the end of the list.
    store.WriteItem("frmX", {"", "Gaps", {"", "b", ""}});
    EXPECT_EQ(store.ReadItem("frmX", "", "Gaps").Values, (std::list<std::string>{"", "b", ""}));
}

TEST_F(ConfigStore, RegistryLayoutIsTheProgramsFileWithTheFormsGroup) {
    Config::CStationConfig(Config::StationConfigRoot).WriteItem("frmMain", {"", "MainWidth", {"250"}});
    // Reading through QSettings checks the layout on disk independently of the registry class,
    // which could otherwise hide a matching error in its own writing and reading.
    QSettings file(QString::fromStdString(SettingsFile()), QSettings::IniFormat);
    EXPECT_EQ(file.value("frmMain/MainWidthCount").toString(), "1");
    EXPECT_EQ(file.value("frmMain/MainWidth0").toString(), "250");
}

TEST_F(ConfigStore, IniStorageWritesSectionWithBackslashAndKey) {
    const std::string path = m_Folder.File("state.ini");
    Config::CCommonConfig<Inifiles::TIniFile> store(path);
    store.WriteItem("frmImportDataDlg", {"k", "Folder", {"/data/in", "Кириллица"}});
    // The store is still alive at this point, so the test also requires WriteItem to have reached
    // the disk without waiting for the destructor.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[frmImportDataDlg\\k]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("FolderCount=2"), std::string::npos) << text.str();
    // The non-ASCII value must survive the round trip unchanged.
    EXPECT_EQ(store.ReadItem("frmImportDataDlg", "k", "Folder").Values,
              (std::list<std::string>{"/data/in", "Кириллица"}));
}

TEST(ConfigMemory, FirstOfTwoEqualItemsWins) {
    Config::CConfig store;
    store.WriteItem("s", {"k", "n", {"first"}});
    // In memory an equal section, key and name does not overwrite: the later item is shadowed by
    // the first, whereas in the registry store the last write wins.
    store.WriteItem("s", {"k", "n", {"second"}});
    EXPECT_EQ(store.ReadItem("s", "k", "n").Values, (std::list<std::string>{"first"}));
    // A miss in memory is signalled by an empty Name, whether the key or the whole section is
    // unknown.
    EXPECT_TRUE(store.ReadItem("s", "other", "n").Name.empty());
    EXPECT_TRUE(store.ReadItem("none", "k", "n").Name.empty());
}

}  // namespace
