/*
 * Pins down how settings text is parsed, edited and saved, first on strings in memory and then on
 * real files in temporary folders. The IniFile tests parse a text, change it with SetValue or an
 * erase call and compare the whole result, so a stray change to an untouched line fails as well.
 * On disk the same edits run as a callback inside UpdateFile, which reports failure by its return
 * value and an error string. The Customs tests work one level higher, with typed reads that fall
 * back to a default and writes that throw System::Exception. The failed-write test changes limits
 * of the whole process and has to put them back before its checks.
 */
#include "TextFiles.h"
#include "tests/support/TempFolder.h"

#include "foundation/Customs/Customs.h"
#include "platform/system/Exception.h"
#include "platform/ini/IniFile.h"

#include "foundation/SystemHelper/ExePath.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Packs the awkward cases into one text: CRLF line ends, a key before the first section, blanks
// around an equals sign and at a line's end, matched and mismatched quotes, a repeated key that
// differs only in case, a commented-out key and Cyrillic names. Several tests compare against it
// byte for byte, so a change here also means changing the expected text of the rewriting test.
const char* const kSample =
    "; settings of the fleet\r\n"
    "orphan=before any section\r\n"
    "[DB]\r\n"
    "Server = dbhost \r\n"
    "Alias=/var/lib/torvel/fleet.fdb\r\n"
    "\r\n"
    "[Maps\\Moscow]\r\n"
    "Scale=\"1:5000\"\r\n"
    "Note='quoted'\r\n"
    "Mixed=\"left'\r\n"
    "scale=second of the same key\r\n"
    "; Hidden=1\r\n"
    "[Мосты]\r\n"
    "Длина=12\r\n";

TEST(IniFile, LooksUpNamesWithoutRegardToCase) {
    const Ini::CIniFile file = Ini::CIniFile::Parse(kSample);
    // Of the two scale keys the first wins, giving 1:5000. A pair of like quotes is stripped, but
    // the mismatched pair around left stays part of the value. The backslash belongs to the
    // section's name, so Maps alone finds nothing, and a key above the first header can't be
    // reached through DB.
    struct Row {
        const char* section;
        const char* key;
        const char* expected;  // null: missing
    } rows[] = {
        {"DB", "Server", "dbhost"},
        {"db", "SERVER", "dbhost"},
        {"DB", "Alias", "/var/lib/torvel/fleet.fdb"},
        {"maps\\moscow", "scale", "1:5000"},
        {"Maps\\Moscow", "Note", "quoted"},
        {"Maps\\Moscow", "Mixed", "\"left'"},
        {"Maps\\Moscow", "Hidden", nullptr},
        {"МОСТЫ", "длина", "12"},
        {"Maps", "Scale", nullptr},
        {"DB", "orphan", nullptr},
        {"Missing", "Server", nullptr},
    };
    for (const auto& r : rows) {
        // The result is optional: value_or turns an absent value into an ordinary mismatch, and
        // the dereference in the other branch is evaluated only when the check fails, which means
        // a value is present.
        const auto value = file.Value(r.section, r.key);
        if (r.expected)
            EXPECT_EQ(value.value_or("<missing>"), r.expected) << r.section << "/" << r.key;
        else
            EXPECT_FALSE(value.has_value()) << r.section << "/" << r.key << " = " << *value;
    }
}

TEST(IniFile, RewritingKeepsEverythingNotSet) {
    // The three bytes in front are the UTF-8 byte order mark. It must neither hide the first line
    // from the parser nor get lost when the text is written back.
    Ini::CIniFile file = Ini::CIniFile::Parse(std::string("\xEF\xBB\xBF") + kSample);
    file.SetValue("db", "server", "newhost");       // existing key: in place, key keeps its spelling
    file.SetValue("DB", "Login", "fleet");          // new key: after the section's last key
    file.SetValue("Reports", "ReportDir", "/opt");  // new section: at the end
    // Only the line that was set is normalised: "Server = dbhost " becomes "Server=newhost",
    // without its blanks. Login goes in before the blank line that ends the DB section, not after
    // it, and added lines take the CRLF ending of the rest.
    const std::string expected = std::string("\xEF\xBB\xBF") +
                                 "; settings of the fleet\r\n"
                                 "orphan=before any section\r\n"
                                 "[DB]\r\n"
                                 "Server=newhost\r\n"
                                 "Alias=/var/lib/torvel/fleet.fdb\r\n"
                                 "Login=fleet\r\n"
                                 "\r\n"
                                 "[Maps\\Moscow]\r\n"
                                 "Scale=\"1:5000\"\r\n"
                                 "Note='quoted'\r\n"
                                 "Mixed=\"left'\r\n"
                                 "scale=second of the same key\r\n"
                                 "; Hidden=1\r\n"
                                 "[Мосты]\r\n"
                                 "Длина=12\r\n"
                                 "[Reports]\r\n"
                                 "ReportDir=/opt\r\n";
    EXPECT_EQ(file.Text(), expected);
}

TEST(IniFile, RefusesWritesThatWouldChangeTheStructure) {
    // Each of these would read back as something other than one key with one value. For example,
    // the first value would end its line early and open a new section, and a key of a single blank
    // counts as empty.
    struct Row {
        const char* name;
        std::string section, key, value;
    } rows[] = {
        {"line break in value", "DB", "Server", "host\n[Evil]"},
        {"carriage return in key", "DB", "Ser\rver", "x"},
        {"equals sign in key", "DB", "a=b", "x"},
        {"empty key", "DB", " ", "x"},
        {"key opening a section", "DB", "[x", "x"},
        {"key starting a comment", "DB", ";x", "x"},
        {"bracket in section", "D]B", "k", "x"},
        {"line break in section", "D\nB", "k", "x"},
    };
    for (const auto& r : rows) {
        // Parsing afresh for each row keeps a change let through by one row from affecting the
        // next. The text is compared after the throw because a refusal has to come before any
        // edit.
        Ini::CIniFile file = Ini::CIniFile::Parse(kSample);
        EXPECT_THROW(file.SetValue(r.section, r.key, r.value), std::invalid_argument) << r.name;
        EXPECT_EQ(file.Text(), kSample) << r.name;
    }
}

TEST(IniFile, EraseKeyAndSection) {
    Ini::CIniFile file = Ini::CIniFile::Parse("[A]\nx=1\ny=2\n[B]\nz=3\n");
    EXPECT_TRUE(file.EraseKey("a", "X"));
    // The second erase finds nothing and returns false, so the result tells whether a key was
    // removed. Erasing section B drops its header together with its keys.
    EXPECT_FALSE(file.EraseKey("A", "x"));
    EXPECT_TRUE(file.EraseSection("b"));
    EXPECT_EQ(file.Text(), "[A]\ny=2\n");
    EXPECT_EQ(file.Sections(), std::vector<std::string>{"A"});
}

std::string FileText(const std::string& path) {
    // Binary mode keeps line ends as they are on disk. A file that can't be opened yields an empty
    // string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A write that fails half-way (here: the file size limit of the process, as a full disk would)
// leaves the old file as it was, and no temporary file beside it.
TEST(IniFile, AFailedWriteLeavesTheOldFileWhole) {
    ::Test::CTempFolder dir{"torvel-util"};
    const std::string path = dir.File("Torvel.ini");
    const std::string old = "[DB]\nServer=dbhost\nLogin=fleet\nPassword=secret\n";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the size limit is lowered.
    std::ofstream(path, std::ios::binary) << old;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error code that the code under test can handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process may raise that again up to the
    // hard limit. Sixteen bytes is less than the new text, whose server name alone has over 200
    // characters, so the write must break off part-way.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = Ini::UpdateFile(
        path, [](Ini::CIniFile& f) { f.SetValue("DB", "Server", "another-" + std::string(200, 'h')); }, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal handler are restored ahead of the checks, so that a failing check can't
    // leave them in force for the test report or later tests.
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(error, "");
    EXPECT_EQ(FileText(path), old);
    EXPECT_EQ(dir.Files(), 1u) << "the temporary file is gone";
}

TEST(IniFile, AWrittenFileHoldingAPasswordBecomesPrivate) {
    ::Test::CTempFolder dir{"torvel-util"};
    struct Row {
        const char* Name;
        std::string Content;
        mode_t Expected;
    } rows[] = {
        {"with a password", "[DB]\nPassword=secret\n", 0600},
        {"with an export password", "[Export]\nAdminPassword=x\n", 0600},
        {"without one", "[Maps]\nScale=5\n", 0644},
    };
    for (const Row& row : rows) {
        const std::string path = dir.File(std::string(row.Name) + ".ini");
        std::ofstream(path, std::ios::binary) << row.Content;
        // The mode of a newly created file depends on the umask, so it is set explicitly.
        // Otherwise the row expecting 0644 could fail for reasons unrelated to the update.
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        std::string error;
        ASSERT_TRUE(Ini::UpdateFile(
            path, [](Ini::CIniFile& f) { f.SetValue("Other", "Key", "1"); }, &error))
            << error;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask also covers the set-id and sticky bits, so an extra one of those would fail the
        // comparison.
        EXPECT_EQ(st.st_mode & 07777, row.Expected) << row.Name;
        EXPECT_EQ(FileText(path), row.Content + "[Other]\nKey=1\n") << row.Name;
    }
}

TEST(IniFile, ALinkedFileIsWrittenThroughTheLink) {
    ::Test::CTempFolder dir{"torvel-util"};
    const std::string real = dir.File("real.ini"), link = dir.File("link.ini");
    std::ofstream(real, std::ios::binary) << "[A]\nx=1\n";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    std::string error;
    ASSERT_TRUE(Ini::UpdateFile(
        link, [](Ini::CIniFile& f) { f.SetValue("A", "x", "2"); }, &error))
        << error;
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. Renaming a new file over the
    // link's path would leave a regular file here and the real file unchanged; this check and the
    // next catch both.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(FileText(real), "[A]\nx=2\n");
}

TEST(Customs, DefaultsWithoutAFile) {
    ::Test::CTempFolder dir{"torvel-util"};
    const Customs::CCustoms customs(dir.File("Torvel.ini"));
    const Customs::CDBCustoms db = customs.DBCustoms();
    EXPECT_EQ(db.Server, "localhost");
    EXPECT_EQ(db.Alias, "c:\\data.fdb");
    EXPECT_EQ(db.Login, TORVEL_DEFAULT_DB_LOGIN);
    EXPECT_EQ(db.Password, TORVEL_DEFAULT_DB_PASSWORD);
    EXPECT_TRUE(db.RestoreConnection);
    EXPECT_EQ(customs.ReadInteger("History", "ViewDaies", 7), 7);
    EXPECT_EQ(customs.ReadString("Backup", "BackupDir", "none"), "none");
    // A nonzero result means the file doesn't exist: falling back to defaults must not write them
    // out.
    EXPECT_NE(::access(dir.File("Torvel.ini").c_str(), F_OK), 0) << "reading created the file";
}

TEST(Customs, ReadIntegerTexts) {
    // The default -99 marks a refused text, and no accepted row yields it. Hex is taken as a
    // 32-bit pattern, so 0xFFFFFFFF reads as -1 while a ninth digit overflows to the default;
    // decimals must fit a signed int. The lowest int is written as a subtraction because
    // 2147483648 isn't an int literal.
    struct Row {
        const char* text;
        int expected;
    } rows[] = {{"0x1F", 31}, {"0X1f", 31}, {"12abc", -99},      {"-5", -5},
                {"0x", -99},  {"", -99},    {"0xFFFFFFFF", -1},  {"0x1FFFFFFFF", -99},
                {"+7", 7},    {" 42 ", 42}, {"2147483648", -99}, {"-2147483648", -2147483647 - 1},
                {"0x0", 0},   {"1.5", -99}, {"+-3", -99}};
    for (const auto& r : rows) {
        ::Test::CTempFolder dir{"torvel-util"};
        WriteText(dir.File("Torvel.ini"), std::string("[Refresh]\nRefreshPeriod=") + r.text + "\n");
        const Customs::CCustoms customs(dir.File("Torvel.ini"));
        EXPECT_EQ(customs.ReadInteger("refresh", "refreshperiod", -99), r.expected) << "'" << r.text << "'";
    }
}

TEST(Customs, RestoreConnectionTexts) {
    // The text is read as an integer and anything but zero means true. A text that isn't a number,
    // or a missing key, gives the default, which is true.
    struct Row {
        const char* line;
        bool expected;
    } rows[] = {{"RestoreConnection=0", false}, {"RestoreConnection=abc", true}, {"RestoreConnection=0x0", false},
                {"RestoreConnection=1", true},  {"RestoreConnection=-1", true},  {"Other=0", true}};
    for (const auto& r : rows) {
        ::Test::CTempFolder dir{"torvel-util"};
        WriteText(dir.File("Torvel.ini"), std::string("[DB]\n") + r.line + "\n");
        EXPECT_EQ(Customs::CCustoms(dir.File("Torvel.ini")).DBCustoms().RestoreConnection, r.expected) << r.line;
    }
}

TEST(Customs, DBSettingsRoundTripKeepsOtherSectionsAndKeys) {
    ::Test::CTempFolder dir{"torvel-util"};
    const std::string path = dir.File("Torvel.ini");
    WriteText(path, "[History]\nViewDaies=30\n[DB]\nServer=old\nExtra=kept\n[Reports]\nReportDir=/r\n");
    const Customs::CCustoms customs(path);
    // The first pass adds the missing keys and the second overwrites them in place. True comes
    // last, which is why the final file holds RestoreConnection=1.
    for (const bool restore : {false, true}) {
        Customs::CDBCustoms db;
        db.Server = "fleet-server/3050";
        db.Alias = "/srv/fleet.fdb";
        db.Login = "operator";
        // The equals sign inside the value checks that a line is split at its first one only.
        db.Password = "s3cret=x";
        db.RestoreConnection = restore;
        customs.SetDBCustoms(db);
        const Customs::CDBCustoms back = customs.DBCustoms();
        EXPECT_EQ(back.Server, db.Server);
        EXPECT_EQ(back.Alias, db.Alias);
        EXPECT_EQ(back.Login, db.Login);
        EXPECT_EQ(back.Password, db.Password);
        EXPECT_EQ(back.RestoreConnection, restore);
    }
    EXPECT_EQ(ReadText(path),
              "[History]\nViewDaies=30\n[DB]\nServer=fleet-server/3050\nExtra=kept\nAlias=/srv/fleet.fdb\n"
              "Login=operator\nPassword=s3cret=x\nRestoreConnection=1\n[Reports]\nReportDir=/r\n");
    EXPECT_EQ(customs.ReadInteger("History", "ViewDaies", 0), 30);
}

TEST(Customs, GenericValuesRoundTrip) {
    ::Test::CTempFolder dir{"torvel-util"};
    const Customs::CCustoms customs(dir.File("Torvel.ini"));
    customs.WriteInteger("Refresh", "RefreshPeriod", -15);
    customs.WriteString("Backup", "BackupDir", "/data/Резерв");
    EXPECT_EQ(customs.ReadInteger("REFRESH", "refreshperiod", 0), -15);
    EXPECT_EQ(customs.ReadString("backup", "backupdir", ""), "/data/Резерв");
    EXPECT_EQ(ReadText(dir.File("Torvel.ini")), "[Refresh]\nRefreshPeriod=-15\n[Backup]\nBackupDir=/data/Резерв\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("Torvel.ini").c_str(), &st), 0);
    // Neither key written here is a password, yet the mode must be 0600: a file created by a write
    // starts out private.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new settings file holding a password must be private";
}

TEST(Customs, LongValuesAreCut) {
    ::Test::CTempFolder dir{"torvel-util"};
    const Customs::CCustoms customs(dir.File("Torvel.ini"));
    customs.WriteString("Reports", "ReportDir", std::string(3000, 'r'));
    // The call that writes 3000 characters doesn't fail; what comes back is the first 2047.
    EXPECT_EQ(customs.ReadString("Reports", "ReportDir", ""), std::string(2047, 'r'));
}

TEST(Customs, RefusedWritesRaiseTheMessageWithTheFullPath) {
    ::Test::CTempFolder dir{"torvel-util"};
    WriteText(dir.File("plain"), "a file, not a folder");
    // One path lacks its folder, the other uses a regular file as a folder, so opening fails in
    // two different ways but must give the same message.
    const std::string paths[] = {dir.File("missing-folder/Torvel.ini"), dir.File("plain/Torvel.ini")};
    for (const std::string& path : paths) {
        const Customs::CCustoms customs(path);
        try {
            customs.WriteInteger("Refresh", "RefreshPeriod", 5);
            // Reached only if the write didn't throw. It records a failure without leaving the
            // test, so the other path is still tried.
            ADD_FAILURE() << "no error for " << path;
        } catch (const System::Exception& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + path);
        }
        EXPECT_THROW(customs.SetDBCustoms(Customs::CDBCustoms{}), System::Exception) << path;
    }
    // A value that would break the file's structure is refused the same way, and nothing is written.
    const Customs::CCustoms fresh(dir.File("New.ini"));
    EXPECT_THROW(fresh.WriteString("DB", "Server", "x\ny"), System::Exception);
    EXPECT_NE(::access(dir.File("New.ini").c_str(), F_OK), 0) << "refused write left a file";
    const Customs::CCustoms customs(dir.File("Torvel.ini"));
    customs.WriteString("DB", "Server", "a");
    // Written as is, this value would add a second DB section. The earlier value a has to survive
    // the refusal.
    EXPECT_THROW(customs.WriteString("DB", "Server", "b\n[DB]\nServer=c"), System::Exception);
    EXPECT_EQ(ReadText(dir.File("Torvel.ini")), "[DB]\nServer=a\n");
}

TEST(Customs, ConcurrentWritersOfDifferentKeysLoseNothing) {
    ::Test::CTempFolder dir{"torvel-util"};
    const Customs::CCustoms customs(dir.File("Torvel.ini"));
    // The threads share one object and one file but use separate sections. A write has to read,
    // change and save the file as one step: if two threads started from the same old text, the
    // later save would drop the other's key.
    constexpr int kThreads = 6, kKeys = 20;
    std::vector<std::thread> threads;
    // The thread number is captured by copy because the loop goes on changing it while the threads
    // run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k)
                customs.WriteInteger("S" + std::to_string(t), "K" + std::to_string(k), t * 100 + k);
        });
    for (auto& th : threads) th.join();
    // Values run from 0 to 519 and differ for each key, as k stays below 100, so the default -1
    // can only mean a lost key.
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(customs.ReadInteger("S" + std::to_string(t), "K" + std::to_string(k), -1), t * 100 + k);
}

TEST(Customs, DefaultFileIsBesideTheExecutable) {
    // The program's folder: the executable's, or the test's own area under CTest.
    EXPECT_EQ(Customs::CCustoms().FileName(), SystemHelper::ExecutableFolder() + "Torvel.ini");
}

}  // namespace
