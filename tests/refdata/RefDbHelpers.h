#pragma once
// Small helpers of the reference-data database tests.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"

#include <string>
#include <vector>

namespace RefTest {

// Runs a statement (no parameters) in its own committed transaction.
inline void Exec(const std::string& sql) {
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->WriteTransaction();
    TIBSQL s(t->IBTransaction());
    s.ParamCheck = false;
    s.SetSQL(sql);
    s.ExecQuery();
    t->Commit();
}

// The first column of every row, as text.
inline std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->ReadTransaction();
    TIBQuery q(t->IBTransaction());
    q.SetSQL(sql);
    q.Open();
    for (; !q.Eof(); q.Next()) values.push_back(q.Fields(0).AsString());
    q.Close();
    t->Commit();
    return values;
}

inline std::string Scalar(const std::string& sql) {
    const std::vector<std::string> values = Column(sql);
    return values.empty() ? std::string() : values.front();
}

inline int Count(const std::string& fromWhere) {
    return std::stoi(Scalar("select count(*) " + fromWhere));
}

// A trigger that makes every insert into `table` fail when `condition` (over NEW) holds.
inline void FailInsertsWhen(const std::string& table, const std::string& condition) {
    Exec("create or alter exception E_Test_Refused 'refused by the test'");
    Exec("create or alter trigger T_Test_" + table + " for " + table + " before insert as begin if (" + condition +
         ") then exception E_Test_Refused; end");
}

inline void StopFailingInserts(const std::string& table) {
    Exec("drop trigger T_Test_" + table);
}

}  // namespace RefTest
