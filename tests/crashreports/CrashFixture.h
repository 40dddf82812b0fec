#pragma once
// What the crash report tests share: the programs of the build run from copies of their folder
// beside their own Torvel.ini, trapped from outside, and the reports that arrive on an FTP
// server on loopback.
#include "tests/support/FtpServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace CrashTest {

namespace fs = std::filesystem;

extern const std::string kLogin;
extern const std::string kPassword;

constexpr int kStartMs = 120000;   // a loaded machine starts a Qt program slowly
constexpr int kReportMs = 120000;  // only a hang reaches it

using Test::ReadAll;
std::size_t CountOf(const std::string& text, const std::string& what);
std::vector<fs::path> Children(const fs::path& dir);
// The "ExcTrap_…log" files of a folder, by name.
std::vector<fs::path> TrapFiles(const fs::path& dir);

// A database server that takes connections and never answers: a program that asks it for its
// database waits there, as on a server that hangs.
class CSilentServer {
public:
    CSilentServer();
    ~CSilentServer();
    CSilentServer(const CSilentServer&) = delete;
    CSilentServer& operator=(const CSilentServer&) = delete;

    int Port() const { return m_Port; }
    // True when a connection came within timeoutMs; it is held open, unanswered.
    bool Asked(int timeoutMs);
    // Whether the client of the connection taken last still holds its end open (a process
    // that ended has closed it).
    bool LastClientOpen() const;

private:
    int m_Listener = -1;
    int m_Port = 0;
    std::vector<int> m_Taken;
};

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

// Every program, as README's start of each says, with the database of Torvel.ini beside it.
extern const std::vector<CProgramRow> kPrograms;

// How one trapped run went.
struct CTrapRun {
    int Status = -1;  // wait status; -1 when it still ran after the limit
    std::string Log;  // its trace log once it ended
};

// A test's folder, its FTP server (started by SetUp on a port of its own) and the programs'
// copies.
class CCrashTest : public ::Test::CDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path Ftp() const { return m_Dir.Path() / "ftp"; }
    // Starts the FTP server anew on `port` (0: a free one), `delaySec` before each answer.
    void StartFtp(int port = 0, double delaySec = 0);
    void StopFtp() { m_Ftp.reset(); }

    // What [BugCheck] says, after Host, Port, Login and Password (the test's server).
    std::string m_BugCheckMore = "ConnectTimeout=5\nResponseTimeout=10\nRetries=0\n";

    // A fresh copy of the program in `folder`, with its Torvel.ini: the database (the test's
    // embedded one, or one on `server`) and, when `withServer`, the FTP server: the test's, or
    // a closed port when `ftpPort` is given.
    fs::path CopyWithIni(const fs::path& program, const fs::path& folder, bool withServer, const CSilentServer* server,
                         int ftpPort = 0);
    // Copies a program of kPrograms with its ini into <test folder>/<name>/bin.
    fs::path CopyRow(const CProgramRow& row, bool withServer, const CSilentServer* asked, int ftpPort = 0);
    // Starts the program, waits until it is ready, traps it with SIGSEGV and waits exitLimitMs
    // for its end; then for its reporter process to end, unless `leaveAgent` (it goes on).
    CTrapRun TrapProgram(const CProgramRow& row, const fs::path& exe, CSilentServer* server, int exitLimitMs,
                         bool leaveAgent = false);

    // Expects exactly one report on the server: "crash.zip" holding the system text, the
    // program's trace log and the trap file as it is beside the program.
    void ExpectOneReportOf(const fs::path& trap, const std::string& logName) const;
    // The trap files' entries of every report on the server, by file name.
    std::vector<std::pair<std::string, std::string>> ReportedFiles() const;

    ::Test::CTempFolder m_Dir{"crashreports"};
    std::unique_ptr<::Test::CFtpServer> m_Ftp;
};

}  // namespace CrashTest
