/*
 * Imports files of tracker records into a car's history, also where they fall between points
 * already stored. ReadFromFile collects records in m_Cache, sorted by UTC second with one entry
 * per key. ProcessData then finds the stored neighbours, sets the flag states, mixes the stored
 * points of the stretch into the cache and runs through it once to make points, gap points and
 * events. Stored gap points and events wait in m_ArtificialData and m_ArtificialEvents for reuse;
 * what remains there is deleted from the store at the end.
 */
#include "calccore/devicefiles/TvkParser.h"

#include "calccore/devicefiles/BatchHeap.h"
#include "calccore/devicefiles/ByteReader.h"
#include "calccore/devicefiles/DamagedFile.h"
#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/DayRecord.h"
#include "calccore/devicefiles/FileHeader.h"
#include "calccore/devicefiles/PointProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DeviceFiles {

using Device::CCarEvent;
using Device::CDeviceData;

namespace {

// Streams of more bytes than this get a fixed earliest date instead of a scan in MinPointDate.
constexpr size_t kSmallStream = 1024;
constexpr int kLookAheadDays = 90;
// Room made ahead from a file's size: its records may all be bad (a hostile file of zeros);
// real ones beyond this grow the cache geometrically.
constexpr size_t kMaxReserveAhead = size_t{1} << 17;
// Gap points come in pairs; a longer run of them is not followed.
constexpr int kMaxArtificialRun = 8;

System::TDateTime Date(int y, int m, int d) {
    System::TDateTime t;
    EncodeDateTime(y, m, d, 0, 0, 0, t);
    return t;
}

std::string TimeText(const System::TDateTime& t) {
    char buf[40];
    FormatDateTime(t, buf, sizeof buf);
    return buf;
}

}  // namespace

template <class T>
CTvkParserT<T>::CTvkParserT(const CReaderContext& context) : m_Ctx(context), m_Clock(std::make_unique<CLocalClock>()) {}

template <class T>
CTvkParserT<T>::~CTvkParserT() = default;

// Sets the latest date a record may have. The fixed date in 2016 is a floor, so a host clock set
// far back does not by itself reject records up to then.
template <class T>
void CTvkParserT<T>::Init() {
    m_GasStation = false;
    const System::TDateTime now = m_Ctx.Now.Val != 0 ? m_Ctx.Now : NowLocal();
    m_MaxDate = std::max(std::trunc(now.Val) + kLookAheadDays, Date(2016, 6, 6).Val);
    // Hours can only tighten the limit: 12 allows records up to half a day ahead of now.
    if (m_Ctx.Hours > 0) m_MaxDate = std::min(m_MaxDate.Val, now.Val + m_Ctx.Hours / 24.0);
}

template <class T>
bool CTvkParserT<T>::RecordFields(const uint8_t* r, int64_t& utc) {
    return DayRecordSeconds(r, utc);
}

// Low byte first. The cast through int16_t gives the sign: bytes 0xFB and 0xFF are 65531 unsigned
// and -5 signed.
template <class T>
double CTvkParserT<T>::RecordWord(const uint8_t* a, bool isSigned) {
    const uint16_t w = static_cast<uint16_t>(a[0] | (a[1] << 8));
    return isSigned ? static_cast<double>(static_cast<int16_t>(w)) : static_cast<double>(w);
}

template <class T>
double CTvkParserT<T>::RecordLatitude(const uint8_t* r) {
    return DayRecordLatitude(r);
}

template <class T>
double CTvkParserT<T>::RecordLongitude(const uint8_t* r) {
    return DayRecordLongitude(r);
}

template <class T>
double CTvkParserT<T>::RecordHeight(const uint8_t* r) {
    return RecordWord(r + 15, true) * 0.1;
}

// Brings a 19-byte record to the full layout so that the rest of the code knows one format. The
// added bytes read back in DecodeRecord as 666 in channel 1, no third channel and the engine on.
// The target must have room for a full record.
template <class T>
void CTvkParserT<T>::ExpandShortRecord(uint8_t* d, const uint8_t* s) {
    std::memcpy(d, s, 19);
    d[19] = 0x9A;
    d[20] = 0x02;
    d[21] = d[22] = d[23] = 0;
    d[24] = 0x01;
    if constexpr (T::RecordSize > 25) d[25] = 0;
}

// Fills everything but the time and the Id, which EntryPoint sets.
template <class T>
void CTvkParserT<T>::DecodeRecord(const uint8_t* r, CDeviceData& p) {
    const uint8_t gps = r[6];
    // A new point already has period 1 and no path or speed.
    if (p.TimePeriod() != 1 || p.Path() != 0 || p.Speed() != 0) p.SetTimePeriod(1);
    if (gps & 1) {
        p.SetLatitude(RecordLatitude(r));
        p.SetLongitude(RecordLongitude(r));
    }
    if (gps & 2)
        p.SetHeight(RecordHeight(r));
    else
        p.ResetHeight();
    // Byte 6 packs four values: 0xAB has both the position and height bits set, HDOP 2 and 5
    // satellites.
    p.SetHDOP((gps >> 2) & 7);
    p.SetSattelites(gps >> 5);
    p.SetEngine(r[24] & 1);
    p.SetRawValue(0, RecordWord(r + 17, false));
    p.SetRawValue(1, RecordWord(r + 19, false));
    const double ch3 = RecordWord(r + 21, false);
    // Byte 23 tells which channel the third word belongs to. Channels 5 and 6 are zeroed when not
    // chosen, while channel 7 is written only when it is.
    p.SetRawValue(5, r[23] == 1 ? ch3 : 0);
    p.SetRawValue(6, r[23] == 2 ? ch3 : 0);
    if (r[23] == 3) p.SetRawValue(7, ch3);
    if constexpr (T::RecordSize > 25) p.SetRawValue(8, r[25]);
}

// Gives a record two times: the local one for the point and a UTC second as the cache key. Local
// times repeat when clocks go back, and the UTC key keeps such records apart and in order.
template <class T>
bool CTvkParserT<T>::RecordTime(const uint8_t* r, System::TDateTime& local, int64_t& key) {
    int64_t secs;
    if (!RecordFields(r, secs)) return false;
    if (r[24] & 8) {
        // The tracker wrote local time: key it by the UTC instant it stands for.
        local = SecondsToDateTime(secs);
        int64_t utc[2];
        // A local time can stand for two UTC instants, of which the first is taken, or for none,
        // when the local seconds themselves serve as the key.
        key = m_Clock->LocalToUtc(secs, utc) > 0 ? utc[0] : secs;
    } else {
        key = secs;
        local = SecondsToDateTime(m_Clock->UtcToLocalSeconds(secs));
    }
    return true;
}

// The record buffer must hold kRecordSize bytes even for short records, which are expanded into
// it. False means a clean end of the stream; a partial record raises.
template <class T>
bool CTvkParserT<T>::ReadData(CByteReader& stream, bool shortRecords, uint8_t* record) {
    const size_t want = shortRecords ? kShortRecordSize : kRecordSize;
    uint8_t buf[kRecordSize];
    const size_t got = stream.Read(shortRecords ? buf : record, want);
    if (got == 0) return false;
    if (got < want)
        RaiseDamaged(std::string(T::Name) + "::ReadData: Ошибка при загрузке файла", "Файл с данными повреждён",
                     T::DamagedCode);
    if (shortRecords) ExpandShortRecord(record, buf);
    return true;
}

// Both limits are themselves allowed. The scan in MinPointDate turns logging off, as the same
// records are checked again during the real reading.
template <class T>
bool CTvkParserT<T>::CheckDate(const System::TDateTime& t, const System::TDateTime& minimum,
                               const System::TDateTime& maximum, bool log) {
    if (t.Val > maximum.Val) {
        if (log)
            m_Diag.Write("[%s::CheckDate]: %s - Превышение максимально возможной даты %s - точка будет проигнорирована",
                         T::Name, TimeText(t).c_str(), TimeText(maximum).c_str());
        return false;
    }
    if (t.Val < minimum.Val) {
        if (log)
            m_Diag.Write(
                "[%s::CheckDate]: %s - Дата точки меньше минимально возможной даты %s - точка будет проигнорирована",
                T::Name, TimeText(t).c_str(), TimeText(minimum).c_str());
        return false;
    }
    return true;
}

// Gives the earliest date accepted from a stream. In a small one that is kStoredWindowDays before
// its newest plausible record, so a few stray old dates are dropped rather than imported.
template <class T>
System::TDateTime CTvkParserT<T>::MinPointDate(CByteReader& stream, bool shortRecords) {
    if (stream.Size() > kSmallStream) return Date(2006, 1, 1);
    const size_t pos = stream.Position();
    const size_t want = shortRecords ? kShortRecordSize : kRecordSize;
    double latest = 0;
    uint8_t record[kRecordSize];
    // Stops before a partial record at the end, so the scan does not raise; ReadFromFile meets
    // that tail itself.
    while (stream.Remaining() >= want) {
        ReadData(stream, shortRecords, record);
        System::TDateTime t;
        int64_t key;
        if (RecordTime(record, t, key) && CheckDate(t, Date(2006, 1, 1), m_MaxDate, false))
            latest = std::max(latest, t.Val);
    }
    // The caller goes on to read the same records, so the position must be put back.
    stream.Seek(pos);
    return latest - kStoredWindowDays;
}

template <class T>
void CTvkParserT<T>::SendBadDatePacket(std::span<const uint8_t> block, const std::string& name) {
    if (!m_Ctx.Quarantine) return;
    try {
        m_Ctx.Quarantine->Keep("BadDatePacket.bad", block);
    } catch (const std::exception& e) {
        // Keeping the bad block is a side task: a standard exception from it is logged and the
        // import continues.
        m_Diag.Write("[%s::SendBadDatePacket]: %s: %s", T::Name, name.c_str(), e.what());
    }
}

// Appends the accepted records of one block to m_Cache and restores its order. Returns the newest
// accepted local time, or 0 when no record was accepted.
template <class T>
System::TDateTime CTvkParserT<T>::ReadFromFile(std::span<const uint8_t> block, const std::string& name,
                                               bool shortRecords) {
    CByteReader stream(block);
    stream.Seek(kDataOffset);
    uint8_t filler[4];
    stream.Read(filler, 4);
    // A caller's wish for short records gives way when the body divides evenly into full ones.
    if (shortRecords && block.size() >= kHeaderSize && (block.size() - kHeaderSize) % kRecordSize == 0)
        shortRecords = false;
    const System::TDateTime minimum = MinPointDate(stream, shortRecords);
    double latest = 0;
    bool badSent = false;
    uint8_t record[kRecordSize];
    // Entries before this index are sorted already, which lets NormalizeCache sort just the new
    // tail.
    const size_t sortedUpTo = m_Cache.size();
    bool inOrder = true;
    const int carId = m_Ctx.Tracker ? m_Ctx.Tracker->CarId() : 0;
    const bool closedCar = m_Ctx.Stored && carId != 0;
    int accepted = 0;
    // Grow geometrically: a batch adds file after file.
    const size_t needed =
        m_Cache.size() +
        std::min(stream.Remaining() / (shortRecords ? kShortRecordSize : kRecordSize), kMaxReserveAhead);
    if (needed > m_Cache.capacity()) m_Cache.reserve(std::max(needed, 2 * m_Cache.capacity()));
    for (;;) {
        const size_t offset = stream.Position();
        if (!ReadData(stream, shortRecords, record)) break;
        System::TDateTime t;
        int64_t key;
        if (!RecordTime(record, t, key)) {
            m_Diag.Write("%s::CheckPacket: Некорректная запись в пакете %s", T::Name,
                         "Invalid argument to date encode");
            m_Diag.Write("%s::ReadFromFile: Некорректная запись по смещению %d будет пропущена", T::Name,
                         static_cast<int>(offset));
            // The whole block is kept, so once per file is enough however many records are bad.
            if (!badSent) SendBadDatePacket(block, name);
            badSent = true;
            continue;
        }
        // Set before the date check, so even a record rejected for its date marks the device as a
        // gas station.
        if (record[23] == 1) m_GasStation = true;
        if (!CheckDate(t, minimum, m_MaxDate, true)) continue;
        if (closedCar) {
            ++accepted;
            // A record in a closed period is counted under the file's name but still goes into the
            // cache.
            if (m_Ctx.Stored->IsClosed(carId, t)) ++m_ClosedMoments[name];
        }
        // Equal keys count as disorder too, because NormalizeCache is what removes duplicates.
        if (!m_Cache.empty() && m_Cache.back().first >= key) inOrder = false;
        CacheEntry& entry = m_Cache.emplace_back();
        entry.first = key;
        entry.second.m_Time = t;
        std::memcpy(entry.second.m_Record, record, kRecordSize);
        // Flags are held apart from the raw bytes because entries made from stored points have
        // flags but no record.
        entry.second.m_Flags = record[24];
        latest = std::max(latest, t.Val);
    }
    if (!inOrder) NormalizeCache(sortedUpTo);
    if (accepted > 0) m_Moments[name] += accepted;
    return latest;
}

// Restores sorted, unique keys after a tail was appended. Keys 10, 20 followed by 20, 15 become
// 10, 15, 20, and the 20 that survives is the later one.
template <class T>
void CTvkParserT<T>::NormalizeCache(size_t sortedUpTo) {
    auto byKey = [](const CacheEntry& a, const CacheEntry& b) { return a.first < b.first; };
    const auto middle = m_Cache.begin() + static_cast<std::ptrdiff_t>(std::min(sortedUpTo, m_Cache.size()));
    std::stable_sort(middle, m_Cache.end(), byKey);
    // The merge is stable and puts older entries before new ones of the same key, so keeping the
    // last of a run lets newer data win.
    std::inplace_merge(m_Cache.begin(), middle, m_Cache.end(), byKey);
    // Equal keys stay in the order they were added: keep the last of each run.
    size_t out = 0;
    for (size_t i = 0; i < m_Cache.size(); ++i) {
        if (i + 1 < m_Cache.size() && m_Cache[i + 1].first == m_Cache[i].first) continue;
        if (out != i) m_Cache[out] = std::move(m_Cache[i]);
        ++out;
    }
    m_Cache.resize(out);
}

// An entry is either a stored point, indexed by m_Stored, or raw bytes to decode. In both cases
// m_Id is the stored row it stands for, if there is one.
template <class T>
CDeviceData CTvkParserT<T>::EntryPoint(const CDataCache& entry) const {
    if (entry.m_Stored >= 0) {
        CDeviceData p = m_MergedPoints[static_cast<size_t>(entry.m_Stored)];
        p.SetId(entry.m_Id);
        return p;
    }
    CDeviceData p(entry.m_Id);
    p.SetTime(entry.m_Time);
    DecodeRecord(entry.m_Record, p);
    return p;
}

// A binary search, so the cache must be sorted. The pointer holds until m_Cache is next changed in
// size.
template <class T>
typename CTvkParserT<T>::CacheEntry* CTvkParserT<T>::FindCached(int64_t key) {
    auto it = std::lower_bound(m_Cache.begin(), m_Cache.end(), key,
                               [](const CacheEntry& e, int64_t k) { return e.first < k; });
    return it != m_Cache.end() && it->first == key ? &*it : nullptr;
}

template <class T>
void CTvkParserT<T>::Process(std::span<const uint8_t> block, Points& points, Events& events, bool shortRecords) {
    Init();
    ReadFromFile(block, "", shortRecords);
    ProcessData(points, events);
}

// Reads the blocks into one cache before processing, so files may overlap or come in the wrong
// order. The result gives the newest accepted time under each block name.
template <class T>
std::map<std::string, System::TDateTime> CTvkParserT<T>::ProcessPackets(const std::vector<CNamedBlock>& blocks,
                                                                        Points& points, Events& events,
                                                                        bool shortRecords) {
    KeepHeapForBatches();
    Init();
    std::map<std::string, System::TDateTime> result;
    const std::string id = m_Ctx.Tracker ? m_Ctx.Tracker->Identifier() : std::string();
    size_t records = 0;
    // Dividing by the short record size gives an upper estimate of the record count whichever
    // format is used.
    for (const CNamedBlock& b : blocks) records += b.Bytes.size() / kShortRecordSize;
    m_Cache.reserve(std::min(records, kMaxReserveAhead));
    for (const CNamedBlock& b : blocks) {
        m_Diag.Write("Загрузка данных для устройства %s из файла %s", id.c_str(), b.Name.c_str());
        result[b.Name] = ReadFromFile(b.Bytes, b.Name, shortRecords);
    }
    ProcessData(points, events);
    return result;
}

// GPS break and restore events count as made by the import even without the artificial mark, so
// they are made again with the gaps.
template <class T>
bool CTvkParserT<T>::CountsAsArtificial(const CCarEvent& e) {
    return e.Artificial() != 0 || e.EventType() == CCarEvent::evGPSBreak || e.EventType() == CCarEvent::evGPSRestored;
}

// These events come from changes in the flag byte. Alarm events belong here only for devices whose
// traits have an alarm.
template <class T>
bool CTvkParserT<T>::IsFlagEvent(const CCarEvent& e) {
    switch (e.EventType()) {
        case CCarEvent::evAntennaOff:
        case CCarEvent::evAntennaOn:
        case CCarEvent::evFuseTripped:
        case CCarEvent::evFuseNormal:
        case CCarEvent::evTankerSensorOff:
        case CCarEvent::evTankerSensorOn:
            return true;
        case CCarEvent::evAlarmPressed:
        case CCarEvent::evAlarmReleased:
            return T::HasAlarm;
        default:
            return false;
    }
}

// Rebuilds the flag byte a stored point would have had, the reverse of AddFlagEvents. It starts
// from the states before the span and replays the stored flag events up to and including t. With
// the antenna off at 10:00 and on at 10:05, a point at 10:02 gets bit 4.
template <class T>
uint8_t CTvkParserT<T>::StoredFlagsAt(const System::TDateTime& t) const {
    bool antenna = m_SpanAntennaOn, power = m_SpanPowerOn, tanker = m_SpanTankerOn, alarm = m_SpanAlarmOn;
    for (const CCarEvent& e : m_StoredFlagEvents) {
        // Stopping here relies on m_StoredFlagEvents being sorted by date.
        if (e.EventDate().Val > t.Val && !IsSameTime(e.EventDate(), t)) break;
        switch (e.EventType()) {
            case CCarEvent::evAntennaOff:
                antenna = false;
                break;
            case CCarEvent::evAntennaOn:
                antenna = true;
                break;
            case CCarEvent::evFuseTripped:
                power = false;
                break;
            case CCarEvent::evFuseNormal:
                power = true;
                break;
            case CCarEvent::evTankerSensorOff:
                tanker = false;
                break;
            case CCarEvent::evTankerSensorOn:
                tanker = true;
                break;
            case CCarEvent::evAlarmPressed:
                alarm = true;
                break;
            case CCarEvent::evAlarmReleased:
                alarm = false;
                break;
            default:
                break;
        }
    }
    uint8_t flags = 0;
    // Bits 2 and 4 report a fault when set, whereas bit 1 is set when the sensor is connected.
    if (m_GasStation && tanker) flags |= 1;
    if (!power) flags |= 2;
    if (!antenna) flags |= 4;
    if (T::HasAlarm && alarm) flags |= 0x40;
    return flags;
}

template <class T>
void CTvkParserT<T>::RemoveArtificialAround(const System::TDateTime& t) {
    TakeBackSeam(*m_Ctx.Stored, m_Ctx.Tracker->CarId(), t, &CountsAsArtificial);
}

// Finds the stored points on both sides of the cached run, which must not be empty. An Id of 0 in
// m_NextData means that nothing stored follows, and LoadStoredSpan then has nothing to do.
template <class T>
void CTvkParserT<T>::PrepareNeighbours() {
    const int car = m_Ctx.Tracker->CarId();
    const CDataCache& first = m_Cache.front().second;
    const CDataCache& last = m_Cache.back().second;
    if (m_Ctx.Stored && CPointProcessing::NextStoredPoint(m_Ctx.Stored, car, first.m_Time).Id() != 0) {
        RemoveArtificialAround(first.m_Time);
        // The stretch reaches the next real stored point: the gap points and events before it
        // are made again from the new last record (or reused), as an import in order would.
        m_NextData = CPointProcessing::NextStoredPoint(m_Ctx.Stored, car, last.m_Time);
        for (int skipped = 0; m_NextData.Id() > 0 && skipped < kMaxArtificialRun; ++skipped) {
            bool artificial = false;
            for (const CCarEvent& e : m_Ctx.Stored->Events(car, m_NextData.Time(), m_NextData.Time()))
                artificial = artificial ||
                             (CountsAsArtificial(e) && HasOwnPoint(e) && IsSameTime(e.EventDate(), m_NextData.Time()));
            if (!artificial) break;
            CDeviceData next = CPointProcessing::NextStoredPoint(m_Ctx.Stored, car, m_NextData.Time());
            if (next.Id() == 0) break;  // nothing real follows: the stretch ends as before
            m_NextData = next;
        }
        if (m_NextData.Id() == 0) {
            // Stored points follow the first record but none follows the last. A made-up end one
            // second later keeps the Id non-zero, so the stored points in between are still
            // loaded.
            m_NextData = EntryPoint(last);
            m_NextData.SetTime(last.m_Time.Val + kOneSecond);
            m_NextData.SetId(-1);
        }
    } else {
        m_NextData.SetId(0);
    }
    // Looked up after the seam was taken back, so a removed artificial point cannot be the
    // predecessor.
    m_PrevData = CPointProcessing::PrevStoredPoint(m_Ctx.Stored, car, EntryPoint(first));
}

// Adds one stored point to the run. If a new record already has the same moment, that record takes
// over the row's Id instead and the stored point is not added.
template <class T>
void CTvkParserT<T>::MergeStoredPoint(const CDeviceData& p) {
    int64_t keys[2];
    const int64_t local = WholeSeconds(p.Time());
    const int n = m_Clock->LocalToUtc(local, keys);
    // A local time may stand for two UTC seconds, so both keys are tried before the point is taken
    // as unmatched.
    for (int i = 0; i < n; ++i) {
        CacheEntry* e = FindCached(keys[i]);
        if (e && IsSameTime(e->second.m_Time, p.Time())) {
            e->second.m_Id = p.Id();
            return;
        }
    }
    const int64_t key = n > 0 ? keys[0] : local;
    // The point's own flags are not stored: its stored flag events tell its states, so that the
    // run makes again exactly the events an import in order made (they are reused, not added).
    uint8_t flags = StoredFlagsAt(p.Time());
    if (!m_GasStation && (m_FirstKey >= key ? m_PrevData.Engine() : p.Engine())) flags |= 1;
    CacheEntry merged;
    merged.first = key;
    merged.second.m_Time = p.Time();
    merged.second.m_Id = p.Id();
    merged.second.m_Stored = static_cast<int>(m_MergedPoints.size());
    merged.second.m_Flags = flags;
    m_MergedPoints.push_back(p);
    // Kept in a separate list because FindCached needs m_Cache to stay sorted while stored points
    // are being matched.
    m_Merged.push_back(merged);
    m_FirstKey = std::min(m_FirstKey, key);
}

// Consumes stored points up to and including t. A gap point made by an import at t goes to the
// reuse list, the others are merged, and the returned position is where the next call goes on.
// This relies on m_StoredData being sorted.
template <class T>
typename CTvkParserT<T>::Points::iterator CTvkParserT<T>::MergeStoredUntil(typename Points::iterator pos,
                                                                           const System::TDateTime& t,
                                                                           const CCarEvent& e) {
    if (e.Id() != 0) m_ArtificialEvents.push_back(e);
    for (; pos != m_StoredData.end() && (pos->Time().Val <= t.Val || IsSameTime(pos->Time(), t)); ++pos) {
        if (IsSameTime(pos->Time(), t) && IsImportPoint(pos->Time()))
            m_ArtificialData.push_back(*pos);
        else
            MergeStoredPoint(*pos);
    }
    return pos;
}

// Loads what is stored between the two neighbours and divides it: artificial and flag events go to
// the reuse list, other events go straight to the output, and real points join the cache.
// InitEventStates must have run, as its states are copied here.
template <class T>
void CTvkParserT<T>::LoadStoredSpan(Events& events) {
    if (m_NextData.Id() == 0 || !m_Ctx.Stored) return;
    m_StoredData.clear();
    m_StoredEvents.clear();
    m_Ctx.Stored->LoadSpan(m_Ctx.Tracker->CarId(), m_Ctx.Tracker->Id(), m_PrevData.Time().Val + kOneSecond,
                           m_NextData.Time(), m_StoredData, m_StoredEvents);
    m_StoredData.sort();
    m_Merged.clear();
    m_MergedPoints.clear();
    m_FirstKey = m_Cache.front().first;
    m_ImportPointTimes.clear();
    for (const CCarEvent& e : m_StoredEvents)
        if (CountsAsArtificial(e) && HasOwnPoint(e)) m_ImportPointTimes.push_back(e.EventDate().Val);
    // IsImportPoint does a binary search on these times.
    std::sort(m_ImportPointTimes.begin(), m_ImportPointTimes.end());
    // Flag events of the span are made again from the flags (reusing their rows) or deleted,
    // like the artificial ones; the states before the span are those InitEventStates set.
    m_SpanAntennaOn = m_AntennaOn;
    m_SpanPowerOn = m_PowerOn;
    m_SpanTankerOn = m_TankerOn;
    m_SpanAlarmOn = m_AlarmOn;
    m_StoredFlagEvents.clear();
    for (const CCarEvent& e : m_StoredEvents)
        if (!CountsAsArtificial(e) && IsFlagEvent(e)) m_StoredFlagEvents.push_back(e);
    std::stable_sort(m_StoredFlagEvents.begin(), m_StoredFlagEvents.end(),
                     [](const CCarEvent& a, const CCarEvent& b) { return a.EventDate().Val < b.EventDate().Val; });
    auto pos = m_StoredData.begin();
    for (const CCarEvent& e : m_StoredEvents) {
        if (CountsAsArtificial(e))
            pos = MergeStoredUntil(pos, e.EventDate(), e);
        else if (IsFlagEvent(e))
            m_ArtificialEvents.push_back(e);
        else
            events.push_back(e);
    }
    System::TDateTime end;
    EncodeDateTime(3000, 12, 31, 0, 0, 0, end);
    // The far date takes in the points left after the last event, and an event with Id 0 is not
    // added to the reuse list.
    MergeStoredUntil(pos, end, CCarEvent(0));
    if (!m_Merged.empty()) {
        const size_t sortedUpTo = m_Cache.size();
        m_Cache.insert(m_Cache.end(), std::make_move_iterator(m_Merged.begin()),
                       std::make_move_iterator(m_Merged.end()));
        m_Merged.clear();
        // Stored points were added behind the records, so order and unique keys must be restored
        // before ProcessData walks the cache.
        NormalizeCache(sortedUpTo);
    }
    m_ArtificialData.sort();
    m_ArtificialEvents.sort();
}

template <class T>
bool CTvkParserT<T>::IsImportPoint(const System::TDateTime& t) const {
    // The search starts a millisecond early because times are doubles, and one slightly below t
    // can still be the same moment to IsSameTime.
    auto it = std::lower_bound(m_ImportPointTimes.begin(), m_ImportPointTimes.end(), t.Val - 0.001 / 86400.0);
    return it != m_ImportPointTimes.end() && IsSameTime(*it, t);
}

// Must run after the points have been pushed: what is still in the lists by then was not needed
// again and goes from the store.
template <class T>
void CTvkParserT<T>::RemoveUnusedArtificial() {
    if (!m_Ctx.Stored) return;
    const int car = m_Ctx.Tracker->CarId();
    while (!m_ArtificialEvents.empty()) {
        m_Ctx.Stored->RemoveEvent(car, m_ArtificialEvents.front());
        m_ArtificialEvents.pop_front();
    }
    while (!m_ArtificialData.empty()) {
        m_Ctx.Stored->RemovePoint(car, m_ArtificialData.front());
        m_ArtificialData.pop_front();
    }
}

// Sets the states in force just before the run, so that AddFlagEvents reports changes and not
// states already known. Without stored events all is normal and no alarm is on. m_GasStation must
// be final, so the files have to be read first.
template <class T>
void CTvkParserT<T>::InitEventStates(const System::TDateTime& t) {
    m_AntennaOn = m_PowerOn = m_TankerOn = true;
    m_AlarmOn = false;
    if (!m_Ctx.Stored) return;
    std::vector<IStoredSeries::TypePair> pairs = {{CCarEvent::evAntennaOff, CCarEvent::evAntennaOn},
                                                  {CCarEvent::evFuseTripped, CCarEvent::evFuseNormal}};
    if (T::HasAlarm) pairs.push_back({CCarEvent::evAlarmPressed, CCarEvent::evAlarmReleased});
    if (m_GasStation) pairs.push_back({CCarEvent::evTankerSensorOff, CCarEvent::evTankerSensorOn});
    for (const CCarEvent& e : m_Ctx.Stored->LastEventsBefore(m_Ctx.Tracker->CarId(), t, pairs)) {
        switch (e.EventType()) {
            case CCarEvent::evAntennaOff:
                m_AntennaOn = false;
                break;
            case CCarEvent::evAntennaOn:
                m_AntennaOn = true;
                break;
            case CCarEvent::evFuseTripped:
                m_PowerOn = false;
                break;
            case CCarEvent::evFuseNormal:
                m_PowerOn = true;
                break;
            case CCarEvent::evTankerSensorOff:
                m_TankerOn = false;
                break;
            case CCarEvent::evTankerSensorOn:
                m_TankerOn = true;
                break;
            case CCarEvent::evAlarmPressed:
                if (T::HasAlarm) m_AlarmOn = true;
                break;
            case CCarEvent::evAlarmReleased:
                if (T::HasAlarm) m_AlarmOn = false;
                break;
            default:
                break;
        }
    }
}

// Turns flag states into events at the moments they change. With the antenna on, flag bytes 0, 4,
// 4, 0 give one evAntennaOff at the second record and one evAntennaOn at the fourth. PushEvent is
// given the reuse list so that stored events can serve again.
template <class T>
void CTvkParserT<T>::AddFlagEvents(uint8_t f, const System::TDateTime& t, Events& events) {
    auto push = [&](CCarEvent::enuEventType type) {
        CCarEvent e(0);
        e.SetEventType(type);
        e.SetEventDate(t);
        CPointProcessing::PushEvent(e, events, &m_ArtificialEvents);
    };
    if (m_AntennaOn && (f & 4)) {
        m_AntennaOn = false;
        push(CCarEvent::evAntennaOff);
    } else if (!m_AntennaOn && !(f & 4)) {
        m_AntennaOn = true;
        push(CCarEvent::evAntennaOn);
    }
    if (m_PowerOn && (f & 2)) {
        m_PowerOn = false;
        push(CCarEvent::evFuseTripped);
    } else if (!m_PowerOn && !(f & 2)) {
        m_PowerOn = true;
        push(CCarEvent::evFuseNormal);
    }
    if (m_GasStation) {
        if (m_TankerOn && !(f & 1)) {
            m_TankerOn = false;
            push(CCarEvent::evTankerSensorOff);
        } else if (!m_TankerOn && (f & 1)) {
            m_TankerOn = true;
            push(CCarEvent::evTankerSensorOn);
        }
    }
    if (T::HasAlarm) {
        if (m_AlarmOn && !(f & 0x40)) {
            m_AlarmOn = false;
            push(CCarEvent::evAlarmReleased);
        } else if (!m_AlarmOn && (f & 0x40)) {
            m_AlarmOn = true;
            push(CCarEvent::evAlarmPressed);
        }
    }
}

// Drops an event whose type equals that of the kept event just before it. On, on, off loses the
// second on, but another type in between keeps both; GPS breaks may repeat.
template <class T>
void CTvkParserT<T>::RemoveRepeatedEvents(Events& events) {
    events.sort([](const CCarEvent& a, const CCarEvent& b) { return a.EventDate().Val < b.EventDate().Val; });
    auto kept = events.end();
    for (auto it = events.begin(); it != events.end();) {
        if (kept != events.end() && it->EventType() == kept->EventType() && it->EventType() != CCarEvent::evGPSBreak) {
            it = events.erase(it);
        } else {
            kept = it;
            ++it;
        }
    }
}

// The steps depend on their order: the neighbours give the time for the flag states, and the
// states are needed to merge the stored span. An empty cache leaves both output lists empty.
template <class T>
void CTvkParserT<T>::ProcessData(Points& points, Events& events) {
    points.clear();
    events.clear();
    if (m_Cache.empty()) return;
    PrepareNeighbours();
    // The flag event of the point before the run (at its very time) is part of its state; the
    // bound is a whole millisecond later as times are written to the millisecond.
    InitEventStates(m_PrevData.Time().Val + 0.9 / 86400000.0);
    LoadStoredSpan(events);

    const ITracker& tracker = *m_Ctx.Tracker;
    const bool analogCheck = T::AnalogCheckApplies(tracker.FirmwareVersion());
    // Two buffers, flipped when a point is accepted: the accepted point becomes prev uncopied.
    CDeviceData buffers[2] = {m_PrevData, CDeviceData()};
    int current = 1;
    for (auto& [key, entry] : m_Cache) {
        const CDeviceData* prev = &buffers[1 - current];
        CDeviceData& p = buffers[current];
        p = EntryPoint(entry);
        // Called before the point can be rejected below, so a flag change still gives its event
        // when the point is dropped.
        AddFlagEvents(entry.m_Flags, p.Time(), events);
        // Such a record contributes its time, flags and Id; the other values repeat the last
        // accepted point.
        if (entry.m_Flags & 8) {
            const int id = p.Id();
            const System::TDateTime t = p.Time();
            p = *prev;
            p.SetId(id);
            p.SetTime(t);
        }
        // Applies where position or height is missing and both levels fit in a byte. After levels
        // 100 and 100, a point with 120 and 100 is dropped, since 20 exceeds 5, while 104 and 103
        // pass.
        if (analogCheck && !(p.IsValidGPS() && p.IsHeightValid()) && p.RawValue(0) <= 255 && p.RawValue(1) <= 255 &&
            (std::fabs(p.RawValue(0) - prev->RawValue(0)) > 5 || std::fabs(p.RawValue(1) - prev->RawValue(1)) > 5)) {
            m_Diag.Write(
                "[%s::ProcessData,%d][EBugFix]: Пришла точка с неправильными значениями аналогового датчика. "
                "Точка будет отброшена. Содержимое точки: %s",
                T::Name, T::AnalogLine, p.ToString().c_str());
            // Leaving current as it is keeps the last accepted point as the predecessor, and the
            // next entry overwrites the rejected one.
            continue;
        }
        CPointProcessing::PushPointWithGaps(tracker, *prev, p, points, events, &m_ArtificialData, &m_ArtificialEvents);
        current = 1 - current;
    }
    RemoveRepeatedEvents(events);
    RemoveUnusedArtificial();
}

// The member bodies live in this source file, so another traits type needs its own line here or
// its users will not link.
template class CTvkParserT<CTvk06Traits>;
template class CTvkParserT<CTvk07Traits>;

}  // namespace DeviceFiles
