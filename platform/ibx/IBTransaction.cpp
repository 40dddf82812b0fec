/*
 * Runs a Firebird transaction and keeps the database, the transaction and its statements
 * consistent with each other. StartTransaction turns the text items of Params into a parameter
 * block and stores the server's handle; a non-null handle is what makes the object active. Commit
 * and Rollback close the statements' cursors, call the server, and clear the handle only after
 * success. EndForClose relies on that to see whether a failed ending still needs a rollback. The
 * object registers itself with its database and holds plain pointers to its statements, so both
 * links are undone in the destructor.
 */
#include "platform/ibx/IBTransaction.h"

#include <algorithm>

#include "platform/ibx/FirebirdEnv.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IbxInternal.h"
#include "platform/ibx/IbxLog.h"

using namespace Ibx;

namespace {

struct TTpbItem {
    const char* name;
    unsigned char tag;
};

// Items that are a bare tag. lock_timeout is missing here because it carries a number, and
// BuildTpb handles it separately.
const TTpbItem kTpbItems[] = {
    {"read", isc_tpb_read},
    {"write", isc_tpb_write},
    {"read_committed", isc_tpb_read_committed},
    {"concurrency", isc_tpb_concurrency},
    {"consistency", isc_tpb_consistency},
    {"rec_version", isc_tpb_rec_version},
    {"no_rec_version", isc_tpb_no_rec_version},
    {"wait", isc_tpb_wait},
    {"nowait", isc_tpb_nowait},
    {"no_auto_undo", isc_tpb_no_auto_undo},
    {"ignore_limbo", isc_tpb_ignore_limbo},
    {"autocommit", isc_tpb_autocommit},
};

// Inserts the items in the order given. " ISC_TPB_Read_Committed " is trimmed, lowered and
// stripped of its prefix to "read_committed", then looked up in kTpbItems.
TXpb BuildTpb(TStatus& st, const std::vector<std::string>& params) {
    TXpb tpb(Util()->getXpbBuilder(st.Ptr(), Firebird::IXpbBuilder::TPB, nullptr, 0));
    for (const std::string& raw : params) {
        std::string line = raw;
        // On an all-blank line the search returns npos and the whole line is erased, which the
        // empty test below then skips.
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty()) continue;
        line = Lower(line);
        // Must follow Lower, so that the prefix is recognized in any case.
        if (line.rfind("isc_tpb_", 0) == 0) line.erase(0, 8);
        std::string value;
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            value = line.substr(eq + 1);
            line.erase(eq);
        }
        if (line == "lock_timeout") {
            int64_t v = 0;
            // The upper bound is the largest 32-bit signed value, so the cast to int below cannot
            // change the number.
            if (!ParseInt64(value, v) || v < 0 || v > 0x7fffffff)
                throw EIBClientError("Invalid lock_timeout: " + value);
            tpb->insertInt(st.Ptr(), isc_tpb_lock_timeout, static_cast<int>(v));
            continue;
        }
        const auto it =
            std::find_if(std::begin(kTpbItems), std::end(kTpbItems), [&](const TTpbItem& i) { return line == i.name; });
        // A bare tag takes no value, so "wait=1" is refused as well as an unknown name. The
        // message quotes the line as it was written.
        if (it == std::end(kTpbItems) || eq != std::string::npos)
            throw EIBClientError("Unknown transaction parameter: " + raw);
        tpb->insertTag(st.Ptr(), it->tag);
    }
    return tpb;
}

}  // namespace

// Goes through SetDefaultDatabase so that the database learns of this transaction; a null database
// leaves it unbound.
TIBTransaction::TIBTransaction(TIBDatabase* database) {
    SetDefaultDatabase(database);
}

TIBTransaction::~TIBTransaction() {
    if (m_handle) {
        try {
            Rollback();
        } catch (const std::exception& e) {
            IBX::TraceLog("[%s,%d]: Exception %s", "TIBTransaction::~TIBTransaction", __LINE__, e.what());
            // The rollback has failed, so the handle is dropped as for a lost link, without a
            // second attempt at the server.
            EndForClose(true);
        }
    }
    // A statement may outlive this object and must not keep a pointer to it.
    for (TIBSQL* sql : std::vector<TIBSQL*>(m_statements)) sql->m_transaction = nullptr;
    if (m_database) m_database->RemoveTransaction(this);
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
    // Setting the same database again is harmless even while active, since this test comes before
    // the one that raises.
    if (database == m_database) return;
    if (m_handle) throw EIBClientError("Cannot change the database of an active transaction");
    // Prepared handles belong to the old database, so they are given up before the switch.
    ReleaseStatements(false);
    if (m_database) m_database->RemoveTransaction(this);
    m_database = database;
    if (m_database) m_database->AddTransaction(this);
}

bool TIBTransaction::InTransaction() const {
    return m_handle != nullptr;
}

// Tells a caller who could reconnect from one who never started the transaction or has already
// ended it.
void TIBTransaction::RequireActive() const {
    if (m_handle) return;
    if (m_endedByLostLink) throw EIBLinkLostError("Transaction is not active: the link to the database was lost");
    throw EIBClientError("Transaction is not active");
}

Firebird::ITransaction* TIBTransaction::Handle() const {
    return m_handle;
}

// m_handle is assigned only if the server accepts. The lost-link mark is cleared last, so after a
// failed start RequireActive still names the lost link.
void TIBTransaction::StartTransaction() {
    if (m_handle) throw EIBClientError("Transaction is already active");
    if (!m_database || !m_database->Connected()) throw EIBClientError("Database is not connected");
    TStatus st;
    Guard([&] {
        const TXpb tpb = BuildTpb(st, Params);
        m_handle =
            m_database->Handle()->startTransaction(st.Ptr(), tpb->getBufferLength(st.Ptr()), tpb->getBuffer(st.Ptr()));
    });
    m_endedByLostLink = false;
}

// When the server refuses, the exception skips Ended: the handle stays and the transaction is
// still active, so the caller can roll back. Its cursors are closed by then.
void TIBTransaction::Commit() {
    RequireActive();
    CloseCursors();
    TStatus st;
    Guard([&] { m_handle->commit(st.Ptr()); });
    Ended();
}

void TIBTransaction::Rollback() {
    RequireActive();
    CloseCursors();
    TStatus st;
    Guard([&] { m_handle->rollback(st.Ptr()); });
    Ended();
}

// The handle survives a retaining commit, so Ended is not called and the object stays active. Open
// cursors are closed all the same.
void TIBTransaction::CommitRetaining() {
    RequireActive();
    CloseCursors();
    TStatus st;
    Guard([&] { m_handle->commitRetaining(st.Ptr()); });
}

void TIBTransaction::RollbackRetaining() {
    RequireActive();
    CloseCursors();
    TStatus st;
    Guard([&] { m_handle->rollbackRetaining(st.Ptr()); });
}

// Sends the text in SQL dialect 3 with its explicit length. Unlike the commits and rollbacks, it
// leaves open cursors alone.
void TIBTransaction::ExecuteImmediate(const std::string& sql) {
    RequireActive();
    TStatus st;
    Guard([&] {
        m_database->Handle()->execute(st.Ptr(), m_handle, static_cast<unsigned>(sql.size()), sql.c_str(), 3, nullptr,
                                      nullptr, nullptr, nullptr);
    });
}

void TIBTransaction::Ended() {
    // commit and rollback release the interface when they succeed.
    m_handle = nullptr;
    m_endedByLostLink = false;
}

void TIBTransaction::EndForClose(bool linkLost) {
    // Done before the handle test, because statements can hold prepared handles while no
    // transaction is active.
    CloseCursors();
    ReleaseStatements(linkLost);
    if (!m_handle) return;
    if (!linkLost) {
        try {
            // Nothing can be retained past a detach, so the retaining variants end the transaction
            // in full.
            switch (DefaultAction) {
                case TTransactionAction::TACommit:
                case TTransactionAction::TACommitRetaining:
                    Commit();
                    return;
                case TTransactionAction::TARollback:
                case TTransactionAction::TARollbackRetaining:
                    Rollback();
                    return;
            }
        } catch (const std::exception& e) {
            IBX::TraceLog("[%s,%d]: Exception %s", "TIBTransaction::EndForClose", __LINE__, e.what());
        }
        // The handle is still set here only if the action above raised, for example when a
        // deferred check refused the commit.
        if (m_handle) {
            try {
                Rollback();
                return;
            } catch (const std::exception& e) {
                IBX::TraceLog("[%s,%d]: Exception %s", "TIBTransaction::EndForClose", __LINE__, e.what());
            }
        }
    }
    // Reached with a handle when the link is lost or the rollback failed as well. Dropping the
    // reference makes the object inactive, and the mark records which of the two it was.
    if (m_handle) {
        m_handle->release();
        m_handle = nullptr;
        m_endedByLostLink = linkLost;
    }
}

// Walks a copy of the list, so a statement that adds or removes itself meanwhile cannot invalidate
// the loop.
void TIBTransaction::CloseCursors() {
    for (TIBSQL* sql : std::vector<TIBSQL*>(m_statements)) sql->CloseQuietly();
}

void TIBTransaction::ReleaseStatements(bool linkLost) {
    for (TIBSQL* sql : std::vector<TIBSQL*>(m_statements)) sql->ReleaseHandle(linkLost);
}

// Adding a statement twice keeps one entry, so that a single RemoveStatement is enough.
void TIBTransaction::AddStatement(TIBSQL* sql) {
    if (std::find(m_statements.begin(), m_statements.end(), sql) == m_statements.end()) m_statements.push_back(sql);
}

void TIBTransaction::RemoveStatement(TIBSQL* sql) {
    m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), sql), m_statements.end());
}
