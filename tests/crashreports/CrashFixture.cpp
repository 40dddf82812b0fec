/*
 * Runs the built programs from copied folders, kills each with SIGSEGV once it is ready, and
 * checks the report that reaches an FTP server on loopback. A row of kPrograms goes through
 * CopyRow, which lays out the folder and its ini, and then TrapProgram, which returns the wait
 * status and trace log. ExpectOneReportOf and ReportedFiles read the uploaded archives straight
 * from the FTP server's folder on disk. Ports are written into the ini during the copy, so the
 * servers a test needs must be running before it.
 */
#include "tests/crashreports/CrashFixture.h"

#include "tests/support/CrashAgents.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ZipEntries.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include "tests/support/TempFolder.h"

namespace CrashTest {

using ::Test::CatchesSegv;
using ::Test::CProgramRun;
using ::Test::DescribeStatus;
using ::Test::HoldsOpen;

const std::string kLogin = "reporter";
const std::string kPassword = "crash-Report-7";

// A ServerAsked row needs a CSilentServer in both CopyRow and TrapProgram; the other rows can pass
// null.
const std::vector<CProgramRow> kPrograms = {
    {"TorvelStation", {}, EReady::DatabaseOpen},
    {"LiveBoard", {}, EReady::DatabaseOpen},
    {"Portwarden", {}, EReady::Started},
    {"ChartLoader", {}, EReady::Started},
    {"PlugDeploy", {"-i", "{bin}/Reports/*.rpl"}, EReady::ServerAsked},
    {"TorvelDbInit", {"--ini", "{bin}/Torvel.ini"}, EReady::ServerAsked},
};

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<fs::path> Children(const fs::path& dir) {
    std::vector<fs::path> result;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(dir, ec)) result.push_back(e.path());
    // Directory order is unspecified; sorting makes comparisons and indexing repeatable.
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<fs::path> TrapFiles(const fs::path& dir) {
    // The whole name has to match, as in ExcTrap_11_22_3333__44_55_66_777.log, so a longer name
    // built on it is left out.
    static const std::regex name(R"(ExcTrap_\d\d_\d\d_\d{4}__\d\d_\d\d_\d\d_\d{3}\.log)");
    std::vector<fs::path> traps;
    for (const fs::path& p : Children(dir))
        if (std::regex_match(p.filename().string(), name)) traps.push_back(p);
    return traps;
}

CSilentServer::CSilentServer() {
    m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The address still has port 0, so bind picks a free port and getsockname reads it back. If a
    // step fails, Port() stays 0.
    if (m_Listener >= 0 && ::bind(m_Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(m_Listener, 4) == 0 && ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        m_Port = ntohs(addr.sin_port);
}

CSilentServer::~CSilentServer() {
    for (int fd : m_Taken) ::close(fd);
    if (m_Listener >= 0) ::close(m_Listener);
}

// Each success takes one waiting connection off the queue, so a second call needs a second
// connection. Timeout and error both give false.
bool CSilentServer::Asked(int timeoutMs) {
    pollfd ready{m_Listener, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) != 1) return false;
    const int fd = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    m_Taken.push_back(fd);
    return true;
}

bool CSilentServer::LastClientOpen() const {
    if (m_Taken.empty()) return false;
    // Only hangup and error conditions can wake this poll; request bytes the client sent, which
    // are never read, do not count as closing.
    pollfd closed{m_Taken.back(), POLLRDHUP, 0};
    return ::poll(&closed, 1, 0) == 0;
}

void CCrashTest::SetUp() {
    CDatabaseTest::SetUp();
    ::Test::AdoptCrashAgents();
    StartFtp();
}

void CCrashTest::TearDown() {
    // A reporter process still trying to reach a server that is gone ends with the test.
    ::Test::EndCrashAgents();
    CDatabaseTest::TearDown();
}

void CCrashTest::StartFtp(int port, double delaySec) {
    // The old server must go before the new one is built, or restarting on the same port would
    // collide with it. Reports already in the folder stay.
    m_Ftp.reset();
    fs::create_directories(Ftp());
    m_Ftp = std::make_unique<::Test::CFtpServer>(Ftp().string(), kLogin, kPassword, port, delaySec);
    ASSERT_TRUE(m_Ftp->Running()) << m_Ftp->Error();
}

fs::path CCrashTest::CopyWithIni(const fs::path& program, const fs::path& folder, bool withServer,
                                 const CSilentServer* server, int ftpPort) {
    const fs::path exe = ::Test::CopyProgram(program, folder);
    std::ofstream ini(folder / "Torvel.ini");
    if (server)
        ini << "[DB]\nServer=127.0.0.1/" << server->Port() << "\nAlias=/srv/torvel.fdb\n";
    else
        ini << "[DB]\nServer=\nAlias=" << Database().ConnectionString() << "\n";
    ini << "Login=" << ::Test::CTestDatabase::User() << "\nPassword=" << ::Test::CTestDatabase::Password()
        << "\nRestoreConnection=1\n";
    // With ftpPort 0 the port comes from m_Ftp, which must then exist; after StopFtp a port has to
    // be given. Changes to m_BugCheckMore count only if made before the copy.
    if (withServer)
        ini << "[BugCheck]\nHost=127.0.0.1\nPort=" << (ftpPort ? ftpPort : m_Ftp->Port()) << "\nLogin=" << kLogin
            << "\nPassword=" << kPassword << "\n"
            << m_BugCheckMore;
    return exe;
}

fs::path CCrashTest::CopyRow(const CProgramRow& row, bool withServer, const CSilentServer* asked, int ftpPort) {
    const fs::path bin = PROGRAMS_DIR;
    const fs::path folder = m_Dir.Path() / row.Name;
    const fs::path exe = CopyWithIni(bin / row.Name, folder / "bin", withServer, asked, ftpPort);
    // Only a row whose second argument names Reports gets the link, so that its {bin}/Reports path
    // resolves beside the copy.
    if (row.Args.size() > 1 && row.Args[1].find("Reports") != std::string::npos)
        ::Test::LinkTree(bin / "Reports", folder / "bin" / "Reports");
    return exe;
}

// On a failed start or wait it records a test failure and returns Status -1 with an empty log.
CTrapRun CCrashTest::TrapProgram(const CProgramRow& row, const fs::path& exe, CSilentServer* server, int exitLimitMs,
                                 bool leaveAgent) {
    CTrapRun result;
    std::vector<std::string> args;
    for (std::string a : row.Args) {
        if (const auto at = a.find("{bin}"); at != std::string::npos) a.replace(at, 5, exe.parent_path().string());
        args.push_back(a);
    }
    // Relies on CopyRow's layout: for <name>/bin/<exe> the home is <name>/home.
    const fs::path home = exe.parent_path().parent_path() / "home";
    const fs::path out = home / "output.txt";
    {
        CProgramRun run(exe, args, home, out);
        if (leaveAgent) run.LeaveCrashAgents();
        if (!run.Started()) {
            ADD_FAILURE() << "cannot start " << exe;
            return result;
        }
        const pid_t pid = run.Pid();
        const fs::path database = Database().ConnectionString();
        // A SIGSEGV sent before the handler is in place would kill the program without a report,
        // so every condition tests that first. Asked(0) then takes the connection without
        // blocking; one that came earlier waits in the listen queue.
        std::function<bool()> ready = [pid] { return CatchesSegv(pid); };
        if (row.Ready == EReady::DatabaseOpen)
            ready = [pid, database] { return CatchesSegv(pid) && HoldsOpen(pid, database); };
        else if (row.Ready == EReady::ServerAsked)
            ready = [pid, server] { return CatchesSegv(pid) && server->Asked(0); };
        if (!run.WaitUntil(ready, kStartMs)) {
            ADD_FAILURE() << "never ready to be trapped (" << DescribeStatus(run.WaitForExit(0))
                          << "): " << ReadAll(out);
            return result;
        }
        EXPECT_EQ(::kill(pid, SIGSEGV), 0);
        result.Status = run.WaitForExit(exitLimitMs);
        // The program has to die of the signal itself; a normal exit after handling it fails. The
        // -1 test comes first because the wait macros mean nothing for it.
        EXPECT_TRUE(result.Status != -1 && WIFSIGNALED(result.Status) && WTERMSIG(result.Status) == SIGSEGV)
            << DescribeStatus(result.Status) << ": " << ReadAll(out)
            << (result.Status == -1 ? ::Test::DescribeThreads(pid) : std::string());
    }
    // After its reporter process wrote its lines (unless it goes on).
    result.Log = ReadAll(exe.parent_path() / (exe.filename().string() + ".log"));
    return result;
}

void CCrashTest::ExpectOneReportOf(const fs::path& trap, const std::string& logName) const {
    const std::vector<fs::path> folders = Children(Ftp());
    ASSERT_EQ(folders.size(), 1u) << "reports on the server";
    // Comparing the full listing also fails on any other file left beside the archive.
    ASSERT_EQ(Children(folders[0]), std::vector<fs::path>{folders[0] / "crash.zip"});
    const ::Test::Entries entries = ::Test::ZipEntries(folders[0] / "crash.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "!!!system.txt");
    EXPECT_EQ(entries[1].first, logName);
    EXPECT_EQ(entries[2].first, trap.filename().string());
    EXPECT_EQ(entries[2].second, ReadAll(trap));
}

std::vector<std::pair<std::string, std::string>> CCrashTest::ReportedFiles() const {
    std::vector<std::pair<std::string, std::string>> result;
    for (const fs::path& folder : Children(Ftp())) {
        const ::Test::Entries entries = ::Test::ZipEntries(folder / "crash.zip");
        // An archive without exactly three entries is skipped silently, so callers notice it only
        // as a missing element.
        if (entries.size() == 3u) result.push_back(entries[2]);
    }
    // Folders come in order of their own names, which need not follow the trap file names.
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace CrashTest
