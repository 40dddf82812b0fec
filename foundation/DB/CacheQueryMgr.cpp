/*
 * Keeps prepared statements in a two-level map, by transaction handle and then by SQL text. Query
 * fills it and registers the cache as the handle's observer; the commit, rollback and destroy
 * callbacks all lead to ReleaseQueries, which drops the handle's entry.
 */
#include "foundation/DB/CacheQueryMgr.h"

#include "platform/ibx/IBSQL.h"

namespace DB {

CCacheQueryMgr::CCacheQueryMgr() = default;

CCacheQueryMgr::~CCacheQueryMgr() {
    // ReleaseQueries takes m_Lock again, so the lock must be re-enterable by its own thread.
    SystemHelper::CCSGuard guard(m_Lock);
    while (!m_Statements.empty()) ReleaseQueries(m_Statements.begin()->first);
}

TIBSQL* CCacheQueryMgr::Query(const std::string& sql, CTransaction* transaction) {
    SystemHelper::CCSGuard guard(m_Lock);
    auto handle = m_Statements.find(transaction);
    if (handle == m_Statements.end()) {
        // If Prepare below throws, the new entry stays, empty, and HandleCount still counts it.
        transaction->AttachObserver(this);
        handle = m_Statements.emplace(transaction, TStatements()).first;
    }
    auto& statements = handle->second;
    auto found = statements.find(sql);
    if (found != statements.end()) return found->second.get();
    auto statement = std::make_unique<TIBSQL>(transaction->IBTransaction());
    statement->SetSQL(sql);
    statement->Prepare();
    TIBSQL* result = statement.get();
    statements.emplace(sql, std::move(statement));
    return result;
}

void CCacheQueryMgr::ReleaseQueries(CTransaction* transaction) {
    SystemHelper::CCSGuard guard(m_Lock);
    auto handle = m_Statements.find(transaction);
    if (handle == m_Statements.end()) return;
    TStatements statements = std::move(handle->second);
    m_Statements.erase(handle);
    statements.clear();
}

size_t CCacheQueryMgr::HandleCount() {
    SystemHelper::CCSGuard guard(m_Lock);
    return m_Statements.size();
}

}  // namespace DB
