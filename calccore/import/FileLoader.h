#pragma once
// FileLoader::CFileLoader: the import queue of the process. Producers queue data files and
// memory blocks with a priority (smaller first; 10 and more is the background band); one
// worker thread (the Helper::CThread base, started and stopped by its users) imports them one
// by one, retries failures at 10, 11, 12 and 13 and quarantines a block that fails at 13 as
// "<name>.bad"; a guard thread looks every 300 s: with an empty queue it queues the received
// files left in the spool folder, and when the worker shows no progress for two periods while
// blocks wait it cancels the worker's database work, reports the halt and restarts the
// receiving service.
//
// One object per process: CalcCore hosts its cell (FileLoader_g_FileLoader) and Instance()
// creates it with the guard running. Tests construct their own with a CLoaderSetup.
//
// Locks: one re-entrant lock guards the queue, the sets, the statistics and the current block;
// observers have their own lock, held while they are called (so after DetachObserver returns
// the observer is not called again).
#include "calccore/CalcCoreApi.h"
#include "foundation/Except/HandledError.h"
#include "calccore/import/DataBlock.h"
#include "calccore/import/FileLoaderPorts.h"
#include "calccore/import/ImportObserver.h"
#include "foundation/Helper/Thread.h"
#include "foundation/Singleton/Cells.h"
#include "foundation/Singleton/Singleton.h"
#include "foundation/SystemHelper/CriticalSection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ServiceCtl {
class IServiceControl;
}

namespace FileLoader {
class CFileLoader;
}

// The process's loader runs its guard: Instance() makes it with new CFileLoader(true).
template <>
struct zrx::CreateUsingNew<FileLoader::CFileLoader> {
    static FileLoader::CFileLoader* Create();
    static void Destroy(FileLoader::CFileLoader* p);
};

namespace FileLoader {

// What a loader is joined to. Empty members take the production parts.
struct CALCCORE_API CLoaderSetup {
    // Makes the worker's import, on the worker thread, once per worker run.
    std::function<std::unique_ptr<IBlockImport>()> MakeImport;
    std::shared_ptr<ILoaderClock> Clock;
    std::shared_ptr<ServiceCtl::IServiceControl> Services;
    std::shared_ptr<IFaultReporter> Reporter;
    // Where the receiving server leaves its files; "" takes DefaultSpoolFolder().
    std::string SpoolFolder;
    // How far the picker looks for the last inserter's next entry; below 0: from the number of
    // cars in the database.
    int SearchLimit = -1;
    // The receiving service restarted after a halt.
    std::string ServiceName = "Quillon";
    int GuardPeriodMs = 300000;
    // The worker's pause after a failure outside the blocks (a full disk) before it tries again.
    int RetryPauseMs = 30000;
};

class CALCCORE_API CFileLoader : public zrx::SingletonHolder<CFileLoader>,
                                 public Helper::CThread,
                                 public Alg::IImportObserver {
public:
    static constexpr int BackgroundPriority = 10;
    static constexpr int LastAttemptPriority = 13;

    // The production loader; startGuard starts the guard thread. Reads the number of cars.
    explicit CFileLoader(const bool startGuard);
    CFileLoader(const bool startGuard, CLoaderSetup setup);
    ~CFileLoader() override;

    void InsertFile(const std::string& file, const bool removeWhenDone, const int priority);
    void InsertBlock(const Alg::CDataBlock& block, const bool removeWhenDone, const int priority);

    // Waiting entries; *background gets those of priority 10 and more.
    int QueueSize(int* background = nullptr) const;
    int MemQueueSize() const;
    bool IsEmptyMemQueue() const;
    bool IsInProcess(const Alg::CDataBlock& block) const;
    CStatInfo StatInfo() const;
    void ClearStats();
    void ClearQueue();
    void CheckQueue();
    void DbgPrintQueue() const;

    void AttachObserver(IFileLoaderObserver* observer);
    void DetachObserver(IFileLoaderObserver* observer);

    // The worker's steps (public as the module exports them; called by the worker).
    Alg::CDataBlock CurrentFile(int* priority);
    void ProcessLoaded(IBlockImport* import, const bool success, const int priority);
    void CheckAndRemoveFile(const Alg::CDataBlock& block, const bool success, const int priority);
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override;

    // The guard's steps.
    void FindRecvFiles(const std::string& mask, const int priority);
    int GuardThread();
    static unsigned GuardThread_Stub(void* loader);
    bool IsGuardRunning() const;

    // The search limit for a fleet: 5 per car, at least 100.
    static int SearchLimitFor(int cars);
    int SearchLimit() const { return m_SearchLimit; }
    // The private folder the leftover scan reads: "<temp>/torvel-spool-<uid>/", made 0700.
    static std::string DefaultSpoolFolder();
    const std::string& SpoolFolder() const { return m_SpoolFolder; }

protected:
    int WorkThread() override;
    void OnStopThread() override;

private:
    class CGuard;

    void Init(const bool startGuard);
    void StartGuard();
    void StopGuard();
    // Takes the next entry into m_InProcess; false when the queue is empty.
    bool TakeNext(int* priority, Alg::CDataBlock* block);
    // Until the queue is signalled; false on a stop, or when limitMs (unless negative) passed.
    bool WaitForWork(int limitMs);
    // Runs one read (or flush) of the import and settles every block it reports.
    void Settle(IBlockImport* import, int priority, const std::function<bool()>& read);
    // While no block that could join it waits, the batch the import holds is written: held
    // blocks are kept back only for blocks that follow them.
    void FlushHeldWhenAlone(IBlockImport* import);
    // Held blocks whose files are gone leave the batch and the queue's sets: nothing stays in
    // process for a file another importer took.
    void LetGoVanished(IBlockImport* import);
    // After a failure outside the blocks, the worker waits a while before it goes on.
    void PauseWhenAsked();
    bool StopRequested() const;
    void SetActivity();
    // Final failure: the block's bytes end up in a new "<name>.bad" file and are reported.
    // A reason, when given, is logged and kept beside it as "<name>.bad.reason".
    void Quarantine(const Alg::CDataBlock& block, bool fromGuard, const std::string& reason = {});
    // Worker run ending: the import lets go of the batch it holds, which is not written now.
    void LetGoHeld(IBlockImport* import);
    // Worker run ended: what it still held goes back into the queue.
    void RequeueInProcess();
    // Under the lock: taken blocks that were not written go back to the front of the priority
    // they were taken at, in the order they were taken, and are the next ones taken there. The
    // log line, when `where` is given, names each.
    void ReturnToQueue(std::vector<Alg::CDataBlock> blocks, int fallbackPriority, const char* where);
    void RestartService();
    void Notify(IBlockImport* import);

    // Blocks are the same entry: same kind and name, and for memory blocks the same bytes.
    static bool SameBlock(const Alg::CDataBlock& a, const Alg::CDataBlock& b);
    using TBlockSet = std::multiset<Alg::CDataBlock>;
    static TBlockSet::iterator FindSame(TBlockSet& set, const Alg::CDataBlock& block);

    std::map<int, std::list<std::pair<int, Alg::CDataBlock>>> m_Queue;
    mutable SystemHelper::CCriticalSection m_Lock;
    CStatInfo m_Stats;
    // The queue event: set by an accepted insertion, reset by CheckQueue on an empty queue.
    mutable std::mutex m_EventMutex;
    std::condition_variable m_EventCv;
    bool m_QueueSignalled = false;
    std::atomic<bool> m_StopAsked{false};

    std::recursive_mutex m_ObserversLock;
    std::list<IFileLoaderObserver*> m_Observers;

    TBlockSet m_Owned;
    TBlockSet m_InProcess;
    struct CTaken {
        int Priority = 0;          // the priority it was taken at
        std::uint64_t Serial = 0;  // its place in the order of taking
    };
    std::map<std::string, CTaken> m_Taken;  // by display name
    std::uint64_t m_TakenSerial = 0;
    // Entries sent back to the queue after a take (to wait, or to be retried): their next take
    // is no new file of m_Stats.Files.
    std::set<std::string> m_Again;
    std::atomic<std::uint32_t> m_LastActivity{0};
    Alg::CDataBlock m_Current;       // the block the worker reads now; empty between reads
    std::string m_FailureText;       // the error of the worker's last failed read, while it is settled
    // The expected error (a lost link, a refused login) whose record each of the worker's retry
    // lines (no database for the read; files left waiting) logged whole since the last good
    // read: a retry that meets it again says so in a short line.
    Except::EHandledKind m_NoDatabaseKind = Except::EHandledKind::None;
    Except::EHandledKind m_WaitingKind = Except::EHandledKind::None;
    Except::EHandledKind m_FailureKind = Except::EHandledKind::None;  // of m_FailureText
    // True when that line logged a record of this kind whole since the last good read; otherwise
    // the caller logs it whole now.
    static bool RetryLoggedWhole(Except::EHandledKind& logged, Except::EHandledKind kind);
    bool m_PauseBeforeNext = false;  // the last read failed outside the blocks
    std::atomic<unsigned long> m_GuardId{0};
    int m_LastThreadId = 0;
    int m_LastPriority = 0;
    int m_SearchLimit = 100;

    CLoaderSetup m_Setup;
    std::string m_SpoolFolder;
    std::mutex m_ImportLock;  // guards m_ActiveImport against the guard's cancel
    IBlockImport* m_ActiveImport = nullptr;
    std::mutex m_StopLock;  // one StopThread at a time (destructor, guard)
    std::atomic<bool> m_Destroying{false};
    std::shared_ptr<CGuard> m_Guard;  // shared: its type is complete in the guard's file only
};

}  // namespace FileLoader
