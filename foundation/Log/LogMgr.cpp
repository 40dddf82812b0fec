/*
 * Writes user actions as rows of ActionJournal. The writers pass Insert either the pool's
 * Connection() or a new one from CreateConnection(); Insert opens a write transaction, executes
 * one insert per description and commits once at the end. The user id comes from a source shared
 * by all threads under a mutex, or from the configuration manager when none is set.
 */
#include "foundation/Log/LogMgr.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/Text.h"
#include "platform/ibx/IBSQL.h"

#include <mutex>

namespace Log {

namespace {

std::mutex g_SourceMutex;
std::function<int()> g_ActiveUser;

int ActiveUserId() {
    {
        // The source runs with the mutex held, so it must not call SetActiveUserSource or write to
        // the journal itself: the mutex is not recursive.
        std::lock_guard<std::mutex> lock(g_SourceMutex);
        if (g_ActiveUser) return g_ActiveUser();
    }
    return Config::CConfigMgr::Instance().ActiveUserId();
}

// The rows in a transaction of the connection, committed before the return.
void Insert(DB::CDatabase& connection, int actionType, const std::vector<std::string>& descriptions) {
    DB::CTransactionPtr transaction = connection.WriteTransaction(false);
    {
        // The inner scope destroys the query before its transaction is committed.
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(" insert into ActionJournal( IDs, UserId, ActionType, Descript ) "
                 "   values( GEN_ID( ActionJournalIdGen, 1 ), :UserId, :ActionType, :Descript ) ");
        // Read once, so that all rows of one call carry the same user.
        const int user = ActiveUserId();
        for (const std::string& description : descriptions) {
            q.ParamByName("UserId").SetAsInteger(user);
            q.ParamByName("ActionType").SetAsInteger(actionType);
            q.ParamByName("Descript").SetAsString(Helper::ToAnsiString(description, 30000));
            q.ExecQuery();
        }
    }
    transaction->Commit();
}

}  // namespace

void CLogMgr::SetActiveUserSource(std::function<int()> source) {
    std::lock_guard<std::mutex> lock(g_SourceMutex);
    g_ActiveUser = std::move(source);
}

void CLogMgr::WriteUserAction(int actionType, const std::string& description) {
    WriteUserActions(actionType, {description});
}

void CLogMgr::WriteUserActions(int actionType, const std::vector<std::string>& descriptions) {
    // An empty list takes no connection and opens no transaction.
    if (descriptions.empty()) return;
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    Insert(*connection, actionType, descriptions);
}

void CLogMgr::WriteUserActionAlone(int actionType, const std::string& description) {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().CreateConnection();
    Insert(*connection, actionType, {description});
}

}  // namespace Log
