#pragma once
// Set-up statements of the database benchmarks, each committed on its own on the connection
// the benchmark holds.
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "platform/ibx/IBSQL.h"

#include <string>

namespace Bench {

inline void Exec(DB::CDatabase& c, const std::string& sql) {
    auto t = c.WriteTransaction();
    TIBSQL q(t->IBTransaction());
    q.SetSQL(sql);
    q.ExecQuery();
    t->Commit();
}

}  // namespace Bench
