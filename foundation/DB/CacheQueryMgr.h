#pragma once
// DB::CCacheQueryMgr: one prepared statement per transaction handle and statement text, for
// writers that run the same statement many times in one transaction. A handle's statements are
// freed when it commits, rolls back or is destroyed. Shared by the threads of a module: every
// operation runs under the cache's lock; a handle and its statements belong to one thread.
#include "foundation/DB/Transaction.h"
#include "foundation/Singleton/Singleton.h"
#include "foundation/SystemHelper/CriticalSection.h"

#include <map>
#include <memory>
#include <string>

namespace DB {

// Module-local: each program and library has its own cache.
class CCacheQueryMgr final : public zrx::SingletonHolder<CCacheQueryMgr>, public ITransactionObserver {
public:
    CCacheQueryMgr();
    ~CCacheQueryMgr();
    CCacheQueryMgr(const CCacheQueryMgr&) = delete;
    CCacheQueryMgr& operator=(const CCacheQueryMgr&) = delete;

    // The prepared statement for this handle and exact text, created on first use; owned by
    // the cache and valid until the handle commits, rolls back or is destroyed. A prepare
    // failure raises the client's error and caches nothing for the text.
    TIBSQL* Query(const std::string& sql, CTransaction* transaction);
    void ReleaseQueries(CTransaction* transaction);

    void OnCommit(CTransaction* transaction) override { ReleaseQueries(transaction); }
    void OnRollback(CTransaction* transaction) override { ReleaseQueries(transaction); }
    void OnDestroy(CTransaction* transaction) override { ReleaseQueries(transaction); }

    // Number of handles with an entry (diagnostics and tests).
    size_t HandleCount();

private:
    using TStatements = std::map<std::string, std::unique_ptr<TIBSQL>>;
    std::map<CTransaction*, TStatements> m_Statements;
    SystemHelper::CCriticalSection m_Lock;
};

}  // namespace DB
