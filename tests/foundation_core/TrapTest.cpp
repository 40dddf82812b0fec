/*
 * Checks how trap files are named, formatted and written, both for caught exceptions and for a
 * process that dies. In-process tests collect each reported path through a reporter callback, read
 * the file and delete it, since it lies beside the executable and not in a temporary folder. The
 * crash tests run this program again as a child selected by environment variables; the child's
 * reporter writes the path to a marker file, which the parent reads after waiting for the child. A
 * shared layout check is applied to trap files of both kinds.
 */
#include "foundation/Log/LogTestHooks.h"
#include "foundation/SystemHelper/Event.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Trap/SafeFormat.h"
#include "foundation/Trap/Trap.h"
#include "tests/support/TempFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

TEST(TrapFileName, Layout) {
    struct Row {
        const char* kind;
        unsigned tick;
        const char* expected;
    };
    // The last part of the name is the tick modulo 1000, padded to three digits: 1412 gives 412
    // and 7 gives 007.
    const Row rows[] = {{"Exc", 412, "/opt/torvel/ExcTrap_05_03_2014__17_02_09_412.log"},
                        {"Stack", 1412, "/opt/torvel/StackTrap_05_03_2014__17_02_09_412.log"},
                        {"Exc", 7, "/opt/torvel/ExcTrap_05_03_2014__17_02_09_007.log"}};
    for (const Row& row : rows)
        EXPECT_EQ(SystemHelper::TrapFileName("/opt/torvel/", row.kind, 5, 3, 2014, 17, 2, 9, row.tick), row.expected);
    const std::string longFolder = "/" + std::string(300, 'f') + "/";
    // The result is cut at 255 characters. The folder alone has 302, so nothing of the file name
    // is left.
    EXPECT_EQ(SystemHelper::TrapFileName(longFolder, "Exc", 5, 3, 2014, 17, 2, 9, 1), longFolder.substr(0, 255));
}

// Produces the expected text with the C library's own formatter, so the rows need no hand-written
// results.
std::string Reference(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// The trap writer's formatter agrees with printf on everything it supports.
TEST(SafeFormat, AgreesWithPrintf) {
    char out[512];
// Passes the same arguments to both formatters and uses their source text to name a failing row.
// The do-while makes each use a single statement.
#define ROW(...)                                                             \
    do {                                                                     \
        SystemHelper::SafeFormat(out, sizeof out, __VA_ARGS__);              \
        EXPECT_EQ(std::string(out), Reference(__VA_ARGS__)) << #__VA_ARGS__; \
    } while (0)
    ROW("plain %% text");
    ROW("%d|%i|%5d|%-5d|%05d|%.3d", 42, -42, 42, -42, -42, 7);
    // INT_MIN has no positive counterpart in int, so a formatter that simply negates the value
    // would fail here.
    ROW("%d|%d", INT_MIN, INT_MAX);
    ROW("%ld|%lld|%lu|%llu", LONG_MIN, LLONG_MAX, ULONG_MAX, 0ull);
    ROW("%zu|%hd|%hhu", static_cast<size_t>(123456789), static_cast<short>(-3), static_cast<unsigned char>(250));
    ROW("%x|%X|%08x|%016llx|%o", 0xbeefu, 0xbeefu, 0x1a4u, 0x1234567890abcdefull, 8u);
    ROW("%s|%10s|%-10s|%.3s|%.*s", "ab", "ab", "ab", "abcdef", 2, "xyz");
    ROW("%c%c|%3c", 'o', 'k', 'z');
    ROW("%p", reinterpret_cast<void*>(0x7fff1234));
    // Width taken from the arguments: 6 and 1 print the number 1 in six columns, and the minus
    // flag puts it at the left.
    ROW("%*d|%-*d", 6, 1, 6, 2);
#undef ROW
    char small[8];
    // As with snprintf, the result is the full length, 10, although the 8-byte buffer holds only
    // seven characters and the terminating zero.
    EXPECT_EQ(SystemHelper::SafeFormat(small, sizeof small, "%s", "0123456789"), 10);
    EXPECT_STREQ(small, "0123456");
}

// ---- files written beside the executable ----

std::mutex g_ReportedMutex;
// Path and "process is ending" flag of each reported trap. Access from the tests' threads goes
// through the mutex, because several of them may write traps at once.
std::vector<std::pair<std::string, bool>> g_Reported;
void CollectReport(const char* path, bool ending) {
    std::lock_guard<std::mutex> lock(g_ReportedMutex);
    g_Reported.emplace_back(path, ending);
}

class TrapFiles : public ::testing::Test {
protected:
    void SetUp() override {
        g_Reported.clear();
        SystemHelper::SetTrapReporter(CollectReport);
    }
    // The reporter is detached first, so the list can no longer grow while its files are being
    // deleted.
    void TearDown() override {
        SystemHelper::SetTrapReporter(nullptr);
        for (const auto& [path, ending] : g_Reported) std::remove(path.c_str());
    }
    // Returns a copy made under the lock, so the caller can walk through it without holding the
    // mutex.
    static std::vector<std::pair<std::string, bool>> Reported() {
        std::lock_guard<std::mutex> lock(g_ReportedMutex);
        return g_Reported;
    }
};

const std::string kRule(62, '=');

// Structure every trap file shares, whoever dumps it.
void ExpectTrapLayout(const std::string& content, const std::string& what) {
    // The exception heading must be followed directly by the first of two ruled lines.
    const auto exception = content.find("Exception\n" + kRule + "\n");
    // Inside a helper a failed assertion leaves only the helper; the calling test goes on.
    ASSERT_NE(exception, std::string::npos) << what << "\n" << content;
    EXPECT_EQ(TestFiles::CountOf(content, kRule + "\n"), 2u) << what;
    // The stack comes after the last rule, so frames are counted from there; an address anywhere
    // earlier does not count.
    EXPECT_GE(TestFiles::CountOf(content.substr(content.rfind(kRule)), "[0x"), 3u) << "a stack of frames: " << what;
}

// Eight threads write five traps each. The 40 files must have 40 different paths and 40 different
// messages, each file holding just one message, which rules out both shared files and mixed text.
TEST_F(TrapFiles, ConcurrentTrapsGetAFileEachAndDoNotMix) {
    constexpr int kThreads = 8;
    constexpr int kEach = 5;
    std::vector<std::thread> threads;
    std::atomic<int> written{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &written] {
            for (int i = 0; i < kEach; ++i) {
                try {
                    throw std::runtime_error("boom-" + std::to_string(t) + "-" + std::to_string(i));
                } catch (...) {
                    // Has to be called inside the catch block: only the label is passed, and the
                    // message in the file comes from the exception being handled.
                    if (SystemHelper::WriteTrap("ConcurrentTraps")) ++written;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(written.load(), kThreads * kEach);
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), static_cast<size_t>(kThreads * kEach));
    std::set<std::string> paths, texts;
    // The name resolves only milliseconds, so traps within the same one must still be given
    // different names of this form.
    const std::regex name(R"(ExcTrap_\d\d_\d\d_\d{4}__\d\d_\d\d_\d\d_\d{3}\.log)");
    for (const auto& [path, ending] : reported) {
        EXPECT_FALSE(ending);
        EXPECT_EQ(path.substr(0, path.rfind('/') + 1), SystemHelper::ExecutableFolder());
        EXPECT_TRUE(std::regex_match(path.substr(path.rfind('/') + 1), name)) << path;
        paths.insert(path);
        const std::string content = TestFiles::ReadAll(path);
        ExpectTrapLayout(content, path);
        ASSERT_EQ(TestFiles::CountOf(content, "ConcurrentTraps: boom-"), 1u) << content;
        const auto at = content.find("ConcurrentTraps: boom-");
        // Cuts the message from its label to the end of the line; the thread and loop numbers in
        // it make every text unique.
        texts.insert(content.substr(at, content.find('\n', at) - at));
    }
    EXPECT_EQ(paths.size(), reported.size()) << "no two traps share a file";
    EXPECT_EQ(texts.size(), reported.size());
}

// The system's errors carry their description and detail apart by a bare carriage return; the
// trap file, read on this platform, shows them on two lines instead of run together.
TEST_F(TrapFiles, AnErrorsDescriptionAndDetailStayOnTheirOwnLines) {
    try {
        throw std::runtime_error("Ошибка при загрузке файла\rФайл с данными повреждён\r\nконец");
    } catch (...) {
        ASSERT_TRUE(SystemHelper::WriteTrap("Import"));
    }
    ASSERT_EQ(Reported().size(), 1u);
    const std::string content = TestFiles::ReadAll(Reported()[0].first);
    // The bare CR becomes LF, while the CR LF pair stays as it was.
    EXPECT_NE(content.find("Import: Ошибка при загрузке файла\nФайл с данными повреждён\r\nконец\n"), std::string::npos)
        << content;
    ExpectTrapLayout(content, "two-part error");
}

// Skips add up: two calls let two exceptions pass with result 0 and no file, and the third gives 1
// and one report.
TEST_F(TrapFiles, SkipCounterLetsExceptionsPass) {
    SystemHelper::SkipNextTrap();
    SystemHelper::SkipNextTrap();
    std::vector<int> results;
    for (int i = 0; i < 3; ++i) {
        try {
            throw std::runtime_error("skip test");
        } catch (...) {
            results.push_back(SystemHelper::TrapFilter("SkipTest"));
        }
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(Reported().size(), 1u);
}

TEST_F(TrapFiles, StackSnapshotOfAnotherThread) {
    SystemHelper::InstallTrapHandler();
    SystemHelper::CEvent release;
    std::atomic<unsigned long> tid{0};
    std::thread waiting([&] {
        // Publishes the kernel thread id, then blocks, so the thread is certain to exist while its
        // stack is being recorded.
        tid = static_cast<unsigned long>(::gettid());
        release.Wait(-1);
    });
    while (tid.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool written = SystemHelper::WriteThreadTrap(tid.load());
    // The thread is released and joined before any assertion, because leaving the test with a
    // joinable std::thread would terminate the program.
    release.Set();
    waiting.join();
    ASSERT_TRUE(written);
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    const std::string& path = reported[0].first;
    EXPECT_NE(path.find("/StackTrap_"), std::string::npos) << path;
    const std::string content = TestFiles::ReadAll(path);
    ExpectTrapLayout(content, path);
    EXPECT_NE(content.find("thread " + std::to_string(tid.load()) + ","), std::string::npos) << content;

    // A thread may also record its own stack. The unknown id returns false and reports nothing, so
    // the total becomes 2, not 3.
    EXPECT_TRUE(SystemHelper::WriteThreadTrap(static_cast<unsigned long>(::gettid()))) << "own stack";
    EXPECT_FALSE(SystemHelper::WriteThreadTrap(0x7ffffff0ul)) << "no such thread";
    EXPECT_EQ(Reported().size(), 2u);
}

// ---- a process that crashes ----

struct CrashRow {
    // One way to crash and what the parent expects from it. The row's index is also the case
    // number in Crash, so the table and that switch must keep the same order.
    const char* name;
    int signal;
    const char* text;  // expected in the file besides the stack
};
const CrashRow kCrashRows[] = {
    {"null pointer write", SIGSEGV, "(SIGSEGV)"},
    {"raise SIGSEGV", SIGSEGV, "(SIGSEGV)"},
    {"raise SIGFPE", SIGFPE, "(SIGFPE)"},
    {"abort", SIGABRT, "(SIGABRT)"},
    {"uncaught exception", SIGABRT, "std::terminate: uncaught in child"},
};

// Path of the marker file. It is filled before the handler is installed, because the reporter
// receives only the trap's path and the flag.
char g_Marker[4096];
// Process id of the child last waited for. RunCrashChild returns the wait status, so the id is
// passed on here; it stays unchanged if the fork or the wait fails.
pid_t g_LastChild = 0;
// Writes one text such as "<path>|ending" that the parent can split at the bar; this is how the
// report gets from the dying child to the parent.
void MarkReport(const char* path, bool ending) {
    const int fd = ::open(g_Marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    std::string text = std::string(path) + (ending ? "|ending" : "|not ending");
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::perror("marker");
    ::close(fd);
}

// A row that survives its crash leaves with status 99, which the parent sees as a normal exit and
// not as a signal.
[[noreturn]] void Crash(int row) {
    switch (row) {
        case 0: {
            // volatile makes the write a real memory access that may not be optimised away.
            volatile int* nowhere = nullptr;
            *nowhere = 1;
            break;
        }
        case 1:
            ::raise(SIGSEGV);
            break;
        case 2:
            ::raise(SIGFPE);
            break;
        case 3:
            std::abort();
        case 4: {
            // An exception leaving a thread's function goes straight to std::terminate. Thrown on
            // the main thread, it could be caught by GoogleTest instead.
            std::thread([] { throw std::runtime_error("uncaught in child"); }).join();
            break;
        }
    }
    ::_exit(99);
}

// Runs this program anew as a child that installs the handler and crashes by `row`; returns the
// wait status. `libraryPath`: the child's LD_LIBRARY_PATH (empty: unchanged); `errFile`: where
// its standard error goes (empty: unchanged).
int RunCrashChild(int row, const std::string& marker, const std::string& libraryPath, const std::string& errFile) {
    // Returns -1 if the fork or the wait fails, so callers must test the status with WIFSIGNALED
    // before reading the signal from it.
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::setenv("TORVEL_TRAP_CHILD_ROW", std::to_string(row).c_str(), 1);
        ::setenv("TORVEL_TRAP_CHILD_MARKER", marker.c_str(), 1);
        // Must be set before the exec, because the dynamic loader reads this variable when the
        // program starts.
        if (!libraryPath.empty()) ::setenv("LD_LIBRARY_PATH", libraryPath.c_str(), 1);
        if (!errFile.empty()) {
            const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The redirected standard error survives the exec, so messages from the new program
            // land in the file.
            if (fd >= 0) ::dup2(fd, STDERR_FILENO);
        }
        TestFiles::QuietStdout();
        ::execl("/proc/self/exe", "test_foundation_core",
                "--gtest_filter=TrapCrash.CrashingChildLeavesATrapFileAndReportsIt", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    g_LastChild = pid;
    return status;
}

// In a fresh process (executed anew, so the handler and its reporter thread are its own).
TEST(TrapCrash, CrashingChildLeavesATrapFileAndReportsIt) {
    // Child branch: the marker path and the reporter are set before the handler goes in, and Crash
    // never returns, so the code below runs only in the parent.
    if (const char* row = std::getenv("TORVEL_TRAP_CHILD_ROW")) {
        std::snprintf(g_Marker, sizeof g_Marker, "%s", std::getenv("TORVEL_TRAP_CHILD_MARKER"));
        SystemHelper::SetTrapReporter(MarkReport);
        SystemHelper::InstallTrapHandler();
        Crash(std::atoi(row));
    }
    const std::regex name(R"(ExcTrap_(\d\d)_(\d\d)_(\d{4})__(\d\d)_(\d\d)_(\d\d)_\d{3}\.log)");
    for (int row = 0; row < static_cast<int>(std::size(kCrashRows)); ++row) {
        const CrashRow& r = kCrashRows[row];
        ::Test::CTempFolder dir{"torvel-fc"};
        const std::string marker = dir.File("reported");
        // The trap's own clock: time() reads the kernel's coarse seconds, which may still show
        // the second before the one the trap named.
        const auto realSeconds = [] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            return static_cast<std::time_t>(now.tv_sec);
        };
        // The times before and after the child enclose the moment of the trap; the time in the
        // file name must lie between them, both ends included.
        const std::time_t before = realSeconds();
        const int status = RunCrashChild(row, marker, "", "");
        const pid_t pid = g_LastChild;
        const std::time_t after = realSeconds();
        // The handler must not swallow the crash: after the trap is written, the process still has
        // to die from the original signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << r.name << " status " << status;
        EXPECT_EQ(WTERMSIG(status), r.signal) << r.name;

        // The child's file: the reporter was handed its path.
        const std::string reported = TestFiles::ReadAll(marker);
        const auto bar = reported.find('|');
        ASSERT_NE(bar, std::string::npos) << r.name << ": reporter not called";
        const std::string path = reported.substr(0, bar);
        EXPECT_EQ(reported.substr(bar), "|ending") << r.name;
        EXPECT_EQ(path.substr(0, path.rfind('/') + 1), SystemHelper::ExecutableFolder()) << r.name;
        std::smatch m;
        const std::string file = path.substr(path.rfind('/') + 1);
        ASSERT_TRUE(std::regex_match(file, m, name)) << file;
        // Turns the name back into a time: 05_03_2014 becomes day 5, month 2 (counted from zero)
        // and year 114 (counted from 1900). The value -1 lets mktime decide about daylight saving
        // time.
        std::tm tm{};
        tm.tm_mday = std::stoi(m[1]);
        tm.tm_mon = std::stoi(m[2]) - 1;
        tm.tm_year = std::stoi(m[3]) - 1900;
        tm.tm_hour = std::stoi(m[4]);
        tm.tm_min = std::stoi(m[5]);
        tm.tm_sec = std::stoi(m[6]);
        tm.tm_isdst = -1;
        const std::time_t stamped = std::mktime(&tm);
        EXPECT_TRUE(stamped >= before && stamped <= after) << r.name << ": local time in the name " << file;

        const std::string content = TestFiles::ReadAll(path);
        // The text is already in memory, so the file is deleted before the checks on it and a
        // failed check leaves nothing behind.
        std::remove(path.c_str());
        // The child's process id in the text proves that the file belongs to this crash and not to
        // an earlier one.
        EXPECT_NE(content.find("Process " + std::to_string(pid) + ","), std::string::npos) << content;
        EXPECT_NE(content.find(r.text), std::string::npos) << r.name << "\n" << content;
        ExpectTrapLayout(content, r.name);
    }
}

// A dump library of another interface version is refused at the trap with a message on stderr;
// the built-in dumper still writes the trap, which says the same and is reported.
TEST(TrapCrash, WrongTrapDumpVersionIsRefused) {
    const std::string folder = WRONG_TRAPDUMP_DIR;
    // Without the library in place there would be nothing to refuse, and the later checks would
    // fail for a misleading reason.
    ASSERT_TRUE(std::filesystem::exists(folder + "/libTrapDump.so")) << folder;
    ::Test::CTempFolder dir{"torvel-fc"};
    // Row 1 raises SIGSEGV; the library folder reaches the child as LD_LIBRARY_PATH, and its
    // standard error goes to a file for the message check.
    const int status = RunCrashChild(1, dir.File("reported"), folder, dir.File("stderr"));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(TestFiles::ReadAll(dir.File("stderr"))
                  .find("Can not use TrapDump with wrong version. Expect 22012003, found 21012003\n"),
              std::string::npos)
        << TestFiles::ReadAll(dir.File("stderr"));
    const std::string reported = TestFiles::ReadAll(dir.File("reported"));
    // With no report the marker is empty and so is the path. The assertion then ends the test
    // before the later substr, which would throw if the bar were not found.
    const std::string path = reported.substr(0, reported.find('|'));
    ASSERT_FALSE(path.empty());
    const std::string content = TestFiles::ReadAll(path);
    std::remove(path.c_str());
    EXPECT_EQ(content.find("wrong dumper"), std::string::npos);
    // The refusal must also stand in the trap itself, for a reader who has only the file and not
    // the standard error output.
    EXPECT_NE(content.find("Built-in dump: Can not use TrapDump with wrong version. Expect 22012003, found 21012003\n"),
              std::string::npos)
        << content;
    EXPECT_EQ(reported.substr(reported.find('|')), "|ending") << "the trap is reported";
    EXPECT_NE(content.find("Process " + std::to_string(g_LastChild) + ","), std::string::npos) << content;
    ExpectTrapLayout(content, "built-in dumper");
}

}  // namespace
