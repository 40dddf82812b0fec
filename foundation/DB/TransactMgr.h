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

    CTransactionPtr WriteTransaction(bool noStart = false);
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
