// An installed program started by an ordinary user: its folder belongs to root. What the program
// keeps beside itself (trace log, SQL.log, trap files, the quarantine, the settings it changes)
// goes to the user's own folders then, and the installed Torvel.ini stays the shared default
// that the user's own one is read over, key by key. Where the folder can be written, everything
// stays beside the program, as before. Each case runs in a child that sees the test area's
// program folder read-only (root ignores file modes, so a read-only mount stands in).
#include "tests/ordinaryuser/UnwritableFolder.h"

#include "calccore/devicefiles/QuarantineFolder.h"
#include "crash/faultpack/FtpSettings.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Log/Log.h"
#include "foundation/Log/SqlLog.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Trap/Trap.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using Test::ReadAll;

void WriteText(const fs::path& path, const std::string& text) {
    // Binary mode keeps the bytes as given, since the file is later compared whole. The stream is
    // a temporary and closes at the end of the statement, so the text is on disk before a child
    // starts.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// "key=value" lines into a map.
std::map<std::string, std::string> Lines(const std::string& text) {
    std::map<std::string, std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Only the first "=" splits, so a value may hold more of them. Lines without one are
        // passed over, and the last of two equal keys wins.
        const auto eq = line.find('=');
        if (eq != std::string::npos) result[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return result;
}

// Names of the files in a folder (none when it is missing) whose name holds `part`.
std::vector<std::string> FilesWith(const fs::path& folder, const std::string& part) {
    std::vector<std::string> names;
    // With an error code the iterator does not throw: a missing folder sets ec and the loop never
    // starts. The entries returned are full paths, ready for ReadAll or remove.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(part) != std::string::npos) names.push_back(it->path().string());
    return names;
}

// Puts a wait status into words for failure messages: a child either left with an exit code or was
// ended by a signal, and its output follows in both cases.
std::string Describe(const Test::CChildResult& r) {
    std::ostringstream out;
    if (WIFEXITED(r.status)) out << "exit code " << WEXITSTATUS(r.status);
    if (WIFSIGNALED(r.status)) out << "signal " << WTERMSIG(r.status);
    out << ": " << r.output;
    return out.str();
}

struct CCase {
    const char* name;
    bool readOnly;  // the program's folder, for the child
};
const CCase kCases[] = {{"writable program folder", false}, {"read-only program folder", true}};

// Each test runs its cases in a loop: clean both places, let a child do the writing, then look
// from the parent at what landed where. The child's folder may be read-only, but the parent can
// still write and clean it.
class OrdinaryUser : public ::testing::Test {
protected:
    void SetUp() override {
        // A variable that is empty counts as not set. The test is then skipped, not failed.
        const char* area = std::getenv("TORVEL_TEST_AREA");
        const char* state = std::getenv("XDG_STATE_HOME");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (!area || !*area || !state || !*state || !config || !*config)
            GTEST_SKIP() << "needs a test area and its XDG folders: run it through CTest";
        m_Program = SystemHelper::ExecutableFolder();
        m_State = fs::path(state) / "Torvel";
        m_Settings = fs::path(config) / "Torvel";
        m_Installed = m_Program / "Torvel.ini";
    }

    void TearDown() override {
        Clean();
    }

    // Everything a case may have left, in both places.
    void Clean() {
        // Errors are dropped on purpose, since in any one case most of these files were never
        // made.
        std::error_code ec;
        fs::remove_all(m_State, ec);
        fs::remove_all(m_Settings, ec);
        fs::remove_all(m_Program / "BadPackets", ec);
        for (const char* name : {"SQL.log", "Torvel.ini"}) fs::remove(m_Program / name, ec);
        fs::remove(m_Program / LogName(), ec);
        // "Trap_" is also part of "ExcTrap_", so the trap files of fatal signals are caught too.
        for (const std::string& trap : FilesWith(m_Program, "Trap_")) fs::remove(trap, ec);
    }

    static std::string LogName() {
        // The extension is kept and ".log" added after it: a program file named "tests" logs to
        // "tests.log".
        return fs::path(SystemHelper::ExecutablePath()).filename().string() + ".log";
    }

    fs::path m_Program, m_State, m_Settings, m_Installed;
};

TEST_F(OrdinaryUser, TraceLogSqlLogAndQuarantineGoWhereTheProgramMayWrite) {
    for (const CCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Clean();
        // Each case has its own marker, so a line found in a log must come from this case's child.
        const std::string marker = std::string("marker-") + (c.readOnly ? "ro" : "rw");
        const auto r = ::Test::RunInChild(m_Program.string(), c.readOnly, [&] {
            Log::WriteToLog("OrdinaryUser: %s", marker.c_str());
            Log::WriteSQLLog(Log::SQLLogTick() - 3000, "select 1 from rdb$database /* " + marker + " */", {});
            // 0x5A is the letter Z in ASCII, which is why the kept packet is compared with 64
            // times 'Z' below.
            const std::vector<uint8_t> packet(64, 0x5A);
            DeviceFiles::CQuarantineFolder::Default().Keep("packet.tvk", packet);
            return std::string();
        });
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << Describe(r);
        // The two cases mirror each other: the folder that must hold the files in one must stay
        // free of them in the other.
        const fs::path kept = c.readOnly ? m_State : m_Program;
        const fs::path notKept = c.readOnly ? m_Program : m_State;
        EXPECT_NE(ReadAll(kept / LogName()).find("OrdinaryUser: " + marker), std::string::npos) << kept;
        EXPECT_NE(ReadAll(kept / "SQL.log").find(marker), std::string::npos) << kept;
        // The quarantine puts something of its own before the packet's name, so the file is looked
        // for by the end of its name.
        const auto packets = FilesWith(kept / "BadPackets", "_packet.tvk");
        ASSERT_EQ(packets.size(), 1u) << kept;
        EXPECT_EQ(ReadAll(packets[0]), std::string(64, 'Z'));
        // Checked in both cases: a writable program folder must not leave second copies in the
        // user's folder either.
        EXPECT_FALSE(fs::exists(notKept / LogName()));
        EXPECT_FALSE(fs::exists(notKept / "SQL.log"));
        EXPECT_FALSE(fs::exists(notKept / "BadPackets"));
        if (c.readOnly) {
            // The user's state folder is the user's alone: logs and packets may hold what was typed.
            EXPECT_EQ(fs::status(m_State).permissions() & fs::perms::all, fs::perms::owner_all);
        }
    }
}

TEST_F(OrdinaryUser, TrapFileOfAFatalSignalGoesWhereTheProgramMayWrite) {
    for (const CCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Clean();
        const auto r = ::Test::RunInChild(m_Program.string(), c.readOnly, [] {
            // Installed in the child, so the handler and the signal do not touch the process that
            // runs the tests.
            SystemHelper::InstallTrapHandler();
            ::raise(SIGSEGV);
            // Reached only if the signal did not end the child; the check below then fails with
            // this text in its message.
            return std::string("survived the signal");
        });
        // Writing the trap file must not swallow the signal: the child still has to die of
        // SIGSEGV, not leave with an exit code.
        ASSERT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGSEGV) << Describe(r);
        const fs::path kept = c.readOnly ? m_State : m_Program;
        const fs::path notKept = c.readOnly ? m_Program : m_State;
        const auto traps = FilesWith(kept, "ExcTrap_");
        ASSERT_EQ(traps.size(), 1u) << kept;
        EXPECT_NE(ReadAll(traps[0]).find("Exception"), std::string::npos) << traps[0];
        // The shorter "Trap_" is used here so that a trap file of any kind in the wrong place is
        // noticed.
        EXPECT_TRUE(FilesWith(notKept, "Trap_").empty());
    }
}

TEST_F(OrdinaryUser, ChangedSettingsGoToTheUsersIniReadOverTheInstalledOneKeyByKey) {
    const std::string installed =
        "[DB]\nServer=fleet-db\nAlias=/var/lib/firebird/3.0/data/torvel.fdb\nLogin=fleet\nPassword=seat-secret\n"
        "RestoreConnection=1\n[History]\nViewDaies=40\n[Refresh]\nRefreshPeriod=30\n[BugCheck]\nHost=crash.example\n"
        "Port=2121\n";
    for (const CCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Clean();
        // Written after Clean, which removes the program folder's Torvel.ini along with the rest.
        WriteText(m_Installed, installed);
        fs::permissions(m_Installed, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read);
        const auto r = ::Test::RunInChild(m_Program.string(), c.readOnly, [] {
            const Customs::CCustoms ini;
            // One key is changed in each of three sections, while the other keys of these sections
            // are left alone. The order of these writes is also the order of sections in the
            // user's own file below.
            ini.WriteInteger("History", "ViewDaies", 7);
            ini.WriteString("DB", "Alias", "/srv/seat.fdb");
            ini.WriteString("BugCheck", "Host", "crash.local");
            const Customs::CDBCustoms db = ini.DBCustoms();
            // The FTP settings are read without the ini object above, so this shows that other
            // readers see the same mix: Host as changed, Port as installed.
            const BugCheck::CFtpSettings ftp = BugCheck::ReadFtpSettings();
            std::ostringstream out;
            // Printed as "key=value" so that Lines can take it apart in the parent. A number the
            // program failed to find would show up as -1.
            out << "file=" << ini.FileName() << "\nshared=" << ini.SharedFileName() << "\nServer=" << db.Server
                << "\nAlias=" << db.Alias << "\nLogin=" << db.Login << "\nPassword=" << db.Password
                << "\nViewDaies=" << ini.ReadInteger("History", "ViewDaies", -1)
                << "\nRefreshPeriod=" << ini.ReadInteger("Refresh", "RefreshPeriod", -1) << "\nHost=" << ftp.host
                << "\nPort=" << ftp.port << "\n";
            return out.str();
        });
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << Describe(r);
        auto seen = Lines(r.output);
        // Every key as the user last set it, or as installed.
        EXPECT_EQ(seen["Server"], "fleet-db");
        EXPECT_EQ(seen["Alias"], "/srv/seat.fdb");
        EXPECT_EQ(seen["Login"], "fleet");
        EXPECT_EQ(seen["Password"], "seat-secret");
        EXPECT_EQ(seen["ViewDaies"], "7");
        EXPECT_EQ(seen["RefreshPeriod"], "30");
        EXPECT_EQ(seen["Host"], "crash.local");
        EXPECT_EQ(seen["Port"], "2121");
        if (c.readOnly) {
            const fs::path own = m_Settings / "Torvel.ini";
            EXPECT_EQ(seen["file"], own.string());
            EXPECT_EQ(seen["shared"], m_Installed.string());
            // Compared whole: the changes must not have altered a single byte of the shared file.
            EXPECT_EQ(ReadAll(m_Installed), installed) << "the installed file is the seats' shared default";
            // Only what the user changed.
            EXPECT_EQ(ReadAll(own), "[History]\nViewDaies=7\n[DB]\nAlias=/srv/seat.fdb\n[BugCheck]\nHost=crash.local\n");
        } else {
            // With a writable folder there is one file only, so the shared name is empty and no
            // file appears among the user's settings.
            EXPECT_EQ(seen["file"], m_Installed.string());
            EXPECT_EQ(seen["shared"], "");
            EXPECT_FALSE(fs::exists(m_Settings / "Torvel.ini"));
            const std::string text = ReadAll(m_Installed);
            // Only the changed keys are looked for here, because this file still holds the
            // installed ones around them.
            EXPECT_NE(text.find("ViewDaies=7"), std::string::npos) << text;
            EXPECT_NE(text.find("Alias=/srv/seat.fdb"), std::string::npos) << text;
        }
    }
}

}  // namespace
