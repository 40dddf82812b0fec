/*
 * Keeps the import queue's bookkeeping: it accepts blocks, counts them, forgets them on request
 * and tells observers about loaded files. Construction fills in the parts the setup left empty
 * before the guard may start. An accepted block goes into the list of its priority and raises the
 * queue signal, which CheckQueue lowers once nothing waits. The queue, the sets and the counters
 * share one re-entrant lock, so these methods can call one another while holding it. The signal
 * and the observer list have mutexes of their own.
 */
#include "calccore/import/FileLoader.h"

#include "calccore/import/FileLoaderImport.h"
#include "domain/cars/CarsRef.h"
#include "foundation/Log/Log.h"
#include "platform/servicectl/ServiceControl.h"

#include <algorithm>

FileLoader::CFileLoader* zrx::CreateUsingNew<FileLoader::CFileLoader>::Create() {
    return new FileLoader::CFileLoader(true);
}

void zrx::CreateUsingNew<FileLoader::CFileLoader>::Destroy(FileLoader::CFileLoader* p) {
    delete p;
}

namespace FileLoader {

CFileLoader::CFileLoader(const bool startGuard) : CFileLoader(startGuard, CLoaderSetup{}) {}

CFileLoader::CFileLoader(const bool startGuard, CLoaderSetup setup) : m_Setup(std::move(setup)) {
    Init(startGuard);
}

void CFileLoader::Init(const bool startGuard) {
    if (!m_Setup.MakeImport) m_Setup.MakeImport = [] { return std::unique_ptr<IBlockImport>(new CInputDataImport()); };
    if (!m_Setup.Clock) m_Setup.Clock = std::make_shared<CTickClock>();
    if (!m_Setup.Services) m_Setup.Services = std::make_shared<ServiceCtl::CSystemdControl>();
    if (!m_Setup.Reporter) m_Setup.Reporter = std::make_shared<CFaultPackReporter>();
    m_SpoolFolder = m_Setup.SpoolFolder.empty() ? DefaultSpoolFolder() : m_Setup.SpoolFolder;
    // FindRecvFiles appends the bare file name to this folder, so the separator has to be here.
    if (!m_SpoolFolder.empty() && m_SpoolFolder.back() != '/') m_SpoolFolder += '/';
    if (m_Setup.SearchLimit >= 0) {
        m_SearchLimit = m_Setup.SearchLimit;
    } else {
        Car::CCarsRef cars(-999);  // a database error leaves no loader
        m_SearchLimit = SearchLimitFor(cars.Count());
    }
    // Comes last because the guard's thread reads m_Setup and m_SpoolFolder.
    if (startGuard) {
        StartGuard();
    }
}

int CFileLoader::SearchLimitFor(int cars) {
    // Up to 20 cars give 100; 30 cars give 150.
    return std::max(100, 5 * cars);
}

bool CFileLoader::SameBlock(const Alg::CDataBlock& a, const Alg::CDataBlock& b) {
    if (a.IsDataInFile() != b.IsDataInFile() || a.BlockName() != b.BlockName()) return false;
    return a.IsDataInFile() || a.MemBlockData() == b.MemBlockData();
}

CFileLoader::TBlockSet::iterator CFileLoader::FindSame(TBlockSet& set, const Alg::CDataBlock& block) {
    // The set's ordering only narrows the candidates; SameBlock then decides, comparing bytes for
    // memory blocks.
    auto range = set.equal_range(block);
    for (auto it = range.first; it != range.second; ++it)
        if (SameBlock(*it, block)) return it;
    return set.end();
}

void CFileLoader::InsertFile(const std::string& file, const bool removeWhenDone, const int priority) {
    SystemHelper::CCSGuard guard(m_Lock);
    Alg::CDataBlock block;
    block.SetBlockFile(file);
    InsertBlock(block, removeWhenDone, priority);
}

void CFileLoader::InsertBlock(const Alg::CDataBlock& block, const bool removeWhenDone, const int priority) {
    SystemHelper::CCSGuard guard(m_Lock);
    // A memory block that only shares its name with one in work carries other data: it is
    // queued, not dropped.
    const bool duplicate =
        FindSame(m_InProcess, block) != m_InProcess.end() || FindSame(m_Owned, block) != m_Owned.end();
    // A duplicate is dropped whole: the priority and removeWhenDone of the second call have no
    // effect. Lists of waiting entries are not searched, so a block queued with removeWhenDone
    // false counts as a duplicate only while it is in process.
    if (!duplicate) {
        m_Queue[priority].emplace_back(static_cast<int>(SystemHelper::CurrentThreadId()), block);
        if (removeWhenDone) m_Owned.insert(block);
        ++m_Stats.Inserted;
        {
            // Taken inside m_Lock, the same order as in CheckQueue. Setting the flag under this
            // mutex keeps a waiter that tests it there from missing the wake-up.
            std::lock_guard<std::mutex> lock(m_EventMutex);
            m_QueueSignalled = true;
        }
        m_EventCv.notify_all();
    }
    Log::WriteToLog("Добавление в очередь загрузки файла %s. Сейчас обрабатывается: %d, Ждут очереди: %d",
                    block.BlockName().c_str(), static_cast<int>(m_InProcess.size()), QueueSize());
}

int CFileLoader::QueueSize(int* background) const {
    SystemHelper::CCSGuard guard(m_Lock);
    if (background) *background = 0;
    int total = 0;
    for (const auto& [priority, list] : m_Queue) {
        const int n = static_cast<int>(list.size());
        total += n;
        // With three entries at priority 1 and two at 11, the result is 5 and *background is 2.
        if (background && priority >= BackgroundPriority) *background += n;
    }
    return total;
}

int CFileLoader::MemQueueSize() const {
    SystemHelper::CCSGuard guard(m_Lock);
    int n = 0;
    for (const auto& entry : m_Queue)
        for (const auto& item : entry.second)
            if (!item.second.IsDataInFile()) ++n;
    return n;
}

bool CFileLoader::IsEmptyMemQueue() const {
    SystemHelper::CCSGuard guard(m_Lock);
    for (const auto& entry : m_Queue)
        for (const auto& item : entry.second)
            if (!item.second.IsDataInFile()) return false;
    return true;
}

bool CFileLoader::IsInProcess(const Alg::CDataBlock& block) const {
    SystemHelper::CCSGuard guard(m_Lock);
    return m_InProcess.count(block) > 0;
}

CStatInfo CFileLoader::StatInfo() const {
    SystemHelper::CCSGuard guard(m_Lock);
    CStatInfo info = m_Stats;
    // Both figures are taken live under the same lock as the copied counters, so the snapshot
    // agrees with itself.
    info.Queued = QueueSize();
    info.InProcess = static_cast<int>(m_InProcess.size());
    return info;
}

void CFileLoader::ClearStats() {
    SystemHelper::CCSGuard guard(m_Lock);
    const Except::EHandledKind waiting = m_Stats.Waiting;
    m_Stats = CStatInfo();
    m_Stats.Waiting = waiting;
    // Without their marks, entries sent back earlier count as new files in the fresh statistics.
    m_Again.clear();
}

void CFileLoader::ClearQueue() {
    SystemHelper::CCSGuard guard(m_Lock);
    // The dropped entries' files stay where they are; their owner may queue them again.
    for (auto& entry : m_Queue) {
        for (const auto& item : entry.second) {
            auto owned = FindSame(m_Owned, item.second);
            // Erasing by iterator removes one element, not every equivalent one. An entry left in
            // m_Owned would make InsertBlock refuse the same block later. Blocks already in
            // process are untouched.
            if (owned != m_Owned.end()) m_Owned.erase(owned);
        }
        entry.second.clear();
    }
    m_Again.clear();
}

void CFileLoader::CheckQueue() {
    SystemHelper::CCSGuard guard(m_Lock);
    // m_Lock stays held from this count to the reset, so no insertion can slip between them and
    // lose its signal.
    if (QueueSize() != 0) return;
    {
        std::lock_guard<std::mutex> lock(m_EventMutex);
        m_QueueSignalled = false;
    }
    // Only empty lists remain here; this drops their priority keys.
    m_Queue.clear();
}

void CFileLoader::DbgPrintQueue() const {
    SystemHelper::CCSGuard guard(m_Lock);
    for (const auto& [priority, list] : m_Queue)
        for (const auto& item : list)
            Log::WriteToLog("%s: File %s (%d), Приоритет: %d", "CFileLoader::DbgPrintQueue",
                            item.second.BlockName().c_str(), item.first, priority);
}

void CFileLoader::AttachObserver(IFileLoaderObserver* observer) {
    std::lock_guard<std::recursive_mutex> lock(m_ObserversLock);
    m_Observers.push_back(observer);
}

void CFileLoader::DetachObserver(IFileLoaderObserver* observer) {
    std::lock_guard<std::recursive_mutex> lock(m_ObserversLock);
    // Removes every registration of the observer, even if it was attached twice.
    m_Observers.remove(observer);
}

void CFileLoader::Notify(IBlockImport* import) {
    // Held while observers run: once DetachObserver returns, the observer is not called again.
    std::lock_guard<std::recursive_mutex> lock(m_ObserversLock);
    // An observer may attach or detach from inside its call, since the mutex is recursive, so the
    // loop walks a copy. The search in the live list skips one that an earlier observer has just
    // detached; one attached meanwhile waits for the next file.
    const std::list<IFileLoaderObserver*> snapshot = m_Observers;
    for (IFileLoaderObserver* observer : snapshot)
        if (std::find(m_Observers.begin(), m_Observers.end(), observer) != m_Observers.end())
            observer->OnFileLoaded(import->Algorithm());
}

}  // namespace FileLoader
