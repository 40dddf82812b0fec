// The worker thread of the import queue: picking, reading through the import, settling each
// block's outcome (count, delete, retry, quarantine).
#include "calccore/import/FileLoader.h"

#include "calccore/import/MoveNoReplace.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace FileLoader {

namespace {

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string ErrText(int code) {
    return std::strerror(code);
}

// A file as a retry's short line names it: the whole path stands in the full record before it.
std::string ShortName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// What a retry meets again, in a few words.
const char* RetryState(const Except::EHandledKind kind) {
    switch (kind) {
        case Except::EHandledKind::LinkLost:
            return "нет связи с сервером";
        case Except::EHandledKind::LoginRefused:
            return "сервер не принимает пароль";
        case Except::EHandledKind::UpdateConflict:
            return "данные машины заняты другой записью";
        case Except::EHandledKind::DiskFull:
            return "нет места на диске";
        default:
            return "та же ошибка";
    }
}

}  // namespace

bool CFileLoader::StopRequested() const {
    return StopEvent().IsSet();
}

void CFileLoader::SetActivity() {
    m_LastActivity = m_Setup.Clock->Now();
}

void CFileLoader::OnStopThread() {
    {
        std::lock_guard<std::mutex> lock(m_EventMutex);
        m_StopAsked = true;
    }
    m_EventCv.notify_all();
}

bool CFileLoader::WaitForWork(int limitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
    std::unique_lock<std::mutex> lock(m_EventMutex);
    while (!m_QueueSignalled) {
        if (m_StopAsked || StopRequested()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (limitMs >= 0 && now >= until) return false;
        // The stop event is signalled after OnStopThread: a short slice catches it.
        auto slice = std::chrono::steady_clock::duration(std::chrono::milliseconds(50));
        if (limitMs >= 0) slice = std::min(slice, until - now);
        m_EventCv.wait_for(lock, slice);
    }
    return !StopRequested();
}

int CFileLoader::WorkThread() {
    {
        std::lock_guard<std::mutex> lock(m_EventMutex);
        m_StopAsked = false;
    }
    std::unique_ptr<IBlockImport> import = m_Setup.MakeImport();
    {
        std::lock_guard<std::mutex> lock(m_ImportLock);
        m_ActiveImport = import.get();
    }
    // On every way out, before the import goes: the guard must not reach it any more, and what
    // was taken but not written goes back into the queue.
    struct CRunEnd {
        CFileLoader* self;
        IBlockImport* import;
        ~CRunEnd() {
            {
                std::lock_guard<std::mutex> lock(self->m_ImportLock);
                self->m_ActiveImport = nullptr;
            }
            self->LetGoHeld(import);
            self->RequeueInProcess();
        }
    } runEnd{this, import.get()};
    if (QueueSize() > 0) import->SetWaitChangeAddressForPackets(true);

    while (!StopRequested()) {
        CheckQueue();
        // What a write owes since its link went is given as soon as the link is back, also when
        // no block follows it: tried at the pace of the worker's retries.
        const bool owing = !import->GiveOwedNotices();
        if (!WaitForWork(owing ? m_Setup.RetryPauseMs : -1)) continue;
        int priority = 0;
        Alg::CDataBlock block;
        if (!TakeNext(&priority, &block)) {
            // Emptied between the signal and the pick, or what waited was gone: what the import
            // held for it is written now.
            FlushHeldWhenAlone(import.get());
            PauseWhenAsked();
            continue;
        }
        int background = 0;
        const int remaining = QueueSize(&background);
        if (remaining == 0) import->ResetTracker();
        SetActivity();

        int metas = 0;
        bool noDatabase = false;
        try {
            metas = import->OpenMetaTransactions();
        } catch (const std::exception& e) {
            noDatabase = true;
            // No database at the moment (a lost server): the block was not read; it goes back to
            // the front of its priority and the worker waits before it tries again.
            const Except::EHandledKind kind = Except::HandledKind(e);
            if (RetryLoggedWhole(m_NoDatabaseKind, kind))
                Log::WriteToLog("[%s][E]: Файл %s снова в очереди: %s", "CFileLoader::WorkThread",
                                ShortName(block.BlockName()).c_str(), RetryState(kind));
            else
                Log::WriteToLog("[%s][E]: Нет связи с базой данных, файл %s возвращён в очередь: %s",
                                "CFileLoader::WorkThread", block.BlockName().c_str(),
                                Except::LogText(e.what()).c_str());
            SystemHelper::CCSGuard guard(m_Lock);
            if (auto it = FindSame(m_InProcess, block); it != m_InProcess.end()) m_InProcess.erase(it);
            ReturnToQueue({block}, priority, nullptr);
            m_Taken.erase(block.BlockName());
            m_PauseBeforeNext = true;
            m_Stats.Waiting = kind;
        }
        if (noDatabase) {
            PauseWhenAsked();
            continue;
        }
        if (metas > 0) {
            Log::WriteToLog("[%s,%d]: Critical error. Metas count = %d", "CFileLoader::WorkThread", 365, metas);
            SystemHelper::WriteThreadTrap(SystemHelper::CurrentThreadId());
            break;
        }

        const bool mayHold = remaining > background && priority < BackgroundPriority && remaining > 0;
        LetGoVanished(import.get());
        {
            SystemHelper::CCSGuard guard(m_Lock);
            m_Current = block;
        }
        Settle(import.get(), priority, [&] { return import->ReadFromBlock(block, this, mayHold); });
        {
            SystemHelper::CCSGuard guard(m_Lock);
            m_Current = Alg::CDataBlock::Empty();
        }
        FlushHeldWhenAlone(import.get());
        PauseWhenAsked();
    }

    return 0;
}

void CFileLoader::PauseWhenAsked() {
    bool pause = false;
    {
        SystemHelper::CCSGuard guard(m_Lock);
        std::swap(pause, m_PauseBeforeNext);
    }
    if (pause && !StopRequested()) {
        StopEvent().Wait(m_Setup.RetryPauseMs);
        SetActivity();
    }
}

void CFileLoader::Settle(IBlockImport* import, int priority, const std::function<bool()>& read) {
    bool ok = false;
    bool raised = false;
    const std::string name = [&] {
        SystemHelper::CCSGuard guard(m_Lock);
        return m_Current.BlockName();
    }();
    try {
        ok = read();
        if (ok) {
            m_NoDatabaseKind = Except::EHandledKind::None;
            {
                SystemHelper::CCSGuard guard(m_Lock);
                m_Stats.Waiting = Except::EHandledKind::None;
            }
            // Only a write ends a batch's retries: a block merely held for its batch has met
            // nothing yet, and the batch's next attempt meets the same full disk again.
            if (!import->LoadedFiles().empty()) m_WaitingKind = Except::EHandledKind::None;
            ProcessLoaded(import, true, priority);
        }
    } catch (const std::exception& e) {
        raised = true;
        // The read may have failed on a block held from before (the batch it wrote): that one
        // is named, not the block just given; a batch let go whole names its own blocks.
        const Alg::CDataBlock bad = import->BadFile();
        const bool named = !(bad.BlockName() == Alg::CDataBlock().BlockName() && !bad.IsDataInFile());
        std::string failed = named ? bad.BlockName() : name;
        if (!named) {
            const std::list<Alg::CDataBlock> waiting = import->WaitingFiles();
            if (!waiting.empty()) failed.clear();
            for (const Alg::CDataBlock& block : waiting) failed += (failed.empty() ? "" : ", ") + block.BlockName();
        }
        // An error record reads "description\rdetail": the reason file and the log show both, apart.
        m_FailureText = Except::LogText(e.what());
        m_FailureKind = Except::HandledKind(e);
        // The same wait met again: the short line below tells it.
        if (m_FailureKind == Except::EHandledKind::None || m_FailureKind != m_WaitingKind ||
            !import->FailedOutsideContent())
            Log::WriteToLog("[%s,%d][E]: Ошибка при загрузке файла %s: %s", "CFileLoader::WorkThread", 401,
                            failed.c_str(), m_FailureText.c_str());
    } catch (...) {
        raised = true;
        Log::WriteToLog("[%s,%d][E]: Неизвестная ошибка при загрузке файла %s", "CFileLoader::WorkThread", 412,
                        name.c_str());
    }
    if (raised) {
        {
            SystemHelper::CCSGuard guard(m_Lock);
            ++m_Stats.Errors;
        }
        ProcessLoaded(import, false, priority);
        m_FailureText.clear();
        m_FailureKind = Except::EHandledKind::None;
    }
    if (!ok && !raised && StopRequested()) {
        // Stopped: what was committed before the stop is settled, the rest goes back whole.
        ProcessLoaded(import, true, priority);
    } else if (!StopRequested()) {
        if (!ok && !raised) ProcessLoaded(import, false, priority);
        CheckQueue();
    }
}

void CFileLoader::LetGoVanished(IBlockImport* import) {
    for (const Alg::CDataBlock& block : import->ProcessFiles()) {
        if (!block.IsDataInFile() || block.BlockName().empty() || FileExists(block.BlockName())) continue;
        // Another importer took it (and removed it once stored): nothing of it is left to write,
        // delete or quarantine here.
        Log::WriteToLog("[FileLoader][E]: Файл %s не существует и будет удалён из очереди обработки",
                        block.BlockName().c_str());
        import->ForgetHeld(block);
        SystemHelper::CCSGuard guard(m_Lock);
        if (auto it = FindSame(m_InProcess, block); it != m_InProcess.end()) m_InProcess.erase(it);
        if (auto it = FindSame(m_Owned, block); it != m_Owned.end()) m_Owned.erase(it);
        m_Taken.erase(block.BlockName());
    }
}

void CFileLoader::FlushHeldWhenAlone(IBlockImport* import) {
    // Each flush writes the batch or sets a block of it aside, so the held set shrinks (also as
    // files vanish under it); the bound, from the batch as it was first found, only guards
    // against an import that keeps what it was told to write.
    size_t bound = 0;
    for (size_t rounds = 0; !StopRequested(); ++rounds) {
        LetGoVanished(import);
        const std::list<Alg::CDataBlock> held = import->ProcessFiles();
        if (held.empty()) return;
        if (rounds == 0) bound = held.size();
        int background = 0;
        if (QueueSize(&background) > background) return;  // a block that may join the batch waits
        int priority = BackgroundPriority;
        {
            SystemHelper::CCSGuard guard(m_Lock);
            if (rounds > bound) {
                Log::WriteToLog("[%s][E]: Пакет из %d файлов не записан", "CFileLoader::WorkThread",
                                static_cast<int>(held.size()));
                return;
            }
            // The batch's blocks may have been taken at different priorities: the smallest
            // stands for it, as the block that opened it would have.
            for (const Alg::CDataBlock& block : held) {
                const auto taken = m_Taken.find(block.BlockName());
                if (taken != m_Taken.end()) priority = std::min(priority, taken->second.Priority);
            }
            m_Current = held.front();
        }
        Log::WriteToLog("[%s]: Запись удержанного пакета из %d файлов", "CFileLoader::WorkThread",
                        static_cast<int>(held.size()));
        SetActivity();
        Settle(import, priority, [&] { return import->FlushHeld(this); });
        SystemHelper::CCSGuard guard(m_Lock);
        m_Current = Alg::CDataBlock::Empty();
    }
}

bool CFileLoader::TakeNext(int* priority, Alg::CDataBlock* block) {
    for (;;) {
        {
            SystemHelper::CCSGuard guard(m_Lock);
            auto entry = std::find_if(m_Queue.begin(), m_Queue.end(), [](const auto& e) { return !e.second.empty(); });
            if (entry == m_Queue.end()) return false;
            auto& list = entry->second;
            auto candidate = list.begin();
            if (entry->first == m_LastPriority) {
                int compared = 0;
                for (auto it = list.begin(); it != list.end() && compared <= m_SearchLimit; ++it, ++compared)
                    if (it->first == m_LastThreadId) {
                        candidate = it;
                        break;
                    }
            }
            *block = candidate->second;
            m_LastThreadId = candidate->first;
            m_LastPriority = entry->first;
            *priority = entry->first;
            ++m_Stats.Taken;
            if (m_Again.erase(block->BlockName()) == 0) ++m_Stats.Files;
            list.erase(candidate);
            m_InProcess.insert(*block);
            m_Taken[block->BlockName()] = CTaken{*priority, ++m_TakenSerial};
        }
        if (!block->IsDataInFile() || block->BlockName().empty() || FileExists(block->BlockName())) return true;
        Log::WriteToLog("[FileLoader][E]: Файл %s не существует и будет удалён из очереди обработки",
                        block->BlockName().c_str());
        SystemHelper::CCSGuard guard(m_Lock);
        if (auto it = FindSame(m_InProcess, *block); it != m_InProcess.end()) m_InProcess.erase(it);
        // Nothing of it is left to delete: the path may be queued again.
        if (auto it = FindSame(m_Owned, *block); it != m_Owned.end()) m_Owned.erase(it);
    }
}

bool CFileLoader::RetryLoggedWhole(Except::EHandledKind& logged, const Except::EHandledKind kind) {
    if (kind == Except::EHandledKind::None) return false;
    return std::exchange(logged, kind) == kind;
}

Alg::CDataBlock CFileLoader::CurrentFile(int* priority) {
    Alg::CDataBlock block;
    if (!TakeNext(priority, &block)) return Alg::CDataBlock::Empty();
    return block;
}

void CFileLoader::ProcessLoaded(IBlockImport* import, const bool success, const int priority) {
    // Blocks whose points are committed are settled first, whatever became of the rest of the
    // read (a stop after the commit, a later batch that failed): each one's file is removed, a
    // stop or not, and none is returned to the queue as though it were not stored.
    const std::list<Alg::CDataBlock> loaded = import->LoadedFiles();
    for (const Alg::CDataBlock& block : loaded) {
        {
            SystemHelper::CCSGuard guard(m_Lock);
            ++m_Stats.Loaded;
        }
        CheckAndRemoveFile(block, true, priority);
        Notify(import);
    }
    const bool loadedAny = !loaded.empty();
    const auto rejected = import->RejectedFiles();
    // Their content is the cause: no retry would change it, and their bytes are stored nowhere.
    for (const auto& [block, reason] : rejected) {
        SystemHelper::CCSGuard guard(m_Lock);
        if (auto it = FindSame(m_InProcess, block); it != m_InProcess.end()) m_InProcess.erase(it);
        const auto owned = FindSame(m_Owned, block);
        Log::WriteToLog("[E]: Файл %s не загружен: %s", block.BlockName().c_str(), reason.c_str());
        if (owned == m_Owned.end()) continue;
        m_Owned.erase(owned);
        if (!block.IsDataInFile() || FileExists(block.BlockName())) Quarantine(block, false, reason);
    }
    if (!success && import->FailedOutsideContent()) {
        // The blocks are not to blame: they go back to the queue below as they were, and the
        // worker waits a while before it tries again.
        SystemHelper::CCSGuard guard(m_Lock);
        m_PauseBeforeNext = true;
        m_Stats.Waiting = m_FailureKind;
        if (RetryLoggedWhole(m_WaitingKind, m_FailureKind)) {
            std::string names;
            for (const Alg::CDataBlock& block : import->WaitingFiles())
                names += (names.empty() ? "" : ", ") + ShortName(block.BlockName());
            Log::WriteToLog("[%s][E]: Файлы %s снова в очереди: %s", "CFileLoader::ProcessLoaded",
                            names.c_str(), RetryState(m_FailureKind));
        } else {
            Log::WriteToLog("[%s][E]: Файлы оставлены в очереди до следующей попытки: %s",
                            "CFileLoader::ProcessLoaded", m_FailureText.c_str());
        }
    } else if (!success) {
        Alg::CDataBlock bad = import->BadFile();
        int at = priority;
        {
            SystemHelper::CCSGuard guard(m_Lock);
            // An import that names no failed block failed on the block it was given.
            if (bad.BlockName() == Alg::CDataBlock().BlockName() && !bad.IsDataInFile()) bad = m_Current;
            // A block held from an earlier read climbs the ladder from where it was taken.
            if (const auto taken = m_Taken.find(bad.BlockName()); taken != m_Taken.end()) at = taken->second.Priority;
        }
        // A block its reader called damaged is settled above: it is never read again.
        const bool settled =
            std::any_of(rejected.begin(), rejected.end(), [&](const auto& r) { return SameBlock(r.first, bad); });
        if (!settled) CheckAndRemoveFile(bad, false, at);
    }
    // What the import still holds is in work; nothing else is (a failed batch that names only
    // one block must not leave the others marked for ever).
    const std::list<Alg::CDataBlock> held = import->ProcessFiles();
    SystemHelper::CCSGuard guard(m_Lock);
    if (loadedAny && held.size() > 2)
        for (const Alg::CDataBlock& block : held)
            Log::WriteToLog("%s,%d: в обработке остался: %s", "CFileLoader::ProcessLoaded", 302,
                            block.BlockName().c_str());
    std::set<std::string> names;
    for (const Alg::CDataBlock& block : held) names.insert(block.BlockName());
    // A block taken and then neither written, nor held, nor settled (the failure of the batch
    // before it, say) goes back to the front of its priority: no taken block is ever dropped.
    std::vector<Alg::CDataBlock> unsettled;
    for (const Alg::CDataBlock& block : m_InProcess)
        if (!names.count(block.BlockName())) unsettled.push_back(block);
    ReturnToQueue(std::move(unsettled), priority, "CFileLoader::ProcessLoaded");
    m_InProcess.clear();
    for (const Alg::CDataBlock& block : held) m_InProcess.insert(block);
    for (auto it = m_Taken.begin(); it != m_Taken.end();)
        it = names.count(it->first) ? std::next(it) : m_Taken.erase(it);
}

void CFileLoader::CheckAndRemoveFile(const Alg::CDataBlock& block, const bool success, const int priority) {
    SystemHelper::CCSGuard guard(m_Lock);
    if (auto it = FindSame(m_InProcess, block); it != m_InProcess.end()) m_InProcess.erase(it);
    const auto owned = FindSame(m_Owned, block);
    if (block.IsDataInFile() && !FileExists(block.BlockName())) {
        // Gone: nothing to delete or quarantine, and the path may be queued again.
        if (owned != m_Owned.end()) m_Owned.erase(owned);
        return;
    }
    if (!success && priority < LastAttemptPriority) {
        Log::WriteToLog("[%s]: Повторная попытка %d из %d загрузить файл %s", "CFileLoader::CheckAndRemoveFile",
                        std::max(priority - 9, 1), 3, block.BlockName().c_str());
        const bool wasOwned = owned != m_Owned.end();
        if (wasOwned) m_Owned.erase(owned);
        m_Again.insert(block.BlockName());
        InsertBlock(block, wasOwned, std::max(priority + 1, BackgroundPriority));
        return;
    }
    if (owned == m_Owned.end()) return;
    m_Owned.erase(owned);
    if (!success) {
        Quarantine(block, false, m_FailureText);
    } else if (block.IsDataInFile()) {
        Log::WriteToLog("Удаление файла %s", block.BlockName().c_str());
        if (::unlink(block.BlockName().c_str()) != 0) {
            const int code = errno;
            Log::WriteToLog("[E]: Ошибка при удалении файла %s - %s (%d)", block.BlockName().c_str(),
                            ErrText(code).c_str(), code);
        }
    }
}

void CFileLoader::Quarantine(const Alg::CDataBlock& block, bool fromGuard, const std::string& reason) {
    const std::string name = block.IsDataInFile() ? block.BlockName() : block.BlockName().substr(4);
    // An older quarantined file of the same name stays: the new one takes the next free name,
    // free for its reason as well, so that a reason left from earlier never stands beside it.
    std::string bad;
    bool done = false;
    int code = 0;
    for (int n = 0; n < 1000 && !done; ++n) {
        bad = n == 0 ? name + ".bad" : name + "." + std::to_string(n) + ".bad";
        if (n == 0) {
            if (fromGuard)
                Log::WriteToLog("[%s][E]: Переименование файла из %s в %s", "CFileLoader::GuardThread",
                                block.BlockName().c_str(), bad.c_str());
            else
                Log::WriteToLog("Переименование файла из %s в %s", block.BlockName().c_str(), bad.c_str());
        }
        const std::string note = bad + ".reason";
        int fd = -1;
        if (!reason.empty()) {
            // The reason's name is claimed before the packet's.
            fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) Log::WriteToLog("[E]: Ошибка записи в файл %s - %s", note.c_str(), ErrText(errno).c_str());
        } else if (FileExists(note)) {
            continue;
        }
        errno = 0;
        done = block.IsDataInFile() ? FileOps::MoveNoReplace(name, bad) : block.WriteToFile(bad);
        code = errno;
        if (!done) {
            if (fd >= 0) {
                ::close(fd);
                ::unlink(note.c_str());
            }
            if (code != EEXIST) break;
            continue;
        }
        if (!reason.empty()) Log::WriteToLog("Файл %s помещён в карантин: %s", bad.c_str(), reason.c_str());
        if (fd >= 0) {
            const std::string text = reason + "\n";
            if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                Log::WriteToLog("[E]: Ошибка записи в файл %s", note.c_str());
            ::close(fd);
        }
    }
    if (done) {
        m_Setup.Reporter->SendFile(bad);
        return;
    }
    Log::WriteToLog("[E]: Ошибка при переименовании файла %s - %s (%d)", block.BlockName().c_str(),
                    ErrText(code).c_str(), code);
    if (block.IsDataInFile()) {
        m_Setup.Reporter->SendFile(name);
    } else {
        const auto& bytes = block.MemBlockData();
        m_Setup.Reporter->SendText(name + ".bad", std::string(bytes.begin(), bytes.end()));
    }
}

void CFileLoader::LetGoHeld(IBlockImport* import) {
    // The queue writes them at the next run: written by the import's destructor as well, they
    // would be stored twice and their files, no longer waiting for a write, left behind.
    try {
        for (const Alg::CDataBlock& block : import->ProcessFiles()) import->ForgetHeld(block);
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "CFileLoader::LetGoHeld", Except::LogText(e.what()).c_str());
    }
}

void CFileLoader::RequeueInProcess() {
    SystemHelper::CCSGuard guard(m_Lock);
    // Blocks taken but not written go back to the front of their priority, owned as before.
    ReturnToQueue(std::vector<Alg::CDataBlock>(m_InProcess.begin(), m_InProcess.end()), 0, "CFileLoader::WorkThread");
    m_InProcess.clear();
    m_Taken.clear();
}

void CFileLoader::ReturnToQueue(std::vector<Alg::CDataBlock> blocks, int fallbackPriority, const char* where) {
    if (blocks.empty()) return;
    const auto taken = [&](const Alg::CDataBlock& block) {
        const auto it = m_Taken.find(block.BlockName());
        return it == m_Taken.end() ? CTaken{fallbackPriority, 0} : it->second;
    };
    std::stable_sort(blocks.begin(), blocks.end(), [&](const Alg::CDataBlock& a, const Alg::CDataBlock& b) {
        return taken(a).Serial < taken(b).Serial;
    });
    // They are marked as the returner's, which becomes the last inserter: the picker, which
    // stays with the last inserter's entries from the front of the list, takes them next, before
    // the later entries of the producers they came from.
    const int returner = static_cast<int>(SystemHelper::CurrentThreadId());
    for (const Alg::CDataBlock& block : blocks) m_Again.insert(block.BlockName());
    int first = taken(blocks.front()).Priority;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        const int at = taken(*it).Priority;
        m_Queue[at].emplace_front(returner, *it);
        first = std::min(first, at);
    }
    m_LastThreadId = returner;
    m_LastPriority = first;
    if (where)
        for (const Alg::CDataBlock& block : blocks)
            Log::WriteToLog("[%s]: Файл %s возвращён в очередь загрузки", where, block.BlockName().c_str());
    std::lock_guard<std::mutex> lock(m_EventMutex);
    m_QueueSignalled = true;
}

void CFileLoader::OnStep(const int, const std::string&, const int, bool* abort) {
    SetActivity();
    *abort = StopRequested();
}

}  // namespace FileLoader
