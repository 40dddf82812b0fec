/*
 * Turns the raw contents of a card into a data file holding the records the store lacks.
 * ConvertToData drives the run: it opens the disk, takes size, version and identifier, then
 * ReadTimeStamps finds the last written slot and splits the slots into runs, and
 * ForEachInWriteOrder merges those runs while the records are copied out. The steps hand results
 * on through members such as m_Size, m_Version, m_Id and m_Runs, so their order matters. Card
 * bytes come through ReadFile, and SendNotify reports progress and tells whether the observer
 * asked to stop.
 */
#include "calccore/devicefiles/ImageToFileAlg.h"

#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/RawDisk.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "platform/system/Exception.h"
#include "foundation/Trap/Trap.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <queue>

namespace Alg {

using DeviceFiles::CRawDisk;

namespace {

constexpr uint64_t kChunk = 64 * 1024;
constexpr size_t kMaxChunks = 32;  // 2 MiB of cached card

// Closes the output file when an exception unwinds. It can only log a failed close, so
// ConvertToData closes the file by hand on the normal path.
struct CFileCloser {
    void operator()(FILE* f) const {
        if (f && std::fclose(f) != 0) Log::WriteToLog("[CImageToFileAlg]: закрытие файла: %s", std::strerror(errno));
    }
};

// A data file cut short by an error is never handed on.
void RemoveUnfinished(const std::string& name) {
    // An empty name means the error came before the temporary file was made; a file already gone
    // is not worth a log line.
    if (!name.empty() && std::remove(name.c_str()) != 0 && errno != ENOENT)
        Log::WriteToLog("[CImageToFileAlg::ConvertToData]: %s: %s", name.c_str(), std::strerror(errno));
}

// Builds its text from errno, so call it straight after the failed open, before another call can
// change errno.
[[noreturn]] void RaiseOpenError(const std::string& path) {
    throw System::Exception("Cannot open file \"" + path + "\". " + std::strerror(errno));
}

}  // namespace

// Both pointers are kept but not owned, so they must outlive this object. Either may be null: then
// nobody is notified, or no stored times are consulted.
CImageToFileAlg::CImageToFileAlg(IObserver* observer, ICardStore* store)
    : m_Observer(observer), m_Store(store), m_Clock(std::make_unique<DeviceFiles::CLocalClock>()) {}

// Defined here because destroying the unique_ptr needs the complete CLocalClock, which the header
// only declares forward.
CImageToFileAlg::~CImageToFileAlg() = default;

bool CImageToFileAlg::SendNotify(const int position, const std::string& step) {
    if (!m_Observer) return true;
    bool abort = false;
    m_Observer->OnStep(this, position, step, kTotal, &abort);
    return !abort;
}

// The result is the length asked for, not a count of what the device delivered; a length of zero
// or less copies nothing.
int CImageToFileAlg::ReadFile(CRawDisk& disk, void* target, const uint64_t offset, const int length,
                              const bool reread) {
    if (length <= 0) return 0;
    auto* out = static_cast<uint8_t*>(target);
    if (reread) {
        // Probing reads whole sectors straight from the device.
        const uint64_t first = offset / kSector * kSector;
        // Rounds the end up to a sector boundary: offset 503 with length 9 gives (503 + 9 + 511) /
        // 512 = 1, so exactly the sector 0..511 is read.
        const uint64_t end = (offset + length + kSector - 1) / kSector * kSector;
        std::vector<uint8_t> buf(end - first, 0);
        disk.ReadAt(first, buf.data(), buf.size());
        std::memcpy(out, buf.data() + (offset - first), length);
        return length;
    }
    // Chunks are keyed by number alone, so those of another disk must go before the lookup or they
    // would be served as this disk's data.
    if (m_CacheDisk != disk.Path()) {
        m_Chunks.clear();
        m_ChunkOrder.clear();
        m_CacheDisk = disk.Path();
    }
    int done = 0;
    while (done < length) {
        const uint64_t pos = offset + done;
        const uint64_t chunk = pos / kChunk;
        auto it = m_Chunks.find(chunk);
        if (it == m_Chunks.end()) {
            // The chunk loaded earliest goes first, however recently it was used. m_Chunks and
            // m_ChunkOrder must hold the same numbers, or the limit would no longer be kept.
            if (m_Chunks.size() >= kMaxChunks) {
                m_Chunks.erase(m_ChunkOrder.front());
                m_ChunkOrder.pop_front();
            }
            std::vector<uint8_t> bytes(kChunk, 0);
            // Bytes the device cannot deliver stay zero.
            disk.ReadAt(chunk * kChunk, bytes.data(), bytes.size());
            it = m_Chunks.emplace(chunk, std::move(bytes)).first;
            m_ChunkOrder.push_back(chunk);
        }
        const uint64_t at = pos - chunk * kChunk;
        // Stops at the chunk's end; the loop fetches the rest. Offset 65530 with length 10 takes 6
        // bytes from chunk 0 and 4 from chunk 1.
        const int n = static_cast<int>(std::min<uint64_t>(length - done, kChunk - at));
        std::memcpy(out + done, it->second.data() + at, n);
        done += n;
    }
    return length;
}

std::string CImageToFileAlg::FindDataDisk() {
    std::vector<std::string> candidates = m_Candidates;
    // A separate flag, not an empty list, selects the default, so a caller can set an empty list
    // and have nothing probed.
    if (!m_HaveCandidates) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec))
            candidates.push_back("/dev/" + entry.path().filename().string());
        // Directory order is unspecified; sorting makes the choice repeatable when several disks
        // carry the signature.
        std::sort(candidates.begin(), candidates.end());
    }
    for (const std::string& path : candidates) {
        CRawDisk disk;
        if (!disk.Open(path)) continue;
        char sig[10] = {};
        // The nine signature bytes end the first sector (503..511). Probing past the cache keeps
        // the chunks of the disk in use from being dropped.
        ReadFile(disk, sig, 503, 9, true);
        if (std::strcmp(sig, "TORVEL003") == 0) return path;
    }
    return {};
}

bool CImageToFileAlg::IsDataFlashPresent() {
    return !FindDataDisk().empty();
}

std::string CImageToFileAlg::DriveName() {
    std::string path = FindDataDisk();
    if (path.empty()) {
        SystemHelper::SkipNextTrap();
        Except::RaiseError("Диск с данными не найден или не отформатирован", "", -1);
    }
    return path;
}

void CImageToFileAlg::ReadSize(CRawDisk& disk) {
    if (!disk.Length(m_Size)) {
        Log::WriteToLog("[CImageToFileAlg::ReadSize]: не удалось узнать размер %s", disk.Path().c_str());
        // With size 0 FindLastRec finds no slots, so the conversion goes on and yields a file with
        // the header only.
        m_Size = 0;
    }
}

void CImageToFileAlg::ReadVersion(CRawDisk& disk) {
    char sig[10] = {};
    ReadFile(disk, sig, 503, 9, false);
    if (std::strcmp(sig, "TORVEL003") != 0) Except::RaiseError("Флэш-диск не отформатирован в нужном формате", "", -1);
    int8_t v = 0;
    ReadFile(disk, &v, 407, 1, true);
    // The byte is signed: 128 and above turn negative and fall under v < 77, giving version 3.
    // Only 77..127 give version 77.
    if (v == 12)
        m_Version = 1;
    else if (v == 19)
        m_Version = 2;
    else if (v < 77)
        m_Version = 3;
    else
        m_Version = 77;
}

// Length of a record without slot byte 0; it is 0 until ReadVersion has set the version.
int CImageToFileAlg::RecordSize() const {
    switch (m_Version) {
        case 1:
            return 19;
        case 2:
        case 3:
            return 25;
        case 77:
            return 26;
        default:
            return 0;
    }
}

int CImageToFileAlg::FindId(CRawDisk& disk) {
    char buf[7] = {};
    // Six characters plus a terminating zero for atol, which gives 0 when no number is there;
    // ConvertToData takes 0 as an unknown format.
    ReadFile(disk, buf, 400, 6, false);
    return static_cast<int>(std::atol(buf));
}

System::TDateTime CImageToFileAlg::LastMeasureDate(const int id) {
    const std::string text = std::to_string(id);
    System::TDateTime result = m_Store ? m_Store->LastMeasureDate(text) : System::TDateTime();
    char when[40];
    DeviceFiles::FormatDateTime(result, when, sizeof when);
    Log::WriteToLog(
        "[CImageToFileAlg::LastMeasureDate]: Для Торвела с адресом %s последняя загруженная запись была от %s",
        text.c_str(), when);
    return result;
}

// Relies on m_Size from ReadSize and on written slots forming one unbroken stretch from slot 0; a
// slot counts as written when its year byte is not zero.
int64_t CImageToFileAlg::FindLastRec(CRawDisk& disk) {
    m_LastRec = -1;
    // A card too short for one slot has none; no arithmetic below it.
    if (m_Size < static_cast<uint64_t>(kSector + kSlot - 1)) return -1;
    // 481 is 512 - 31, so the slot count rounds up: a size of 1024 gives 543 >> 5 = 16 slots and a
    // highest index of 15.
    const int64_t max = static_cast<int64_t>((m_Size - 481) >> 5) - 1;
    auto written = [&](int64_t i) {
        uint8_t year = 0;
        ReadFile(disk, &year, static_cast<uint64_t>(kSector) + static_cast<uint64_t>(i) * kSlot + 1, 1, false);
        return year != 0;
    };
    // With max = 1 the search would start at step 1 and stop at slot 0 without ever looking at
    // slot 1.
    if (max <= 1) {
        // The halving search needs three slots; one or two are simply looked at.
        for (int64_t i = 0; i <= max && written(i); ++i) m_LastRec = i;
        return m_LastRec;
    }
    int64_t pos = 0, step = max;
    // With max = 15 and slots 0..5 written, the probes are 0, 15, 7, 3, 7, 5, 7, 6, 5, and the
    // search ends at 5 with step 1. Halving rounds up so that the step never reaches 0.
    for (;;) {
        pos = std::clamp<int64_t>(pos, 0, max);
        if (!written(pos)) {
            if (pos == 0) break;
            step = (step + 1) / 2;
            pos -= step;
        } else {
            m_LastRec = pos;
            if (step == 1 || pos == max) break;
            pos += step;
        }
    }
    return m_LastRec;
}

System::TDateTime CImageToFileAlg::ProcessTime(const CData2& d) const {
    const uint8_t* b = d.Bytes;
    int64_t utc;
    if (!DeviceFiles::FieldsToSeconds(2000 + b[1], b[2], b[3], b[4], b[5], b[6], utc)) return 0;
    return m_Clock->UtcToLocal(utc);
}

// Gives the stamp twice: utc seconds for ordering, since local time can repeat when clocks go
// back, and local time for comparing with the store. On false, neither may be used.
bool CImageToFileAlg::SlotStamp(CRawDisk& disk, int64_t index, int64_t& utc, System::TDateTime& local) {
    uint8_t b[7];
    ReadFile(disk, b, static_cast<uint64_t>(kSector) + static_cast<uint64_t>(index) * kSlot, 7, false);
    if (!DeviceFiles::FieldsToSeconds(2000 + b[1], b[2], b[3], b[4], b[5], b[6], utc)) return false;
    local = m_Clock->UtcToLocal(utc);
    return true;
}

System::TDateTime CImageToFileAlg::DateFromRec(CRawDisk& disk, const int64_t index) {
    CData2 d;
    ReadFile(disk, d.Bytes, static_cast<uint64_t>(kSector) + static_cast<uint64_t>(index) * kSlot, 31, false);
    return ProcessTime(d);
}

// Later than the newest stored time is always wanted; anything else only if its second is not
// among the stored ones. The binary search needs m_StoredSeconds sorted, and whole seconds avoid
// comparing fractional dates.
bool CImageToFileAlg::IsSelected(const System::TDateTime& local) const {
    if (local.Val > m_After.Val) return true;
    return !std::binary_search(m_StoredSeconds.begin(), m_StoredSeconds.end(), DeviceFiles::WholeSeconds(local));
}

bool CImageToFileAlg::ReadTimeStamps(CRawDisk& disk, const System::TDateTime& after) {
    if (!SendNotify(4, "поиск границ записи")) return false;
    m_After = after;
    m_Runs.clear();
    m_StoredSeconds.clear();
    double oldest = after.Val;
    bool haveOld = false;
    if (FindLastRec(disk) >= 0) {
        int64_t lastKey = 0;
        bool inRun = false;
        for (int64_t i = 0; i <= m_LastRec; ++i) {
            // Maps the scan onto positions 5 to 105: with four slots the first reports 30 and the
            // last 105. Writing takes over from there.
            if (!SendNotify(static_cast<int>((i * 100 + 100) / (m_LastRec + 1) + 5), "чтение флэш-карты")) return false;
            int64_t key;
            System::TDateTime t;
            if (!SlotStamp(disk, i, key, t) || t.Val <= 0) {
                // An unreadable stamp ends the run, so that a run never contains a slot the merge
                // cannot place in time.
                inRun = false;
                continue;
            }
            if (t.Val <= after.Val) {
                haveOld = true;
                oldest = std::min(oldest, t.Val);
            }
            // Stamps must rise strictly within a run. Keys 10, 20, 20, 30, bad, 40 give the runs
            // 0..1, 2..3 and 5..5.
            if (inRun && key > lastKey)
                m_Runs.back().Last = i;
            else
                m_Runs.push_back({i, i});
            inRun = true;
            lastKey = key;
        }
    }
    if (haveOld && m_Store) {
        // Asks only for the span the card's older records cover. m_Id must already be set, as it
        // names the tracker to the store.
        for (const System::TDateTime& t : m_Store->StoredTimes(std::to_string(m_Id), oldest, after))
            m_StoredSeconds.push_back(DeviceFiles::WholeSeconds(t));
        std::sort(m_StoredSeconds.begin(), m_StoredSeconds.end());
    } else if (haveOld) {
        // Nothing tells which older records are stored: keep to the newest stored time.
        m_StoredSeconds.clear();
        m_After = after;
    }
    return true;
}

// Merges the runs through a heap holding at most one head per run, so memory grows with the runs
// and not with the records. Needs m_Runs from ReadTimeStamps; returns false as soon as fn does.
template <class F>
bool CImageToFileAlg::ForEachInWriteOrder(CRawDisk& disk, F&& fn) {
    struct CHead {
        int64_t Key;
        int64_t Slot;
        size_t Run;
        // At equal keys the higher slot counts as smaller, which brings it to the top of the
        // min-heap first.
        bool operator>(const CHead& o) const { return Key != o.Key ? Key > o.Key : Slot < o.Slot; }
    };
    std::priority_queue<CHead, std::vector<CHead>, std::greater<CHead>> heads;
    auto push = [&](size_t run, int64_t slot) {
        int64_t key;
        System::TDateTime t;
        if (slot <= m_Runs[run].Last && SlotStamp(disk, slot, key, t)) heads.push({key, slot, run});
    };
    for (size_t r = 0; r < m_Runs.size(); ++r) push(r, m_Runs[r].First);
    while (!heads.empty()) {
        const CHead top = heads.top();
        heads.pop();
        // Duplicates can only be heads of other runs, because keys rise strictly within a run;
        // each dropped head must still be replaced by its successor.
        push(top.Run, top.Slot + 1);
        // Equal stamps: the later slot (popped first) wins, the others are dropped.
        while (!heads.empty() && heads.top().Key == top.Key) {
            const CHead dup = heads.top();
            heads.pop();
            push(dup.Run, dup.Slot + 1);
        }
        System::TDateTime t = m_Clock->UtcToLocal(top.Key);
        if (!IsSelected(t)) continue;
        if (!fn(top.Slot)) return false;
    }
    return true;
}

// Call ReadTimeStamps first. Unlike the merge itself, the list grows with the number of records.
std::vector<int64_t> CImageToFileAlg::RecordsInWriteOrder(CRawDisk& disk) {
    std::vector<int64_t> out;
    ForEachInWriteOrder(disk, [&](int64_t slot) {
        out.push_back(slot);
        return true;
    });
    return out;
}

// Halving searches over card data may meet any bytes: a bound on their steps keeps a damaged
// card from holding them forever.
constexpr int kMaxSearchSteps = 4096;

int64_t CImageToFileAlg::FindMax(CRawDisk& disk) {
    FindLastRec(disk);
    m_MaxRec = m_LastRec;
    if (m_LastRec < 0) {
        m_MaxDate = 0;
        return m_MaxRec;
    }
    const double first = DateFromRec(disk, 0), last = DateFromRec(disk, m_LastRec);
    // Rising from first to last slot means the area has not wrapped, so the last slot is the
    // newest.
    if (first < last) {
        m_MaxDate = last;
        return m_MaxRec;
    }
    int64_t pos = 0, step = m_LastRec, bestPos = 0;
    double best = first;
    // For dates 50, 60, 10, 20 the probes are 0, 3, 1, 3, 2, 1; slot 1 is taken because step is 1
    // and slot 2 is older. A single record starts with step 0 and skips the loop.
    for (int n = 0; n < kMaxSearchSteps && step > 0 && pos >= 0 && pos <= m_LastRec; ++n) {
        const double t = DateFromRec(disk, pos);
        if (t < first && t < best) {
            step = (step + 1) / 2;
            pos -= step;
        } else if (t >= best) {
            best = t;
            bestPos = pos;
            if (pos < m_LastRec && step == 1 && t > DateFromRec(disk, pos + 1)) break;
            pos += step;
        } else {
            step /= 2;
            pos -= step;
        }
    }
    m_MaxRec = bestPos;
    m_MaxDate = best;
    return m_MaxRec;
}

CImageToFileAlg::CFound CImageToFileAlg::FindInIncremental(CRawDisk& disk, const System::TDateTime& date,
                                                           const int64_t from, const int64_t to) {
    CFound result;
    result.Time = 0;
    int64_t pos = from, step = to - from;
    // For dates 10, 20, 30, 40 and date 20 over slots 0..3, the probes are 0, 3, 1, 3, 2, 1 and
    // the result is slot 2. An empty range, or one with nothing later, leaves Index at -1.
    for (int n = 0; n < kMaxSearchSteps && step > 0; ++n) {
        pos = std::clamp<int64_t>(pos, from, to - 1);
        const System::TDateTime t = DateFromRec(disk, pos);
        if (t.Val <= date.Val) {
            if (pos == to - 1) break;
            pos += step;
            if (step == 1) break;
        } else {
            result = {t, pos};
            if (pos == from) break;
            step = (step + 1) / 2;
            pos -= step;
        }
    }
    // Dates count in days, so this is half a millisecond: a slot that close is the same moment
    // apart from rounding, and the next one is taken.
    if (result.Index >= 0 && std::fabs(result.Time.Val - date.Val) < 0.0005 / 86400.0) {
        if (result.Index + 1 < to)
            result = {DateFromRec(disk, result.Index + 1), result.Index + 1};
        else
            result = {0, -1};
    }
    return result;
}

// Needs FindMax first, which sets both m_MaxRec and m_LastRec.
int64_t CImageToFileAlg::FindFrom(CRawDisk& disk, const System::TDateTime& date) {
    const CFound r1 = FindInIncremental(disk, date, 0, m_MaxRec + 1);
    if (m_MaxRec >= m_LastRec) return r1.Index;
    const CFound r2 = FindInIncremental(disk, date, m_MaxRec + 1, m_LastRec);
    return r2.Index >= 0 && r1.Time.Val > r2.Time.Val ? r2.Index : r1.Index;
}

std::string CImageToFileAlg::WriteHeader(const int id) const {
    const char* prefix = m_Version == 1                     ? "TVK04_"
                         : m_Version == 2 || m_Version == 3 ? "TVK06_"
                         : m_Version == 77                  ? "TVK07_"
                                                            : nullptr;
    if (!prefix) return {};
    char buf[40];
    // Identifier 42 on a version 1 card gives TVK04_000042____, 16 bytes; FindId reads at most six
    // characters, so the width holds.
    std::snprintf(buf, sizeof buf, "%s%06d____", prefix, id);
    return buf;
}

std::string CImageToFileAlg::MakeTempFileName() const {
    std::string folder = m_TempFolder;
    if (folder.empty()) {
        const char* env = std::getenv("TMPDIR");
        folder = env && *env ? env : "/tmp";
    }
    std::string pattern = folder + "/tvkXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    // mkstemp fills in the pattern in place, hence the writable, zero-terminated copy. It also
    // creates the file, which reserves the name until ConvertToData reopens it.
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) throw System::Exception("Cannot create file \"" + pattern + "\". " + std::strerror(errno));
    if (::close(fd) != 0) Log::WriteToLog("[CImageToFileAlg::MakeTempFileName]: %s", std::strerror(errno));
    return buf.data();
}

std::string CImageToFileAlg::ConvertToData(const std::string& drive) {
    std::string name;
    try {
        if (!SendNotify(1, "открытие файла")) {
            SendNotify(115, "завершение работы");
            return name;
        }
        CRawDisk disk;
        if (!disk.Open(drive)) RaiseOpenError(drive);
        ReadSize(disk);
        if (!SendNotify(2, "проверка версии")) {
            SendNotify(115, "завершение работы");
            return name;
        }
        ReadVersion(disk);
        if (!SendNotify(3, "распознавание устройства")) {
            SendNotify(115, "завершение работы");
            return name;
        }
        m_Id = FindId(disk);
        if (m_Id == 0) {
            SystemHelper::SkipNextTrap();
            Except::RaiseError("Неизвестный формат данных", "", -1);
        }
        const System::TDateTime after = LastMeasureDate(m_Id);
        if (!ReadTimeStamps(disk, after)) {
            SendNotify(115, "завершение работы");
            return name;
        }
        name = MakeTempFileName();
        Log::WriteToLog("Запись данных с флэш-карты в %s", name.c_str());
        std::unique_ptr<FILE, CFileCloser> file(std::fopen(name.c_str(), "wb"));
        if (!file) RaiseOpenError(name);
        if (SendNotify(105, "запись в файл")) {
            const std::string header = WriteHeader(m_Id);
            bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
            int64_t candidates = 0;
            // Counts slots before selection and duplicate removal, so it is an upper bound that
            // keeps the progress below 115.
            for (const CRun& r : m_Runs) candidates += r.Last - r.First + 1;
            const int size = RecordSize();
            int64_t k = 0;
            ForEachInWriteOrder(disk, [&](int64_t slot) {
                if (!SendNotify(static_cast<int>(k * 10 / std::max<int64_t>(candidates, 1) + 105), "запись в файл"))
                    return false;
                uint8_t rec[31];
                // One byte more than the record, because slot byte 0 is read too and then left out
                // of the file.
                ReadFile(disk, rec, static_cast<uint64_t>(kSector) + static_cast<uint64_t>(slot) * kSlot, size + 1,
                         false);
                ok = ok && std::fwrite(rec + 1, 1, size, file.get()) == static_cast<size_t>(size);
                ++k;
                return true;
            });
            if (!ok) throw System::Exception("Ошибка записи в файл " + name + ": " + std::strerror(errno));
        }
        // Closing flushes buffered data, so a full disk may only show here. Ownership is released
        // first, or the deleter would close the file again.
        FILE* raw = file.release();
        if (std::fclose(raw) != 0)
            throw System::Exception("Ошибка записи в файл " + name + ": " + std::strerror(errno));
    } catch (const Except::CException&) {
        SendNotify(115, "ошибка при чтении данных");
        RemoveUnfinished(name);
        SystemHelper::WriteTrap("CImageToFileAlg::ConvertToData");
        throw;
    } catch (...) {
        RemoveUnfinished(name);
        // An error nobody announced leaves a trap report; it goes on to the caller either way.
        SystemHelper::WriteTrap("CImageToFileAlg::ConvertToData");
        throw;
    }
    SendNotify(115, "завершение работы");
    return name;
}

}  // namespace Alg
