#include "foundation/Trap/Trap.h"

#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Trap/SafeFormat.h"
#include "platform/system/CivilDate.h"
#include "platform/system/FileIo.h"
#include "platform/trapdump/TrapDumpInterface.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

namespace SystemHelper {
namespace {

// ---- state prepared outside signal context --------------------------------------------------

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kNameCap = 256;  // trap file names are cut to 255 characters
constexpr std::size_t kAltStackSize = 64 * 1024;
constexpr const char* kTrapNameFormat = "%s%sTrap_%02d_%02d_%04d__%02d_%02d_%02d_%03d.log";

// A stack snapshot of another thread is taken by that thread itself, in the handler of this
// signal (the thread cannot be suspended from outside).
int SnapshotSignal() {
    return SIGRTMIN + 6;
}

char g_Folder[PATH_MAX];   // where trap files go (WritableFolder), with its trailing '/'
char g_ExePath[PATH_MAX];  // for the built-in dump's header
std::atomic<long> g_UtcOffsetSec{0};
std::atomic<bool> g_Installed{false};
std::atomic<pid_t> g_InstallPid{0};
std::atomic<int> g_SkipCounter{0};
std::atomic<TrapReporter> g_Reporter{nullptr};
// The reporter process's socket and the process that registered it (a forked child must not
// speak for its parent); -1 when there is none or it went away.
std::atomic<int> g_AgentFd{-1};
std::atomic<pid_t> g_AgentPid{0};

// TrapDump, looked up once outside signal context and kept loaded; judged at every trap.
std::once_flag g_DumpLookedUp;
void* g_DumpLibrary = nullptr;
const TrapDumpInterface* g_DumpTable = nullptr;  // what its query gave (null: no export or no table)
// Why the trap being written has the built-in dump (written under the trap flag); "" when not.
char g_DumpRefusal[128];

// The trap being written: one at a time in the whole process (owner = kernel tid).
std::atomic<pid_t> g_TrapOwner{0};
int g_TrapFd = -1;

// Hand-over of a fatal trap to the reporter thread.
sem_t g_ReportPosted;
char g_ReportPath[kNameCap];
std::atomic<bool> g_ReportDone{false};
std::atomic<bool> g_ReporterCreated{false};
std::atomic<pid_t> g_ReporterTid{0};  // 0 until the reporter thread runs

// Snapshot requests (WriteThreadTrap of another thread), one at a time.
std::mutex g_SnapshotMutex;
char g_SnapshotPath[kNameCap];
std::atomic<unsigned> g_SnapshotRequested{0};
std::atomic<unsigned> g_SnapshotDone{0};
std::atomic<bool> g_SnapshotOk{false};

// ---- async-signal-safe helpers ----------------------------------------------------------------

pid_t SelfTid() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void WriteFd(int fd, const char* data, std::size_t size) {
    // A trap file that cannot be written has no one to report to.
    (void)System::WriteAll(fd, data, size);
}

void WriteText(int fd, const char* text) {
    WriteFd(fd, text, std::strlen(text));
}

int TrapWriter(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = SafeVFormat(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n > static_cast<int>(sizeof buf) - 1) n = sizeof buf - 1;
    if (g_TrapFd >= 0 && n > 0) WriteFd(g_TrapFd, buf, static_cast<std::size_t>(n));
    return n;
}

void SafeErr(const char* format, const char* arg) {
    char buf[kNameCap + 64];
    const int n = SafeFormat(buf, sizeof buf, format, arg);
    WriteFd(STDERR_FILENO, buf, n < static_cast<int>(sizeof buf) ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

void SleepMs(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

long long MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The local time from the offset taken outside signal context (localtime_r takes locks).
// `bump` is added to the millisecond field: a second trap within one millisecond gets the next
// free name instead of overwriting the first trap's file.
void BuildTrapName(char* out, const char* kind, int bump) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + g_UtcOffsetSec.load(std::memory_order_relaxed);
    long long days = local / 86400;
    long long secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    const System::CCivilDate date = System::CivilFromDays(days);
    SafeFormat(out, kNameCap, kTrapNameFormat, g_Folder, kind, static_cast<int>(date.day), static_cast<int>(date.month),
               static_cast<int>(date.year), static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
               static_cast<int>(secs % 60), static_cast<int>((MonotonicMs() + bump) % 1000));
}

// ---- the built-in dumper (used when no TrapDump library is loaded) ----------------------------

void BuiltinBegin(TrapDumpWriter w) {
    w("Process %d, thread %d, %s\n", static_cast<int>(::getpid()), static_cast<int>(SelfTid()), g_ExePath);
    // The report says why the dump is the built-in one, as stderr did.
    if (g_DumpRefusal[0] != '\0') w("Built-in dump: %s", g_DumpRefusal);
}

void BuiltinException(TrapDumpWriter w, const siginfo_t* info, const void* context) {
    if (info)
        w("Signal %d (%s), code %d, address %p\n", info->si_signo, SystemHelper::TrapSignalName(info->si_signo),
          info->si_code, info->si_addr);
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc) return;
#if defined(__x86_64__)
    const greg_t* r = uc->uc_mcontext.gregs;
    w("RIP %016llx RSP %016llx RBP %016llx\n", static_cast<unsigned long long>(r[REG_RIP]),
      static_cast<unsigned long long>(r[REG_RSP]), static_cast<unsigned long long>(r[REG_RBP]));
    w("RAX %016llx RBX %016llx RCX %016llx RDX %016llx\n", static_cast<unsigned long long>(r[REG_RAX]),
      static_cast<unsigned long long>(r[REG_RBX]), static_cast<unsigned long long>(r[REG_RCX]),
      static_cast<unsigned long long>(r[REG_RDX]));
    w("RSI %016llx RDI %016llx EFL %016llx\n", static_cast<unsigned long long>(r[REG_RSI]),
      static_cast<unsigned long long>(r[REG_RDI]), static_cast<unsigned long long>(r[REG_EFL]));
#elif defined(__aarch64__)
    w("PC %016llx SP %016llx\n", static_cast<unsigned long long>(uc->uc_mcontext.pc),
      static_cast<unsigned long long>(uc->uc_mcontext.sp));
#endif
}

// backtrace() was called once at install, so it does not load libgcc here; backtrace_symbols_fd
// writes straight to the file without allocating.
void BuiltinStack(TrapDumpWriter w, const void*, int maxFrames, int) {
    void* frames[128];
    const int limit = maxFrames < 128 ? maxFrames : 128;
    const int n = ::backtrace(frames, limit);
    w("Stack (%d frames):\n", n);
    if (g_TrapFd >= 0) ::backtrace_symbols_fd(frames, n, g_TrapFd);
}

void BuiltinEnd() {}

const TrapDumpInterface g_Builtin = {TrapDumpInterfaceVersion, BuiltinEnd, BuiltinStack, BuiltinException,
                                     BuiltinBegin};

// ---- writing one trap file (async-signal-safe) ------------------------------------------------

// Takes the process-wide trap flag, waiting while another thread writes a trap. False when this
// thread already holds it (a trap inside the trap writer), or when it is busy and `wait` is
// false: the caller must not write.
bool AcquireTrap(bool wait = true) {
    const pid_t self = SelfTid();
    for (;;) {
        pid_t expected = 0;
        if (g_TrapOwner.compare_exchange_strong(expected, self)) return true;
        if (expected == self || !wait) return false;
        SleepMs(1);
    }
}

void ReleaseTrap() {
    g_TrapOwner.store(0);
}

// The dump of this trap: TrapDump when it can be used, else the built-in dumper, with the
// reason on stderr and in g_DumpRefusal. Caller holds the trap flag.
const TrapDumpInterface* ChooseDump() {
    const TrapDumpInterface* table = g_DumpTable;
    int n = 0;
    if (!g_DumpLibrary)
        n = SafeFormat(g_DumpRefusal, sizeof g_DumpRefusal, "Can not load TrapDump library\n");
    else if (!table)
        n = SafeFormat(g_DumpRefusal, sizeof g_DumpRefusal, "Can not find desired exports in TrapDump library\n");
    else if (table->version != TrapDumpInterfaceVersion)
        n = SafeFormat(g_DumpRefusal, sizeof g_DumpRefusal,
                       "Can not use TrapDump with wrong version. Expect %d, found %d\n",
                       static_cast<int>(TrapDumpInterfaceVersion), static_cast<int>(table->version));
    else if (!table->begin || !table->exception || !table->stack || !table->end)
        n = SafeFormat(g_DumpRefusal, sizeof g_DumpRefusal, "Can not find desired exports in TrapDump library\n");
    if (n == 0) {
        g_DumpRefusal[0] = '\0';
        return table;
    }
    WriteText(STDERR_FILENO, g_DumpRefusal);
    return &g_Builtin;
}

// Writes the trap file; `path` receives its name. Caller holds the trap flag.
bool WriteTrapFile(const char* kind, const siginfo_t* info, const void* context, const char* where, const char* text,
                   char* path) {
    int fd = -1;
    for (int bump = 0; bump < 1000; ++bump) {
        BuildTrapName(path, kind, bump);
        // Owner only: the dump's registers and stack may hold what was typed last (passwords).
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
        SafeErr("Can not create [%s] log file\n", path);
        return false;
    }
    // A reporter sweeping the folder for files of earlier runs leaves one being written alone.
    // Never waited for: whoever holds it, the trap is written.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    // Whatever the umask took away from the owner, the owner gets back; nobody else gets more.
    if (::fchmod(fd, 0600) != 0) SafeErr("Can not set the mode of [%s]\n", path);
    const TrapDumpInterface* dump = ChooseDump();
    g_TrapFd = fd;
    dump->begin(TrapWriter);
    TrapWriter("Exception\n");
    TrapWriter("==============================================================\n");
    if (info) dump->exception(TrapWriter, info, context);
    if (text) {
        TrapWriter("%s: ", where ? where : "");
        WriteText(fd, text);
        TrapWriter("\n");
    }
    TrapWriter("==============================================================\n");
    dump->stack(TrapWriter, context, 8191, 0);
    g_TrapFd = -1;
    const bool closed = ::close(fd) == 0;
    dump->end();
    return closed;
}

// Hands the path to the reporter process: one write of the path, then its one-byte answer,
// waited for TrapAgentAckMs at most. Caller holds the trap flag (one exchange at a time).
// False when there is no reporter process, it is gone or it did not answer: the in-process
// reporter takes the file then. Async-signal-safe.
bool HandToAgent(const char* path) {
    const int fd = g_AgentFd.load();
    if (fd < 0 || g_AgentPid.load() != ::getpid()) return false;
    // An answer that came after an earlier wait ran out is not this one's.
    char stale[16];
    while (::recv(fd, stale, sizeof stale, MSG_DONTWAIT) > 0) {
    }
    const std::size_t length = std::strlen(path);
    if (::send(fd, path, length, MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
        if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) g_AgentFd.store(-1);
        return false;
    }
    const long long until = MonotonicMs() + TrapAgentAckMs;
    for (;;) {
        const long long left = until - MonotonicMs();
        if (left <= 0) return false;
        pollfd answer{fd, POLLIN, 0};
        const int ready = ::poll(&answer, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char ack = 0;
        const ssize_t n = ::recv(fd, &ack, 1, MSG_DONTWAIT);
        if (n == 1) return true;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        g_AgentFd.store(-1);  // the reporter process is gone
        return false;
    }
}

// A fatal trap's file goes to the reporter thread; the process ends when it is done or the
// wait ran out. Nothing is handed over in a forked child (the thread is not there) or when the
// reporter thread itself trapped.
void HandOverFatal(const char* path) {
    if (!g_Reporter.load() || !g_ReporterCreated.load() || g_InstallPid.load() != ::getpid() ||
        g_ReporterTid.load() == SelfTid())
        return;
    std::size_t i = 0;
    for (; path[i] && i + 1 < sizeof g_ReportPath; ++i) g_ReportPath[i] = path[i];
    g_ReportPath[i] = '\0';
    g_ReportDone.store(false);
    if (::sem_post(&g_ReportPosted) != 0) return;
    const long long until = MonotonicMs() + TrapReporterWaitMs;
    while (!g_ReportDone.load() && MonotonicMs() < until) SleepMs(10);
}

void SetDefaultAction(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
}

void DieWithDefault(int sig) {
    SetDefaultAction(sig);
    // Blocked while this handler runs: delivered, with the default action, when it returns (a
    // fault re-faults on return as well).
    ::raise(sig);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // The reporter thread does not wait for the flag: the trap that holds it waits for the
    // reporter, and ending the process now keeps that trap's file.
    if (AcquireTrap(g_ReporterTid.load() != SelfTid())) {
        char path[kNameCap];
        // The flag is kept: the process is ending, no other trap may start meanwhile.
        if (WriteTrapFile("Exc", info, context, nullptr, nullptr, path) && !HandToAgent(path)) HandOverFatal(path);
    }
    errno = savedErrno;
    DieWithDefault(sig);
}

void OnSnapshotSignal(int, siginfo_t*, void* context) {
    const int savedErrno = errno;
    const unsigned request = g_SnapshotRequested.load();
    bool ok = false;
    if (AcquireTrap()) {
        ok = WriteTrapFile("Stack", nullptr, context, nullptr, nullptr, g_SnapshotPath);
        ReleaseTrap();
    }
    g_SnapshotOk.store(ok);
    g_SnapshotDone.store(request);
    errno = savedErrno;
}

// ---- outside signal context -------------------------------------------------------------------

void RefreshUtcOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (::localtime_r(&now, &tm)) g_UtcOffsetSec.store(tm.tm_gmtoff);
}

void CopyTo(char* out, std::size_t cap, const std::string& text) {
    const std::size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// By its bare name (the program's folder through the library path), then beside the
// executable. Outside signal context only: dlopen is not async-signal-safe.
void LookUpTrapDump() {
    std::call_once(g_DumpLookedUp, [] {
        void* lib = ::dlopen(TrapDumpLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::string beside = ExecutablePath();
            beside = beside.substr(0, beside.rfind('/') + 1) + TrapDumpLibraryName;
            lib = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (!lib) return;
        const auto query = reinterpret_cast<TrapDumpQueryInterface>(::dlsym(lib, TrapDumpQueryName));
        g_DumpTable = query ? query() : nullptr;
        g_DumpLibrary = lib;  // kept loaded for the life of the process
    });
}

void CallReporter(const char* path, bool processEnding) {
    TrapReporter reporter = g_Reporter.load();
    if (!reporter) return;
    try {
        reporter(path, processEnding);
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "SystemHelper::TrapReporter", Except::LogText(e.what()).c_str());
    } catch (...) {
        Log::WriteToLog("[%s][E]: %s", "SystemHelper::TrapReporter", "unknown error");
    }
}

void* ReporterThread(void*) {
    g_ReporterTid.store(SelfTid());
    for (;;) {
        timespec until{};
        ::clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 600;  // wake now and then to follow time-zone (summer time) changes
        if (::sem_timedwait(&g_ReportPosted, &until) != 0) {
            RefreshUtcOffset();
            continue;
        }
        CallReporter(g_ReportPath, true);
        g_ReportDone.store(true);
    }
    return nullptr;
}

std::string CurrentExceptionText() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return "no exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// A trap outside signal context: same file, then the reporter on this thread.
bool WriteTrapNow(const char* kind, const char* where, const std::string& text, bool processEnding) {
    if (g_Folder[0] == '\0') CopyTo(g_Folder, sizeof g_Folder, WritableFolder());
    if (g_ExePath[0] == '\0') CopyTo(g_ExePath, sizeof g_ExePath, ExecutablePath());
    RefreshUtcOffset();
    LookUpTrapDump();
    if (!AcquireTrap()) return false;
    // The system's errors join their description and detail with a bare carriage return, which
    // a text file here does not show as a break ("...файлаФайл..."): it becomes a line break.
    std::string shown = text;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == '\r' && (i + 1 == shown.size() || shown[i + 1] != '\n')) shown[i] = '\n';
    char path[kNameCap];
    ucontext_t context{};
    ::getcontext(&context);
    const bool written = WriteTrapFile(kind, nullptr, &context, where, shown.empty() ? nullptr : shown.c_str(), path);
    const bool handed = written && HandToAgent(path);
    ReleaseTrap();
    if (written && !handed) CallReporter(path, processEnding);
    return written;
}

void OnTerminate() {
    WriteTrapNow("Exc", "std::terminate", CurrentExceptionText(), true);
    // The trap is written: abort without writing a second one for SIGABRT.
    SetDefaultAction(SIGABRT);
    std::abort();
}

}  // namespace

// ---- public -----------------------------------------------------------------------------------

CAltStackGuard::CAltStackGuard() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // has one
    m_Stack = std::malloc(kAltStackSize);
    if (!m_Stack) return;
    stack_t ss{};
    ss.ss_sp = m_Stack;
    ss.ss_size = kAltStackSize;
    if (::sigaltstack(&ss, nullptr) != 0) {
        Log::WriteToLog("[%s][E]: sigaltstack: %s", "SystemHelper::CAltStackGuard", std::strerror(errno));
        std::free(m_Stack);
        m_Stack = nullptr;
    }
}

CAltStackGuard::~CAltStackGuard() {
    if (!m_Stack) return;
    stack_t ss{};
    ss.ss_flags = SS_DISABLE;
    if (::sigaltstack(&ss, nullptr) != 0) {
        // Still in use by the kernel's view: leaking it is the safe choice.
        Log::WriteToLog("[%s][E]: sigaltstack: %s", "SystemHelper::CAltStackGuard", std::strerror(errno));
        return;
    }
    std::free(m_Stack);
}

void InstallTrapHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        CopyTo(g_Folder, sizeof g_Folder, WritableFolder());
        CopyTo(g_ExePath, sizeof g_ExePath, ExecutablePath());
        RefreshUtcOffset();
        void* warm[4];
        ::backtrace(warm, 4);  // loads the unwinder now, not inside a handler
        LookUpTrapDump();

        // The installing thread keeps its alternate stack for the life of the process.
        static char* mainAltStack = static_cast<char*>(std::malloc(kAltStackSize));
        stack_t ss{};
        ss.ss_sp = mainAltStack;
        ss.ss_size = kAltStackSize;
        if (!mainAltStack || ::sigaltstack(&ss, nullptr) != 0)
            Log::WriteToLog("[%s][E]: no alternate signal stack", "SystemHelper::InstallTrapHandler");

        if (::sem_init(&g_ReportPosted, 0, 0) == 0) {
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
            sigset_t all, old;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, &old);  // the reporter thread takes no signals
            pthread_t reporter;
            const int rc = pthread_create(&reporter, &attr, ReporterThread, nullptr);
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            pthread_attr_destroy(&attr);
            if (rc != 0)
                Log::WriteToLog("[%s][E]: reporter thread: %s", "SystemHelper::InstallTrapHandler", std::strerror(rc));
            g_ReporterCreated.store(rc == 0);
        }

        struct sigaction sa {};
        sa.sa_sigaction = OnFatalSignal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        for (int sig : kFatalSignals) {
            if (::sigaction(sig, &sa, nullptr) != 0)
                Log::WriteToLog("[%s][E]: sigaction %d: %s", "SystemHelper::InstallTrapHandler", sig,
                                std::strerror(errno));
        }
        struct sigaction snap {};
        snap.sa_sigaction = OnSnapshotSignal;
        snap.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&snap.sa_mask);
        if (::sigaction(SnapshotSignal(), &snap, nullptr) != 0)
            Log::WriteToLog("[%s][E]: sigaction %d: %s", "SystemHelper::InstallTrapHandler", SnapshotSignal(),
                            std::strerror(errno));
        std::set_terminate(OnTerminate);
        g_InstallPid.store(::getpid());
        g_Installed.store(true);
    });
}

void SetTrapReporter(TrapReporter reporter) {
    g_Reporter.store(reporter);
}

void SetTrapAgent(int socketFd) {
    g_AgentPid.store(::getpid());
    g_AgentFd.store(socketFd);
}

void SkipNextTrap() {
    g_SkipCounter.fetch_add(1);
}

namespace {
// Consumes one skip when there is one.
bool TakeSkip() {
    int n = g_SkipCounter.load();
    while (n > 0) {
        if (g_SkipCounter.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

// The exception being handled is of a kind the programs show or log as expected.
bool IsHandledNow() {
    return Except::HandledKind(std::current_exception()) != Except::EHandledKind::None;
}
}  // namespace

int TrapFilter(const char* where) {
    // An expected error is handled by the guarded block as any other, without a trap file; a
    // skip announced for another exception stays for that one.
    if (IsHandledNow()) return 1;
    if (TakeSkip()) return 0;
    WriteTrapNow("Exc", where, CurrentExceptionText(), false);
    return 1;
}

bool WriteTrap(const char* where) {
    if (IsHandledNow()) return false;
    if (TakeSkip()) return false;
    return WriteTrapNow("Exc", where, CurrentExceptionText(), false);
}

bool WriteThreadTrap(unsigned long tid) {
    if (tid == static_cast<unsigned long>(SelfTid())) return WriteTrapNow("Stack", nullptr, std::string(), false);
    if (!g_Installed.load() || g_InstallPid.load() != ::getpid()) return false;
    std::lock_guard<std::mutex> lock(g_SnapshotMutex);
    RefreshUtcOffset();
    const unsigned request = g_SnapshotRequested.fetch_add(1) + 1;
    if (::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(tid), SnapshotSignal()) != 0) return false;
    const long long until = MonotonicMs() + 5000;
    while (g_SnapshotDone.load() != request) {
        if (MonotonicMs() >= until) return false;
        SleepMs(1);
    }
    if (!g_SnapshotOk.load()) return false;
    char path[kNameCap];
    CopyTo(path, sizeof path, g_SnapshotPath);
    bool handed = false;
    if (AcquireTrap()) {
        handed = HandToAgent(path);
        ReleaseTrap();
    }
    if (!handed) CallReporter(path, false);
    return true;
}

std::string TrapFileName(const std::string& folder, const char* kind, int day, int month, int year, int hour,
                         int minute, int second, unsigned tickMs) {
    char out[kNameCap];
    SafeFormat(out, sizeof out, kTrapNameFormat, folder.c_str(), kind, day, month, year, hour, minute, second,
               static_cast<int>(tickMs % 1000));
    return out;
}

}  // namespace SystemHelper
