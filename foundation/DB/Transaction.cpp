#include "foundation/DB/Transaction.h"

#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBTransaction.h"

#include <uuid/uuid.h>
#include <cctype>
#include <cstdio>

namespace DB {

namespace {

template <class F>
void LogFailure(const char* where, int line, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s,%d]: Exception %s", where, line, Except::LogText(e.what()).c_str());
    } catch (...) {
        Log::WriteToLog("[%s,%d]: Exception %s", where, line, "unknown");
    }
}

}  // namespace

CTransaction::~CTransaction() {
    const auto observers = m_Observers;
    for (auto* o : observers) o->OnDestroy(this);
}

void CTransaction::Commit() {
    // A copy: an observer may attach further observers while being told.
    const auto observers = m_Observers;
    for (auto* o : observers) o->OnCommit(this);
}

void CTransaction::Rollback() {
    const auto observers = m_Observers;
    for (auto* o : observers) o->OnRollback(this);
}

// ---- outer transaction

COuterTransaction::COuterTransaction(CDatabase* connection, IOuterObserver* owner)
    : m_Transaction(std::make_unique<TIBTransaction>(connection->Database())),
      m_Connection(connection),
      m_Owner(owner) {}

COuterTransaction::~COuterTransaction() {
    if (m_Transaction->InTransaction())
        LogFailure("COuterTransaction::~COuterTransaction", __LINE__, [&] { Rollback(); });
    if (m_Owner) LogFailure("COuterTransaction::~COuterTransaction", __LINE__, [&] { m_Owner->OnOuterClosed(); });
    LogFailure("COuterTransaction::~COuterTransaction", __LINE__, [&] { m_Transaction.reset(); });
}

bool COuterTransaction::Start() {
    const bool connected = m_Connection->Connect();
    if (connected && !m_Transaction->InTransaction()) m_Transaction->StartTransaction();
    return connected;
}

void COuterTransaction::Commit() {
    if (m_Abandoned) {
        Rollback();
        Except::RaiseError("Попытка выполнить Commit при уже отменённой операции", "", -1);
    }
    CTransaction::Commit();
    m_Transaction->Commit();
}

void COuterTransaction::Rollback() {
    CTransaction::Rollback();
    m_Abandoned = false;
    m_Transaction->Rollback();
}

bool COuterTransaction::KeepsUndo() const {
    for (std::string item : m_Transaction->Params) {
        for (char& ch : item) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (item == "no_auto_undo" || item == "isc_tpb_no_auto_undo") return false;
    }
    return true;
}

// ---- savepoint

CSavePoint::~CSavePoint() {
    if (m_Started) LogFailure("CSavePoint::~CSavePoint", __LINE__, [&] { Rollback(); });
}

TIBTransaction* CSavePoint::Handle() {
    return m_Parent->Handle();
}
TIBTransaction* CSavePoint::IBTransaction() {
    return m_Parent->IBTransaction();
}

std::string CSavePoint::NewName() {
    uuid_t id;
    uuid_generate(id);
    // The identifier's first 32-bit part, its two 16-bit parts and six of its eight final bytes.
    char buf[32];
    std::snprintf(buf, sizeof buf, "s%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X", id[0], id[1], id[2],
                  id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13]);
    return buf;
}

void CSavePoint::MakeName() {
    m_Name = NewName();
}

bool CSavePoint::Start() {
    if (m_Started) return true;
    MakeName();
    m_Parent->IBTransaction()->ExecuteImmediate("SAVEPOINT " + m_Name);
    m_Started = true;
    return true;
}

// A savepoint stays open until its end ran: one whose release failed is rolled back, so that
// none of its work stays in the outer transaction; one whose roll-back failed too is rolled back
// again by its destructor.
void CSavePoint::Commit() {
    CTransaction::Commit();
    try {
        m_Parent->IBTransaction()->ExecuteImmediate("RELEASE SAVEPOINT " + m_Name);
    } catch (...) {
        LogFailure("CSavePoint::Commit", __LINE__, [&] { Rollback(); });
        throw;
    }
    m_Name.clear();
    m_Started = false;
}

void CSavePoint::Rollback() {
    CTransaction::Rollback();
    m_Parent->IBTransaction()->ExecuteImmediate("ROLLBACK TO " + m_Name);
    m_Name.clear();
    m_Started = false;
}

// The released savepoint's rows join the transaction's own, for which the engine keeps no undo
// log: its rollback marks it dead at once, however many rows it holds. A transaction with an
// undo log would undo them one by one at its rollback as ROLLBACK TO does (whether it does
// depends on how large the log has grown): the savepoint is then rolled back.
void CSavePoint::Abandon() {
    auto* outer = dynamic_cast<COuterTransaction*>(m_Parent);
    if (!outer || outer->KeepsUndo()) {
        Rollback();
        return;
    }
    if (!m_Started) return;
    CTransaction::Rollback();
    outer->KeepFromCommit();
    m_Parent->IBTransaction()->ExecuteImmediate("RELEASE SAVEPOINT " + m_Name);
    m_Name.clear();
    m_Started = false;
}

// ---- fictitious handle

CFictionTransaction::~CFictionTransaction() {
    if (m_Started) LogFailure("CFictionTransaction::~CFictionTransaction", __LINE__, [&] { Rollback(); });
}

TIBTransaction* CFictionTransaction::Handle() {
    return m_Parent->Handle();
}
TIBTransaction* CFictionTransaction::IBTransaction() {
    return m_Parent->IBTransaction();
}

bool CFictionTransaction::Start() {
    const bool r = m_Parent->Start();
    m_Started = true;
    return r;
}

void CFictionTransaction::Commit() {
    CTransaction::Commit();
    m_Started = false;
}

void CFictionTransaction::Rollback() {
    CTransaction::Rollback();
    m_Started = false;
}

// ---- meta transaction

CMetaTransaction::~CMetaTransaction() {
    if (m_Started) LogFailure("CMetaTransaction::~CMetaTransaction", __LINE__, [&] { Rollback(); });
    if (m_Owner) LogFailure("CMetaTransaction::~CMetaTransaction", __LINE__, [&] { m_Owner->OnMetaClosed(this); });
}

TIBTransaction* CMetaTransaction::Handle() {
    return m_Inner->Handle();
}
TIBTransaction* CMetaTransaction::IBTransaction() {
    return m_Inner->IBTransaction();
}

bool CMetaTransaction::Start() {
    if (m_Started) return true;
    const bool r = m_Inner->Start();
    m_Started = true;
    return r;
}

void CMetaTransaction::Commit() {
    CTransaction::Commit();
    m_Started = false;
    if (m_Cancelled) Except::RaiseError("Попытка выполнить Commit при уже отменённой операции", "", -1);
    m_Inner->Commit();
}

void CMetaTransaction::Rollback() {
    CTransaction::Rollback();
    m_Started = false;
    m_Inner->Rollback();
}

}  // namespace DB
