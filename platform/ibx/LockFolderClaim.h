#pragma once
// Ibx::CLockFolderClaim: one lock table per embedded database file.
//
// The embedded engine keeps its lock table in the folder FIREBIRD_LOCK names. Two processes
// that open one file with different folders (two accounts, each with its own folder, or an
// inherited FIREBIRD_LOCK) do not see each other's locks: an update of one is overwritten by
// the other in silence. So every attachment to an embedded file holds a claim on
// "<file>.lock" beside it: the first claimant records its lock folder there, and a later
// process with another folder is refused. An exclusive claim (TorvelDbInit replacing the file)
// keeps every other attachment away while it lasts.
//
// The file holds the lock folder's canonical path. Open file description locks (F_OFD_*) on
// two bytes: byte 0, held for a moment, orders the claimants; byte 1 is held shared by every
// attachment, exclusive by a replacer. The last claimant to go removes the file.
#include <string>

namespace Ibx {

class CLockFolderClaim {
public:
    enum class EKind { Shared, Exclusive };

    // Raises EIBClientError, its message in Russian naming the database and what to do, when
    // refused: another lock folder in use, a replacer at work (or, for an exclusive claim, any
    // other attachment), or a lock file that cannot be made or opened.
    CLockFolderClaim(const std::string& databaseFile, EKind kind);
    ~CLockFolderClaim();
    CLockFolderClaim(const CLockFolderClaim&) = delete;
    CLockFolderClaim& operator=(const CLockFolderClaim&) = delete;

    // The file a connection string opens with the embedded engine; empty for a server's.
    static std::string EmbeddedFile(const std::string& connectionString);
    // "<canonical path of the database>.lock".
    static std::string LockFileOf(const std::string& databaseFile);
    // The canonical path of this process's engine lock folder.
    static std::string LockFolder();

private:
    int m_Fd = -1;
    std::string m_LockFile;
};

}  // namespace Ibx
