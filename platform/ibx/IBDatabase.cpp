/*
 * Opens, creates, checks and ends one Firebird attachment. Open and CreateDatabase take the same
 * path: claim the file when the name means an embedded one, turn the Params lines into parameter
 * bytes, then attach; a failure in the last two steps gives the claim back. Closing runs the other
 * way: transactions end first, then the attachment goes, and the claim is dropped last. The
 * attachment pointer doubles as the connected flag, so it must be null once the engine's handle is
 * gone.
 */
#include "platform/ibx/IBDatabase.h"

#include <algorithm>
#include <atomic>

#include "platform/ibx/FirebirdEnv.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/ibx/IbxInternal.h"
#include "platform/ibx/IbxLog.h"
#include "platform/ibx/LockFolderClaim.h"

using namespace Ibx;

struct TIBDatabase::Impl {
    Firebird::IAttachment* att = nullptr;
    std::vector<TIBTransaction*> transactions;
    // Held while attached to an embedded file, from before the engine touches it.
    std::unique_ptr<CLockFolderClaim> claim;

    // A server name yields an empty file and so no claim. A refused claim raises before the member
    // is assigned.
    void Claim(const std::string& name) {
        const std::string file = CLockFolderClaim::EmbeddedFile(name);
        if (!file.empty()) claim = std::make_unique<CLockFolderClaim>(file, CLockFolderClaim::EKind::Shared);
    }
};

namespace {

std::atomic<std::uint64_t> g_Attaches{0};

struct TDpbParam {
    std::string name;
    std::string value;
};

// Cuts each line at its first '=', so a value may itself contain '='. The name is lowercased,
// trimmed of spaces and freed of the prefix; the value is kept exactly as written. For example
// "ISC_DPB_Num_Buffers =2048" gives the name "num_buffers" and the value "2048". A line without
// '=' gives an empty value, and blank lines are skipped.
std::vector<TDpbParam> SplitParams(const std::vector<std::string>& lines) {
    std::vector<TDpbParam> result;
    for (const std::string& line : lines) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const auto eq = line.find('=');
        std::string name = Lower(line.substr(0, eq));
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.rfind("isc_dpb_", 0) == 0) name.erase(0, 8);
        result.push_back({name, eq == std::string::npos ? std::string() : line.substr(eq + 1)});
    }
    return result;
}

// Builds the attachment parameter block: the Params lines, then dialect 3 and UTF8 unless
// the lines say otherwise.
TXpb BuildDpb(TStatus& st, const std::vector<std::string>& params) {
    TXpb dpb(Util()->getXpbBuilder(st.Ptr(), Firebird::IXpbBuilder::DPB, nullptr, 0));
    bool haveCharset = false;
    for (const TDpbParam& p : SplitParams(params)) {
        if (p.name == "user_name" || p.name == "user") {
            dpb->insertString(st.Ptr(), isc_dpb_user_name, p.value.c_str());
        } else if (p.name == "password") {
            dpb->insertString(st.Ptr(), isc_dpb_password, p.value.c_str());
        } else if (p.name == "lc_ctype") {
            dpb->insertString(st.Ptr(), isc_dpb_lc_ctype, p.value.c_str());
            haveCharset = true;
        } else if (p.name == "sql_role_name") {
            dpb->insertString(st.Ptr(), isc_dpb_sql_role_name, p.value.c_str());
        } else if (p.name == "connect_timeout" || p.name == "num_buffers") {
            int64_t v = 0;
            // insertInt takes an int, so the 64-bit value is held to 0..2147483647 before the
            // cast: 3000000000 raises here instead of turning negative.
            if (!ParseInt64(p.value, v) || v < 0 || v > 0x7fffffff)
                throw EIBClientError("Invalid value of database parameter " + p.name + ": " + p.value);
            dpb->insertInt(st.Ptr(), p.name == "num_buffers" ? isc_dpb_num_buffers : isc_dpb_connect_timeout,
                           static_cast<int>(v));
        } else {
            // A misspelt name stops the attach rather than being ignored; a line for the dialect
            // ends here too.
            throw EIBClientError("Unknown database parameter: " + p.name);
        }
    }
    if (!haveCharset) dpb->insertString(st.Ptr(), isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(st.Ptr(), isc_dpb_sql_dialect, 3);
    return dpb;
}

std::vector<unsigned char> DpbBytes(TStatus& st, const TXpb& dpb) {
    const unsigned char* bytes = dpb->getBuffer(st.Ptr());
    return std::vector<unsigned char>(bytes, bytes + dpb->getBufferLength(st.Ptr()));
}

// A server's attachment is waited for as ServerWaits.h says; the embedded engine's on the spot.
Firebird::IAttachment* Attach(const std::string& name, const std::vector<unsigned char>& dpb, bool create) {
    // The callable holds copies of its inputs and makes its own status, so it leans on nothing in
    // this frame when WaitForServer runs it.
    auto call = [name, dpb, create] {
        TStatus st;
        return Guard([&] {
            const auto length = static_cast<unsigned>(dpb.size());
            return create ? Provider()->createDatabase(st.Ptr(), name.c_str(), length, dpb.data())
                          : Provider()->attachDatabase(st.Ptr(), name.c_str(), length, dpb.data());
        });
    };
    if (!CLockFolderClaim::EmbeddedFile(name).empty()) return call();
    Firebird::IAttachment* attachment = WaitForServer(name, call);
    // Only server attachments are registered, as the embedded path has returned above. Each place
    // that drops the handle calls ForgetServerAttachment, for both kinds.
    RegisterServerAttachment(attachment, name);
    return attachment;
}

}  // namespace

TIBDatabase::TIBDatabase() : d(std::make_unique<Impl>()) {}

TIBDatabase::~TIBDatabase() {
    if (d->att) {
        try {
            Close();
        } catch (const std::exception& e) {
            IBX::TraceLog("[%s,%d]: Exception %s", "TIBDatabase::~TIBDatabase", __LINE__, e.what());
            ForceClose();
        }
    }
    // Listed transactions may outlive this object; the null pointer keeps them from reaching it
    // afterwards.
    for (TIBTransaction* t : d->transactions) t->m_database = nullptr;
}

bool TIBDatabase::Connected() const {
    return d->att != nullptr;
}

Firebird::IAttachment* TIBDatabase::Handle() const {
    return d->att;
}

bool TIBDatabase::CancelOperation() {
    Firebird::IAttachment* att = d->att;
    if (!att) return false;
    TStatus st;
    try {
        att->cancelOperation(st.Ptr(), fb_cancel_raise);
        return true;
    } catch (const Firebird::FbException& e) {
        IBX::TraceLog("[%s]: %s", "TIBDatabase::CancelOperation", StatusText(e.getStatus()).c_str());
        return false;
    }
}

void TIBDatabase::AddTransaction(TIBTransaction* t) {
    if (std::find(d->transactions.begin(), d->transactions.end(), t) == d->transactions.end())
        d->transactions.push_back(t);
}

void TIBDatabase::RemoveTransaction(TIBTransaction* t) {
    d->transactions.erase(std::remove(d->transactions.begin(), d->transactions.end(), t), d->transactions.end());
}

void TIBDatabase::EndTransactions(bool linkLost) {
    // Works on a copy, so a transaction that removes itself from the list while ending does not
    // invalidate the loop.
    const std::vector<TIBTransaction*> transactions = d->transactions;
    for (TIBTransaction* t : transactions) t->EndForClose(linkLost);
}

// The first matching line wins. Names are compared literally, so asking for user_name does not
// find a line written as user=..., although BuildDpb treats both alike.
std::string TIBDatabase::ParamValue(const std::string& name) const {
    const std::string key = Lower(name);
    for (const TDpbParam& p : SplitParams(Params))
        if (p.name == key) return p.value;
    return {};
}

void TIBDatabase::Open() {
    if (d->att) return;
    if (SQLDialect != 3) throw EIBClientError("Only SQL dialect 3 is supported");
    if (DatabaseName.empty()) throw EIBClientError("Database name is empty");
    // Counted before the claim and the attach, so a refused try counts as well.
    g_Attaches.fetch_add(1, std::memory_order_relaxed);
    d->Claim(DatabaseName);
    TStatus st;
    try {
        // The parameter bytes are built first, as an argument, so a bad Params line raises before
        // an attach is tried.
        d->att = Attach(DatabaseName, Guard([&] { return DpbBytes(st, BuildDpb(st, Params)); }), false);
    } catch (...) {
        d->claim.reset();
        throw;
    }
}

std::uint64_t TIBDatabase::AttachCount() {
    return g_Attaches.load(std::memory_order_relaxed);
}

void TIBDatabase::CreateDatabase() {
    if (d->att) throw EIBClientError("Database is already connected");
    if (DatabaseName.empty()) throw EIBClientError("Database name is empty");
    d->Claim(DatabaseName);
    TStatus st;
    try {
        const std::vector<unsigned char> dpb = Guard([&] {
            TXpb built = BuildDpb(st, Params);
            built->insertInt(st.Ptr(), isc_dpb_page_size, PageSize);
            built->insertString(st.Ptr(), isc_dpb_set_db_charset, "UTF8");
            built->insertInt(st.Ptr(), isc_dpb_force_write, ForcedWrites ? 1 : 0);
            return DpbBytes(st, built);
        });
        d->att = Attach(DatabaseName, dpb, true);
    } catch (...) {
        d->claim.reset();
        throw;
    }
}

void TIBDatabase::Close() {
    if (!d->att) return;
    EndTransactions(false);
    TStatus st;
    try {
        // A successful detach also releases the interface, so release is called only on the
        // failure path.
        d->att->detach(st.Ptr());
        ForgetServerAttachment(d->att);
        d->att = nullptr;
        d->claim.reset();
    } catch (const Firebird::FbException& e) {
        // A link that is gone cannot be detached politely; the handle is dropped all the same.
        try {
            // Raise turns the status into an EIBError, whose IsConnectionLost decides. Another
            // failure leaves here with the handle and claim kept, so the object still counts as
            // connected and Close can be tried again; its transactions have already been ended by
            // then.
            Raise(e.getStatus());
        } catch (const EIBError& err) {
            if (!err.IsConnectionLost()) throw;
            IBX::TraceLog("[%s]: %s", "TIBDatabase::Close", err.what());
            d->att->release();
            ForgetServerAttachment(d->att);
            d->att = nullptr;
            d->claim.reset();
        }
    }
}

void TIBDatabase::ForceClose() {
    if (!d->att) return;
    EndTransactions(true);
    TStatus st;
    try {
        d->att->detach(st.Ptr());
    } catch (const Firebird::FbException& e) {
        IBX::TraceLog("[%s]: %s", "TIBDatabase::ForceClose", StatusText(e.getStatus()).c_str());
        d->att->release();
    }
    ForgetServerAttachment(d->att);
    d->att = nullptr;
    d->claim.reset();
}

bool TIBDatabase::TestConnected() {
    if (!d->att) return false;
    TStatus st;
    try {
        d->att->ping(st.Ptr());
        return true;
    } catch (const Firebird::FbException& e) {
        IBX::TraceLog("[%s]: %s", "TIBDatabase::TestConnected", StatusText(e.getStatus()).c_str());
    }
    // Reached only after a failed ping. With the handle null, a later Open attaches anew instead
    // of returning at once.
    ForceClose();
    return false;
}

void TIBDatabase::DropDatabase() {
    if (!d->att) throw EIBClientError("Database is not connected");
    EndTransactions(false);
    TStatus st;
    // If the drop fails, the exception skips the lines below, so handle and claim stay; the
    // transactions are already over.
    Guard([&] { d->att->dropDatabase(st.Ptr()); });
    ForgetServerAttachment(d->att);
    d->att = nullptr;
    d->claim.reset();
}

std::string TIBDatabase::ServerVersion() {
    if (!d->att) throw EIBClientError("Database is not connected");
    TStatus st;
    const unsigned char items[] = {isc_info_firebird_version, isc_info_end};
    unsigned char buf[512] = {};
    Guard([&] { d->att->getInfo(st.Ptr(), sizeof items, items, sizeof buf, buf); });
    // item, 2-byte length, count, then length-prefixed texts; the first text is the version.
    if (buf[0] != isc_info_firebird_version) return {};
    // The item is at 0, its length at 1 and 2 and the count at 3, so the first text's own length
    // is at 4 and the text starts at 5. A length of 27 takes bytes 5 to 31.
    const unsigned len = buf[4];
    if (5 + len > sizeof buf) return {};
    return std::string(reinterpret_cast<const char*>(buf + 5), len);
}
