#pragma once
// Small helpers of the database tests of cars, trackers and calibration tables.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"

#include <string>

namespace CarsTest {

// Runs a statement in its own committed transaction.
inline void Exec(const std::string& sql)
{
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->WriteTransaction();
    TIBSQL s(t->IBTransaction());
    s.ParamCheck = false;
    s.SetSQL(sql);
    s.ExecQuery();
    t->Commit();
}

// The first column of the first row as text ("" without rows).
inline std::string Scalar(const std::string& sql)
{
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->ReadTransaction();
    TIBQuery q(t->IBTransaction());
    q.SetSQL(sql);
    q.Open();
    std::string v = q.Eof() ? std::string() : q.Fields(0).AsString();
    q.Close();
    t->Commit();
    return v;
}

inline int Count(const std::string& sqlFromWhere) { return std::stoi(Scalar("select count(*) " + sqlFromWhere)); }

}  // namespace CarsTest
