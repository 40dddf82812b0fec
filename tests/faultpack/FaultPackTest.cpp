// FaultPack against a real FTP server on loopback: what lands on the server, in which folder and
// order, what the trace log says, and that failures end quietly without hanging.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/FtpServer.h"
#include "crash/faultpack/FaultPack.h"
#include "tests/support/CrashAgents.h"
#include "crash/faultpack/FtpSettings.h"
#include "crash/faultpack/TrapLedger.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ExePath.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZipEntries.h"

// Passed to posix_spawn, so the child gets the environment of the test process.
extern char** environ;

namespace fs = std::filesystem;
using BugCheck::CFaultPack;
using Test::CFtpServer;
using Test::Entries;
using Test::ZipEntries;

namespace {

// The server is started with this pair and WriteSettings puts the same pair in the ini, so both
// sides agree.
const std::string kLogin = "reporter";
// Several tests search the child's trace log for this text and fail if it turns up, so it must
// stay unlike anything else the log may hold.
const std::string kPassword = "pw-Very-Secret-42";

using Test::ReadAll;

// Replaces the file's content. A failed assertion leaves only this function, not the test that
// called it, so the caller goes on after the failure is recorded.
void WriteAll(const fs::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. A size of 0 gives
// an empty string.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Sorted, because a directory iterator promises no order and the tests index into the result.
std::vector<fs::path> Children(const fs::path& dir) {
    std::vector<fs::path> result;
    for (const auto& e : fs::directory_iterator(dir)) result.push_back(e.path());
    std::sort(result.begin(), result.end());
    return result;
}

// Sorted again by bare name, so that the lists can be compared with a literal one.
std::vector<std::string> Names(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const fs::path& p : paths) names.push_back(p.filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The report folder's expected form: the host name, "-", 32 upper-case hexadecimal digits.
void ExpectFolderName(const std::string& name) {
    // One byte less than the array is offered to gethostname, so the last zero stays and the name
    // is terminated even when it is cut.
    char host[256] = "";
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // The host name goes into a pattern, so its special characters are escaped first: "pc.lan"
    // becomes "pc\.lan", and the dot then matches only a dot.
    EXPECT_TRUE(std::regex_match(
        name, std::regex(std::regex_replace(std::string(host), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                         "-[0-9A-F]{32}")))
        << name;
}

// Permission bits of a file: a report holds the trap's memory dump and is its owner's only.
unsigned Mode(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        ADD_FAILURE() << "no file " << path;
        return 0;
    }
    // Drops the file type bits and keeps the permissions with the setuid, setgid and sticky bits,
    // so a comparison with 0600 also rejects those.
    return st.st_mode & 07777u;
}

// The process's file creation mask for a scope; children started meanwhile inherit it.
class CUmask {
public:
    // umask sets the new mask and returns the previous one in a single call, which is all the
    // destructor needs. The mask belongs to the whole process, so nested objects must end in
    // reverse order, as block scope makes them.
    explicit CUmask(mode_t mask) : m_Old(::umask(mask)) {}
    ~CUmask() { ::umask(m_Old); }
    CUmask(const CUmask&) = delete;
    CUmask& operator=(const CUmask&) = delete;

private:
    mode_t m_Old;
};

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Extra lines land at the end, still inside the [BugCheck] section, which is how tests add the
// retry keys.
void WriteSettings(const fs::path& ini, int port, int responseTimeout, const std::string& more = {}) {
    WriteAll(ini, "[BugCheck]\nHost=127.0.0.1\nPort=" + std::to_string(port) + "\nLogin=" + kLogin + "\nPassword=" +
                      kPassword + "\nConnectTimeout=5\nResponseTimeout=" + std::to_string(responseTimeout) + "\n" +
                      more);
}

// Reports sent by the child program from its own folder, to a server on loopback.
class FaultPackUpload : public testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so tests may rely on a
    // running server and a filled program folder.
    void SetUp() override {
        ASSERT_FALSE(m_Dir.Path().empty());
        ::Test::AdoptCrashAgents();
        // The server is given this folder as its root, so it is made before the server starts.
        fs::create_directory(Root());
        fs::create_directory(App());
        m_Server = std::make_unique<CFtpServer>(Root().string(), kLogin, kPassword);
        ASSERT_TRUE(m_Server->Running()) << m_Server->Error();
        // The port is known only once the server runs, so the settings are written after it. Tests
        // that change the server or the timing write this file again before they start the child.
        WriteSettings(App() / "Torvel.ini", m_Server->Port(), 5);
        // A program folder of its own: the program finds its libraries beside it.
        ::Test::CopyProgram(fs::path(SystemHelper::ExecutablePath()).parent_path() / "faultpack_child", App());
    }

    fs::path Root() const { return m_Dir.Path() / "ftp"; }
    fs::path App() const { return m_Dir.Path() / "app"; }
    fs::path TraceLog() const { return App() / "faultpack_child.log"; }
    // Writes the bytes beside the server and program folders, not inside them, so the file shows
    // up neither among the uploads nor among the program's own files.
    fs::path Data(const std::string& name, const std::string& bytes) const {
        const fs::path path = m_Dir.Path() / name;
        WriteAll(path, bytes);
        return path;
    }

    // Runs the child with the arguments; its wait status. The bounded wait only guards a hang.
    int RunChild(std::vector<std::string> args) const { return WaitChild(StartChild(std::move(args))); }

    // Takes the arguments by value because argv points into these very strings, which must stay
    // alive and unmoved until the spawn call returns.
    pid_t StartChild(std::vector<std::string> args) const {
        // The program's full path becomes argv[0] and is also the path that is spawned. It goes in
        // before the pointers are collected, since an insertion may move the strings.
        args.insert(args.begin(), (App() / "faultpack_child").string());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // posix_spawn returns an error number directly, with 0 for success, so the result is
        // compared with 0 and not with -1.
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start the child";
            return -1;
        }
        return pid;
    }

    // The child and its crash reporter process, which sends a trap's report after the child ended.
    int WaitChild(pid_t pid) const {
        // StartChild has already recorded its failure. Passing -1 on to waitpid would wait for any
        // child, not for this one.
        if (pid <= 0) return -1;
        int status = 0;
        // At most 1200 polls with 100 ms between them, about two minutes, before the child is
        // killed and reaped.
        for (int i = 0; i < 1200; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                if (!::Test::WaitForCrashAgents(120000)) {
                    ADD_FAILURE() << "the child's reporter process did not end";
                    ::Test::EndCrashAgents();
                }
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the child did not end";
        return -1;
    }

    // The exit code has a meaning only for a process that exited, so that is tested first. The -1
    // that WaitChild returns for a failed run does not pass either.
    void ExpectCleanExit(int status) const {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    ::Test::CTempFolder m_Dir{"faultpack"};
    // Declared after the folder and so destroyed before it: the server is gone when the temporary
    // folder goes.
    std::unique_ptr<CFtpServer> m_Server;
};

// Sends two reports from one run of the child and checks that neither shares a folder or an
// archive with the other.
TEST_F(FaultPackUpload, EachReportGetsItsOwnFolderWithCrashZip) {
    // The length is given because the text holds a zero byte. The 15 bytes are 6 + 1 + 5 + 2 and
    // the literal's own terminator, so the packet also ends in a zero.
    const std::string packet("packet\0bytes\x01\xff", 15);
    ExpectCleanExit(RunChild({"buffer", "BadDatePacket.bad", Data("p", packet).string(), "buffer", "second.bin",
                              Data("s", "second report").string()}));

    const std::vector<fs::path> folders = Children(Root());
    ASSERT_EQ(folders.size(), 2u) << "two reports, two folders";
    const std::string trace = ReadAll(TraceLog());
    // Folder names end in hexadecimal digits that say nothing about which report came first, so
    // each folder is told apart by the name of its third entry.
    bool sawPacket = false;
    for (const fs::path& folder : folders) {
        ExpectFolderName(folder.filename().string());
        ASSERT_EQ(Names(Children(folder)), std::vector<std::string>{"crash.zip"});
        const Entries entries = ZipEntries(folder / "crash.zip");
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].first, "!!!system.txt");
        EXPECT_TRUE(std::regex_match(entries[0].second,
                                     std::regex("Time: \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\nFileVersion: .*\n"
                                                "ModuleVersion: .*\nReqDBVersion: -?\\d+\n")))
            << entries[0].second;
        EXPECT_EQ(entries[1].first, "faultpack_child.log");
        // Searching backwards from position 0 tests for a prefix. The child goes on logging after
        // it packed the log, so the entry equals only the beginning of the final file.
        EXPECT_EQ(trace.rfind(entries[1].second, 0), 0u) << "the log entry is the log as it was read";
        EXPECT_NE(entries[1].second.find("about to report"), std::string::npos);
        if (entries[2].first == "BadDatePacket.bad") {
            sawPacket = true;
            EXPECT_EQ(entries[2].second, packet);
        } else {
            EXPECT_EQ(entries[2].first, "second.bin");
            EXPECT_EQ(entries[2].second, "second report");
        }
    }
    EXPECT_TRUE(sawPacket);
    EXPECT_EQ(trace.find(kPassword), std::string::npos) << "password written to the trace log";
}

TEST_F(FaultPackUpload, OverTheCapTheThreePartsGoAsFiles) {
    // Random bytes do not deflate, so half a mebibyte above the capacity is enough to keep the
    // archive from fitting. Repeated bytes would shrink below the cap and miss this path.
    const std::string big = RandomBytes(CFaultPack::PackCapacity + 512 * 1024, 7);  // incompressible
    ExpectCleanExit(RunChild({"buffer", "big.bin", Data("big", big).string()}));

    const std::vector<fs::path> folders = Children(Root());
    ASSERT_EQ(folders.size(), 1u);
    // The expected list is in sorted order, as Names returns it: "!" sorts before the letters. No
    // crash.zip may be left beside the parts.
    ASSERT_EQ(Names(Children(folders[0])),
              (std::vector<std::string>{"!!!system.txt", "big.bin", "faultpack_child.log"}));
    EXPECT_EQ(ReadAll(folders[0] / "big.bin"), big);
    for (const fs::path& part : Children(folders[0])) EXPECT_EQ(Mode(part), 0600u) << part;
    EXPECT_EQ(ReadAll(folders[0] / "!!!system.txt").rfind("Time: ", 0), 0u);
    const std::string trace = ReadAll(TraceLog());
    // The failed packing is logged once, although three parts then travel.
    EXPECT_EQ(CountOf(trace, "[CFaultPack::AddToPack]: Ошибка при вызове ZipAdd "), 1u) << trace;
    // The log was sent as it stood at that moment, so it must be a prefix of the log the child
    // left behind.
    EXPECT_EQ(trace.rfind(ReadAll(folders[0] / "faultpack_child.log"), 0), 0u);
}

TEST_F(FaultPackUpload, LogTailIsCutAndMissingReportIsAnEmptyEntry) {
    // Lines numbered so that any cut shows where it was made.
    std::string log;
    // Grows the log to at least 3000000 bytes, well over the tail that is sent, so a cut must take
    // place.
    for (int i = 0; log.size() < 3000000; ++i) log += "line " + std::to_string(i) + " of the earlier trace log\n";
    WriteAll(TraceLog(), log);
    // The folder "gone" is never created, so the report file cannot be opened. The report must
    // still go out with the log and an empty entry under the file's name.
    const std::string missing = (m_Dir.Path() / "gone" / "ExcTrap_01_02_2026__03_04_05_678.log").string();
    ExpectCleanExit(RunChild({"file", missing}));

    const std::vector<fs::path> folders = Children(Root());
    ASSERT_EQ(folders.size(), 1u);
    const Entries entries = ZipEntries(folders[0] / "crash.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].first, "faultpack_child.log");
    ASSERT_EQ(entries[1].second.size(), CFaultPack::LogTailBytes);
    const std::string trace = ReadAll(TraceLog());
    const std::size_t at = trace.find(entries[1].second);
    EXPECT_NE(at, std::string::npos);
    // The bound is strict because the child appended its own lines before the log was read, which
    // moves the tail's start past the point where a tail of the old log alone would begin.
    EXPECT_GT(at, log.size() - CFaultPack::LogTailBytes) << "the tail, not the head, of the log";
    EXPECT_EQ(entries[2].first, "ExcTrap_01_02_2026__03_04_05_678.log");
    EXPECT_EQ(entries[2].second, "");
    EXPECT_NE(trace.find("CFaultPack::ReadStartFile: CreateFile: " + missing + ", Error: 2"), std::string::npos);
}

// A quarantined file may be of any size: a sparse file declaring a gibibyte travels as its
// first ReportFileBytes, the report says it is cut, and the sending program's memory stays
// far below the file's size.
TEST_F(FaultPackUpload, ReportFileIsCutToItsBound) {
    const fs::path file = m_Dir.Path() / "a01_sparse_100102.tvk.bad";
    const std::string head = "TVK06_000563" + RandomBytes(4000, 11);
    WriteAll(file, head);
    // Extends the file from 4012 bytes to 1073741824 without writing the rest. The added range
    // reads as zeros and takes next to no disk space.
    ASSERT_EQ(::truncate(file.c_str(), off_t{1} << 30), 0);
    const pid_t pid = StartChild({"file", file.string()});
    ASSERT_GT(pid, 0);
    int status = 0;
    struct rusage usage {};
    // The child is reaped here and not through WaitChild, because wait4 also hands over the
    // resource usage of exactly this process.
    ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
    ExpectCleanExit(status);
    // Linux gives the peak in KiB, so this division yields MiB.
    const long peakMiB = usage.ru_maxrss / 1024;
    std::printf("sending a sparse gibibyte: peak resident memory %ld MiB\n", peakMiB);
    EXPECT_LT(peakMiB, 128) << "the report file was read whole";

    const std::vector<fs::path> folders = Children(Root());
    ASSERT_EQ(folders.size(), 1u);
    // Sums what lies on the server in whatever form it came, before the check that it came as a
    // single archive, so an oversized upload is seen in both cases.
    std::uintmax_t uploaded = 0;
    for (const fs::path& part : Children(folders[0])) uploaded += fs::file_size(part);
    EXPECT_LE(uploaded, CFaultPack::ReportFileBytes + CFaultPack::LogTailBytes);
    ASSERT_EQ(Names(Children(folders[0])), std::vector<std::string>{"crash.zip"});
    const Entries entries = ZipEntries(folders[0] / "crash.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(entries[0].second.find("ReportFile: a01_sparse_100102.tvk.bad cut to its first 16777216 of "
                                     "1073741824 bytes\n"),
              std::string::npos)
        << entries[0].second;
    EXPECT_EQ(entries[2].first, "a01_sparse_100102.tvk.bad");
    ASSERT_EQ(entries[2].second.size(), CFaultPack::ReportFileBytes);
    EXPECT_EQ(entries[2].second.substr(0, head.size()), head);
    // After the 4012 known bytes nothing but zeros may follow, which shows that the entry is the
    // file's true beginning and not some other part of it.
    EXPECT_EQ(entries[2].second.find_first_not_of('\0', head.size()), std::string::npos);
}

// A server that cannot be reached: the first failure is logged, the tries the settings allow
// are made quietly, and the report ends with one line; nothing hangs.
TEST_F(FaultPackUpload, UnreachableServerIsLoggedAndNothingHangs) {
    // A closed port fails at connecting, while a silent server takes the connection and leaves the
    // client waiting for an answer. Both must end in the same log lines.
    struct Case {
        const char* label;
        bool listenSilently;  // accepts connections but never answers
    } const cases[] = {{"port closed", false}, {"server silent", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int silent = -1;
        int port = ::Test::FreeLoopbackPort();
        if (c.listenSilently) {
            silent = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof addr;
            // The port in the address is 0, so the system picks a free one, and getsockname below
            // tells which. No accept is needed: the kernel completes connections on a listening
            // socket by itself.
            ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ASSERT_EQ(::listen(silent, 4), 0);
            ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
            port = ntohs(addr.sin_port);
        }
        // The one second response timeout keeps the silent case short. Two retries come on top of
        // the first attempt, hence the "after 3 attempts" expected below.
        WriteSettings(App() / "Torvel.ini", port, 1, "Retries=2\nRetryInterval=1\n");
        // Empties the log of the previous case, so that each count below covers one run only.
        WriteAll(TraceLog(), "");
        // A report that could not be delivered still counts as finished, so the child is expected
        // to exit with 0.
        ExpectCleanExit(RunChild({"buffer", "BadDatePacket.bad", Data("p", "packet").string()}));
        if (silent >= 0) ::close(silent);

        const std::string trace = ReadAll(TraceLog());
        EXPECT_EQ(CountOf(trace, "FaultPack: FtpCreateDirectory error "), 1u) << trace;
        EXPECT_EQ(CountOf(trace, "FaultPack: no link to the server, the report is tried again every 1 s"), 1u);
        EXPECT_EQ(CountOf(trace, "FaultPack: no link to the server after 3 attempts, the report is not sent"), 1u);
        // These steps come after the folder is created, which never succeeded, so none of them may
        // appear in the log.
        for (const char* later : {"FtpSetCurrentDirectory", "FtpOpenFile", "InternetWriteFile", "ZipAdd"})
            EXPECT_EQ(trace.find(later), std::string::npos) << later;
        EXPECT_EQ(trace.find(kPassword), std::string::npos);
        // The server from SetUp still runs on this folder, but the settings point to another port,
        // so nothing may arrive.
        EXPECT_TRUE(Children(Root()).empty());
    }
}

class WorkerOutage : public FaultPackUpload {
protected:
    // Listens on the loopback port and resets each connection made to it, until `count` came
    // (or a minute passed); how many came.
    static int ResetConnections(int port, int count) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0) return 0;
        // Lets the bind succeed although earlier connections on this port may still be in their
        // closing state.
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int came = 0;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener, 4) == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The deadline is looked at between waits of at most 100 ms, so a client that never
            // comes cannot hold the test much longer than a minute.
            while (came < count && std::chrono::steady_clock::now() < until) {
                pollfd ready{listener, POLLIN, 0};
                if (::poll(&ready, 1, 100) <= 0) continue;
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection < 0) continue;
                // A reset, not a close: the port keeps no connection of ours for the server.
                const linger reset{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(connection);
                // Only accepted connections count. The caller compares the total with what it
                // asked for, so a failed bind or an expired deadline shows as a smaller number.
                ++came;
            }
        }
        ::close(listener);
        return came;
    }
};

// The server goes away before a report and comes back while the report waits: the try after
// its return sends the whole report, into one folder; the outage is logged once, and its end.
TEST_F(WorkerOutage, CrashUploadGoesOnceTheServerIsBack) {
    // The port is read before the server is destroyed, because the settings, the resetting
    // listener and the second server must all use the same one.
    const int port = m_Server->Port();
    m_Server.reset();
    // Sixty retries one second apart give the child about a minute of waiting, room for two resets
    // and the server's restart.
    WriteSettings(App() / "Torvel.ini", port, 5, "Retries=60\nRetryInterval=1\n");
    const std::string packet("packet\0bytes", 12);
    const pid_t child = StartChild({"buffer", "BadDatePacket.bad", Data("p", packet).string()});

    const std::string waiting = "FaultPack: no link to the server, the report is tried again every 1 s";
    // Polls for up to two minutes until the first failure is in the log. Going on earlier could
    // let the listener below take the very first attempt, which is meant to meet a closed port.
    for (int i = 0; i < 2400 && CountOf(ReadAll(TraceLog()), waiting) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(CountOf(ReadAll(TraceLog()), waiting), 1u) << ReadAll(TraceLog());
    // Two tries that fail quietly: a listener in the server's place takes the connection of each
    // and resets it.
    ASSERT_EQ(ResetConnections(port, 2), 2);
    // Starts on the old port over the same root folder. ResetConnections has closed its listener
    // by now, so the port can be bound again.
    m_Server = std::make_unique<CFtpServer>(Root().string(), kLogin, kPassword, port);
    ASSERT_TRUE(m_Server->Running()) << m_Server->Error();
    ExpectCleanExit(WaitChild(child));

    const std::vector<fs::path> folders = Children(Root());
    // One folder shows that the failed attempts left nothing behind on the server.
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_EQ(Names(Children(folders[0])), std::vector<std::string>{"crash.zip"});
    const Entries entries = ZipEntries(folders[0] / "crash.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].first, "BadDatePacket.bad");
    EXPECT_EQ(entries[2].second, packet);
    const std::string trace = ReadAll(TraceLog());
    EXPECT_EQ(CountOf(trace, "FaultPack: FtpCreateDirectory error "), 1u) << trace;
    EXPECT_EQ(CountOf(trace, waiting), 1u) << trace;
    // The text stops before the attempt's number, which depends on timing.
    EXPECT_EQ(CountOf(trace, "FaultPack: the link to the server is back, the report went at attempt "), 1u) << trace;
}

// The whole path: a program traps, the trap handler writes the trap file, FaultPack sends it.
// Both files are their owner's only (0600) whatever the umasks: the server's takes nothing, the
// program's takes even the owner's write bit.
TEST_F(FaultPackUpload, TrapEndsAsCrashZipOnTheServer) {
    int status = -1;
    {
        // The server is created again inside this scope so that it starts with an empty mask.
        // Modes it gives to files are then not narrowed by the mask of whoever runs the tests.
        const CUmask noMask(0);
        m_Server = std::make_unique<CFtpServer>(Root().string(), kLogin, kPassword);
        ASSERT_TRUE(m_Server->Running()) << m_Server->Error();
        // Names the port of the new server, since the ini from SetUp still holds the port of the
        // first one.
        WriteSettings(App() / "Torvel.ini", m_Server->Port(), 5);
        // Under this mask a file created with 0600 would get 0400, so finding 0600 below shows
        // that the program sets the mode itself. The child inherits the mask when it is spawned,
        // so the run stays inside this scope.
        const CUmask strict(0277);
        status = RunChild({"trap"});
    }
    // Crash reporting must not turn the trap into a normal exit: the parent still sees the signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::vector<fs::path> traps;
    for (const fs::path& p : Children(App()))
        if (std::regex_match(p.filename().string(),
                             std::regex(R"(ExcTrap_\d\d_\d\d_\d{4}__\d\d_\d\d_\d\d_\d{3}\.log)")))
            traps.push_back(p);
    // Sending does not remove the file, and one trap writes one file only.
    ASSERT_EQ(traps.size(), 1u) << "the trap file stays beside the program";
    EXPECT_EQ(Mode(traps[0]), 0600u) << "trap file";

    const std::vector<fs::path> folders = Children(Root());
    ASSERT_EQ(folders.size(), 1u);
    ExpectFolderName(folders[0].filename().string());
    ASSERT_EQ(Names(Children(folders[0])), std::vector<std::string>{"crash.zip"});
    EXPECT_EQ(Mode(folders[0] / "crash.zip"), 0600u) << "crash package";
    const Entries entries = ZipEntries(folders[0] / "crash.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "!!!system.txt");
    EXPECT_EQ(entries[1].first, "faultpack_child.log");
    EXPECT_EQ(entries[2].first, traps[0].filename().string());
    // The uploaded entry is compared with the file left on disk, so a report sent before the file
    // was complete would fail here.
    EXPECT_EQ(entries[2].second, ReadAll(traps[0]));
    EXPECT_FALSE(entries[2].second.empty());
    const std::string childLog = ReadAll(TraceLog());
    EXPECT_EQ(childLog.rfind(entries[1].second, 0), 0u);
    EXPECT_NE(entries[1].second.find("about to report"), std::string::npos);
    EXPECT_EQ(childLog.find(kPassword), std::string::npos);
}

TEST(FaultPackReadEndFile, TakesTheEndOfTheFile) {
    ::Test::CTempFolder dir{"faultpack"};
    // A limit of 0 means no limit, so 1000 bytes come back whole, and a file shorter than the
    // limit is not padded. The last case is one byte over and loses just its first byte.
    struct Case {
        std::size_t size;
        unsigned maxBytes;
        std::size_t expected;
    } const cases[] = {
        {3000000, 1048576, 1048576}, {1000, 1048576, 1000}, {1000, 0, 1000}, {0, 1048576, 0},
        {1048577, 1048576, 1048576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, at most " + std::to_string(c.maxBytes));
        const std::string data = RandomBytes(c.size, static_cast<unsigned>(c.size));
        const fs::path file = dir.Path() / "file.bin";
        WriteAll(file, data);
        const std::string got = CFaultPack::ReadEndFile(file.string(), c.maxBytes);
        EXPECT_EQ(got.size(), c.expected);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of random bytes.
        // For 3000000 bytes and a limit of 1048576 the expected part starts at 1951424.
        EXPECT_TRUE(got == data.substr(data.size() - c.expected));
    }
    // A missing file gives an empty string, the same as an empty file does.
    EXPECT_EQ(CFaultPack::ReadEndFile((dir.Path() / "missing").string(), 0), "");
}

TEST(FaultPackPack, FinishedArchiveHoldsTheEntriesInOrder) {
    ::Test::CTempFolder dir{"faultpack"};
    CFaultPack pack;  // never started: only the packing operations
    // The first AddToPack opens the archive, so taking it before any entry gives nothing.
    EXPECT_EQ(pack.GetPackedAndClose(), "") << "no archive open";
    ASSERT_TRUE(pack.AddToPack("!!!system.txt", "info"));
    ASSERT_TRUE(pack.AddToPack("a.log", ""));
    ASSERT_TRUE(pack.AddToPack("r.bin", std::string(100000, 'r')));
    const std::string zip = pack.GetPackedAndClose();
    ASSERT_FALSE(zip.empty());
    // The 100000 equal bytes alone would exceed this if they were merely stored.
    EXPECT_LT(zip.size(), 100000u) << "entries are deflated";
    WriteAll(dir.Path() / "p.zip", zip);
    const Entries entries = ZipEntries(dir.Path() / "p.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>("!!!system.txt", "info")));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>("a.log", "")));
    EXPECT_EQ(entries[2].first, "r.bin");
    EXPECT_EQ(entries[2].second, std::string(100000, 'r'));
    EXPECT_EQ(pack.GetPackedAndClose(), "") << "closed after the first take";
    EXPECT_NE(ReadAll(Log::LogFileName()).find("[CFaultPack::GetPackedAndClose]: Ошибка при формировании архива"),
              std::string::npos);
}

TEST(FaultPackSettings, ReadFromIniWithDefaults) {
    ::Test::CTempFolder dir{"faultpack"};
    const fs::path ini = dir.Path() / "Torvel.ini";
    // Section and key names match in any letter case. A port that is not wholly a number or lies
    // above 65535 falls back to 21, while the host beside it is kept.
    struct Case {
        const char* label;
        const char* text;
        const char* host;
        int port;
        const char* login;
        const char* password;
    } const cases[] = {
        {"no section: no server", "[DB]\nServer=x\n", "", 21, "fjord", "fjord"},
        {"all set", "[bugcheck]\nhost=ftp.example\nPORT=2121\nLogin=a\nPassword=b\n", "ftp.example", 2121, "a", "b"},
        {"port not a number", "[BugCheck]\nHost=h\nPort=21x\n", "h", 21, "fjord", "fjord"},
        {"port out of range", "[BugCheck]\nHost=h\nPort=70000\n", "h", 21, "fjord", "fjord"},
        {"empty host: no server", "[BugCheck]\nHost=\n", "", 21, "fjord", "fjord"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(ini, c.text);
        const BugCheck::CFtpSettings s = BugCheck::ReadFtpSettings(ini.string());
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.login, c.login);
        EXPECT_EQ(s.password, c.password);
    }
    // A missing file gives the defaults, as a file without the section does.
    const BugCheck::CFtpSettings none = BugCheck::ReadFtpSettings((dir.Path() / "missing.ini").string());
    EXPECT_EQ(none.login, "fjord");

    // Zero retries is a valid choice and is kept, while an interval of 0 and a negative retry
    // count each fall back to 60.
    const struct {
        const char* text;
        int retries, interval;
    } retries[] = {
        {"[BugCheck]\n", 60, 60},
        {"[BugCheck]\nRetries=0\nRetryInterval=5\n", 0, 5},
        {"[BugCheck]\nRetries=-1\nRetryInterval=0\n", 60, 60},
    };
    for (const auto& r : retries) {
        WriteAll(ini, r.text);
        const BugCheck::CFtpSettings s = BugCheck::ReadFtpSettings(ini.string());
        EXPECT_EQ(s.retries, r.retries) << r.text;
        EXPECT_EQ(s.retryIntervalSec, r.interval) << r.text;
    }
}

// Two senders of one folder race for a trap file: the one that finds it held is told so (and
// waits for it), never that it is free to be left; a file being written or sent already is
// neither free nor held.
TEST(FaultPackTrapClaim, AFileAnotherSenderHoldsIsToldHeld) {
    const ::Test::CTempFolder folder("torvel-trapclaim");
    const std::string trap = folder / "ExcTrap_20241104_080000_1.log";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // anyone tries to claim it.
    std::ofstream(trap) << "Exception: SIGSEGV\n";
    const std::string empty = folder / "ExcTrap_20241104_080001_2.log";
    std::ofstream{empty};
    const std::string sent = folder / "ExcTrap_20241104_080002_3.log";
    std::ofstream(sent) << "Exception: SIGSEGV\n";
    // The list of sent traps sits in the same folder and names files without their path. That
    // entry alone sets this file apart from one that is free to be sent.
    std::ofstream(folder / BugCheck::kSentTrapsName) << "ExcTrap_20241104_080002_3.log\n";
    // Another sender's claim: a lock of its own open of the file, as another process takes it.
    const int other = ::open(trap.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // The lock belongs to this open of the file and not to the process, so a second open conflicts
    // with it even within the test itself.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const struct {
        const char* Name;
        std::string Path;
        bool Claimed, Held;
    } rows[] = {
        {"held by another sender", trap, false, true},
        {"being written (still empty)", empty, false, false},
        {"sent already", sent, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Starts as the opposite of the expected value, so the check passes only if ClaimTrap
        // really writes its answer.
        bool held = !row.Held;
        EXPECT_EQ(BugCheck::ClaimTrap(row.Path, &held) != nullptr, row.Claimed);
        EXPECT_EQ(held, row.Held);
        EXPECT_EQ(BugCheck::TrapHeld(row.Path), row.Held);
    }
    ::close(other);
    // Let go: the first sender takes it, the second finds it held by the first.
    bool held = true;
    // The claim is kept in a variable because it lasts as long as the object; a discarded result
    // would free the file before the second try.
    const std::unique_ptr<BugCheck::CTrapClaim> first = BugCheck::ClaimTrap(trap, &held);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(held);
    EXPECT_EQ(BugCheck::ClaimTrap(trap, &held), nullptr);
    EXPECT_TRUE(held);
}

TEST(FaultPackFileNamePart, AfterLastSeparator) {
    // Both slash kinds separate, so Windows paths work as well. A name without a separator comes
    // back whole, and a path ending in one gives an empty name.
    const std::pair<const char*, const char*> rows[] = {
        {"/opt/torvel/ExcTrap_1.log", "ExcTrap_1.log"},
        {"C:\\Torvel\\a.log", "a.log"},
        {"BadDatePacket.bad", "BadDatePacket.bad"},
        {"dir/", ""},
    };
    for (const auto& [path, name] : rows) EXPECT_EQ(BugCheck::FileNamePart(path), name) << path;
}

}  // namespace
