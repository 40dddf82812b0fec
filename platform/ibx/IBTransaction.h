#pragma once
// TIBTransaction: a Firebird transaction on one TIBDatabase.
//
// Params hold transaction parameter items, one per line, names case-insensitive with or
// without the "isc_tpb_" prefix: read, write, read_committed, concurrency, consistency,
// rec_version, no_rec_version, wait, nowait, lock_timeout=<seconds>, no_auto_undo,
// ignore_limbo, autocommit. An unknown item raises EIBClientError at StartTransaction.
// Empty Params give the server's default (concurrency, write, wait).
//
// Thread: one object is used by one thread at a time.
#include <memory>
#include <string>
#include <vector>

class TIBDatabase;
class TIBSQL;
namespace Firebird {
class ITransaction;
}

enum class TTransactionAction { TARollback, TACommit, TARollbackRetaining, TACommitRetaining };

class TIBTransaction {
public:
    explicit TIBTransaction(TIBDatabase* database = nullptr);
    // Ends an active transaction with a rollback; errors are written to the trace log.
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    std::vector<std::string> Params;
    // How an active transaction ends when its database is closed under it. Rollback unless
    // set otherwise: work is never committed behind the caller's back.
    TTransactionAction DefaultAction = TTransactionAction::TARollback;

    TIBDatabase* DefaultDatabase() const { return m_database; }
    // Raises EIBClientError while active.
    void SetDefaultDatabase(TIBDatabase* database);

    // Raises EIBClientError when already active or the database is not connected,
    // EIBInterBaseError when the server refuses.
    void StartTransaction();
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    bool InTransaction() const;
    bool Active() const { return InTransaction(); }
    // Raises unless active: EIBLinkLostError when the lost link ended it, else EIBClientError.
    void RequireActive() const;

    // Runs one statement without parameters and without result on this transaction
    // (SAVEPOINT, RELEASE SAVEPOINT, ROLLBACK TO, DDL, ...). Raises EIBInterBaseError.
    void ExecuteImmediate(const std::string& sql);

    // For the layer's own classes: the running transaction, null when not active.
    Firebird::ITransaction* Handle() const;

private:
    friend class TIBDatabase;
    friend class TIBSQL;
    // Called by the database before it detaches: ends an active transaction with
    // DefaultAction (a failed commit is rolled back), or only drops it when the link is lost.
    // Never raises; errors go to the trace log.
    void EndForClose(bool linkLost);
    // Statements on this transaction: their cursors close before it ends, and they give up
    // their prepared handles when the database detaches.
    void CloseCursors();
    void ReleaseStatements(bool linkLost);
    void AddStatement(TIBSQL* sql);
    void RemoveStatement(TIBSQL* sql);
    void Ended();

    TIBDatabase* m_database = nullptr;
    Firebird::ITransaction* m_handle = nullptr;
    // Dropped by a lost link and not started again since.
    bool m_endedByLostLink = false;
    std::vector<TIBSQL*> m_statements;
};
