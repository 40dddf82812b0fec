/*
 * Decides which kind of handle a request on this connection gets: a fictitious one under the
 * thread's newest meta transaction, else a savepoint in the outer transaction, else a new outer
 * transaction. The manager only points at the outer and meta handles, which their callers own;
 * their destructors report back here to clear those pointers. The methods re-enter m_Lock on the
 * same thread, so it must be recursive.
 */
#include "foundation/DB/TransactMgr.h"

#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBTransaction.h"

#include <unistd.h>

namespace DB {

namespace {

// Empty lines and a trailing '\r' are dropped: "write\r\n\nwait" gives "write" and "wait".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type pos = 0;
    while (pos <= text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        pos = end + 1;
    }
    return out;
}

int ThreadId() {
    return static_cast<int>(::gettid());
}

}  // namespace

const char* const CTransactMgr::WriteParams = "write\nread_committed\nrec_version\nwait";
const char* const CTransactMgr::ReadParams = "read\nread_committed\nrec_version\nnowait";
const char* const CTransactMgr::BulkWriteParams = "write\nread_committed\nrec_version\nwait\nno_auto_undo";

CTransactMgr::~CTransactMgr() = default;

CTransactionPtr CTransactMgr::WriteTransaction(bool noStart) {
    return BeginTransaction(WriteParams, noStart);
}

CTransactionPtr CTransactMgr::BulkWriteTransaction(bool noStart) {
    return BeginTransaction(BulkWriteParams, noStart);
}

CTransactionPtr CTransactMgr::ReadTransaction(bool noStart) {
    return BeginTransaction(ReadParams, noStart);
}

CTransactionPtr CTransactMgr::BeginTransaction(const std::string& params, bool noStart) {
    SystemHelper::CCSGuard guard(m_Lock);
    TMetaStack& metas = m_Metas[ThreadId()];
    CTransactionPtr handle;
    if (!metas.empty()) {
        CMetaTransaction* meta = metas.back().first;
        handle = std::make_shared<CFictionTransaction>(meta);
        // The meta transaction observes the handle, so a rollback of this one piece marks the
        // whole batch cancelled and its later commit raises.
        handle->AttachObserver(meta);
    } else if (m_Outer) {
        // The savepoint runs under the outer transaction's own parameters; params is not used
        // here.
        handle = std::make_shared<CSavePoint>(m_Outer);
    } else {
        auto outer = std::make_shared<COuterTransaction>(m_Connection, this);
        outer->Handle()->DefaultAction = TTransactionAction::TARollback;
        outer->Handle()->Params = Lines(params);
        // Set before the start, so even an unstarted outer transaction turns later requests into
        // savepoints. If the start throws, the handle's destructor clears the pointer through
        // OnOuterClosed.
        m_Outer = outer.get();
        if (!noStart) StartOuter(*outer);
        return outer;
    }
    if (!noStart) handle->Start();
    return handle;
}

void CTransactMgr::StartOuter(CTransaction& outer) {
    try {
        outer.Start();
    } catch (const EIBError& e) {
        // A link lost since the pool's test (a server restarted meanwhile): nothing of the
        // request has run yet, so it is safe to reconnect and start once more. A second
        // failure goes to the caller.
        if (Except::HandledKind(e) != Except::EHandledKind::LinkLost) throw;
        Log::WriteToLog("[%s]: %s", "CTransactMgr::StartOuter", Except::LogText(e.what()).c_str());
        m_Connection->Reconnect();
        outer.Start();
    }
}

CTransactionPtr CTransactMgr::MetaTransaction() {
    SystemHelper::CCSGuard guard(m_Lock);
    // A batch broken off is rolled back while the operator waits.
    CTransactionPtr inner = BulkWriteTransaction(true);
    auto meta = std::make_shared<CMetaTransaction>(inner.get(), this);
    // Entered only after the inner handle was made, which therefore belongs to whatever was
    // current before. The meta transaction holds it by plain pointer; this entry keeps it alive.
    m_Metas[ThreadId()].emplace_back(meta.get(), inner);
    return meta;
}

int CTransactMgr::MetasCount() {
    SystemHelper::CCSGuard guard(m_Lock);
    return static_cast<int>(m_Metas[ThreadId()].size());
}

void CTransactMgr::OnOuterClosed() {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Outer = nullptr;
}

// Must run on the thread that opened the meta transaction, as the stack is found by thread id.
// Entries opened after it are dropped too, newest first: with A then B open, closing A releases
// B's inner handle before A's.
void CTransactMgr::OnMetaClosed(CMetaTransaction* meta) {
    SystemHelper::CCSGuard guard(m_Lock);
    TMetaStack& metas = m_Metas[ThreadId()];
    CTransactionPtr kept;
    while (!metas.empty()) {
        const bool isOwn = metas.back().first == meta;
        kept = std::move(metas.back().second);
        metas.pop_back();
        if (isOwn) break;
    }
    // The inner handle goes once its entry is off the stack; its destructor may roll back and call
    // OnOuterClosed.
    kept.reset();
}

}  // namespace DB
