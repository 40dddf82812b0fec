#pragma once
// Plain statements for the database tests of CalcCore's domain operations, each in its own
// transaction of the thread's pooled connection.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/SqlHelpers.h"

#include <string>

namespace DomainTest {

using Test::Exec;

// The first column of the first row as text; "<none>" without rows, "<null>" for NULL.
inline std::string Scalar(const std::string& sql) {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->ReadTransaction();
    TIBSQL q(transaction->IBTransaction());
    q.ParamCheck = false;
    q.SetSQL(sql);
    q.ExecQuery();
    std::string value = q.Eof() ? "<none>" : q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    q.Close();
    transaction->Commit();
    return value;
}

inline std::string Str(int v) {
    return std::to_string(v);
}

}  // namespace DomainTest
