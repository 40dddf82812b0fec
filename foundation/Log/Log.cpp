#include "foundation/Log/Log.h"

#include "foundation/Log/LogFileIo.h"
#include "foundation/Log/LogTestHooks.h"
#include "foundation/Log/SqlLog.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/SystemHelper/ExePath.h"
#include "platform/ibx/IbxLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <vector>

namespace Log {
namespace {

void WriteRecord(const char* format, va_list args);

constexpr std::uint64_t kRollOverSize = 536870912ull;  // 512 MiB

// The database client layer writes its lines and slow statements here; installed as the log
// loads, before any connection can be made.
[[maybe_unused]] const bool g_IbxSinkInstalled = [] {
    IBX::CLogSink sink;
    sink.trace = [](const char* line) { WriteToLog("%s", line); };
    sink.slowQuery = &WriteSQLLog;
    sink.tick = &SQLLogTick;
    sink.slowQueryMs = kSlowQueryMs;
    IBX::SetLogSink(sink);
    return true;
}();

std::mutex g_HooksMutex;
CLogTestHooks g_Hooks;
std::atomic<bool> g_HooksSet{false};

// Worked out once: every record needs it, and the executable does not change. Kept in plain
// storage that no destructor touches, since singletons destroyed at exit still write records.
char g_LogName[4096];
std::once_flag g_LogNameFixed;

const char* DefaultLogFileName() {
    std::call_once(g_LogNameFixed, [] {
        std::string exe = SystemHelper::ExecutablePath();
        const auto slash = exe.rfind('/');
        const auto dot = exe.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) exe.erase(dot);
        exe = SystemHelper::WritableFolder() + exe.substr(slash == std::string::npos ? 0 : slash + 1) + ".log";
        std::snprintf(g_LogName, sizeof g_LogName, "%s", exe.c_str());
    });
    return g_LogName;
}

// printf into a buffer that starts at 256 bytes and doubles until the message fits with room
// to spare (a message of exactly size - 1 characters takes one more doubling).
std::string FormatMessage(const char* format, va_list args) {
    std::vector<char> buf(256);
    for (;;) {
        va_list ap;
        va_copy(ap, args);
        const int n = std::vsnprintf(buf.data(), buf.size() - 1, format, ap);
        va_end(ap);
        if (n >= 0 && static_cast<size_t>(n) < buf.size() - 1) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// The log stays open for the life of the process: opening and closing it for every record cost
// far more than the records themselves. Each record is still one locked append, so the records
// of other modules and processes never tear one another. Plain storage that no destructor
// touches: records written during the exit find it intact.
struct COpenLog {
    std::mutex Lock;
    int Fd = -1;
    bool Forked = false;  // a forked child must not share the parent's open file and its lock
    bool ForkHandlers = false;
    char Name[4096] = {};
};
COpenLog g_Open;

// Around a fork the lock is held, so the child gets it free and the file state whole.
void BeforeFork() { g_Open.Lock.lock(); }
void AfterForkInParent() { g_Open.Lock.unlock(); }
void AfterForkInChild() {
    g_Open.Forked = true;
    g_Open.Lock.unlock();
}

int OpenAppend(const char* name) {
    return ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void CloseOpen() {
    if (g_Open.Fd >= 0) ::close(g_Open.Fd);
    g_Open.Fd = -1;
}

// The kept file under its file lock, ready for the next record (g_Open.Lock held). Opens it on
// first use or for another name; follows a roll-over done by another process (ours is then the
// ".old" file, which is at the limit) and a removed file; rolls over when the file reached the
// limit. Returns -1 when the file cannot be opened.
int LockedLog(const std::string& name, std::uint64_t rollOverSize) {
    if (!g_Open.ForkHandlers) {
        g_Open.ForkHandlers = true;
        ::pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
    }
    if (g_Open.Forked) {
        g_Open.Forked = false;
        CloseOpen();
    }
    if (g_Open.Fd >= 0 && name != g_Open.Name) CloseOpen();
    bool rolled = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (g_Open.Fd < 0) {
            g_Open.Fd = OpenAppend(name.c_str());
            if (g_Open.Fd < 0) return -1;
            std::snprintf(g_Open.Name, sizeof g_Open.Name, "%s", name.c_str());
        }
        const int fd = g_Open.Fd;
        if (!LockFile(fd)) return fd;  // unlocked, but the record is not lost
        struct stat byFd {};
        if (::fstat(fd, &byFd) != 0) return fd;  // size unknown: no roll-over
        if (byFd.st_nlink > 0 && (rolled || static_cast<std::uint64_t>(byFd.st_size) < rollOverSize)) return fd;
        struct stat byName {};
        const bool same = ::stat(name.c_str(), &byName) == 0 && byName.st_ino == byFd.st_ino &&
                          byName.st_dev == byFd.st_dev;
        if (same && byFd.st_nlink > 0 && !rolled) {
            const std::string old = name + ".old";
            if (::rename(name.c_str(), old.c_str()) != 0) return fd;  // a failing roll-over keeps the file
            rolled = true;
        }
        // Rolled over (here or by another writer) or removed: the record goes to a new file.
        ::flock(fd, LOCK_UN);
        CloseOpen();
    }
    g_Open.Fd = OpenAppend(name.c_str());
    return g_Open.Fd;
}

// The trace log cannot log its own failures; the first one goes to the standard error stream.
void ReportOwnFailure(const char* what, const std::string& name, int error) {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    std::fprintf(stderr, "Can not %s trace log %s: %s\n", what, name.c_str(), error ? std::strerror(error) : "");
}

}  // namespace

bool LockFile(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

CLogTestHooks CurrentTestHooks() {
    if (!g_HooksSet.load(std::memory_order_acquire)) return {};
    std::lock_guard<std::mutex> lock(g_HooksMutex);
    return g_Hooks;
}

void SetTestHooks(const CLogTestHooks& hooks) {
    std::lock_guard<std::mutex> lock(g_HooksMutex);
    g_Hooks = hooks;
    g_HooksSet.store(true, std::memory_order_release);
}

void ResetTestHooks() {
    std::lock_guard<std::mutex> lock(g_HooksMutex);
    g_Hooks = {};
    g_HooksSet.store(false, std::memory_order_release);
}

bool SetLogFileName(const std::string& path) {
    bool set = false;
    std::call_once(g_LogNameFixed, [&] {
        std::snprintf(g_LogName, sizeof g_LogName, "%s", path.c_str());
        set = true;
    });
    return set;
}

std::string LogFileName() {
    const CLogTestHooks hooks = CurrentTestHooks();
    return hooks.logFileName.empty() ? DefaultLogFileName() : hooks.logFileName;
}

void WriteToLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        WriteRecord(format, args);
    } catch (const std::exception& e) {
        ReportOwnFailure("format", e.what(), 0);
    }
    va_end(args);
}

namespace {

void WriteRecord(const char* format, va_list args) {
    const CLogTestHooks hooks = CurrentTestHooks();
    const std::string message = FormatMessage(format, args);

    std::string record;
    record.reserve(message.size() + 40);
    if (!message.empty() && message[0] != '\n') {
        const unsigned long tid = hooks.threadId ? hooks.threadId() : SystemHelper::CurrentThreadId();
        const std::time_t now = hooks.now ? hooks.now() : std::time(nullptr);
        std::tm tm{};
        ::localtime_r(&now, &tm);
        char prefix[96];
        const int n = std::snprintf(prefix, sizeof prefix, "[%08lx]: %02d.%02d.%02d %02d:%02d:%02d: ", tid, tm.tm_mday,
                                    tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
        if (n > 0)
            record.append(prefix, static_cast<size_t>(n) < sizeof prefix ? static_cast<size_t>(n) : sizeof prefix - 1);
    }
    record += message;
    record += "\r\n";

    const std::string name = hooks.logFileName.empty() ? DefaultLogFileName() : hooks.logFileName;
    std::lock_guard<std::mutex> lock(g_Open.Lock);
    const int fd = LockedLog(name, hooks.rollOverSize ? hooks.rollOverSize : kRollOverSize);
    if (fd < 0) {
        ReportOwnFailure("open", name, errno);
        return;
    }
    // One write per record: a record is never split between writers.
    if (!System::WriteAll(fd, record.data(), record.size())) ReportOwnFailure("write", name, errno);
    ::flock(fd, LOCK_UN);
}

}  // namespace

}  // namespace Log
