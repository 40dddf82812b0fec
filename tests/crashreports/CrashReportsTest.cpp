// Crash reports from every program and every module: each program of the suite, run as a copy
// of its folder (hard links of the built files) beside its own Torvel.ini, whose crash-report
// server is an FTP server on loopback, writes its trap file on SIGSEGV and that file's report
// arrives on the server, once. Traps that CalcCore's import worker and a report module catch
// themselves reach the process's one reporter too. A program without a server keeps its trap
// file, sends nothing and says so in one line.
#include "tests/devicefiles/Fixtures.h"
#include "tests/import/ImportFixture.h"
#include "tests/support/FtpServer.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/ZipEntries.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::Test::CProgramRun;
using ::Test::DescribeStatus;
using ::Test::HoldsOpen;

const std::string kLogin = "reporter";
const std::string kPassword = "crash-Report-7";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<fs::path> Children(const fs::path& dir) {
    std::vector<fs::path> result;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) result.push_back(e.path());
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<fs::path> TrapFiles(const fs::path& dir) {
    static const std::regex name(R"(ExcTrap_\d\d_\d\d_\d{4}__\d\d_\d\d_\d\d_\d{3}\.log)");
    std::vector<fs::path> traps;
    for (const fs::path& p : Children(dir))
        if (std::regex_match(p.filename().string(), name)) traps.push_back(p);
    return traps;
}

// True once the process has a handler of its own for SIGSEGV: its trap handler is installed.
bool CatchesSegv(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGSEGV - 1)) & 1u;
    return false;
}

// A database server that takes connections and never answers: a program that asks it for its
// database waits there, as on a server that hangs.
class CSilentServer {
public:
    CSilentServer() {
        m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_Listener >= 0 && ::bind(m_Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(m_Listener, 4) == 0 && ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_Port = ntohs(addr.sin_port);
    }
    ~CSilentServer() {
        for (int fd : m_Taken) ::close(fd);
        if (m_Listener >= 0) ::close(m_Listener);
    }
    CSilentServer(const CSilentServer&) = delete;
    CSilentServer& operator=(const CSilentServer&) = delete;

    int Port() const { return m_Port; }
    // True when a connection came within timeoutMs; it is held open, unanswered.
    bool Asked(int timeoutMs) {
        pollfd ready{m_Listener, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) != 1) return false;
        const int fd = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        m_Taken.push_back(fd);
        return true;
    }

private:
    int m_Listener = -1;
    int m_Port = 0;
    std::vector<int> m_Taken;
};

constexpr int kStartMs = 120000;  // a loaded machine starts a Qt program slowly
constexpr int kReportMs = 120000; // the trapped program sends its report before it ends

// How a program shows that it runs as its README says, ready to be trapped.
enum class EReady {
    DatabaseOpen,  // it holds the embedded database open (its login or main window)
    ServerAsked,   // it asked the database server of its ini (which keeps it waiting)
    Started,       // its trap handler is in place
};

struct CProgramRow {
    const char* Name;
    std::vector<std::string> Args;  // "{bin}" stands for the program's folder
    EReady Ready;
};

// As README's start of each program says, with the database of Torvel.ini beside it.
const CProgramRow kPrograms[] = {
    {"TorvelStation", {}, EReady::DatabaseOpen},
    {"LiveBoard", {}, EReady::DatabaseOpen},
    {"Portwarden", {}, EReady::Started},
    {"ChartLoader", {}, EReady::Started},
    {"PlugDeploy", {"-i", "{bin}/Reports/*.rpl"}, EReady::ServerAsked},
    {"TorvelDbInit", {"--ini", "{bin}/Torvel.ini"}, EReady::ServerAsked},
};

class CrashReports : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        CDatabaseTest::SetUp();
        fs::create_directories(Ftp());
        m_Ftp = std::make_unique<::Test::CFtpServer>(Ftp().string(), kLogin, kPassword);
        ASSERT_TRUE(m_Ftp->Running()) << m_Ftp->Error();
    }

    fs::path Ftp() const { return m_Dir.Path() / "ftp"; }

    // A fresh copy of the program's folder in `folder`, with its Torvel.ini: the database (the
    // test's embedded one, or one on `server`) and, when `withServer`, the FTP server.
    fs::path CopyWithIni(const fs::path& program, const fs::path& folder, bool withServer, const CSilentServer* server) {
        const fs::path exe = ::Test::CopyProgram(program, folder);
        std::ofstream ini(folder / "Torvel.ini");
        if (server)
            ini << "[DB]\nServer=127.0.0.1/" << server->Port() << "\nAlias=/srv/torvel.fdb\n";
        else
            ini << "[DB]\nServer=\nAlias=" << Database().ConnectionString() << "\n";
        ini << "Login=" << ::Test::CTestDatabase::User() << "\nPassword=" << ::Test::CTestDatabase::Password()
            << "\nRestoreConnection=1\n";
        if (withServer)
            ini << "[BugCheck]\nHost=127.0.0.1\nPort=" << m_Ftp->Port() << "\nLogin=" << kLogin
                << "\nPassword=" << kPassword << "\nConnectTimeout=5\nResponseTimeout=10\nRetries=0\n";
        return exe;
    }

    // Expects exactly one report on the server: "crash.zip" holding the system text, the
    // program's trace log and the trap file as it is beside the program.
    void ExpectOneReportOf(const fs::path& trap, const std::string& logName) const {
        const std::vector<fs::path> folders = Children(Ftp());
        ASSERT_EQ(folders.size(), 1u) << "reports on the server";
        ASSERT_EQ(Children(folders[0]), std::vector<fs::path>{folders[0] / "crash.zip"});
        const ::Test::Entries entries = ::Test::ZipEntries(folders[0] / "crash.zip");
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].first, "!!!system.txt");
        EXPECT_EQ(entries[1].first, logName);
        EXPECT_EQ(entries[2].first, trap.filename().string());
        EXPECT_EQ(entries[2].second, ReadAll(trap));
    }

    void Trap(const CProgramRow& row, bool withServer);

    ::Test::CTempFolder m_Dir{"crashreports"};
    std::unique_ptr<::Test::CFtpServer> m_Ftp;
};

// Starts the program from its copy, waits until it runs, traps it with SIGSEGV and waits until
// it ended; the trace log's text.
std::string TrapProgram(const CProgramRow& row, const fs::path& exe, CSilentServer* server, const fs::path& database,
                        const fs::path& home) {
    std::vector<std::string> args;
    for (std::string a : row.Args) {
        if (const auto at = a.find("{bin}"); at != std::string::npos) a.replace(at, 5, exe.parent_path().string());
        args.push_back(a);
    }
    const fs::path out = home / "output.txt";
    CProgramRun run(exe, args, home, out);
    if (!run.Started()) {
        ADD_FAILURE() << "cannot start " << exe;
        return {};
    }
    const pid_t pid = run.Pid();
    std::function<bool()> ready = [pid] { return CatchesSegv(pid); };
    if (row.Ready == EReady::DatabaseOpen)
        ready = [pid, database] { return CatchesSegv(pid) && HoldsOpen(pid, database); };
    else if (row.Ready == EReady::ServerAsked)
        ready = [pid, server] { return CatchesSegv(pid) && server->Asked(0); };
    if (!run.WaitUntil(ready, kStartMs)) {
        ADD_FAILURE() << "never ready to be trapped (" << DescribeStatus(run.WaitForExit(0)) << "): " << ReadAll(out);
        return {};
    }
    EXPECT_EQ(::kill(pid, SIGSEGV), 0);
    const int status = run.WaitForExit(kReportMs);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << DescribeStatus(status) << ": " << ReadAll(out);
    return ReadAll(exe.parent_path() / (exe.filename().string() + ".log"));
}

// One program's run: its copy with its ini, trapped; a failure ends this program's checks only.
void CrashReports::Trap(const CProgramRow& row, bool withServer) {
    const fs::path bin = PROGRAMS_DIR;
    const fs::path folder = m_Dir.Path() / row.Name;
    CSilentServer server;
    CSilentServer* const asked = row.Ready == EReady::ServerAsked ? &server : nullptr;
    const fs::path exe = CopyWithIni(bin / row.Name, folder / "bin", withServer, asked);
    if (row.Args.size() > 1 && row.Args[1].find("Reports") != std::string::npos)
        ::Test::LinkTree(bin / "Reports", folder / "bin" / "Reports");
    const std::string log = TrapProgram(row, exe, asked, Database().ConnectionString(), folder / "home");

    const std::vector<fs::path> traps = TrapFiles(folder / "bin");
    ASSERT_EQ(traps.size(), 1u) << "trap files beside the program";
    EXPECT_EQ(fs::status(traps[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(ReadAll(traps[0]).find("(SIGSEGV)"), std::string::npos) << ReadAll(traps[0]);
    if (withServer) {
        ExpectOneReportOf(traps[0], std::string(row.Name) + ".log");
        EXPECT_EQ(CountOf(log, "FaultPack: "), 0u) << "an upload that failed:\n" << log;
    } else {
        EXPECT_TRUE(Children(Ftp()).empty());
        EXPECT_EQ(CountOf(log, "FaultPack: no crash-report server set ([BugCheck] Host of Torvel.ini), " +
                                   traps[0].filename().string() + " is not sent"),
                  1u)
            << log;
        EXPECT_EQ(CountOf(log, "FaultPack: "), 1u) << "an upload was tried:\n" << log;
    }
    EXPECT_EQ(CountOf(log, "[BugCheck::CFaultPack]"), 0u) << "the report waited for a thread of its own:\n" << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

TEST_F(CrashReports, EveryProgramsTrapFileArrivesOnTheServerOnce) {
    for (const CProgramRow& row : kPrograms) {
        SCOPED_TRACE(row.Name);
        Trap(row, true);
        fs::remove_all(Ftp());
        fs::create_directories(Ftp());
    }
}

// No [BugCheck] Host: the trap file is written all the same, nothing reaches any server, and
// one line of the trace log names the report that was not sent; the program ends at once.
TEST_F(CrashReports, AProgramWithoutAServerKeepsItsTrapFileAndSaysSoOnce) {
    for (const CProgramRow& row : {kPrograms[0], kPrograms[1], kPrograms[5]}) {
        SCOPED_TRACE(row.Name);
        Trap(row, false);
    }
}

// The modules' own filters: a trap that libCalcCore.so's import worker records, and one that a
// report module's guard records, are sent by the process's reporter, each once.
TEST_F(CrashReports, TrapOfCalcCoresImportWorkerIsSent) {
    // The first series insert fails with an error the import does not expect: a fault, which
    // leaves a trap file; the retry imports the file.
    ::Test::Exec("create exception CrashReportsFault 'injected import failure'");
    ::Test::Exec("create sequence CrashReportsFaults");
    ::Test::Exec(
        "create trigger CrashReportsFault for DataSessions before insert as begin "
        "if (gen_id(CrashReportsFaults, 1) <= 1) then exception CrashReportsFault; end");
    const fs::path file = m_Dir.Path() / "a0815_import.tvk";
    {
        const Fixture::Bytes bytes = Fixture::Tvk06File(815, ImportTest::TvkRecords({2024, 4, 1, 10, 0, 0}, 30, 10));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    const fs::path folder = m_Dir.Path() / "child";
    const fs::path exe = CopyWithIni(CRASHREPORTS_CHILD, folder, true, nullptr);
    const fs::path out = m_Dir.Path() / "child-output.txt";
    {
        CProgramRun run(exe, {"import", file.string()}, m_Dir.Path() / "home", out);
        ASSERT_TRUE(run.Started());
        const int status = run.WaitForExit(kReportMs);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status) << ": " << ReadAll(out);
    }
    ::Test::Exec("drop trigger CrashReportsFault");
    EXPECT_FALSE(fs::exists(file)) << "the retry imports the file";
    EXPECT_EQ(ImportTest::Number("select count(*) from DataSessions"), 1);

    const std::vector<fs::path> traps = TrapFiles(folder);
    ASSERT_EQ(traps.size(), 1u);
    const std::string trap = ReadAll(traps[0]);
    EXPECT_NE(trap.find("CInputDataAlg::"), std::string::npos) << trap;
    EXPECT_NE(trap.find("injected import failure"), std::string::npos) << trap;
    ExpectOneReportOf(traps[0], "crashreports_child.log");
}

TEST_F(CrashReports, TrapOfAReportModuleIsSent) {
    const fs::path folder = m_Dir.Path() / "child";
    const fs::path exe = CopyWithIni(CRASHREPORTS_CHILD, folder, true, nullptr);
    const fs::path module = folder / "Reports" / fs::path(PROBE_MODULE).filename();
    ::Test::LinkTree(PROBE_MODULE, module);
    const fs::path out = m_Dir.Path() / "child-output.txt";
    {
        CProgramRun run(exe, {"report", module.string()}, m_Dir.Path() / "home", out);
        ASSERT_TRUE(run.Started());
        const int status = run.WaitForExit(kReportMs);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status) << ": " << ReadAll(out);
    }
    EXPECT_NE(ReadAll(out).find("box: runtime failure"), std::string::npos) << "the module's own box";

    const std::vector<fs::path> traps = TrapFiles(folder);
    ASSERT_EQ(traps.size(), 1u);
    EXPECT_NE(ReadAll(traps[0]).find("ExecuteReport: runtime failure"), std::string::npos) << ReadAll(traps[0]);
    ExpectOneReportOf(traps[0], "crashreports_child.log");
}

}  // namespace
