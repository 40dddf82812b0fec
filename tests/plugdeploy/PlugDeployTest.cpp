/*
 * Tests how report modules are read and how they are installed into the Reports table. The first
 * group feeds prebuilt modules, and broken files made on the spot, to CReportMgr and CResourceDLL.
 * The second passes command-line arguments to PlugDeploy::Run and checks its exit code, its
 * printed text and the rows read back. Each test of that group starts with an empty Reports table,
 * and its helpers reach the database through the shared connection pool.
 */
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/system/Exception.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"
#include "tools/plugdeploy/PlugDeploy.h"
#include "station/reporthost/ResourceDLL.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string Module(const std::string& name) {
    return std::string(PLUGDEPLOY_MODULE_DIR) + "/" + name + ".rpl";
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// when a caller reads it.
void WriteAll(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A copy of the full module whose first resource entry claims more bytes than the section has.
// A file that is there but that no one, root included, can open for reading: a socket's. Bound
// by its name inside its folder, as a socket's path may be no longer than 107 bytes.
std::string Socket(const std::string& path) {
    const std::filesystem::path file(path), back = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before returning.
    std::filesystem::current_path(file.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, file.filename().c_str(), sizeof address.sun_path - 1);
    // Closing the descriptor leaves the name bind made in the folder: the path still exists, but
    // open refuses it.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
    std::filesystem::current_path(back);
    return path;
}

// Copies pd_full into the folder with one length field overwritten; the rest of the module stays
// as built, so a reader gets as far as the resources before it meets the bad size.
std::string TruncatedResources(const ::Test::CTempFolder& folder) {
    std::vector<char> bytes = ReadAll(Module("pd_full"));
    const char magic[] = {'T', 'R', 'E', 'S', 1, 0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(magic), std::end(magic));
    EXPECT_NE(at, bytes.end());
    // The size lies 16 bytes past the signature: 8 bytes of header, then 8 of id, language and
    // type. With the signature at offset 4096 the patch lands at 4112.
    const size_t sizeField = (at - bytes.begin()) + 8 + 8;  // header, then id, language, type
    // Nearly 2 GiB, yet still positive as a signed 32-bit number, so a test for negative sizes
    // would not catch it.
    const std::uint32_t huge = 0x7FFFFFF0;
    std::memcpy(bytes.data() + sizeField, &huge, 4);
    const std::string path = folder.File("truncated.rpl");
    WriteAll(path, bytes);
    return path;
}

// One case of the table below. When Error is set, the fields after it are not looked at.
struct CReadRow {
    const char* Name;
    std::string File;
    const char* Error;  // start of the message, or null
    int Id;
    int Kind;
    bool Invisible;
    const char* ReportName;
};

class ReadReportModule : public ::testing::Test {};

TEST_F(ReadReportModule, ReadsResourcesFromTheFileWithoutRunningIt) {
    ::Test::CTempFolder folder;
    const std::string text = folder.File("text.rpl");
    std::ofstream(text) << "not a module";
    const std::string marker = folder.File("marker");
    // A module's start-up routine writes this file when the module is loaded, so its absence after
    // the loop shows that reading loaded nothing.
    setenv("TORVEL_PLUGIN_MARKER", marker.c_str(), 1);

    const std::vector<CReadRow> rows = {
        {"full", Module("pd_full"), nullptr, 777, 513, true, "Тестовый отчёт"},
        {"no_1000", Module("pd_noid"), nullptr, -1, 1, false, "Без номера"},
        {"abc", Module("pd_abc"), nullptr, 0, 0, false, "Буквы"},
        {"kind_8_bytes", Module("pd_kind8"), nullptr, 778, 0, false, "Восемь байт"},
        {"not_elf", text, "Ошибка при загрузке файла\r", 0, 0, false, ""},
        {"missing", folder.File("none.rpl"), "Ошибка при загрузке файла\r", 0, 0, false, ""},
        {"not_openable", Socket(folder.File("socket.rpl")), "Ошибка при открытии файла\r", 0, 0, false, ""},
        {"no_export", Module("pd_noexport"), "Неверный формат модуля\r", 0, 0, false, ""},
        {"truncated_section", TruncatedResources(folder), "Ошибка при загрузке файла\r", 0, 0, false, ""},
    };
    for (const CReadRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Report::CReportMgr manager;
        // The report starts with id -1, which is also what the no_1000 row expects back; the abc
        // row expects 0 instead.
        Report::CReport report(-1, 0.0, "", "");
        std::vector<char> bytes;
        if (row.Error) {
            try {
                manager.ReadReportModule(row.File, &report, &bytes);
                ADD_FAILURE() << "no error";
            } catch (const System::Exception& e) {
                // With a start position of 0, rfind can match only at the very beginning, so this
                // is a prefix test. Text after the prefix may vary.
                EXPECT_EQ(std::string(e.what()).rfind(row.Error, 0), 0u) << e.what();
            }
            continue;
        }
        manager.ReadReportModule(row.File, &report, &bytes);
        EXPECT_EQ(report.Id(), row.Id);
        EXPECT_EQ(report.Kind(), row.Kind);
        EXPECT_EQ(report.IsInvisible(), row.Invisible);
        EXPECT_EQ(report.Name(), row.ReportName);
        EXPECT_EQ(bytes.size(), fs::file_size(row.File));
        EXPECT_FALSE(report.ModVersion().empty());
        EXPECT_LE(report.ModVersion().size(), 48u);
    }
    EXPECT_FALSE(fs::exists(marker)) << "reading ran the module's code";
    // The marker does work: loading the module runs it.
    void* handle = dlopen(Module("pd_full").c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlopen runs a library's constructors before it returns, so the marker must exist from here
    // on.
    ASSERT_NE(handle, nullptr);
    dlclose(handle);
    EXPECT_TRUE(fs::exists(marker));
    // Otherwise a module loaded by a later test in this process would still see the path of a
    // folder that is gone.
    unsetenv("TORVEL_PLUGIN_MARKER");
}

TEST_F(ReadReportModule, ReaderLimitsAndSymbols) {
    CResourceDLL full(ReadAll(Module("pd_full")));
    ASSERT_TRUE(full.IsElf());
    EXPECT_TRUE(full.HasExport("ExecuteReport"));
    EXPECT_TRUE(full.HasExport("ModuleTag"));
    EXPECT_FALSE(full.HasExport("LeaveMarker"));  // local, not exported
    EXPECT_FALSE(full.HasExport("printf"));       // imported, not defined
    std::vector<char> icon;
    ASSERT_TRUE(full.LoadRawData(1001, 14, icon));
    // The hex escape ends at P, which is no hex digit, so the literal is four bytes: the start of
    // the PNG signature.
    EXPECT_EQ(std::string(icon.begin(), icon.begin() + 4), "\x89PNG");
    std::string text;
    EXPECT_FALSE(full.LoadText(1234, text));
    // Every prefix of a module is refused or read without reading past its end.
    const std::vector<char> bytes = ReadAll(Module("pd_full"));
    // The sizes cut at different depths: nothing at all, inside the ELF identification bytes,
    // right after a 64-bit ELF header, in the body, and one byte short of whole. The results are
    // ignored, since a cut module may be either refused or read.
    for (size_t size : {size_t(0), size_t(10), size_t(64), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
        CResourceDLL cut(std::vector<char>(bytes.begin(), bytes.begin() + size));
        (void)cut.HasExport("ExecuteReport");
        (void)cut.LoadText(1002, text);
    }
}

TEST_F(ReadReportModule, DamagedModulesAreReadWithinTheirBytes) {
    // Bytes changed at random in the ELF header, the section table and the resources: every
    // read stays inside the buffer (a fault here would crash or read garbage past the end).
    const std::vector<char> original = ReadAll(Module("pd_full"));
    const char magic[] = {'T', 'R', 'E', 'S'};
    const size_t resources = std::search(original.begin(), original.end(), std::begin(magic), std::end(magic)) - original.begin();
    std::uint64_t sectionTable = 0;
    // Offset 0x28 of a 64-bit ELF header holds the 8-byte file offset of the section table.
    std::memcpy(&sectionTable, original.data() + 0x28, 8);
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        // Each round damages a fresh copy, so changes do not pile up from one round to the next.
        std::vector<char> bytes = original;
        const size_t regions[] = {0, static_cast<size_t>(sectionTable), resources};
        // Rounds take the regions in turn: 0 the ELF header, 1 the section table, 2 the resources,
        // 3 the header again. The 3000 rounds give each region 1000.
        const size_t base = regions[round % 3];
        // One to four bytes are written per round.
        for (int flips = 1 + next() % 4; flips > 0; --flips) {
            // The position falls within 256 bytes of the region's start. The clamp matters for a
            // region near the end of the file: in 10000 bytes, base 9900 plus 200 becomes 9999.
            const size_t at = std::min(bytes.size() - 1, base + next() % 256);
            bytes[at] = static_cast<char>(next());
        }
        CResourceDLL module(std::move(bytes));
        std::string text;
        std::vector<char> data;
        (void)module.HasExport("ExecuteReport");
        (void)module.LoadText(1002, text);
        (void)module.LoadRawData(1004, 10, data);
    }
}

class PlugDeployInstall : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        CDatabaseTest::SetUp();
        Exec(" delete from Reports ");
    }
    static void Exec(const std::string& statement) {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        auto tr = c->WriteTransaction();
        TIBSQL sql(tr->IBTransaction());
        // The text goes to the server without a search for parameters, as the body of a trigger
        // may use colons of its own.
        sql.ParamCheck = false;
        sql.SetSQL(statement);
        sql.ExecQuery();
        // Committed before returning, so that transactions begun later, here or in the installer,
        // see the change.
        tr->Commit();
    }
    struct CRow {
        int Id;
        std::string Name, ModVersion;
        int Kind, Invisible;
        double Version;
    };
    static std::vector<CRow> Rows() {
        std::vector<CRow> rows;
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        auto tr = c->ReadTransaction();
        TIBSQL sql(tr->IBTransaction());
        // Ordering by id gives the tests fixed positions to index.
        sql.SetSQL(" select IDs, Name, ModVersion, Kind, IsInvisible, Version from Reports order by IDs ");
        for (sql.ExecQuery(); !sql.Eof(); sql.Next())
            rows.push_back({sql.FieldByName("IDs").AsInteger(), sql.FieldByName("Name").AsString(),
                            sql.FieldByName("ModVersion").AsString(), sql.FieldByName("Kind").AsInteger(),
                            sql.FieldByName("IsInvisible").AsInteger(), sql.FieldByName("Version").AsDateTime()});
        return rows;
    }
    static int Run(std::vector<std::string> args, std::string* output = nullptr) {
        std::ostringstream out;
        const int code = PlugDeploy::Run(args, out, false);
        if (output) *output = out.str();
        return code;
    }
};

TEST_F(PlugDeployInstall, SecondInstallChangesNothingAndARebuildReplacesTheRow) {
    std::string out;
    ASSERT_EQ(Run({"-i", Module("pd_full")}, &out), 0) << out;
    EXPECT_EQ(out, "Installing " + Module("pd_full") + " ... OK\n");
    auto first = Rows();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Id, 777);
    EXPECT_EQ(first[0].Kind, 513);
    EXPECT_EQ(first[0].Invisible, 1);

    // The switch is joined to the path here, stands apart above and is written with a slash below;
    // all three forms must install.
    ASSERT_EQ(Run({"-i" + Module("pd_full")}), 0);
    auto second = Rows();
    ASSERT_EQ(second.size(), 1u);
    // Version is a date and time, so a row written again would carry a new stamp.
    EXPECT_EQ(second[0].Version, first[0].Version);  // not written again

    // This module carries the same id 777 with other contents, so it must take the place of the
    // row and not add a second one.
    ASSERT_EQ(Run({"/i", Module("pd_rebuilt")}), 0);
    auto third = Rows();
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].Id, 777);
    EXPECT_EQ(third[0].Name, "Тестовый отчёт 2");
    EXPECT_NE(third[0].ModVersion, first[0].ModVersion);
    EXPECT_EQ(third[0].Kind, 2);
    EXPECT_EQ(third[0].Invisible, 0);
}

TEST_F(PlugDeployInstall, AModuleWithoutIdGetsANewRowEachTime) {
    ASSERT_EQ(Run({"-i", Module("pd_noid")}), 0);
    ASSERT_EQ(Run({"-i", Module("pd_noid")}), 0);
    auto rows = Rows();
    // With no id in the module there is nothing to match it to the earlier row, so the same file
    // installed twice makes two rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].Id, rows[1].Id);
    EXPECT_GT(rows[0].Id, 1000);  // generated ids stay clear of the fixed ones
}

TEST_F(PlugDeployInstall, FailedInsertKeepsTheOldRow) {
    ASSERT_EQ(Run({"-i", Module("pd_full")}), 0);
    const auto before = Rows();
    // Created in a statement of its own, ahead of the trigger whose body names it.
    Exec("create exception E_Test_NoReport 'refused'");
    // Refuses one report name only, so the replacement fails at its insert, inside the database.
    Exec(
        "create trigger TR_Test_Refuse for Reports before insert as begin "
        "if (new.Name = 'Сломанный') then exception E_Test_NoReport; end");
    std::string out;
    EXPECT_EQ(Run({"-i", Module("pd_broken")}, &out), 1);
    EXPECT_NE(out.find(" FAILED: Ошибка при добавлении отчёта"), std::string::npos) << out;
    const auto after = Rows();
    ASSERT_EQ(after.size(), 1u);
    // Whatever the installer did to the old row before the failed insert must have been undone.
    EXPECT_EQ(after[0].ModVersion, before[0].ModVersion);
    EXPECT_EQ(after[0].Name, "Тестовый отчёт");
    // The trigger goes first, as the database will not drop an exception that a trigger still
    // uses.
    Exec("drop trigger TR_Test_Refuse");
    Exec("drop exception E_Test_NoReport");
}

TEST_F(PlugDeployInstall, FileWhoseReadFailsIsReportedAsARefusedModule) {
    // Opens, then fails its first read (EIO): what a failing disk or share does mid-file.
    std::string out;
    // Reading starts at address 0, which is not mapped in the process, so the open succeeds and
    // the read fails.
    EXPECT_EQ(Run({"-i", "/proc/self/mem"}, &out), 1);
    EXPECT_NE(out.find("Installing /proc/self/mem ... FAILED: Ошибка при чтении файла"), std::string::npos) << out;
    EXPECT_TRUE(Rows().empty());
}

TEST_F(PlugDeployInstall, PatternsUninstallAndExitCodes) {
    ::Test::CTempFolder folder;
    for (const char* name : {"pd_full", "pd_noexport", "pd_abc"})
        fs::copy_file(Module(name), folder.File(std::string(name) + ".rpl"));
    // Lies beside the modules but does not match *.rpl, so it must not be tried.
    std::ofstream(folder.File("readme.txt")) << "x";
    std::string out;
    // One refused module makes the run fail; the others are still installed, in name order.
    EXPECT_EQ(Run({"-i", folder.File("*.rpl")}, &out), 1);
    EXPECT_NE(out.find("pd_abc.rpl ... OK\nInstalling " + folder.File("pd_full.rpl") + " ... OK\nInstalling " +
                       folder.File("pd_noexport.rpl") + " ... FAILED: Неверный формат модуля"),
              std::string::npos)
        << out;
    EXPECT_EQ(Rows().size(), 2u);
    // A pattern that matches no file ends with 1, the same code as a refused module.
    EXPECT_EQ(Run({"-i", folder.File("*.none")}, &out), 1);
    EXPECT_NE(out.find("Не найден инсталлируемый отчёт"), std::string::npos);

    // Removal goes by the report's name in the table, not by file name; this one came from pd_abc.
    EXPECT_EQ(Run({"-u", "Буквы"}, &out), 0);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Run({"-u", "Буквы"}, &out), 2);  // no such row any more
    EXPECT_EQ(Run({}, &out), 0);
    EXPECT_EQ(out, "Syntax: PlugDeploy.exe -i report.rpl\n                    -u report_name\n");

    // A database that cannot be opened: the install reports it, the removal too.
    DB::CConnectionPool::Instance().CloseAll();
    // The pool is closed before the name changes, as connections already open would still lead to
    // the test database.
    DB::CConnectionPool::Instance().SetDatabaseName(folder.File("nowhere.fdb"));
    // Code 3 sets a failed connection apart from 1, a failed install, and 2, a name with no row.
    EXPECT_EQ(Run({"-i", Module("pd_full")}, &out), 3);
    EXPECT_NE(out.find("FAILED: Не удалось подключиться к базе данных " + folder.File("nowhere.fdb")), std::string::npos)
        << out;
    EXPECT_EQ(Run({"-u", "Тестовый отчёт"}, &out), 3);
    // The pool outlives this test, so it must lead to the test database again for those that
    // follow.
    Database().SetUpPool();
}

}  // namespace
