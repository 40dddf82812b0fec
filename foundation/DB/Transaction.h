#pragma once
// The transaction family. A caller asks its connection (DB::CTransactMgr) for a write or read
// handle; the first request opens the connection's real transaction (DB::COuterTransaction),
// requests made while it exists become savepoints in it (DB::CSavePoint), and while the thread
// runs a meta transaction every request gets a fictitious handle (DB::CFictionTransaction)
// whose rollback cancels the whole batch. Dropping the last reference to a running handle
// rolls it back. Handles are used on their connection's thread only.
#include "platform/ibx/IbxFwd.h"

#include <memory>
#include <string>
#include <vector>

namespace DB {

class CTransaction;
class CDatabase;

// Observers are told before the database commit or rollback runs.
class ITransactionObserver {
public:
    virtual void OnCommit(CTransaction* transaction) = 0;
    virtual void OnRollback(CTransaction* transaction) = 0;
    // The handle is being destroyed; its address may be given to a later handle.
    virtual void OnDestroy(CTransaction* transaction) {}

protected:
    ~ITransactionObserver() = default;
};

class IOuterObserver {
public:
    virtual void OnOuterClosed() = 0;

protected:
    ~IOuterObserver() = default;
};

class CMetaTransaction;

class IMetaObserver {
public:
    virtual void OnMetaClosed(CMetaTransaction* meta) = 0;

protected:
    ~IMetaObserver() = default;
};

class CTransaction {
public:
    CTransaction() = default;
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;
    virtual ~CTransaction();

    // The client transaction that carries this handle's database transaction.
    virtual TIBTransaction* Handle() = 0;
    // The client transaction on which this handle's statements run.
    virtual TIBTransaction* IBTransaction() = 0;
    // A second Start of a running handle does nothing.
    virtual bool Start() = 0;
    virtual void Commit();
    virtual void Rollback();
    // Gives the handle's work up, as Rollback does, for an end that cannot wait for it (the
    // program closes). A savepoint in a transaction without an undo log (a bulk write,
    // CTransactMgr::BulkWriteTransaction) is not undone row by row (as long as the rows took to
    // write) but left to its transaction's rollback, which the engine makes at once by marking
    // the transaction dead; that transaction can then only be rolled back (its commit rolls back
    // and raises the cancel error, code -1). Elsewhere the same as Rollback: under an undo log
    // the transaction's rollback would undo the same rows one by one.
    virtual void Abandon() { Rollback(); }

    // Not owned; the same observer may stand twice and is then told twice.
    void AttachObserver(ITransactionObserver* observer) { m_Observers.push_back(observer); }

private:
    std::vector<ITransactionObserver*> m_Observers;
};

using CTransactionPtr = std::shared_ptr<CTransaction>;

class COuterTransaction : public CTransaction {
public:
    COuterTransaction(CDatabase* connection, IOuterObserver* owner);
    ~COuterTransaction() override;

    TIBTransaction* Handle() override { return m_Transaction.get(); }
    TIBTransaction* IBTransaction() override { return m_Transaction.get(); }
    bool Start() override;
    void Commit() override;
    void Rollback() override;

    // A savepoint in it was abandoned: only its rollback is left (see CTransaction::Abandon).
    void KeepFromCommit() { m_Abandoned = true; }
    // False when started with "no_auto_undo": the engine then undoes nothing at its rollback.
    bool KeepsUndo() const;

private:
    std::unique_ptr<TIBTransaction> m_Transaction;
    CDatabase* m_Connection;
    IOuterObserver* m_Owner;
    bool m_Abandoned = false;
};

class CSavePoint : public CTransaction {
public:
    explicit CSavePoint(CTransaction* parent) : m_Parent(parent) {}
    ~CSavePoint() override;

    TIBTransaction* Handle() override;
    TIBTransaction* IBTransaction() override;
    bool Start() override;
    void Commit() override;
    void Rollback() override;
    void Abandon() override;

    void MakeName();
    const std::string& Name() const { return m_Name; }

    // "s" and 28 upper-case hexadecimal digits of a new unique identifier.
    static std::string NewName();

private:
    CTransaction* m_Parent;
    bool m_Started = false;
    std::string m_Name;
};

class CFictionTransaction : public CTransaction {
public:
    explicit CFictionTransaction(CTransaction* parent) : m_Parent(parent) {}
    ~CFictionTransaction() override;

    TIBTransaction* Handle() override;
    TIBTransaction* IBTransaction() override;
    bool Start() override;
    void Commit() override;
    void Rollback() override;

private:
    bool m_Started = false;
    CTransaction* m_Parent;
};

// Binds every handle a thread takes during a batch load into one database transaction that is
// committed once, and refuses that commit when any piece rolled its own part back.
class CMetaTransaction : public CTransaction, public ITransactionObserver {
public:
    CMetaTransaction(CTransaction* inner, IMetaObserver* owner) : m_Inner(inner), m_Owner(owner) {}
    ~CMetaTransaction() override;

    TIBTransaction* Handle() override;
    TIBTransaction* IBTransaction() override;
    bool Start() override;
    // Raises the cancel error (code -1) when a nested handle was rolled back.
    void Commit() override;
    void Rollback() override;

    void OnCommit(CTransaction*) override {}
    void OnRollback(CTransaction*) override { m_Cancelled = true; }

    bool IsCancelled() const { return m_Cancelled; }

private:
    CTransaction* m_Inner;
    bool m_Started = false;
    bool m_Cancelled = false;
    IMetaObserver* m_Owner;
};

}  // namespace DB
