#pragma once
// Readers of TVK06 (25-byte records) and TVK07 (26-byte records, plus an analog input and the
// alarm button) files: one template, two instances Tvk06::CTvk06Parser and Tvk07::CTvk07Parser.
// A run reads records into a cache keyed by UTC seconds (so the repeated hour of a clock
// change keeps both hours), then assembles points and events, joining the stored series.
#include "calccore/devicefiles/Interfaces.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace DeviceFiles {

class CLocalClock;
class CByteReader;

struct CTvk06Traits {
    static constexpr size_t RecordSize = 25;
    static constexpr const char* Name = "CTvk06Parser";
    static constexpr int DamagedCode = 946;
    static constexpr int AnalogLine = 1147;
    static constexpr bool HasAlarm = false;
    static bool AnalogCheckApplies(int firmware) { return firmware >= 39 && firmware <= 60; }
};

struct CTvk07Traits {
    static constexpr size_t RecordSize = 26;
    static constexpr const char* Name = "CTvk07Parser";
    static constexpr int DamagedCode = 972;
    static constexpr int AnalogLine = 1173;
    static constexpr bool HasAlarm = true;
    static bool AnalogCheckApplies(int firmware) { return firmware <= 60; }
};

// One named data block of a batch: the whole file, header included.
struct CNamedBlock {
    std::string Name;
    std::span<const uint8_t> Bytes;
};

template <class Traits>
class CTvkParserT {
public:
    static constexpr size_t kRecordSize = Traits::RecordSize;
    static constexpr size_t kShortRecordSize = 19;
    using Record = uint8_t[Traits::RecordSize];
    using Points = std::list<Device::CDeviceData>;
    using Events = std::list<Device::CCarEvent>;

    // One cached record, kept as its bytes (decoded when the points are assembled), or a
    // stored point taken back into the run. Small, so a batch of files stays small in memory.
    struct CDataCache {
        System::TDateTime m_Time;  // local
        int m_Id = 0;              // row id the point will update; 0: a new row
        int m_Stored = -1;         // index into the stored points of the run, or -1
        uint8_t m_Flags = 0;
        uint8_t m_Record[Traits::RecordSize] = {};
    };
    using CacheEntry = std::pair<int64_t, CDataCache>;
    using CacheList = std::vector<CacheEntry>;

    explicit CTvkParserT(const CReaderContext& context);
    ~CTvkParserT();
    CTvkParserT(const CTvkParserT&) = delete;
    CTvkParserT& operator=(const CTvkParserT&) = delete;

    void Init();
    // block: the whole file. Reads it, then fills points and events (cleared first). A
    // damaged file raises and leaves both lists as they were.
    void Process(std::span<const uint8_t> block, Points& points, Events& events, bool shortRecords);
    // The same over a batch of one tracker's files; result: block name -> newest accepted time.
    std::map<std::string, System::TDateTime> ProcessPackets(const std::vector<CNamedBlock>& blocks, Points& points,
                                                            Events& events, bool shortRecords);
    // Reads the records of one block into the cache; the newest accepted time or 0.
    System::TDateTime ReadFromFile(std::span<const uint8_t> block, const std::string& name, bool shortRecords);
    void ProcessData(Points& points, Events& events);

    bool IsGasStation() const { return m_GasStation; }
    const System::TDateTime& MaxDate() const { return m_MaxDate; }
    const CDiagnostics& Diagnostics() const { return m_Diag; }
    // Block name -> its accepted records at closed moments of the car's history (none: absent).
    const std::map<std::string, int>& ClosedMoments() const { return m_ClosedMoments; }
    // Block name -> all its accepted records, counted while a car's history has closed moments.
    const std::map<std::string, int>& Moments() const { return m_Moments; }
    // Ascending keys.
    const CacheList& Cache() const { return m_Cache; }
    // The point of a cache entry: the decoded record, or the stored point with its row id.
    Device::CDeviceData EntryPoint(const CDataCache& entry) const;

    // Record decoders. RecordFields false: the six time bytes form no valid date and time.
    static bool RecordFields(const uint8_t* record, int64_t& utcSeconds);
    static double RecordLatitude(const uint8_t* record);
    static double RecordLongitude(const uint8_t* record);
    static double RecordHeight(const uint8_t* record);
    static double RecordWord(const uint8_t* address, bool isSigned);
    static void ExpandShortRecord(uint8_t* destination, const uint8_t* source19);
    // Fills a point from the record's fields (time set by the caller).
    static void DecodeRecord(const uint8_t* record, Device::CDeviceData& point);

    bool CheckDate(const System::TDateTime& t, const System::TDateTime& minimum, const System::TDateTime& maximum,
                   bool log);

private:
    bool ReadData(CByteReader& stream, bool shortRecords, uint8_t* record);
    // Local time of the record and its cache key; false for an invalid date.
    bool RecordTime(const uint8_t* record, System::TDateTime& local, int64_t& key);
    System::TDateTime MinPointDate(CByteReader& stream, bool shortRecords);
    void SendBadDatePacket(std::span<const uint8_t> block, const std::string& name);

    void PrepareNeighbours();
    void RemoveArtificialAround(const System::TDateTime& t);
    void LoadStoredSpan(Events& events);
    Points::iterator MergeStoredUntil(Points::iterator pos, const System::TDateTime& t, const Device::CCarEvent& e);
    void MergeStoredPoint(const Device::CDeviceData& p);
    // Restores the cache's order from sortedUpTo on: sorted by key, the last added entry of a
    // key kept.
    void NormalizeCache(size_t sortedUpTo);
    CacheEntry* FindCached(int64_t key);
    void RemoveUnusedArtificial();
    // A stored point of the span at this time is one the import made (see HasOwnPoint).
    bool IsImportPoint(const System::TDateTime& t) const;
    void InitEventStates(const System::TDateTime& t);
    void AddFlagEvents(uint8_t flags, const System::TDateTime& t, Events& events);
    static void RemoveRepeatedEvents(Events& events);
    static bool CountsAsArtificial(const Device::CCarEvent& e);
    // Events the parser derives from the status flags (antenna, power, tanker, alarm).
    static bool IsFlagEvent(const Device::CCarEvent& e);
    // The status flags of a stored point of the span, as its stored flag events tell them.
    uint8_t StoredFlagsAt(const System::TDateTime& t) const;

    CReaderContext m_Ctx;
    std::unique_ptr<CLocalClock> m_Clock;
    CDiagnostics m_Diag;
    bool m_GasStation = false;
    bool m_AntennaOn = true, m_TankerOn = true, m_PowerOn = true, m_AlarmOn = false;
    CacheList m_Cache;
    std::map<std::string, int> m_ClosedMoments;
    std::map<std::string, int> m_Moments;
    CacheList m_Merged;  // stored points taken into the run, joined to the cache afterwards
    std::vector<Device::CDeviceData> m_MergedPoints;  // their points (CDataCache::m_Stored)
    int64_t m_FirstKey = 0;                           // smallest key of the cache and of m_Merged
    Device::CDeviceData m_PrevData, m_NextData;
    Points m_StoredData;
    Events m_StoredEvents;
    Points m_ArtificialData;
    std::vector<double> m_ImportPointTimes;  // sorted times of the span's events with a point of their own
    Events m_ArtificialEvents;
    // The span's stored flag events by time and the states before the span: the flags of the
    // stored points taken into the run, whose own flags are not stored.
    std::vector<Device::CCarEvent> m_StoredFlagEvents;
    bool m_SpanAntennaOn = true, m_SpanTankerOn = true, m_SpanPowerOn = true, m_SpanAlarmOn = false;
    System::TDateTime m_MaxDate;
};

extern template class CTvkParserT<CTvk06Traits>;
extern template class CTvkParserT<CTvk07Traits>;

}  // namespace DeviceFiles

namespace Tvk06 {
using CTvk06Parser = DeviceFiles::CTvkParserT<DeviceFiles::CTvk06Traits>;
}
namespace Tvk07 {
using CTvk07Parser = DeviceFiles::CTvkParserT<DeviceFiles::CTvk07Traits>;
}
