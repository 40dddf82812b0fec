/*
 * Runs a private Firebird server for tests out of one folder, with its own configuration, port,
 * password and security database. Start makes the root folder on first use, spawns the server and
 * polls its port until it accepts connections. Stop asks the server to end and falls back to Kill.
 * m_pid ties these together: it is set by Start and goes back to -1 once the process has been
 * reaped, so that no signal is sent to a process id the system may have reused.
 */
#include "tests/support/FirebirdServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace Test {

namespace {

const char* const kInstalledRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* const kServer = "/usr/sbin/firebird";
const char* const kIsql = "/usr/bin/isql-fb";

// Reads errno, so it must be called before anything else can change it.
std::runtime_error SysError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw SysError("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Made before the close, which could overwrite errno.
        const auto err = SysError("bind");
        ::close(s);
        throw err;
    }
    ::close(s);
    return ntohs(addr.sin_port);
}

bool PortAccepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    // Closed before the check, since buffered text may fail to reach the disk only at this point.
    f.close();
    if (!f) throw std::runtime_error("Cannot write " + path);
}

// The current environment with FIREBIRD and FIREBIRD_LOCK replaced.
std::vector<std::string> ChildEnv(const std::string& root, const std::string& lock) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // The '=' is part of the prefix, so other variables that merely begin with FIREBIRD are
        // kept.
        if (v.rfind("FIREBIRD=", 0) == 0 || v.rfind("FIREBIRD_LOCK=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("FIREBIRD=" + root);
    env.push_back("FIREBIRD_LOCK=" + lock);
    return env;
}

// The child is tied to the life of the test: PR_SET_PDEATHSIG kills it when the thread that
// started it ends, however the test process ends (a crash, a CTest timeout, SIGKILL), so no
// server of a test outlives it. Servers are started from the test's main thread.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& logPath) {
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    // The pointers refer to the caller's strings without copying them, so args and env must stay
    // unchanged until execve.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Taken before the fork. If the test dies before the child's prctl call, no death signal will
    // come; the child then sees another parent id and exits by itself.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw SysError("fork " + args[0]);
    if (pid == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        // Appends, so the output of a restarted server follows that of the earlier run.
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
        // Nothing of the test process (its own database and lock files) leaks into the server.
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// A file that can't be opened reads as empty text, which suits its use in error messages.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

CFirebirdServer::CFirebirdServer(std::string folder) : m_folder(std::move(folder)) {
    m_root = m_folder + "/root";
    m_lock = m_folder + "/lock";
    std::random_device rd;
    // Leaves out characters that look alike, such as l and 1 or O and 0. Letters and digits alone
    // need no escaping inside the quoted SQL text of MakeRoot; the -1 below keeps the terminating
    // zero out of the choice.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (int i = 0; i < 16; ++i) m_password += alphabet[rd() % (sizeof alphabet - 1)];
}

CFirebirdServer::~CFirebirdServer() {
    try {
        // An exception must not leave a destructor, so a failed stop becomes a test failure
        // instead.
        Stop();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "Stopping the Firebird server: " << e.what();
    }
}

std::string CFirebirdServer::ConnectionString(const std::string& databasePath) const {
    return "localhost/" + std::to_string(m_port) + ":" + databasePath;
}

void CFirebirdServer::MakeRoot() {
    namespace fs = std::filesystem;
    // The configuration file marks a root already made. A restart therefore keeps the port, the
    // password and the security database, and connection strings handed out earlier stay valid.
    if (fs::exists(m_root + "/firebird.conf")) return;
    fs::create_directories(m_root);
    fs::create_directories(m_lock);
    for (const auto& entry : fs::directory_iterator(kInstalledRoot)) {
        const std::string name = entry.path().filename().string();
        // Everything else is linked from the installation; these two are written below with this
        // server's own settings.
        if (name == "firebird.conf" || name == "databases.conf") continue;
        fs::create_symlink(entry.path(), m_root + "/" + name);
    }
    m_port = FreePort();
    const std::string security = m_folder + "/security3.fdb";
    WriteFile(m_root + "/firebird.conf",
              "ServerMode = Super\n"
              "RemoteServicePort = " +
                  std::to_string(m_port) +
                  "\n"
                  "RemoteBindAddress = 127.0.0.1\n"
                  "SecurityDatabase = " +
                  security +
                  "\n"
                  "UdfAccess = None\n");
    // As Debian's server ships: the security database is closed to remote attachments, so users
    // are made through the services interface only.
    WriteFile(m_root + "/databases.conf", "security.db = " + security + "\n{\n  RemoteAccess = false\n}\n");

    // The security database, made by an embedded isql with the server's root.
    const std::string script = m_folder + "/security.sql";
    WriteFile(script, "create database '" + security +
                          "' user SYSDBA;\n"
                          "create user SYSDBA password '" +
                          m_password +
                          "' using plugin Srp;\n"
                          "commit;\n");
    const std::string log = m_folder + "/isql.log";
    const pid_t pid = Spawn({kIsql, "-q", "-ch", "UTF8", "-i", script}, ChildEnv(m_root, m_lock), log);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw SysError("waitpid isql");
    }
    // Also catches a child that never became isql: Spawn's child exits with 126 when its setup
    // fails and 127 when execve does.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("isql-fb failed to make the security database: " + ReadFile(log));
}

void CFirebirdServer::Start() {
    if (Running()) return;
    MakeRoot();
    m_pid = Spawn({kServer}, ChildEnv(m_root, m_lock), m_folder + "/server.log");
    // Readiness: the port accepts connections. Bounded; a server that exits is reported.
    for (int i = 0; i < 400; ++i) {
        // Up to 400 tries with 25 ms between them, about 10 seconds in all.
        if (PortAccepts(m_port)) return;
        int status = 0;
        // An early exit is noticed here without waiting for the limit. This call has reaped the
        // process, so m_pid is cleared before the throw.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("The Firebird server exited at start: " + ReadFile(m_folder + "/server.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Ends the server that did not open its port, so that the failed start leaves no process
    // behind.
    Kill();
    throw std::runtime_error("The Firebird server did not open its port " + std::to_string(m_port));
}

void CFirebirdServer::Reap(int waitMs) {
    for (int waited = 0; waited <= waitMs; waited += 10) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as ended. If the time
        // runs out first, m_pid keeps its value and the caller can tell that the server is still
        // there.
        if (r == m_pid || (r < 0 && errno == ECHILD)) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CFirebirdServer::Stop() {
    if (!Running()) return;
    // ESRCH means the process is already gone; going on lets Reap clear m_pid.
    if (::kill(m_pid, SIGTERM) != 0 && errno != ESRCH) throw SysError("kill SIGTERM");
    // Gives the server about 10 seconds to shut down in its own way before it is killed.
    Reap(10000);
    if (Running()) Kill();
}

void CFirebirdServer::Kill() {
    if (!Running()) return;
    if (::kill(m_pid, SIGKILL) != 0 && errno != ESRCH) throw SysError("kill SIGKILL");
    int status = 0;
    // Waits without a limit, as SIGKILL can't be caught or ignored; a signal to the test just
    // restarts the wait.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

}  // namespace Test
