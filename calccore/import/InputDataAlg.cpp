#include "calccore/import/InputDataAlg.h"

#include "calccore/devicefiles/DamagedFile.h"
#include "calccore/devicefiles/FileHeader.h"
#include "calccore/devicefiles/QuarantineFolder.h"
#include "calccore/devicefiles/RecordSink.h"
#include "calccore/devicefiles/TorvelTracker.h"
#include "calccore/devicefiles/Tr102.h"
#include "calccore/devicefiles/Tvk01Reader.h"
#include "calccore/devicefiles/Tvk03Parser.h"
#include "calccore/devicefiles/Tvk04Parser.h"
#include "calccore/devicefiles/Tvk05Parser.h"
#include "calccore/devicefiles/TvkParser.h"
#include "calccore/import/BackupAlg.h"
#include "calccore/import/BlockBytes.h"
#include "calccore/import/FileLoaderImport.h"
#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataParams.h"
#include "calccore/import/StoredSeries.h"
#include "domain/cars/Car.h"
#include "domain/cars/CarsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/system/Exception.h"

#include <fmt/format.h>
#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <istream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <thread>

namespace Alg {

namespace {

constexpr double kNoDate = DeviceFiles::kNoDate;
constexpr double kFarDate = DeviceFiles::kFarDate;
constexpr int kMaxBatchBlocks = 500;
constexpr unsigned kMaxBatchBytes = 0x400000;

// Enough for every header, the TR-102 one with its long device number included.
constexpr std::size_t kHeadBytes = 64;

// The engine's own error with one of the codes.
bool HasEngineCode(const std::exception& e, std::initializer_list<int> codes) {
    const auto* ib = dynamic_cast<const EIBError*>(&e);
    if (!ib) return false;
    for (int code : codes)
        if (ib->IBErrorCode() == code ||
            std::find(ib->ErrorCodes().begin(), ib->ErrorCodes().end(), code) != ib->ErrorCodes().end())
            return true;
    return false;
}

// The engine refused a write because another transaction holds or changed the row. Two first
// imports of a car both making its lock row: the second meets the first one's row, a key
// violation of the import's own lock table that only the import knows for a conflict.
bool IsUpdateConflict(const std::exception& e) {
    if (Except::HandledKind(e) == Except::EHandledKind::UpdateConflict) return true;
    const char* text = e.what();
    return HasEngineCode(e, {isc_unique_key_violation, isc_no_dup}) && text &&
           std::string(text).find("PK_IMPORTNEWDEVICES") != std::string::npos;
}

std::string CarLockKey(int carId) {
    return "car:" + std::to_string(carId);
}

// The database could not write (a full or failing disk): no file's content is to blame.
bool IsWriteFailure(const std::exception& e) {
    return Except::HandledKind(e) == Except::EHandledKind::DiskFull || HasEngineCode(e, {isc_io_error});
}

// The link to the database server is gone (the server stopped, restarts, the network failed),
// also where the system's own words wrap the engine's error: the batch was rolled back with
// it, and the next connection reconnects.
bool IsLinkLost(const std::exception& e) {
    return Except::HandledKind(e) == Except::EHandledKind::LinkLost;
}

// For a log line: the error record's parts ("description\rdetail") stay apart.
std::string ErrorText(const std::exception& e) {
    const char* text = e.what();
    return text ? Except::LogText(text) : "";
}

// The blocks' names as the error lines give them: "a, b, c".
std::string BlockNames(const std::list<CDataBlock>& blocks) {
    std::string names;
    for (const CDataBlock& block : blocks) names += (names.empty() ? "" : ", ") + block.BlockName();
    return names;
}

}  // namespace

CInputDataAlg::CInputDataAlg(const bool keepSourceFiles)
    : m_CurTime(kNoDate),
      m_LoadFrom(kFarDate),
      m_LoadTo(kNoDate),
      m_KeepSourceFiles(keepSourceFiles),
      m_Sink(std::make_unique<DeviceFiles::CRecordSink>()) {
    SetWaitChangeAddressForPackets(false);
}

CInputDataAlg::~CInputDataAlg() {
    if (m_Packets.empty()) return;
    // The observer of the last call may be gone by now: this flush reports to nobody, and the
    // blocks it finishes or fails go to the trace log instead.
    try {
        const std::list<CDataBlock> loaded = FlushPackets(nullptr, nullptr, nullptr, true);
        for (const CDataBlock& block : loaded)
            Log::WriteToLog("[%s,%d]: Загружен файл %s", "CInputDataAlg::~CInputDataAlg", 225,
                            block.BlockName().c_str());
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s,%d]: Exception %s", "CInputDataAlg::~CInputDataAlg", 225, ErrorText(e).c_str());
        Log::WriteToLog("[%s,%d]: Не загружен файл %s", "CInputDataAlg::~CInputDataAlg", 225,
                        m_BadFile.BlockName().c_str());
    } catch (...) {
        Log::WriteToLog("[%s,%d]: Exception %s", "CInputDataAlg::~CInputDataAlg", 225, "unknown");
    }
}

void CInputDataAlg::Report(int position, const std::string& step, int total) {
    if (m_Observer) m_Observer->OnStep(position, step, total, &m_Abort);
}

void CInputDataAlg::SetTimeScheme(TimeScheme::CTimeScheme* scheme) {
    m_TimeScheme.reset(scheme);
}

bool CInputDataAlg::ReadFromFile(const std::string& file, IImportObserver* observer, Torvel::CTorvel* device,
                                 std::string* carName, const bool moreFollow) {
    CDataBlock block;
    block.SetBlockFile(file);
    return ReadFromBlock(block, observer, device, carName, moreFollow);
}

bool CInputDataAlg::ReadFromBlock(const CDataBlock& block, IImportObserver* observer, Torvel::CTorvel* device,
                                  std::string* carName, const bool moreFollow) {
    m_FlushNow = !moreFollow;
    try {
        ReadPackets(block, observer, device, carName);
    } catch (...) {
        // An error nobody announced leaves a trap report; it goes on to the caller either way.
        SystemHelper::WriteTrap("CInputDataAlg::ReadFromBlock");
        throw;
    }
    return !m_Abort;
}

void CInputDataAlg::ReadPackets(const CDataBlock& block, IImportObserver* observer, Torvel::CTorvel* device,
                                std::string* carName) {
    std::list<CDataBlock> loaded;
    const std::string name = block.BlockName();
    BeginCall(observer);
    Report(0, "Подготовка данных", 1);
    m_CurrentBlock = block;
    m_ClosedOut.clear();
    m_PartlyOut.clear();
    if (!m_Abort) {
        try {
            if (carName) m_CarName = *carName;
            // The header alone decides; the body is read when the batch is written.
            std::size_t blockSize = 0;
            const std::vector<unsigned char> head = CBlockBytes::HeadOf(block, kHeadBytes, &blockSize);
            DeviceFiles::CFileHeader header = DeviceFiles::ReadFileHeader(head, name);
            header.Size = blockSize;
            m_FileOffsets[name] = static_cast<int>(header.DataOffset);
            if (header.Type == DeviceFiles::packetEmpty && header.Size > 0) {
                // Bytes without a header are no empty file: they are kept aside, not deleted.
                Log::WriteToLog("Файл %s без заголовка (первый байт 0) отложен, данные не загружены", name.c_str());
                m_Rejected.emplace_back(block, "Файл без заголовка (первый байт 0), данные не распознаны");
                m_FileOffsets.erase(name);
            } else if (header.Type == DeviceFiles::packetEmpty) {
                Log::WriteToLog("Файл без данных %s", name.c_str());
                m_LoadedFiles.push_back(block);
                m_FileOffsets.erase(name);
            } else if (DeviceFiles::IsWithoutData(header.Type, header.Size)) {
                Log::WriteToLog("Файл без данных %s для устройства %s", name.c_str(), header.DeviceNum.c_str());
                m_LoadedFiles.push_back(block);
                m_FileOffsets.erase(name);
            } else {
                const int size = static_cast<int>(header.Size);
                if (IsNeedFlushing(header.Type, header.DeviceNum, size))
                    loaded = FlushBatch(observer, device, carName, false);
                m_CurrentBlock = block;
                // A broken flush keeps its batch: a block joining it would be written with it,
                // as the data of its own tracker. It is left to the caller, neither held nor loaded.
                if (!m_Abort && !AddToPackets(block, header.Type, header.DeviceNum, static_cast<unsigned>(size)))
                    loaded.splice(loaded.end(), FlushBatch(observer, device, carName, false));
                if (!m_Abort && loaded.size() >= 2) {
                    const auto among = [&](const std::set<std::string>& names) {
                        return static_cast<int>(std::count_if(loaded.begin(), loaded.end(), [&](const CDataBlock& b) {
                            return names.count(b.BlockName()) > 0;
                        }));
                    };
                    const int closedOut = among(m_ClosedOut), partly = among(m_PartlyOut);
                    const int whole = static_cast<int>(loaded.size()) - closedOut - partly;
                    std::string line = fmt::format(
                        "Пакетная загрузка данных завершена успешно. Полностью загружено {} файлов. В буфере {} файлов",
                        whole, m_Packets.size());
                    if (partly > 0)
                        line += fmt::format(". Частично загружено {} файлов: часть их точек приходится на архивные дни",
                                            partly);
                    if (closedOut > 0)
                        line += fmt::format(". Не загружено {} файлов: все их точки приходятся на архивные дни", closedOut);
                    if (partly + closedOut > 0)
                        line += "; чтобы загрузить их, перенесите эти дни из архива и загрузите файлы снова";
                    Log::WriteToLog("%s", line.c_str());
                }
            }
        } catch (const std::exception& e) {
            if (!m_FailedOutsideContent) RemoveBadFromPacketsList(m_CurrentBlock);
            // A header no reader knows: the file is set aside at once, as a damaged one is.
            const auto* damaged = dynamic_cast<const DeviceFiles::EDamagedFile*>(&e);
            if (damaged && std::none_of(m_Rejected.begin(), m_Rejected.end(), [&](const auto& r) {
                    return r.first.BlockName() == m_CurrentBlock.BlockName();
                }))
                m_Rejected.emplace_back(m_CurrentBlock, damaged->Reason());
            if (!m_WaitRepeated)
                Log::WriteToLog("[%s,%d][E]: Ошибка при загрузке файла %s: %s", "CInputDataAlg::ReadPackets", 320,
                                FailedNames().c_str(), ErrorText(e).c_str());
            Report(1, "Ошибка при вставке", 1);
            throw;
        }
    }
    Report(2, "Завершение работы", 2);
    // A stop that came once the file's batch was committed broke nothing off: the file is stored.
    const bool stored = std::any_of(m_LoadedFiles.begin(), m_LoadedFiles.end(),
                                    [&](const CDataBlock& loaded) { return loaded.BlockName() == name; });
    if (m_Abort && !stored)
        Log::WriteToLog("Загрузка данных из файла %s прервана пользователем. В буфере осталось %d незагруженных файлов",
                        name.c_str(), static_cast<int>(m_Packets.size()));
}

std::string CInputDataAlg::FailedNames() const {
    // A batch let go whole failed as a batch, whichever block was in hand (the next tracker's,
    // or the first of the batch before its write began).
    return m_FailedOutsideContent && !m_WaitingFiles.empty() ? BlockNames(m_WaitingFiles) : m_CurrentBlock.BlockName();
}

void CInputDataAlg::BeginCall(IImportObserver* observer) {
    m_Position = 0;
    m_Observer = observer;
    // Each call asks anew: an abort of an earlier call does not stop this one.
    m_Abort = false;
    m_BadFile = CDataBlock::Empty();
    m_LoadedFiles.clear();
    m_Rejected.clear();
    m_FailedOutsideContent = false;
    m_WaitRepeated = false;
    m_WaitingFiles.clear();
}

bool CInputDataAlg::FlushHeld(IImportObserver* observer, Torvel::CTorvel* device, std::string* carName) {
    BeginCall(observer);
    if (m_Packets.empty()) return true;
    m_CurrentBlock = m_Packets.front();
    try {
        FlushBatch(observer, device, carName, true);
    } catch (const std::exception& e) {
        if (!m_FailedOutsideContent) RemoveBadFromPacketsList(m_CurrentBlock);
        Log::WriteToLog("[%s,%d][E]: Ошибка при загрузке файла %s: %s", "CInputDataAlg::FlushHeld", 340,
                        FailedNames().c_str(), ErrorText(e).c_str());
        SystemHelper::WriteTrap("CInputDataAlg::FlushHeld");
        throw;
    } catch (...) {
        SystemHelper::WriteTrap("CInputDataAlg::FlushHeld");
        throw;
    }
    return !m_Abort;
}

bool CInputDataAlg::IsNeedFlushing(const enuPacket type, const std::string& deviceNum, const int size) {
    if (m_WaitAddress.empty()) {
        m_WaitAddress = deviceNum;
        m_WaitCount = 0;
    }
    bool single = false;
    if (m_WaitCount < kMaxBatchBlocks && m_WaitAddress == deviceNum) {
        single = true;
        ++m_WaitCount;
    } else {
        m_WaitCount = kMaxBatchBlocks;
    }
    if (m_Packets.empty()) return false;
    return single || m_Packets.size() >= kMaxBatchBlocks || type != m_PacketsType || deviceNum != m_PacketsDeviceNum ||
           static_cast<unsigned long long>(m_PacketsSize) + static_cast<unsigned>(size) > kMaxBatchBytes;
}

bool CInputDataAlg::AddToPackets(const CDataBlock& block, const enuPacket type, const std::string deviceNum,
                                 const unsigned size) {
    const bool keep = !m_FlushNow && type == DeviceFiles::packetTVK06 && size <= kMaxBatchBytes - 1;
    m_Packets.push_back(block);
    m_PacketsType = type;
    m_PacketsDeviceNum = deviceNum;
    m_PacketsSize += size;
    if (keep || m_Packets.size() > 1)
        Log::WriteToLog("Добавление файла %s к пакетной обработке. В буфере %d пакетов", block.BlockName().c_str(),
                        static_cast<int>(m_Packets.size()));
    return keep;
}

void CInputDataAlg::SetWaitChangeAddressForPackets(bool wait) {
    if (wait) {
        m_WaitAddress.clear();
        m_WaitCount = 0;
    } else {
        m_WaitAddress = "do packet";
        m_WaitCount = kMaxBatchBlocks;
    }
}

void CInputDataAlg::RemoveBadFromPacketsList(const CDataBlock& block) {
    ForgetHeld(block);
    m_BadFile = block;
}

void CInputDataAlg::ForgetHeld(const CDataBlock& block) {
    m_Packets.remove(block);
    m_PacketResults.erase(block.BlockName());
    m_FileOffsets.erase(block.BlockName());
}

void CInputDataAlg::Clear() {
    m_Events.clear();
    m_Data.clear();
    m_Engine = false;
    m_LoadFrom = kFarDate;
    m_LoadTo = kNoDate;
    m_Total = 1;
    m_Interval = 0;
    m_IntervalSecs = 0;
    m_Sink->Clear();
    m_Stored.reset();
    m_WrittenSeries.clear();
    m_ReImport = false;
    m_Abort = false;
    m_OwnTimes.clear();
    m_OwnTimesKnown = false;
}

void CInputDataAlg::SetGasStationMode(bool on) {
    if (m_Device.IsGasStation() == on) return;
    if (on)
        m_Device.SetGasStationOn();
    else
        m_Device.SetGasStationOff();
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    Torvel::CTorvelsRef::WriteParams(m_Device, *transaction);
    transaction->Commit();
}

namespace {

// A bad-date packet kept beside the program goes to support too ("BadDatePacket.bad", the
// buffer form), once: a later read of the same file finds the copy and sends nothing. One the
// folder cannot take is sent all the same.
class CReportedQuarantine : public DeviceFiles::IQuarantine {
public:
    void Keep(const std::string& name, std::span<const uint8_t> bytes) override {
        bool kept = true;
        try {
            kept = DeviceFiles::CQuarantineFolder::Default().KeepNew(name, bytes);
        } catch (...) {
            Send(name, bytes);
            throw;
        }
        if (kept) Send(name, bytes);
    }

private:
    static void Send(const std::string& name, std::span<const uint8_t> bytes) {
        bytes = bytes.first(std::min(bytes.size(), DeviceFiles::CQuarantineFolder::kKeepLimit));
        FileLoader::CFaultPackReporter().SendText(name, std::string(bytes.begin(), bytes.end()));
    }
};

}  // namespace

void CInputDataAlg::ReadBatch(enuPacket type, bool shortRecords,
                              const std::vector<std::span<const unsigned char>>& bytes) {
    // Settings read once and the tables kept as they are: the readers ask for them per point.
    DeviceFiles::CTorvelTracker tracker(m_Device);
    m_Stored = std::make_unique<CStoredSeries>(m_Closed);
    CStoredSeries& stored = *m_Stored;
    CInputDataParams params;
    params.RestoreState(Config::CConfigMgr::Instance().CarParams(m_Device.CarId(), CInputDataParams::kBase));
    DeviceFiles::CReaderContext context;
    context.Tracker = &tracker;
    context.Stored = &stored;
    // Packets with impossible dates are kept locally for inspection and sent to support.
    static CReportedQuarantine reported;
    context.Quarantine = &reported;
    context.Hours = params.m_Hours;
    auto body = [](std::span<const unsigned char> b) {
        return b.subspan(std::min(b.size(), DeviceFiles::kDataOffset));
    };
    switch (type) {
        case DeviceFiles::packetQDR02:
        case DeviceFiles::packetTVK02:
        case DeviceFiles::packetTVK01: {
            struct CTrackerGuard {
                DeviceFiles::CRecordSink& Sink;
                ~CTrackerGuard() { Sink.SetTracker(nullptr); }
            } guard{*m_Sink};
            m_Sink->SetTracker(&tracker);
            for (const auto& b : bytes) {
                if (type == DeviceFiles::packetTVK01)
                    Tvk01::CTvk01Reader(*m_Sink).ProcessTVK01(body(b));
                else
                    DeviceFiles::ProcessQDR02(*m_Sink, body(b), type == DeviceFiles::packetTVK02);
            }
            m_Data.splice(m_Data.end(), m_Sink->m_Data);
            m_Events.splice(m_Events.end(), m_Sink->m_Events);
            m_CurTime = m_Sink->m_CurTime;
            if (type != DeviceFiles::packetTVK01) SetGasStationMode(type == DeviceFiles::packetTVK02);
            break;
        }
        case DeviceFiles::packetTVK03:
            for (const auto& b : bytes) Tvk03::CTvk03Parser(context).Process(b, m_Data, m_Events);
            break;
        case DeviceFiles::packetTVK04: {
            // Older trackers send TVK06 records under the TVK04 prefix; those carry the tanker
            // sensor kind as well.
            std::optional<bool> tanker;
            for (const auto& b : bytes) {
                const size_t before = m_Data.size();
                if (DeviceFiles::Tvk04FileHoldsTvk06Records(b)) {
                    Tvk06::CTvk06Parser parser(context);
                    parser.Process(b, m_Data, m_Events, false);
                    if (m_Data.size() != before) tanker = parser.IsGasStation();
                } else {
                    Tvk04::CTvk04Parser(context).Process(b, m_Data, m_Events);
                }
            }
            if (tanker) SetGasStationMode(*tanker);
            break;
        }
        case DeviceFiles::packetTR102:
            for (const auto& b : bytes) Tr102::ParseTR102Text(body(b), context, m_Data, m_Events);
            break;
        case DeviceFiles::packetTVK05: {
            // The mode follows the last file that gave points.
            std::optional<bool> tanker;
            for (const auto& b : bytes) {
                Tvk05::CTvk05Parser parser;
                TPoints points;
                TEvents events;
                parser.Process(body(b), tracker, points, events);
                if (!points.empty()) tanker = parser.IsGasStation();
                m_Data.splice(m_Data.end(), points);
                m_Events.splice(m_Events.end(), events);
            }
            if (tanker) SetGasStationMode(*tanker);
            break;
        }
        case DeviceFiles::packetTVK06:
        case DeviceFiles::packetTVK07: {
            std::vector<DeviceFiles::CNamedBlock> blocks;
            auto it = m_Packets.begin();
            for (const auto& b : bytes) blocks.push_back({(it++)->BlockName(), std::span<const uint8_t>(b)});
            // One block or many, each block's newest accepted point names its backup copy (the
            // parser's MaxDate is the upper bound of accepted dates, not a data time).
            bool tanker = false;
            auto run = [&](auto& parser) {
                for (const auto& [name, t] : parser.ProcessPackets(blocks, m_Data, m_Events, shortRecords))
                    m_PacketResults[name] = t;
                for (const auto& [name, count] : parser.ClosedMoments()) m_ClosedMoments[name] += count;
                for (const auto& [name, count] : parser.Moments()) m_FileMoments[name] += count;
                for (const auto& [key, entry] : parser.Cache())
                    if (entry.m_Stored < 0) m_OwnTimes.push_back(entry.m_Time.Val);
                std::sort(m_OwnTimes.begin(), m_OwnTimes.end());
                m_OwnTimesKnown = true;
                tanker = parser.IsGasStation();
            };
            try {
                if (type == DeviceFiles::packetTVK06) {
                    Tvk06::CTvk06Parser parser(context);
                    run(parser);
                } else {
                    Tvk07::CTvk07Parser parser(context);
                    run(parser);
                }
            } catch (const std::exception& e) {
                // Name the block that failed: the first one that fails when read alone. A lost
                // link, a refused login or another expected error met while the stored series was
                // read is no block's fault: the batch's error goes on as it is.
                const auto readAlone = [&](auto& parser, const DeviceFiles::CNamedBlock& block) {
                    parser.Init();
                    parser.ReadFromFile(block.Bytes, block.Name, shortRecords);
                };
                for (size_t i = 0; Except::HandledKind(e) == Except::EHandledKind::None && blocks.size() > 1 &&
                                   i < blocks.size();
                     ++i) {
                    try {
                        if (type == DeviceFiles::packetTVK06) {
                            Tvk06::CTvk06Parser parser(context);
                            readAlone(parser, blocks[i]);
                        } else {
                            Tvk07::CTvk07Parser parser(context);
                            readAlone(parser, blocks[i]);
                        }
                    } catch (const DeviceFiles::EDamagedFile&) {
                        // Ends here: the batch's own error goes on below.
                        DeviceFiles::SettleDamaged("CInputDataAlg::ReadBatch");
                        m_CurrentBlock = *std::next(m_Packets.begin(), static_cast<long>(i));
                        break;
                    } catch (const std::exception&) {
                        m_CurrentBlock = *std::next(m_Packets.begin(), static_cast<long>(i));
                        break;
                    }
                }
                throw;
            }
            // Outside the search above: a failing update of the tracker names no block.
            if (!m_Data.empty()) SetGasStationMode(tanker);
            break;
        }
        default:
            break;
    }
}

std::list<CDataBlock> CInputDataAlg::FlushPackets(IImportObserver* observer, Torvel::CTorvel* device,
                                                  std::string* carName, const bool reportEnd) {
    try {
        return FlushBatch(observer, device, carName, reportEnd);
    } catch (...) {
        SystemHelper::WriteTrap("CInputDataAlg::FlushPackets");
        throw;
    }
}

std::list<CDataBlock> CInputDataAlg::FlushBatch(IImportObserver* observer, Torvel::CTorvel* device,
                                                std::string* carName, const bool reportEnd) {
    // Another import (thread or program) writing the same car's rows makes the engine refuse
    // one of the two: the refused batch was rolled back as a whole and is read and written
    // again, a bounded number of times, instead of failing its files.
    m_FailedOutsideContent = false;
    m_WaitingFiles.clear();
    std::mt19937 jitter(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr)));
    for (int attempt = 1;; ++attempt) {
        m_MayRetryConflict = attempt < kConflictAttempts;
        try {
            return FlushPacketsOnce(observer, device, carName, reportEnd);
        } catch (const CConflictRetry&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt + jitter() % 200));
        }
    }
}

std::list<CDataBlock> CInputDataAlg::FlushPacketsOnce(IImportObserver* observer, Torvel::CTorvel* device,
                                                      std::string* carName, const bool reportEnd) {
    std::list<CDataBlock> result;
    if (m_Packets.empty()) {
        Log::WriteToLog("[%s,%d]: Нет файлов для загрузки", "CInputDataAlg::FlushPackets", 367);
    } else {
        DB::CConnectionPtr connection;
        DB::CTransactionPtr transaction;
        try {
            connection = DB::CConnectionPool::Instance().Connection();
            transaction = connection->MetaTransaction();
            transaction->Start();
        } catch (const std::exception& e) {
            transaction.reset();
            if (!IsLinkLost(e)) throw;
            // No server: the batch waits whole for a later attempt, as after a lost link below.
            LetBatchWait(e);
            throw;
        }
        m_Position = 0;
        Clear();
        m_WrittenChunks.clear();
        m_Observer = observer;
        m_ToRemove.clear();
        Report(0, "Подготовка данных", 1);
        if (m_Abort) {
            transaction.reset();
        } else {
            bool newCar = false, committed = false;
            try {
                if (carName) m_CarName = *carName;
                enuPacket type = m_PacketsType;
                if (type == DeviceFiles::packetUnknown) {
                    SystemHelper::SkipNextTrap();
                    Except::RaiseError("Ошибка при загрузке файла", "Неизвестный формат файла", -1);
                }
                m_TrackerFormat = type == DeviceFiles::packetTVK01 || type == DeviceFiles::packetTVK03 ||
                                  type == DeviceFiles::packetTVK04 || type == DeviceFiles::packetTR102 ||
                                  type == DeviceFiles::packetTVK06 || type == DeviceFiles::packetTVK07;
                const std::string address = m_PacketsDeviceNum;
                if (!DetectDevice(address, device)) {
                    // Two imports of one unknown device (threads or programs) make one car: the
                    // second waits on the first one's claim and then finds its car.
                    ClaimNewDevice(address);
                    if (!DetectDevice(address, nullptr)) {
                        AddCar(address, "");
                        newCar = true;
                    }
                    if (!DetectDevice(address, nullptr)) {
                        char text[100];
                        std::snprintf(text, sizeof text, "Неизвестное устройство с адресом %s", address.c_str());
                        SystemHelper::SkipNextTrap();
                        Except::RaiseError(text, "", -1);
                    }
                }
                // Imports of one car (threads or programs) write one after the other: a second
                // one waits here for the first one's commit, meets an update conflict and is run
                // again on what the first stored (two writers would both add the same points).
                // The lock is a row of the import's own table ("car:<id>", never a tracker's
                // address), so that nobody editing the car waits for an import.
                {
                    TIBSQL lock(transaction->IBTransaction());
                    lock.SetSQL(
                        "update or insert into ImportNewDevices (Address) values (:Address) matching (Address)");
                    lock.ParamByName("Address").SetAsString(CarLockKey(m_Device.CarId()));
                    lock.ExecQuery();
                    lock.Close();
                }
                const std::string identifier = m_Device.Identifier();
                if (m_Packets.size() == 1)
                    Log::WriteToLog("Загрузка данных для устройства %s из файла %s", identifier.c_str(),
                                    m_Packets.front().BlockName().c_str());
                else
                    Log::WriteToLog("Пакетная загрузка данных для устройства %s из %d файлов", identifier.c_str(),
                                    static_cast<int>(m_Packets.size()));
                bool shortRecords = false;
                if (type == DeviceFiles::packetTVK04 && m_Device.FirmwareVersion() >= 35) {
                    shortRecords = true;
                    type = DeviceFiles::packetTVK06;
                    Log::WriteToLog("[%s,%d]: Внимание. Пришёл пакет Tvk04, вместо Tvk06",
                                    "CInputDataAlg::FlushPackets", 447);
                }
                m_TimeScheme = std::make_unique<TimeScheme::CTimeScheme>(m_Device.CarId());
                m_Closed = CArchivedStretches::Load(m_Device.CarId(), m_TimeScheme.get());
                m_ClosedMoments.clear();
                m_OwnTimes.clear();
                m_OwnTimesKnown = false;
                m_FileMoments.clear();
                m_CurrentBlock = m_Packets.front();
                std::vector<CBlockBytes> held;
                std::vector<std::span<const unsigned char>> bytes;
                for (const CDataBlock& block : m_Packets) {
                    m_CurrentBlock = block;
                    held.emplace_back(block);
                    bytes.push_back(held.back().Bytes());
                }
                m_CurrentBlock = m_Packets.front();
                ReadBatch(type, shortRecords, bytes);
                if (!m_Closed.Empty() && type != DeviceFiles::packetTVK06 && type != DeviceFiles::packetTVK07) {
                    // One file per batch of these types: the moments are its own.
                    std::set<double> moments;
                    for (const Device::CDeviceData& p : m_Data)
                        if (m_Closed.Contains(p.Time())) moments.insert(p.Time().Val);
                    if (!moments.empty()) {
                        const std::string& file = m_Packets.front().BlockName();
                        m_ClosedMoments[file] = static_cast<int>(moments.size());
                        std::set<double> all;
                        for (const Device::CDeviceData& p : m_Data) all.insert(p.Time().Val);
                        m_FileMoments[file] = static_cast<int>(all.size());
                    }
                }
                RejectBarrenBlocks(type, bytes);
                if (!m_TrackerFormat || type == DeviceFiles::packetTVK01) AddLimitedEvents();
                CalcDateLimits();
                // Reading the batch's files takes a while with no step reported: a break given
                // meanwhile is answered here, before anything is written.
                Report(0, "Подготовка данных", 1);
                if (!m_Abort) {
                    if (!m_Events.empty() || !m_Data.empty()) {
                        WriteData();
                    } else {
                        if (const int last = LastLiveSession(m_Device.CarId(), kFarDate)) m_SessionId = last;
                    }
                }
                if (!m_Abort) TrimSeries();
                // The batch's raw-file rows go in the same transaction as its points: a stop
                // during their copy returns the batch whole, with nothing of it stored.
                if (!m_Abort) Backup(!(device && device->Identifier() == address), transaction.get());
                if (m_Abort) {
                    transaction.reset();
                } else {
                    transaction->Commit();
                    committed = true;
                    if (device) *device = m_Device;
                    if (carName) *carName = m_CarName;
                }
            } catch (const std::exception& e) {
                transaction.reset();
                TellWrittenChunks(false);
                if (m_MayRetryConflict && !m_Abort && IsUpdateConflict(e)) {
                    Log::WriteToLog(
                        "[%s,%d]: Конфликт обновления при загрузке данных устройства %s, пакет будет "
                        "загружен повторно: %s",
                        "CInputDataAlg::FlushPackets", 599, m_PacketsDeviceNum.c_str(), ErrorText(e).c_str());
                    throw CConflictRetry{};
                }
                if (IsUpdateConflict(e) || IsWriteFailure(e) || IsLinkLost(e)) {
                    // Not the files' fault (a full disk, a lost disk, a writer that kept the car,
                    // a lost server): the batch stays whole for a later attempt.
                    LetBatchWait(e);
                    throw;
                }
                RemoveBadFromPacketsList(m_CurrentBlock);
                if (const auto* damaged = dynamic_cast<const DeviceFiles::EDamagedFile*>(&e))
                    m_Rejected.emplace_back(m_CurrentBlock, damaged->Reason());
                Log::WriteToLog("[%s,%d][E]: Ошибка при загрузке файла %s: %s", "CInputDataAlg::FlushPackets", 599,
                                m_CurrentBlock.BlockName().c_str(), ErrorText(e).c_str());
                Report(1, "Ошибка при вставке", 1);
                throw;
            }
            transaction.reset();
            TellWrittenChunks(committed);
            if (committed) {
                // The batch is in the database: nothing from here on may turn it into a failure.
                m_WaitKind = Except::EHandledKind::None;
                NoticeAfterCommit(newCar);
                for (const CDataBlock& block : m_Packets) {
                    const auto closed = m_ClosedMoments.find(block.BlockName());
                    if (closed == m_ClosedMoments.end() || closed->second == 0) continue;
                    Log::WriteToLog("Файл %s: %d точек данных приходятся на архивные дни и не загружены, архив не изменён. "
                                    "Чтобы загрузить их, перенесите эти дни из архива и загрузите файл снова",
                                    block.BlockName().c_str(), closed->second);
                    const auto all = m_FileMoments.find(block.BlockName());
                    const int of = all != m_FileMoments.end() ? all->second : closed->second;
                    (of == closed->second ? m_ClosedOut : m_PartlyOut).insert(block.BlockName());
                    m_Unloaded.push_back({block.BlockName(), closed->second, of});
                }
                RemoveSourceFiles(m_Packets);
                if (!m_Abort) {
                    if (m_Packets.size() > 1)
                        Log::WriteToLog("Пакетная загрузка данных для устройства %s из %d файлов завершена успешно",
                                        m_Device.Identifier().c_str(), static_cast<int>(m_Packets.size()));
                    else
                        Log::WriteToLog("Загрузка данных для устройства %s из файла %s завершена успешно",
                                        m_Device.Identifier().c_str(), m_CurrentBlock.BlockName().c_str());
                }
                result.swap(m_Packets);
                m_PacketsSize = 0;
                for (const CDataBlock& block : result) {
                    m_LoadedFiles.push_back(block);
                    m_PacketResults.erase(block.BlockName());
                    m_FileOffsets.erase(block.BlockName());
                }
            }
        }
    }
    if (reportEnd) Report(2, "Завершение работы", 2);
    // A batch committed before the stop came is stored, and not said to be interrupted.
    if (m_Abort && result.empty())
        Log::WriteToLog("Пакетная загрузка данных для устройства %s прервана пользователем",
                        m_Device.Identifier().c_str());
    return result;
}

void CInputDataAlg::LetBatchWait(const std::exception& e) {
    // Handled by the caller's wait: no trap file for it. A lost link, an update conflict and a
    // refused write are expected errors and leave none wherever they are caught; a conflict the
    // import alone knows (the lock row's key) is announced.
    if (Except::HandledKind(e) == Except::EHandledKind::None) SystemHelper::SkipNextTrap();
    m_FailedOutsideContent = true;
    m_BadFile = CDataBlock::Empty();
    // The caller keeps them: the queue takes them again after its pause.
    m_WaitingFiles = m_Packets;
    m_Packets.clear();
    m_PacketsSize = 0;
    m_PacketResults.clear();
    m_FileOffsets.clear();
    const Except::EHandledKind kind = Except::HandledKind(e);
    // A full disk stays full from one retry to the next; a link lost again is a new outage,
    // told whole each time.
    m_WaitRepeated = kind == Except::EHandledKind::DiskFull && kind == m_WaitKind;
    m_WaitKind = kind;
    if (!m_WaitRepeated)
        Log::WriteToLog(
            "[%s,%d][E]: Ошибка записи пакета устройства %s, файлы оставлены для повторной "
            "загрузки: %s",
            "CInputDataAlg::FlushPackets", 599, m_PacketsDeviceNum.c_str(), ErrorText(e).c_str());
    Report(1, "Ошибка при вставке", 1);
}

void CInputDataAlg::Backup(const bool readCarName, DB::CTransaction* transaction) {
    if (m_Data.empty() && m_Events.empty()) return;
    Config::CBackupParams params = Config::CConfigMgr::Instance().BackupParams();
    // The source files go only once the batch has committed (RemoveSourceFiles), never here.
    const bool removeSources = params.RemoveAfter && !m_KeepSourceFiles;
    params.RemoveAfter = false;
    if (readCarName) {
        Car::CCarsRef cars(CarId());
        m_CarName = cars.ById(CarId()).Name();
    }
    CBackupAlg backup;
    backup.BeginPackets(&params, transaction, static_cast<int>(m_Packets.size()), CarId());
    m_Position += 1;
    // The car's name is one folder level: separators in it never reach the path.
    std::string carFolder = m_CarName;
    std::replace(carFolder.begin(), carFolder.end(), '/', '_');
    std::replace(carFolder.begin(), carFolder.end(), '\\', '_');
    for (const CDataBlock& block : m_Packets) {
        Report(m_Position, "Копирование файла", m_Total);
        if (m_Abort) break;
        // A failing copy sets this block aside, not the first of the batch.
        m_CurrentBlock = block;
        std::string folder = carFolder;
        System::TDateTime t = 0;
        const auto found = m_PacketResults.find(block.BlockName());
        if (found != m_PacketResults.end()) {
            t = found->second;
        } else {
            for (auto it = m_Data.rbegin(); it != m_Data.rend(); ++it)
                if (it->Id() == 0) {
                    t = it->Time();
                    break;
                }
        }
        if (std::fabs(t.Val) < 0.5 / 86400000.0) t = m_LoadTo;
        if (std::fabs(t.Val) < 0.5 / 86400000.0) {
            if (block.IsDataInFile()) {
                struct stat st {};
                if (::stat(block.BlockName().c_str(), &st) != 0)
                    Except::RaiseError("Ошибка при загрузке файла " + block.BlockName(), std::strerror(errno), -1);
                std::tm local{};
                localtime_r(&st.st_mtime, &local);
                t = Helper::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).Val +
                    Helper::EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0).Val;
            } else {
                t = Helper::Now();
            }
        }
        const Helper::DateTimeParts d = Helper::DecodeDateTime(t);
        char name[40];
        std::snprintf(name, sizeof name, "%02d_%02d_%02d__%02d_%02d_%02d%s", d.Year % 10000, d.Month, d.Day, d.Hour,
                      d.Minute, d.Second, ".tvk");
        if (m_TrackerFormat) {
            char day[16];
            std::snprintf(day, sizeof day, "\\%04d-%02d-%02d", d.Year % 10000, d.Month, d.Day);
            folder += day;
        }
        // With errors ignored a copy may have failed: a source with no copy anywhere stays.
        const bool mayRemove = backup.Backup(block, name, folder, CarId(), t, &params, transaction);
        if (removeSources && mayRemove && block.IsDataInFile()) m_ToRemove.push_back(block.BlockName());
    }
    if (!m_Packets.empty()) m_CurrentBlock = m_Packets.front();
    backup.EndPackets();
}

void CInputDataAlg::Backup(const CDataBlock& block, const System::TDateTime&, const bool readCarName,
                           DB::CTransaction* transaction) {
    if (std::find(m_Packets.begin(), m_Packets.end(), block) == m_Packets.end()) m_Packets.push_back(block);
    Backup(readCarName, transaction);
}

void CInputDataAlg::RejectBarrenBlocks(enuPacket type, const std::vector<std::span<const unsigned char>>& bytes) {
    static const char* const kReason =
        "Файл не дал ни одной точки и ни одного события (нет записей с допустимой датой)";
    auto holdsRecords = [&](size_t size) { return !DeviceFiles::IsWithoutData(type, size); };
    const bool batched = type == DeviceFiles::packetTVK06 || type == DeviceFiles::packetTVK07;
    // The types whose header is 12 bytes: 16 bytes hold one record at most.
    const bool shortHeader = type == DeviceFiles::packetQDR02 || type == DeviceFiles::packetTVK01 ||
                             type == DeviceFiles::packetTVK02 || type == DeviceFiles::packetTVK05;
    auto bytesIt = bytes.begin();
    for (auto it = m_Packets.begin(); it != m_Packets.end(); ++bytesIt) {
        const size_t size = bytesIt != bytes.end() ? bytesIt->size() : 0;
        bool barren = false;
        if (batched) {
            // The newest accepted record of each block: none accepted, nothing of it is stored.
            const auto found = m_PacketResults.find(it->BlockName());
            barren = holdsRecords(size) && (found == m_PacketResults.end() || found->second.Val <= 0);
        } else {
            barren = holdsRecords(size) && m_Data.empty() && m_Events.empty();
        }
        if (shortHeader && size == DeviceFiles::kHeaderSize && m_Data.empty()) {
            // A header with its filler or a lone date record: a file without data, as one of
            // the bare header alone is, and not a damaged one; the date record's event alone
            // is no data either.
            m_Events.clear();
            Log::WriteToLog("Файл без данных %s для устройства %s", it->BlockName().c_str(),
                            m_PacketsDeviceNum.c_str());
            m_LoadedFiles.push_back(*it);
            m_PacketResults.erase(it->BlockName());
            m_FileOffsets.erase(it->BlockName());
            m_PacketsSize -= std::min<unsigned>(m_PacketsSize, static_cast<unsigned>(size));
            it = m_Packets.erase(it);
            continue;
        }
        if (!barren) {
            ++it;
            continue;
        }
        Log::WriteToLog("[%s,%d][E]: %s: %s", "CInputDataAlg::RejectBarrenBlocks", 620, it->BlockName().c_str(),
                        kReason);
        m_Rejected.emplace_back(*it, kReason);
        m_PacketResults.erase(it->BlockName());
        m_FileOffsets.erase(it->BlockName());
        m_PacketsSize -= std::min<unsigned>(m_PacketsSize, static_cast<unsigned>(size));
        it = m_Packets.erase(it);
    }
}

void CInputDataAlg::RemoveSourceFiles(const std::list<CDataBlock>&) {
    for (const std::string& file : m_ToRemove) {
        if (std::remove(file.c_str()) != 0) {
            Log::WriteToLog("[%s,%d][E]: Ошибка при удалении файла: %s (%d)", "CInputDataAlg::RemoveSourceFiles", 610,
                            file.c_str(), errno);
            m_UnremovedFiles.push_back(file);
        }
    }
    m_ToRemove.clear();
}

}  // namespace Alg
