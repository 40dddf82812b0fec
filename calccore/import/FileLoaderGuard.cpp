// The guard thread of the import queue: the leftover-file scan of the spool folder and the
// recovery from a worker that stopped making progress.
#include "calccore/import/FileLoader.h"

#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/Tick.h"
#include "foundation/Trap/Trap.h"
#include "platform/servicectl/ServiceControl.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace FileLoader {

class CFileLoader::CGuard : public Helper::CThread {
public:
    explicit CGuard(CFileLoader& loader) : m_Loader(loader) { SetStopEvent(loader.StopEvent()); }
    ~CGuard() override { StopThread(INFINITE_WAIT, 1, false, false); }

protected:
    int WorkThread() override { return static_cast<int>(GuardThread_Stub(&m_Loader)); }

private:
    CFileLoader& m_Loader;
};

void CFileLoader::StartGuard() {
    m_Guard = std::make_shared<CGuard>(*this);
    if (m_Guard->StartThread()) m_GuardId = m_Guard->ThreadId();
}

void CFileLoader::StopGuard() {
    if (!m_Guard) return;
    // The worker's stop event is the guard's: it is set by now and ends the guard's wait.
    m_Guard->StopThread(INFINITE_WAIT, 1, false, false);
    m_Guard.reset();
}

CFileLoader::~CFileLoader() {
    m_Destroying = true;
    {
        std::lock_guard<std::mutex> stop(m_StopLock);
        StopThread(1000, 10, false, true);
        StopThread(INFINITE_WAIT, 1, false, false);
    }
    StopGuard();
    // Nobody runs now; the lock must be free.
    if (m_Lock.LockCount() > 0) m_Lock.WriteOwnerToLog("CFileLoader::~CFileLoader");
}

bool CFileLoader::IsGuardRunning() const {
    return m_Guard && m_Guard->IsRunning();
}

unsigned CFileLoader::GuardThread_Stub(void* loader) {
    try {
        return static_cast<unsigned>(static_cast<CFileLoader*>(loader)->GuardThread());
    } catch (...) {
        if (SystemHelper::TrapFilter("CFileLoader::GuardThread_Stub") == 0) throw;
        return 0;
    }
}

int CFileLoader::GuardThread() {
    bool halted = false;
    for (;;) {
        const std::uint32_t seen = m_LastActivity;
        if (m_Setup.Clock->WaitForStop(StopEvent(), m_Setup.GuardPeriodMs)) return 0;
        {
            SystemHelper::CCSGuard guard(m_Lock);
            if (QueueSize() == 0) {
                FindRecvFiles("*tvk-*.est", 1);
                halted = false;
                continue;
            }
        }
        if (seen == 0 || seen != m_LastActivity || QueueSize() == 0) {
            halted = false;
            continue;
        }
        if (!halted) {
            halted = true;
            Log::WriteToLog("[%s]: Detecting halt FileLoaderThread. Try to delete DB connections...",
                            "CFileLoader::GuardThread");
            // The worker's statement is cancelled on its own connection; closing connections from
            // here would pull the attachment from under a running statement.
            bool cancelled = false;
            {
                std::lock_guard<std::mutex> lock(m_ImportLock);
                if (m_ActiveImport) cancelled = m_ActiveImport->CancelDatabaseWork();
            }
            Log::WriteToLog("[%s]: Cancel of the worker's database work: %s", "CFileLoader::GuardThread",
                            cancelled ? "requested" : "nothing to cancel");
            continue;
        }
        Log::WriteToLog("[%s]: Detecting halt FileLoaderThread. Restarting service...", "CFileLoader::GuardThread");
        {
            std::lock_guard<std::mutex> stop(m_StopLock);
            if (m_Destroying) return 0;
            // Never killed: a worker that does not end is logged with its stack and left.
            StopThread(1000, 1, true, true);
        }
        RestartService();
        return 0;
    }
}

void CFileLoader::RestartService() {
    std::string current;
    {
        SystemHelper::CCSGuard guard(m_Lock);
        current = m_Current.BlockName();
        // A hang does not show the block's content to be the cause (a full disk hangs the engine
        // as well): the block stays where it is for a later attempt, named in the report.
        if (!current.empty())
            Log::WriteToLog("[%s][E]: Файл %s оставлен для повторной загрузки", "CFileLoader::GuardThread",
                            current.c_str());
    }
    const std::uint32_t idle = m_Setup.Clock->Now() - m_LastActivity;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "FileLoader halt: no progress for %u ms while %d blocks waited; block in work: %s; "
                  "restarting service %s\r\n",
                  static_cast<unsigned>(idle), QueueSize(), current.c_str(), m_Setup.ServiceName.c_str());
    Log::WriteToLog("[%s][E]: %s", "CFileLoader::GuardThread", text);
    m_Setup.Reporter->SendText("FileLoaderHalt.txt", text);
    if (!m_Setup.Services->Restart(m_Setup.ServiceName))
        Log::WriteToLog("[%s][E]: Не удалось перезапустить службу %s", "CFileLoader::GuardThread",
                        m_Setup.ServiceName.c_str());
}

std::string CFileLoader::DefaultSpoolFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    if (base.back() != '/') base += '/';
    const std::string folder = base + "torvel-spool-" + std::to_string(::geteuid()) + "/";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Log::WriteToLog("[%s][E]: %s: %s", "CFileLoader::DefaultSpoolFolder", folder.c_str(), std::strerror(errno));
    return folder;
}

namespace {

// The folder must be ours alone: a folder of the same name made by another user (or a link)
// would let others choose files that the import reads and then deletes.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT)
            Log::WriteToLog("[%s][E]: %s: %s", "CFileLoader::FindRecvFiles", folder.c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        Log::WriteToLog("[%s][E]: Каталог %s не является личным каталогом программы", "CFileLoader::FindRecvFiles",
                        folder.c_str());
        return false;
    }
    return true;
}

// Birth time where the file system keeps it, else the last change, in nanoseconds.
std::uint64_t CreationTime(const std::string& path, bool* regular) {
    struct statx sx {};
    *regular = false;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME | STATX_MTIME, &sx) != 0)
        return 0;
    *regular = S_ISREG(sx.stx_mode);
    const struct statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull + t.tv_nsec;
}

}  // namespace

void CFileLoader::FindRecvFiles(const std::string& mask, const int priority) {
    const std::string folder = m_SpoolFolder;
    if (folder.empty() || !IsPrivateFolder(folder)) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    struct CCloseDir {
        DIR* d;
        ~CCloseDir() { ::closedir(d); }
    } closeDir{dir};

    // Same creation time: the name decides, and both are queued.
    std::map<std::pair<std::uint64_t, std::string>, Alg::CDataBlock> sorted;
    bool announced = false;
    std::uint32_t lastCheck = 0;
    bool first = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (::fnmatch(mask.c_str(), entry->d_name, FNM_PERIOD) != 0) continue;
        if (!announced) {
            Log::WriteToLog("Найдены незагруженные файлы. Выполняется сортировка");
            announced = true;
        }
        const std::string path = folder + entry->d_name;
        bool regular = false;
        const std::uint64_t created = CreationTime(path, &regular);
        if (regular) {
            Alg::CDataBlock block;
            block.SetBlockFile(path);
            SystemHelper::CCSGuard guard(m_Lock);
            if (m_InProcess.count(block) == 0 && m_Owned.count(block) == 0) sorted[{created, path}] = block;
        }
        const std::uint32_t now = SystemHelper::GetTickCount();
        if (first || now - lastCheck > 100) {
            first = false;
            lastCheck = now;
            if (StopRequested()) break;
            if (sorted.size() > 50000) {
                Log::WriteToLog(
                    "Превышен порог добавления файлов при поиске незагруженных файлов. Остальные файлы "
                    "добавятся на следующем цикле просмотра");
                break;
            }
        }
    }
    lastCheck = SystemHelper::GetTickCount();
    for (const auto& item : sorted) {
        if (!IsInProcess(item.second)) InsertBlock(item.second, true, priority);
        const std::uint32_t now = SystemHelper::GetTickCount();
        if (now - lastCheck > 100) {
            lastCheck = now;
            if (StopRequested()) break;
        }
    }
}

}  // namespace FileLoader
