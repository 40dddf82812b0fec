#pragma once
// Alg::CImageToFileAlg: finds a tracker's flash card among the block devices (or takes a disk
// image file), reads its identification sector and record slots, and writes the records that
// the database lacks, in time order, into a temporary device data file.
//
// Memory stays bounded whatever the card size: the sector cache holds a fixed number of
// chunks, and the records to write are kept as runs of consecutive slots with rising time
// stamps (one run for a card written in order), merged by time when the file is written.
#include "platform/system/DateTime.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace DeviceFiles {
class CRawDisk;
class CLocalClock;
}  // namespace DeviceFiles

namespace Alg {

class CImageToFileAlg {
public:
    class IObserver {
    public:
        virtual ~IObserver() = default;
        // total is always 115; set *abort to stop the reader.
        virtual void OnStep(CImageToFileAlg* sender, const int position, const std::string& step, const int total,
                            bool* abort) = 0;
    };

    // What the reader asks the database (joined up by the import).
    class ICardStore {
    public:
        virtual ~ICardStore() = default;
        // Time of the newest stored point of the car of the tracker with this identifier
        // (any of the car's trackers); 0 when there is no such tracker or no point.
        virtual System::TDateTime LastMeasureDate(const std::string& identifier) = 0;
        // Times of the car's stored points from..to (inclusive), for records older than the
        // newest stored point: those not stored fill a gap and are written too.
        virtual std::vector<System::TDateTime> StoredTimes(const std::string& identifier, const System::TDateTime& from,
                                                           const System::TDateTime& to) = 0;
    };

    // The first 31 bytes of a record slot: slot byte 0 and the record behind it.
    struct CData2 {
        uint8_t Bytes[31];
    };

    static constexpr int kSector = 512;
    static constexpr int kSlot = 32;
    static constexpr int kTotal = 115;

    explicit CImageToFileAlg(IObserver* observer, ICardStore* store = nullptr);
    ~CImageToFileAlg();
    CImageToFileAlg(const CImageToFileAlg&) = delete;
    CImageToFileAlg& operator=(const CImageToFileAlg&) = delete;

    // Disks probed by FindDataDisk; by default /dev/<name> of every /sys/block entry.
    void SetCandidateDisks(std::vector<std::string> paths) {
        m_Candidates = std::move(paths);
        m_HaveCandidates = true;
    }
    // Folder of the temporary file; by default $TMPDIR or /tmp.
    void SetTempFolder(std::string folder) { m_TempFolder = std::move(folder); }

    bool IsDataFlashPresent();
    // Path of the first disk with the card signature, or empty. A disk that cannot be opened
    // is skipped.
    std::string FindDataDisk();
    // FindDataDisk, or raises "Диск с данными не найден или не отформатирован".
    std::string DriveName();
    // The temporary data file written (empty when none). A file made before an error is
    // removed before the error goes on.
    std::string ConvertToData(const std::string& drive);

    // Steps of the conversion.
    void ReadSize(DeviceFiles::CRawDisk& disk);
    void ReadVersion(DeviceFiles::CRawDisk& disk);
    int FindId(DeviceFiles::CRawDisk& disk);
    System::TDateTime LastMeasureDate(const int id);
    int64_t FindLastRec(DeviceFiles::CRawDisk& disk);
    System::TDateTime DateFromRec(DeviceFiles::CRawDisk& disk, const int64_t index);
    // Local time of the slot's UTC stamp; 0 when the stamp is no valid date and time.
    System::TDateTime ProcessTime(const CData2& data) const;
    bool ReadTimeStamps(DeviceFiles::CRawDisk& disk, const System::TDateTime& after);
    // The slots to write, in ascending time (equal stamps: the later slot only).
    std::vector<int64_t> RecordsInWriteOrder(DeviceFiles::CRawDisk& disk);
    bool SendNotify(const int position, const std::string& step);
    // Copies length bytes at offset through the bounded sector cache; reread bypasses it.
    int ReadFile(DeviceFiles::CRawDisk& disk, void* target, const uint64_t offset, const int length, const bool reread);
    std::string MakeTempFileName() const;

    // Searches over a record area that has wrapped around (an ascending run up to the newest
    // record, then an older one); the conversion does not use them.
    struct CFound {
        System::TDateTime Time;
        int64_t Index = -1;
    };
    int64_t FindMax(DeviceFiles::CRawDisk& disk);
    // First slot in [from, to) later than date, in a run sorted by time.
    CFound FindInIncremental(DeviceFiles::CRawDisk& disk, const System::TDateTime& date, const int64_t from,
                             const int64_t to);
    int64_t FindFrom(DeviceFiles::CRawDisk& disk, const System::TDateTime& date);
    int64_t MaxRec() const { return m_MaxRec; }
    const System::TDateTime& MaxDate() const { return m_MaxDate; }

    int Version() const { return m_Version; }
    uint64_t Size() const { return m_Size; }
    int64_t LastRec() const { return m_LastRec; }
    int RecordSize() const;  // 19, 25 or 26
    size_t CachedChunks() const { return m_Chunks.size(); }
    size_t Runs() const { return m_Runs.size(); }

private:
    struct CRun {
        int64_t First, Last;
    };
    bool SlotStamp(DeviceFiles::CRawDisk& disk, int64_t index, int64_t& utc, System::TDateTime& local);
    bool IsSelected(const System::TDateTime& local) const;
    template <class F>
    bool ForEachInWriteOrder(DeviceFiles::CRawDisk& disk, F&& fn);
    std::string WriteHeader(const int id) const;

    IObserver* m_Observer;
    ICardStore* m_Store;
    int64_t m_MaxRec = -1;
    System::TDateTime m_MaxDate;
    int64_t m_LastRec = -1;
    int m_Version = 0;
    uint64_t m_Size = 0;
    int m_Id = 0;
    System::TDateTime m_After;
    std::vector<CRun> m_Runs;
    std::vector<int64_t> m_StoredSeconds;  // sorted local whole seconds
    std::unordered_map<uint64_t, std::vector<uint8_t>> m_Chunks;
    std::deque<uint64_t> m_ChunkOrder;
    std::vector<std::string> m_Candidates;
    bool m_HaveCandidates = false;
    std::string m_TempFolder;
    std::string m_CacheDisk;
    std::unique_ptr<DeviceFiles::CLocalClock> m_Clock;
};

}  // namespace Alg
