// Errors the programs show or log as expected leave no trap file wherever they are caught (a
// thread's entry, the application's event handler, the import's own filters); real faults
// still write one. The errors are the real ones: a server on loopback that is gone or refuses
// the login, two writers of one row, the import reading a file that vanished or writing to a
// server that went away.
#include "calccore/import/DataBlock.h"
#include "calccore/import/BlockBytes.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Trap/Trap.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/import/ImportFixture.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <ibase.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kWhere = "HandledErrors::Filter";

// Runs `raise` and hands what it threw to both filters, as a thread entry and an event
// handler do. Says whether anything was thrown.
bool Filter(const std::function<void()>& raise, int* filterResult, bool* written) {
    try {
        raise();
    } catch (...) {
        *written = SystemHelper::WriteTrap(kWhere);
        *filterResult = SystemHelper::TrapFilter(kWhere);
        return true;
    }
    return false;
}

// A server of the test's own with one database; its SYSDBA password is the test's.
class CServer {
public:
    CServer() : m_Folder("torvel-handled"), m_Server(m_Folder.Path().string()) {
        m_Server.Start();
        m_Connection = m_Server.ConnectionString(m_Folder.File("handled.fdb"));
        TIBDatabase db;
        db.DatabaseName = m_Connection;
        db.Params = {"user_name=SYSDBA", "password=" + m_Server.Password()};
        db.CreateDatabase();
        db.Close();
    }
    const std::string& Connection() const { return m_Connection; }
    ::Test::CFirebirdServer& Server() { return m_Server; }
    void Open(TIBDatabase& db, const std::string& password) const {
        db.DatabaseName = m_Connection;
        db.Params = {"user_name=SYSDBA", "password=" + password};
        db.Open();
    }

private:
    ::Test::CTempFolder m_Folder;
    ::Test::CFirebirdServer m_Server;
    std::string m_Connection;
};

class HandledErrors : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        ::Test::TakeTraps("");
    }
    void TearDown() override { ::Test::TakeTraps(""); }
};

// The update conflict of two writers of one row of the embedded database (the second does
// not wait).
void RaiseUpdateConflict(const std::string& connection) {
    TIBDatabase a, b;
    for (TIBDatabase* db : {&a, &b}) {
        db->DatabaseName = connection;
        db->Params = {"user_name=SYSDBA", "password=masterkey"};
        db->Open();
    }
    {
        TIBTransaction tr(&a);
        tr.StartTransaction();
        TIBSQL q(&tr);
        q.SetSQL("update or insert into Cars(IDs, Name) values (77, 'Газель') matching (IDs)");
        q.ExecQuery();
        tr.Commit();
    }
    TIBTransaction first(&a), second(&b);
    second.Params = {"write", "concurrency", "nowait"};
    first.StartTransaction();
    second.StartTransaction();
    TIBSQL q1(&first), q2(&second);
    q1.SetSQL("update Cars set Name = 'КамАЗ' where IDs = 77");
    q1.ExecQuery();
    q2.SetSQL("update Cars set Name = 'ЗИЛ' where IDs = 77");
    q2.ExecQuery();
}

TEST_F(HandledErrors, ExpectedKindsLeaveNoTrapFile) {
    CServer server;
    const std::string password = server.Server().Password();
    ::Test::CTempFolder files("torvel-handled-files");
    const std::string vanished = files.File("gone.tvk");

    struct SRow {
        const char* Name;
        Except::EHandledKind Kind;
        std::function<void()> Raise;
    };
    const SRow rows[] = {
        {"a refused login", Except::EHandledKind::LoginRefused,
         [&] {
             TIBDatabase db;
             server.Open(db, "not-the-password");
         }},
        {"an update conflict", Except::EHandledKind::UpdateConflict,
         [&] { RaiseUpdateConflict(Database().ConnectionString()); }},
        // The status vector the embedded engine gives on a full disk under the database.
        {"a full disk under the engine", Except::EHandledKind::DiskFull,
         [] {
             throw EIBInterBaseError(-902, isc_io_error, {isc_io_error, isc_io_write_err},
                                     "I/O error during \"write\" operation for file \"/srv/fleet.fdb\"\n"
                                     "-Error while trying to write to file\n-No space left on device",
                                     {ENOSPC});
         }},
        // Through a server the system's error comes as its text alone, without the number: here
        // the server could not create a file on its full disk.
        {"a full disk a server names only in its text", Except::EHandledKind::DiskFull,
         [] {
             throw EIBInterBaseError(-902, isc_io_error, {isc_io_error, isc_io_create_err},
                                     "I/O error during \"open O_CREAT\" operation for file \"/srv/fleet.fdb\"\n"
                                     "-Error while trying to create file\n-No space left on device",
                                     {}, {"No space left on device"});
         }},
        {"a full disk under a copied file", Except::EHandledKind::DiskFull,
         [] { throw fs::filesystem_error("copy", std::make_error_code(std::errc::no_space_on_device)); }},
        {"an import file that vanished", Except::EHandledKind::FileRead,
         [&] {
             Alg::CDataBlock block;
             block.SetBlockFile(vanished);
             Alg::CBlockBytes bytes(block);
         }},
        {"a refused login passed on in the system's words", Except::EHandledKind::LoginRefused,
         [&] {
             try {
                 TIBDatabase db;
                 server.Open(db, "not-the-password");
             } catch (const EIBInterBaseError& e) {
                 Except::RaiseError(std::string("Ошибка при создании соединения: ") + e.Message(), e.Message(),
                                    e.IBErrorCode());
             }
         }},
        // Last: the server goes away for good.
        {"a lost link", Except::EHandledKind::LinkLost,
         [&] {
             TIBDatabase db;
             server.Open(db, password);
             server.Server().Kill();
             TIBTransaction tr(&db);
             tr.StartTransaction();
         }},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Name);
        int result = -1;
        bool written = true;
        Except::EHandledKind kind = Except::EHandledKind::None;
        try {
            row.Raise();
        } catch (const std::exception& e) {
            kind = Except::HandledKind(e);
        }
        EXPECT_EQ(static_cast<int>(kind), static_cast<int>(row.Kind));
        ASSERT_TRUE(Filter(row.Raise, &result, &written)) << "nothing was raised";
        EXPECT_FALSE(written);
        EXPECT_EQ(result, 1) << "the guarded block handles it";
        EXPECT_EQ(::Test::TakeTraps(kWhere), 0) << "a trap file for an expected error";
    }
}

TEST_F(HandledErrors, RealFaultsStillWriteATrapFile) {
    const struct {
        const char* Name;
        std::function<void()> Raise;
    } rows[] = {
        {"a logic error", [] { throw std::logic_error("index out of range"); }},
        {"the system's own error", [] { Except::RaiseError("Ошибка при расчёте", "деление на ноль", -1); }},
        {"an engine error of another kind",
         [this] {
             TIBDatabase db;
             db.DatabaseName = Database().ConnectionString();
             db.Params = {"user_name=SYSDBA", "password=masterkey"};
             db.Open();
             TIBTransaction tr(&db);
             tr.StartTransaction();
             TIBSQL q(&tr);
             q.SetSQL("select NoSuchColumn from Cars");
             q.ExecQuery();
         }},
        {"something that is no std::exception", [] { throw 42; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        int result = -1;
        bool written = false;
        ASSERT_TRUE(Filter(row.Raise, &result, &written));
        EXPECT_TRUE(written);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(::Test::TakeTraps(kWhere), 2) << "one file from each filter";
    }
}

// A skip announced for one error is not used up by an expected error met in between: the
// announced one leaves no file, the next real fault leaves one.
TEST_F(HandledErrors, AnAnnouncedSkipOutlivesAnExpectedError) {
    ::Test::DrainTrapSkips();
    SystemHelper::SkipNextTrap();
    int result = -1;
    bool written = true;
    ASSERT_TRUE(Filter(
        [] { throw Except::EHandledError("Ошибка при загрузке файла", Except::EHandledKind::FileRead); }, &result,
        &written));
    try {
        throw std::runtime_error("announced");
    } catch (...) {
        EXPECT_FALSE(SystemHelper::WriteTrap(kWhere)) << "the skip was left for it";
    }
    try {
        throw std::runtime_error("real");
    } catch (...) {
        EXPECT_TRUE(SystemHelper::WriteTrap(kWhere));
    }
    EXPECT_EQ(::Test::TakeTraps(kWhere), 1);
}

// The import's own filters: a batch whose server went away and a file that vanished before it
// was read fail as before (the caller keeps the files) and leave no trap file.
TEST_F(HandledErrors, TheImportsWritePathAndReadErrorsLeaveNoTrapFile) {
    ImportTest::CTempFolder folder;
    {
        Alg::CInputDataAlg alg(true);
        ImportTest::CRecorder rec;
        EXPECT_ANY_THROW(alg.ReadFromFile(folder.Path() + "/vanished.tvk", &rec, nullptr, nullptr, false));
        EXPECT_EQ(::Test::TakeTraps("CInputDataAlg"), 0) << "a vanished file";
    }
    CServer server;
    ::Test::PointPoolAt(server.Connection(), "SYSDBA", server.Server().Password());
    const std::string file = folder.Write(
        "a.tvk", Fixture::Tvk06File(571, ImportTest::TvkRecords({2024, 8, 1, 10, 0, 0}, 6, 10)));
    DB::CConnectionPool::Instance().Connection();  // the link is up before the server goes
    server.Server().Kill();
    {
        Alg::CInputDataAlg alg(true);
        ImportTest::CRecorder rec;
        EXPECT_ANY_THROW(alg.ReadFromFile(file, &rec, nullptr, nullptr, false));
    }
    EXPECT_TRUE(ImportTest::Exists(file)) << "kept for a later attempt";
    EXPECT_EQ(::Test::TakeTraps("CInputDataAlg"), 0) << "a lost link in the write path";
    DB::CConnectionPool::Instance().CloseAll();
    Database().SetUpPool();
}

}  // namespace
