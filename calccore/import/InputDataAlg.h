#pragma once
// Alg::CInputDataAlg: brings device data into the database. Blocks (files or memory) are read
// by their header, batched per tracker (TVK06 only), and each batch is flushed in one batch
// transaction: tracker look-up or a new car, the reader of the type, derived events, writing in
// shift periods with de-duplication against the stored data, raw-file backup, commit. Source
// files are removed only after the commit. One object per thread; no lock.
#include "calccore/algorithms/ArchivedStretches.h"
#include "calccore/devicefiles/FileHeader.h"
#include "calccore/import/DataBlock.h"
#include "domain/measurement/CarEvent.h"
#include "domain/measurement/DeviceData.h"
#include "domain/trackers/Torvel.h"
#include "foundation/Except/HandledError.h"
#include "platform/system/DateTime.h"

#include <exception>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace TimeScheme {
class CTimeScheme;
}
namespace DB {
class CTransaction;
}
namespace DeviceFiles {
class CRecordSink;
}

namespace Alg {

class IImportObserver;
class CStoredSeries;

class CInputDataAlg {
public:
    using enuPacket = DeviceFiles::enuPacket;
    using TPoints = std::list<Device::CDeviceData>;
    using TEvents = std::list<Device::CCarEvent>;

    explicit CInputDataAlg(const bool keepSourceFiles);
    // Flushes what is still pending without an observer (the last caller's may be gone by now);
    // the blocks it loads or fails go to the trace log, errors are logged, never thrown.
    virtual ~CInputDataAlg();
    CInputDataAlg(const CInputDataAlg&) = delete;
    CInputDataAlg& operator=(const CInputDataAlg&) = delete;

    // --- entry points; false when the observer asked to abort ---
    bool ReadFromFile(const std::string& file, IImportObserver* observer, Torvel::CTorvel* device, std::string* carName,
                      const bool moreFollow);
    bool ReadFromBlock(const CDataBlock& block, IImportObserver* observer, Torvel::CTorvel* device,
                       std::string* carName, const bool moreFollow);
    void ReadPackets(const CDataBlock& block, IImportObserver* observer, Torvel::CTorvel* device, std::string* carName);
    // Writes the blocks held in the batch, with the results of a read (LoadedFiles, BadFile,
    // RejectedFiles, FailedOutsideContent): for a caller that knows no block will join them.
    bool FlushHeld(IImportObserver* observer, Torvel::CTorvel* device, std::string* carName);
    // Writes the batch. An error nobody announced leaves a trap report; it goes on to the caller.
    std::list<CDataBlock> FlushPackets(IImportObserver* observer, Torvel::CTorvel* device, std::string* carName,
                                       const bool reportEnd);
    // The observer of the last call goes away: later reports go to nobody.
    void ForgetObserver() { m_Observer = nullptr; }

    // --- batching ---
    bool IsNeedFlushing(const enuPacket type, const std::string& deviceNum, const int size);
    bool AddToPackets(const CDataBlock& block, const enuPacket type, const std::string deviceNum, const unsigned size);
    void SetWaitChangeAddressForPackets(bool wait);
    void RemoveBadFromPacketsList(const CDataBlock& block);
    // Takes a held block out of the batch without naming it bad (its file went elsewhere).
    void ForgetHeld(const CDataBlock& block);

    // --- results of the last call ---
    std::list<CDataBlock> LoadedFiles() const { return m_LoadedFiles; }
    std::list<CDataBlock> ProcessFiles() const { return m_Packets; }
    CDataBlock BadFile() const { return m_BadFile; }
    // The last call failed for a cause outside the files (a full disk, an update conflict that
    // outlasted its retries, a lost link to the database server): no block is bad, and the batch
    // is let go whole (its files stay where they are) for a later attempt.
    bool FailedOutsideContent() const { return m_FailedOutsideContent; }
    // The batch such a failure let go (empty after any other call): the files it was writing.
    std::list<CDataBlock> WaitingFiles() const { return m_WaitingFiles; }
    // Blocks of the last call whose bytes yield nothing although they are not empty (no
    // header, or no record with a possible date), or that their reader found damaged, with the
    // reason: neither stored nor backed up, so their source must be kept aside, never removed,
    // and never read again (the same bytes fail the same way).
    using TRejected = std::list<std::pair<CDataBlock, std::string>>;
    TRejected RejectedFiles() const { return m_Rejected; }
    // Blocks whose source file could not be removed after a committed batch (logged).
    std::list<std::string> UnremovedFiles() const { return m_UnremovedFiles; }
    // The files this object has stored whose points were not all loaded, as they lie in archived
    // days: each file, the points left out and all its points, in the order of their commits.
    struct CUnloadedFile {
        std::string File;
        int Points = 0, Of = 0;
    };
    const std::vector<CUnloadedFile>& UnloadedFiles() const { return m_Unloaded; }
    // The points of the last re-import's period that lie in archived days: left as stored.
    int ArchivedLeft() const { return m_ArchivedLeft; }
    int CarId() const { return m_Device.CarId(); }
    int SessionId() const { return m_SessionId; }
    std::string TorvelNum() const { return m_Device.Identifier(); }
    std::pair<System::TDateTime, System::TDateTime> LoadPeriod() const { return {m_LoadFrom, m_LoadTo}; }

    // --- device detection ---
    bool DetectDevice(const std::string& address, Torvel::CTorvel* device);
    static void AddCar(const std::string& address, const std::string& number);
    // Claims the making of a car for an unknown address within the thread's running batch,
    // waiting while another import holds the claim. False when another import's claim was
    // committed: its car is then found by DetectDevice.
    static bool ClaimNewDevice(const std::string& address);
    static std::string NewCarName(const std::string& address);
    // Moves the cars version, so that the other seats read their car lists again: a new car's
    // rows moved it before they were committed, and a seat that read the list meanwhile saw no
    // car.
    static void ExecuteChangeCarTrigger();
    // A new car's move that failed after its batch committed (the link went) is owed by the
    // process until a later one goes through: after the next committed batch of any import, or
    // here (the queue's worker asks while it waits). True when nothing is owed any more.
    static bool GiveOwedCarsNotice();

    // --- record sink and period ---
    void AddEvent(const Device::CCarEvent::enuEventType type, const System::TDateTime& time, const bool addPoint,
                  const bool artificial);
    void CalcDateLimits();
    System::TDateTime BeginPeriod(const System::TDateTime& time);
    System::TDateTime EndPeriod(const System::TDateTime& time);
    System::TDateTime LastDataDate();
    // The live series holding the car's newest live point at or before `until`; 0 when there is
    // none. An import writes live series only: an archived one is never the series it names.
    static int LastLiveSession(int carId, const System::TDateTime& until);

    // --- writing ---
    void AddLimitedEvents();
    void WriteData();
    // Brings the period of every series this flush wrote or took rows from to the rows it
    // holds: a series' ends are its first and last point or event, whatever came and went.
    void TrimSeries();
    void WriteToDB(const System::TDateTime& from, const System::TDateTime& to, const TPoints& points,
                   const TEvents& events);
    void RemoveDupsData(TPoints* points);
    void RemoveDupsEvents(TEvents* events);
    bool OnInsertData(const int index, const int count, bool* abort);
    void OnInsertEvent(const int index, const int count);

    // --- re-import, backup, reset ---
    void ReImportFromDB(const int carId, const System::TDateTime& from, const System::TDateTime& to,
                        IImportObserver* observer);
    void Backup(const bool readCarName, DB::CTransaction* transaction);
    // Adds the block to the batch unless an equal one is there, then backs the batch up. The
    // file time has no effect on the names.
    void Backup(const CDataBlock& block, const System::TDateTime& fileTime, const bool readCarName,
                DB::CTransaction* transaction);
    void Clear();

    // The lists of the current flush (tests, the flash loader).
    TPoints& Data() { return m_Data; }
    TEvents& Events() { return m_Events; }
    void SetTimeScheme(TimeScheme::CTimeScheme* scheme);  // takes ownership
    void SetDevice(const Torvel::CTorvel& device) { m_Device = device; }
    void SetTrackerFormat(bool value) { m_TrackerFormat = value; }
    void SetObserver(IImportObserver* observer) { m_Observer = observer; }
    void SetAbort(bool value) { m_Abort = value; }

private:
    // Thrown past the failure handling when a batch met an update conflict and is run again.
    struct CConflictRetry {};
    static constexpr int kConflictAttempts = 8;

    // FlushPackets inside the entry points, which report errors themselves.
    std::list<CDataBlock> FlushBatch(IImportObserver* observer, Torvel::CTorvel* device, std::string* carName,
                                     const bool reportEnd);
    std::list<CDataBlock> FlushPacketsOnce(IImportObserver* observer, Torvel::CTorvel* device, std::string* carName,
                                           const bool reportEnd);
    void Report(int position, const std::string& step, int total);
    // The batch failed for a cause outside its files: it is let go whole, no block named bad.
    void LetBatchWait(const std::exception& e);
    // After a committed batch: the move for the car it made, or one owed from before. A failed
    // move is logged and owed.
    static void NoticeAfterCommit(bool newCar);
    // Clears the results of the previous call.
    void BeginCall(IImportObserver* observer);
    // What an error line of a failed call names: the batch let go whole, else the block in hand.
    std::string FailedNames() const;
    void ReadBatch(enuPacket type, bool shortRecords, const std::vector<std::span<const unsigned char>>& bytes);
    void SetGasStationMode(bool on);
    void RemoveSourceFiles(const std::list<CDataBlock>& blocks);
    void RejectBarrenBlocks(enuPacket type, const std::vector<std::span<const unsigned char>>& bytes);

    System::TDateTime m_CurTime;
    bool m_Engine = false;
    TEvents m_Events;
    TPoints m_Data;
    System::TDateTime m_Interval;
    int m_IntervalSecs = 0;
    Torvel::CTorvel m_Device;
    System::TDateTime m_LoadFrom, m_LoadTo;
    int m_SessionId = 0;
    IImportObserver* m_Observer = nullptr;
    int m_Position = 0, m_Total = 1;
    std::unique_ptr<TimeScheme::CTimeScheme> m_TimeScheme;
    bool m_TrackerFormat = false;
    bool m_ReImport = false;
    bool m_Abort = false;
    std::string m_CarName;
    std::string m_PacketsDeviceNum;
    enuPacket m_PacketsType = DeviceFiles::packetUnknown;
    unsigned m_PacketsSize = 0;
    std::list<CDataBlock> m_Packets;
    std::map<std::string, System::TDateTime> m_PacketResults;
    std::map<std::string, int> m_FileOffsets;
    CDataBlock m_BadFile;
    CDataBlock m_CurrentBlock;
    bool m_FlushNow = false;
    bool m_MayRetryConflict = false;
    bool m_FailedOutsideContent = false;
    // What the last batch let wait met: a full disk met again is not written out again, the
    // queue's short line tells it.
    Except::EHandledKind m_WaitKind = Except::EHandledKind::None;
    bool m_WaitRepeated = false;
    std::list<CDataBlock> m_WaitingFiles;
    std::list<CDataBlock> m_LoadedFiles;
    TRejected m_Rejected;
    bool m_KeepSourceFiles;
    std::string m_WaitAddress;
    unsigned m_WaitCount = 500;
    // Reading state of the 4-byte record formats; kept across the files of a batch.
    std::unique_ptr<DeviceFiles::CRecordSink> m_Sink;
    // The stored series as the readers of the running flush saw it.
    std::unique_ptr<CStoredSeries> m_Stored;
    std::list<std::string> m_UnremovedFiles;
    // Files of the running flush to remove once it has committed.
    std::list<std::string> m_ToRemove;
    // Series the running flush wrote.
    std::set<int> m_WrittenSeries;
    // The stretches the running flush wrote, each in a savepoint of its transaction: told as
    // loaded once that transaction committed, as not stored when it rolled back.
    struct CWrittenChunk {
        std::string From, To;
        int Points = 0, Events = 0;
    };
    std::vector<CWrittenChunk> m_WrittenChunks;
    void TellWrittenChunks(bool committed);
    // The car's archived stretches, closed to the running flush or re-import, and per file of
    // the flush its records that fell into them.
    CArchivedStretches m_Closed;
    std::map<std::string, int> m_ClosedMoments;
    // Per file of the flush all its records, to tell a file closed out whole.
    std::map<std::string, int> m_FileMoments;
    // Files committed since the call began whose every moment fell into archived days: stored
    // nothing, counted apart from the files loaded.
    std::set<std::string> m_ClosedOut;
    // Files committed since the call began with some of their moments, not all, in archived days.
    std::set<std::string> m_PartlyOut;
    std::vector<CUnloadedFile> m_Unloaded;
    int m_ArchivedLeft = 0;
    // The moments of the flush's own records, sorted, when its reader tells them apart from the
    // stored neighbours it took into its run (those are written back, not received).
    std::vector<double> m_OwnTimes;
    bool m_OwnTimesKnown = false;
    bool IsOwnTime(double t) const;
    // Drops from a shift's lists what lies in an archived stretch (rows read back by a
    // re-import excepted: they are live by where they are stored); the rows dropped.
    int DropClosed(TPoints& points, TEvents& events) const;
};

}  // namespace Alg
