#pragma once
// TIBDatabase: one attachment to a Firebird database.
//
// DatabaseName is a Firebird connection string. Without a server name ("/path/db.fdb") the file
// is opened by the embedded engine inside this process; "localhost:/path", "host/port:/path" or
// "inet://host:port//path" go to a Firebird server. Before the first attachment of the process
// the embedded engine is set up to share files with other processes (see FirebirdEnv.h). An
// attachment to an embedded file holds the claim of LockFolderClaim.h from before the engine
// opens the file until it is closed: Open and CreateDatabase raise EIBClientError when another
// process uses the file with another lock folder, or TorvelDbInit is replacing it.
//
// Params hold "name=value" lines (names case-insensitive, with or without the "isc_dpb_"
// prefix): user_name, password, lc_ctype (UTF8 when not given), sql_role_name,
// connect_timeout, num_buffers. The attachment always uses SQL dialect 3.
//
// Thread: one object is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TIBTransaction;
namespace Firebird {
class IAttachment;
}

class TIBDatabase {
public:
    TIBDatabase();
    // Closes the attachment; transactions still active are ended with their DefaultAction
    // first. Errors are written to the trace log, never raised.
    ~TIBDatabase();
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    std::string DatabaseName;
    std::vector<std::string> Params;
    int SQLDialect = 3;        // only 3 is supported; Open refuses another value
    bool LoginPrompt = false;  // there is no interactive prompt; kept for callers that set it

    // Options of CreateDatabase only.
    int PageSize = 16384;
    bool ForcedWrites = true;

    // Attaches. Raises EIBInterBaseError when the server or the file refuses; does nothing
    // when already connected.
    void Open();
    // Attachments the process has asked a server or the engine for so far, refused ones
    // included (diagnostics, benchmarks and tests: a refused login costs the server's delay).
    static std::uint64_t AttachCount();
    // Ends every active transaction of this database with its DefaultAction, then detaches.
    // A detach that fails because the link is gone still leaves the object closed.
    void Close();
    // Drops the attachment without talking to the server where that can fail: used after
    // the link was lost. Never raises.
    void ForceClose();
    bool Connected() const;
    void SetConnected(bool value) { value ? Open() : Close(); }

    // Link test: false when not open, or when a cheap database-information round trip fails;
    // in that case the attachment is force-closed. Never raises.
    bool TestConnected();

    // Creates the database file named by DatabaseName (user from Params) with PageSize,
    // default character set UTF8 and dialect 3, sets forced writes from ForcedWrites, and
    // leaves this object connected to it. Raises EIBInterBaseError when the file exists or
    // cannot be created.
    void CreateDatabase();
    // Drops the connected database (the file is deleted) and leaves this object closed.
    void DropDatabase();

    // The value of a Params line ("" when absent), name case-insensitive, without prefix.
    std::string ParamValue(const std::string& name) const;

    // The server's version text ("LI-V3.0.11.33703 Firebird 3.0" and the like).
    std::string ServerVersion();

    // Asks the engine to cancel the statement this attachment runs now; that statement then
    // raises the "operation was cancelled" error on its own thread. The one call that may come
    // from another thread while the attachment is in use; the caller keeps the object from
    // being closed meanwhile. False (logged) when not connected or the engine refused.
    bool CancelOperation();

    // For the layer's own classes: the open attachment, null when closed.
    Firebird::IAttachment* Handle() const;

private:
    friend class TIBTransaction;
    void AddTransaction(TIBTransaction* t);
    void RemoveTransaction(TIBTransaction* t);
    // Ends every transaction of the attachment before it goes (see TIBTransaction::EndForClose).
    void EndTransactions(bool linkLost);

    struct Impl;
    std::unique_ptr<Impl> d;
};
