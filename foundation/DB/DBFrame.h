#pragma once
// The frame of a list's database work: the calling thread's connection, a started transaction
// (nested inside one the thread already has open), the body, commit. A database error is logged
// and raised as the system error under the operation's text; any other error passes unchanged.
// The transaction rolls back when its handle goes uncommitted.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/ibx/IBError.h"

#include <string>

class TIBTransaction;

namespace DB {

// The system's error with `description` for the database client's error `e`, which is being
// handled. A lost link puts the calling thread in the seat's outage (a statement of a
// transaction under way meets it before any reconnect does); the record of an expected kind is
// logged once per outage of the thread, however often its requests meet it.
[[noreturn]] void RaiseDBError(const std::string& description, const EIBError& e);

// What the program's end waits for while a thread is in its database work: the log names it
// should the end's bound pass meanwhile (a server that stopped answering).
std::string DatabaseCallWait();

// Runs `work` and turns a database client error into the system's error with `description`.
template <class F>
auto GuardDB(const std::string& description, F&& work) {
    SystemHelper::CEndWait wait(DatabaseCallWait());
    try {
        return work();
    } catch (const EIBError& e) {
        RaiseDBError(description, e);
    }
}

// The frame without the conversion: database errors reach the caller as they are.
template <class F>
void InWritePlain(F&& body) {
    CConnectionPtr connection = CConnectionPool::Instance().Connection();
    CTransactionPtr transaction = connection->WriteTransaction();
    body(transaction->IBTransaction());
    transaction->Commit();
}

template <class F>
void InReadPlain(F&& body) {
    CConnectionPtr connection = CConnectionPool::Instance().Connection();
    CTransactionPtr transaction = connection->ReadTransaction();
    body(transaction->IBTransaction());
    transaction->Commit();
}

template <class F>
void InWrite(const std::string& description, F&& body) {
    GuardDB(description, [&] { InWritePlain(body); });
}

template <class F>
void InRead(const std::string& description, F&& body) {
    GuardDB(description, [&] { InReadPlain(body); });
}

}  // namespace DB
