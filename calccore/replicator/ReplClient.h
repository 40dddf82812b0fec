#pragma once
// Replication::CReplClient: loads one car's data files from a replication source into the
// import queue. This stand-in's transport is a folder: the server entry's address names it.
// For request bit 0 every regular file there (subfolders included, symbolic links never
// followed) whose 16-byte header names one of the car's trackers and that was modified at or
// after the start is copied into a private receive folder of the entry (0700, under a
// temporary name, renamed when complete) and queued; the queue's import removes it. Files a
// previous load left there (not yet imported) are queued first. Other request bits, the proxy,
// the account, the version, the priority and m_Extra are not used; passwords are never logged.
#include "domain/replication/ReplicationParams.h"
#include "platform/system/DateTime.h"
#include "calccore/replicator/ReplClientObserver.h"

#include <memory>
#include <string>

namespace Car {
class CCar;
}

namespace Replication {

// Where received files go (the import queue by default).
class IReplFileQueue {
public:
    virtual ~IReplFileQueue() = default;
    virtual void InsertFile(const std::string& file) = 0;
};

class CReplClient {
public:
    static std::unique_ptr<CReplClient> CreateInstance();
    // Start-up registers the refresh event; the stand-in has nothing to refresh and logs it.
    static void SetRefreshEvent();

    virtual ~CReplClient() = default;

    // Runs the whole transfer on the calling thread, calling the observer (may be null) between
    // files. False when it failed (after Notify(2, reason)) or was cancelled.
    virtual bool LoadFromServer(const Car::CCar& car, const CReplicationParams::CServerParams& server,
                                const System::TDateTime& from, const System::TDateTime& to,
                                const CReplicationParams& params, IReplClientObserver* observer);

    // Not owned; null: CalcCore's import queue (FileLoader::CFileLoader::Instance()).
    static void SetFileQueue(IReplFileQueue* queue);
    // The folder under which each entry gets its receive folder; empty: "<temp>/torvel-repl-<uid>".
    static void SetReceiveRoot(const std::string& folder);
    // The receive folder of a server address (made 0700 when missing); raises
    // System::Exception when it cannot be made or is not a private folder of this user.
    static std::string ReceiveFolder(const std::string& server);
    static const char* CancelText() { return "Загрузка данных прервана пользователем"; }

protected:
    CReplClient() = default;
};

}  // namespace Replication
