#pragma once
// Test::CTestDatabase: a fresh embedded database in a temporary folder, made through the
// project's schema scripts (forced writes off), with the process's connection pool pointed at
// it. Removed with its folder at destruction.
//
//   class MyTest : public Test::CDatabaseTest {};   // one database per test suite
//   TEST_F(MyTest, X) { auto c = DB::CConnectionPool::Instance().Connection(); ... }
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Test {

// Closes the process pool's connections and points it at the database (mode 0, a lost link
// restored), as every program does at start.
void PointPoolAt(const std::string& connection, const std::string& user, const std::string& password);

class CTestDatabase {
public:
    // Creates the database and sets the pool up (mode 0, restore on). Raises on failure.
    CTestDatabase();
    ~CTestDatabase();
    CTestDatabase(const CTestDatabase&) = delete;
    CTestDatabase& operator=(const CTestDatabase&) = delete;

    // The connection string of the database (its file path: embedded).
    const std::string& ConnectionString() const { return m_Path; }
    const std::string& Folder() const { return m_Folder; }
    static const char* User() { return "SYSDBA"; }
    static const char* Password() { return "masterkey"; }

    // Points the process's pool at this database again and closes its old connections.
    void SetUpPool() const;

private:
    std::string m_Folder;
    std::string m_Path;
};

// A GoogleTest fixture whose test suite shares one fresh database.
class CDatabaseTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    static CTestDatabase& Database() { return *s_Database; }

private:
    static std::unique_ptr<CTestDatabase> s_Database;
};

}  // namespace Test
