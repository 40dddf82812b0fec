#pragma once
// What the import queue (FileLoader::CFileLoader) needs from outside, as small interfaces: the
// import of one block, the clock of its guard, and the crash-report channel. The loader's
// default set-up joins them to Alg::CInputDataAlg, the steady tick clock and FaultPack; tests
// give scripted ones.
#include "calccore/CalcCoreApi.h"
#include "calccore/import/DataBlock.h"
#include "foundation/Except/HandledError.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>

namespace Alg {
class CInputDataAlg;
class IImportObserver;
}  // namespace Alg
namespace SystemHelper {
class CEvent;
}

namespace FileLoader {

// The statistics of the queue, returned by value.
struct CStatInfo {
    int Inserted = 0;   // entries accepted by InsertBlock
    int Loaded = 0;     // blocks the import reported as written
    int Taken = 0;      // entries taken by the worker
    int Queued = 0;     // waiting entries at the moment of the call
    int Errors = 0;     // reads that ended with an exception
    int InProcess = 0;  // blocks taken and not yet settled, at the moment of the call
    int Files = 0;      // entries taken, each once however often it went back to be retried
    // What the worker waits out before its next try (a lost link, a refused login), its files
    // waiting meanwhile; None while it reads, or its last read met no such error.
    Except::EHandledKind Waiting = Except::EHandledKind::None;
};

// Told once for every block the import reports as written, on the worker thread, with the
// worker's algorithm (null when the import is not Alg::CInputDataAlg).
class IFileLoaderObserver {
public:
    virtual void OnFileLoaded(Alg::CInputDataAlg* algorithm) = 0;

protected:
    ~IFileLoaderObserver() = default;
};

// The import as the worker drives it. One object per worker run, made and used on the worker
// thread; only CancelDatabaseWork comes from another thread (the guard).
class CALCCORE_API IBlockImport {
public:
    virtual ~IBlockImport() = default;

    virtual void SetWaitChangeAddressForPackets(bool wait) = 0;
    // Reads one block; with mayHold the import may keep it in its batch. False when the block
    // failed (BadFile names it); may raise.
    virtual bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) = 0;
    // Writes the blocks held in the batch: no block that could join them is coming. Reports as
    // a read does (LoadedFiles, ProcessFiles, BadFile, ...); false when the observer asked to
    // abort; may raise.
    virtual bool FlushHeld(Alg::IImportObserver* observer) = 0;
    virtual std::list<Alg::CDataBlock> LoadedFiles() = 0;   // written by the last read
    virtual std::list<Alg::CDataBlock> ProcessFiles() = 0;  // still held in the batch
    // Takes a held block out of the batch unread and unnamed (its file was taken elsewhere).
    virtual void ForgetHeld(const Alg::CDataBlock& block) = 0;
    virtual Alg::CDataBlock BadFile() = 0;  // the block that failed
    // Blocks of the last read whose content yields nothing, with the reason: set aside at once,
    // never retried or deleted.
    virtual std::list<std::pair<Alg::CDataBlock, std::string>> RejectedFiles() { return {}; }
    // The last failed read failed for a cause outside the blocks (a full disk, say): none of
    // them is retried up the ladder or quarantined for it.
    virtual bool FailedOutsideContent() { return false; }
    // The blocks such a failure let go whole, as the batch it was writing (empty when none).
    virtual std::list<Alg::CDataBlock> WaitingFiles() { return {}; }
    // Gives what an earlier write owes the other seats since its link went (a new car's notice);
    // false while something is still owed. Asked by the worker before each pick, also while it
    // waits for blocks.
    virtual bool GiveOwedNotices() { return true; }
    // The queue ran empty: forget the tracker and texts kept between blocks.
    virtual void ResetTracker() = 0;
    // Meta transactions the calling thread holds on its connection (a leftover means a batch
    // was left open: the worker must not go on).
    virtual int OpenMetaTransactions() = 0;
    // Any thread: asks the database to cancel the statement the reading thread runs. False when
    // nothing could be cancelled.
    virtual bool CancelDatabaseWork() = 0;
    // For the observers; null when there is none.
    virtual Alg::CInputDataAlg* Algorithm() { return nullptr; }
};

// The guard's time: a 32-bit millisecond tick and a bounded wait for the stop event.
class CALCCORE_API ILoaderClock {
public:
    virtual ~ILoaderClock() = default;
    // Never 0 (0 marks "no activity yet").
    virtual std::uint32_t Now() = 0;
    // Waits up to ms for the event; true when it is set.
    virtual bool WaitForStop(const SystemHelper::CEvent& stop, int ms) = 0;
};

// Sends a file or a text to the crash-report server.
class CALCCORE_API IFaultReporter {
public:
    virtual ~IFaultReporter() = default;
    virtual void SendFile(const std::string& path) = 0;
    virtual void SendText(const std::string& name, const std::string& text) = 0;
};

}  // namespace FileLoader
