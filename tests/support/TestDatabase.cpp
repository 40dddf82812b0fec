/*
 * Creates an embedded database from the schema scripts once per suite and points the process's
 * connection pool at it. CDatabaseTest keeps it in a static pointer that the suite's set-up fills
 * and its tear-down clears. Because the pool is shared by the process, its connections are closed
 * before it is pointed elsewhere and before the database folder is deleted.
 */
#include "tests/support/TestDatabase.h"

#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace Test {

namespace {

// Asks to stop on an error and keeps the message, so the constructor's exception can say what
// failed.
class CFailOnErrorObserver : public DB::IDBUpdaterObserver {
public:
    void OnExecute(const std::string&) override {}
    void OnError(const std::string& message, bool* stop) override {
        m_Errors += message + "\n";
        *stop = true;
    }
    std::string m_Errors;
};

}  // namespace

CTestDatabase::CTestDatabase() : m_Folder(MakeTempFolder("torvel-db")), m_Path(m_Folder + "/test.fdb") {
    CFailOnErrorObserver observer;
    if (!DB::CDBUpdater::CreateDatabase(m_Path, User(), Password(), false, &observer)) {
        throw std::runtime_error("schema scripts failed: " + observer.m_Errors);
    }
    SetUpPool();
}

// Connections close before their file is removed. The removal reports through an error code
// because a destructor should not throw.
CTestDatabase::~CTestDatabase() {
    DB::CConnectionPool::Instance().CloseAll();
    std::error_code ec;
    std::filesystem::remove_all(m_Folder, ec);
}

void PointPoolAt(const std::string& connection, const std::string& user, const std::string& password) {
    auto& pool = DB::CConnectionPool::Instance();
    pool.CloseAll();
    pool.SetDatabaseName(connection);
    pool.SetLogin(user, password);
    pool.SetMode(0);
    pool.SetRestoreConnection(true);
}

void CTestDatabase::SetUpPool() const { PointPoolAt(m_Path, User(), Password()); }

std::unique_ptr<CTestDatabase> CDatabaseTest::s_Database;

void CDatabaseTest::SetUpTestSuite() {
    try {
        s_Database = std::make_unique<CTestDatabase>();
        // Test processes run side by side from one folder: each keeps its settings beside its
        // own database instead of in the shared Torvel.ini beside the executable.
        Customs::CCustoms::Instance().SetFileName(s_Database->Folder() + "/Torvel.ini");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "creating the test database: " << e.what();
    }
}

void CDatabaseTest::TearDownTestSuite() {
    s_Database.reset();
}

// A fatal failure here makes GoogleTest skip the test body, which would otherwise dereference an
// empty s_Database.
void CDatabaseTest::SetUp() {
    ASSERT_TRUE(s_Database) << "the test database could not be created";
}

}  // namespace Test
