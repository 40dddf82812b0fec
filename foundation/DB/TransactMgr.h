#pragma once
// DB::CTransactMgr: hands out the transaction handles of one connection (the base of
// DB::CDatabase). See Transaction.h for the rules of nesting.
#include "foundation/DB/Transaction.h"
#include "foundation/SystemHelper/CriticalSection.h"

#include <list>
#include <map>
#include <string>
#include <utility>

namespace DB {

class CTransactMgr : public IOuterObserver, public IMetaObserver {
public:
    explicit CTransactMgr(CDatabase* connection) : m_Connection(connection) {}
    CTransactMgr(const CTransactMgr&) = delete;
    CTransactMgr& operator=(const CTransactMgr&) = delete;

    static const char* const WriteParams;  // "write\nread_committed\nrec_version\nwait"
    static const char* const ReadParams;   // "read\nread_committed\nrec_version\nnowait"
    // WriteParams and "no_auto_undo".
    static const char* const BulkWriteParams;

    CTransactionPtr WriteTransaction(bool noStart = false);
    // A write transaction for work that may write a great many rows and be given up: the engine
    // keeps no undo log for it, so its rollback only marks it dead (the rows go with the garbage
    // collection) instead of undoing every row, which takes as long as the writing did. Nested in
    // a running transaction it is a savepoint as any other, of that transaction's kind.
    CTransactionPtr BulkWriteTransaction(bool noStart = false);
    CTransactionPtr ReadTransaction(bool noStart = false);
    CTransactionPtr BeginTransaction(const std::string& params, bool noStart);

    // A new, unstarted meta transaction of the calling thread; until it is released every
    // request of this thread on this connection gets a fictitious handle under it.
    CTransactionPtr MetaTransaction();
    // The number of meta transactions the calling thread holds on this connection.
    int MetasCount();

    void OnOuterClosed() override;
    void OnMetaClosed(CMetaTransaction* meta) override;

protected:
    ~CTransactMgr();

private:
    // Starts a new outer transaction; when the link turns out lost, reconnects and starts it
    // once more.
    void StartOuter(CTransaction& outer);

    using TMetaStack = std::list<std::pair<CMetaTransaction*, CTransactionPtr>>;

    COuterTransaction* m_Outer = nullptr;
    CDatabase* m_Connection;
    SystemHelper::CCriticalSection m_Lock;
    std::map<int, TMetaStack> m_Metas;
};

}  // namespace DB
