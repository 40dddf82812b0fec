// The ini-backed settings of the configuration manager on a temporary ini file.
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ConfigObserver.h"
#include "foundation/Customs/Customs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Checks the settings that the configuration manager keeps in an ini file, each test in a
// temporary folder of its own. Values are written through the manager, then read back through it,
// from the raw text of the file, or after a second writer changed the file. A counting observer
// shows which setters send a change notice.
class Counter : public Config::IConfigObserver {
public:
    int changed = 0;
    void OnConfigChanged() override { ++changed; }
    void OnConfigBeginUpdate() override {}
    void OnConfigEndUpdate() override {}
};

class IniSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place with the name of the
        // folder it creates.
        char pattern[] = "/tmp/torvel-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Only the folder exists at this point, so a test that writes nothing sees the defaults.
        customs = std::make_unique<Customs::CCustoms>(folder + "/Torvel.ini");
        mgr = std::make_unique<Config::CConfigMgr>(customs.get());
        mgr->AddObserver(&counter);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string FileText() const {
        std::ifstream in(folder + "/Torvel.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string folder;
    // Declared before the manager, which holds a plain pointer to it, so that it is destroyed
    // after the manager.
    std::unique_ptr<Customs::CCustoms> customs;
    std::unique_ptr<Config::CConfigMgr> mgr;
    Counter counter;
};

TEST_F(IniSettings, MissingFileGivesTheDefaults) {
    EXPECT_EQ(mgr->ViewDays(), 40);
    EXPECT_EQ(mgr->RefreshPeriod(), 0);
    EXPECT_EQ(mgr->LastChangesValidTime(), 250);
    EXPECT_EQ(mgr->AutoUpdateClient(), 5);
    EXPECT_EQ(mgr->ReportDir(), "Reports");
    const Config::CBackupParams b = mgr->BackupParams();
    EXPECT_EQ(b.BackupDir, "");
    EXPECT_FALSE(b.MakeCopy);
    EXPECT_FALSE(b.RemoveAfter);
    EXPECT_FALSE(b.IgnoreErrors);
    // The one backup flag that is on by default; the round trip in the next test therefore
    // switches it off.
    EXPECT_TRUE(b.CopyToDB);
    EXPECT_EQ(b.RemoveAfterDays, 90);
}

TEST_F(IniSettings, WritesNotifyExceptBackup) {
    // Negative day counts are stored as given, without clamping or a change of sign.
    mgr->SetViewDays(-30);
    mgr->SetViewDays(-30);
    mgr->SetRefreshPeriod(60);
    EXPECT_EQ(counter.changed, 3) << "the same value again still notifies";
    EXPECT_NE(FileText().find("ViewDaies=-30"), std::string::npos) << FileText();

    // The values checked below differ from the defaults (7 days against 90, for example), so a
    // write that got lost would show up.
    Config::CBackupParams b;
    b.BackupDir = "/srv/копии";
    b.MakeCopy = true;
    b.CopyToDB = false;
    b.RemoveAfterDays = 7;
    mgr->SetBackupParams(b);
    // Still the three notices from the setters above; storing the backup settings adds none.
    EXPECT_EQ(counter.changed, 3);
    const Config::CBackupParams back = mgr->BackupParams();
    EXPECT_EQ(back.BackupDir, b.BackupDir);
    EXPECT_TRUE(back.MakeCopy);
    EXPECT_FALSE(back.CopyToDB);
    EXPECT_EQ(back.RemoveAfterDays, 7);
    EXPECT_NE(FileText().find("CopyToDB=0"), std::string::npos);
}

TEST_F(IniSettings, ConnectionSettingsNotifyAndAnotherWriterIsSeen) {
    // Starts from the current settings, so the fields not touched here are written back as they
    // were.
    Customs::CDBCustoms db = mgr->DBCustoms();
    db.Server = "";
    db.Alias = "/data/torvel.fdb";
    mgr->SetDBCustoms(db);
    EXPECT_EQ(counter.changed, 1);
    Customs::CCustoms other(folder + "/Torvel.ini");
    // Uses the section and key that the manager itself reads, so both spellings have to stay the
    // same.
    other.WriteInteger("History", "ViewDaies", 12);
    EXPECT_EQ(mgr->ViewDays(), 12) << "no copy of the file is kept";
    // The other writer changed one key and must have left the alias stored earlier in the file.
    EXPECT_EQ(mgr->DBCustoms().Alias, "/data/torvel.fdb");
}

}  // namespace
