/*
 * Runs a Python FTP server as a child process for the lifetime of one object. The constructor
 * settles on a port, spawns the interpreter and polls that port until a connection succeeds; the
 * destructor terminates the child and reaps it. A failed start throws nothing: it leaves a text in
 * m_Error and m_Port at 0, so callers check Running() before they use the port.
 */
#include "tests/support/FtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace Test {

namespace {

// A completed connect is the proof of readiness; the probe sends nothing and closes at once.
bool Connects(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// pyftpdlib's own server (as "python3 -m pyftpdlib -w" runs it) taking each command late.
constexpr const char* kSlowServer = R"(
import sys, time
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, root, login, password, delay = sys.argv[1:6]
class Slow(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        time.sleep(float(delay))
        return super().pre_process_command(line, cmd, arg)
users = DummyAuthorizer()
users.add_user(login, password, root, perm="elradfmwMT")
Slow.authorizer = users
FTPServer(("127.0.0.1", int(port)), Slow).serve_forever()
)";

}  // namespace

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed before returning so that the server can bind the number itself. Any failure gives 0,
// which the constructor takes as no port.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

CFtpServer::CFtpServer(const std::string& root, const std::string& login, const std::string& password, int port,
                       double delaySec) {
    if (port == 0) port = FreeLoopbackPort();
    if (port == 0) {
        m_Error = "no free port";
        return;
    }
    const std::string portText = std::to_string(port);
    // Debian's interpreter, which has the pyftpdlib package, whatever python3 is first on PATH.
    std::vector<std::string> args = {"/usr/bin/python3",
                                     "-m",
                                     "pyftpdlib",
                                     "-p",
                                     portText,
                                     "-i",
                                     "127.0.0.1",
                                     "-w",
                                     "-d",
                                     root,
                                     "-u",
                                     login,
                                     "-P",
                                     password};
    // The whole command is replaced, not extended. Under -c the script's own arguments start at
    // sys.argv[1], so their order here must match the unpacking in kSlowServer.
    if (delaySec > 0)
        args = {"/usr/bin/python3", "-c", kSlowServer, portText, root, login, password, std::to_string(delaySec)};
    // These pointers borrow the strings in args, which must stay unchanged until the spawn; the
    // closing null ends the array.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        m_Error = std::string("posix_spawn: ") + std::strerror(rc);
        return;
    }
    m_Pid = pid;
    // Ready when it accepts connections; a server that died early ends the wait. The bound only
    // ends a wait that would never end: the interpreter starts many times slower on a loaded
    // machine.
    for (int i = 0; i < 6000; ++i) {
        if (Connects(port)) {
            m_Port = port;
            return;
        }
        int status = 0;
        // WNOHANG gives 0 while the child runs and its pid once it has exited. That call also
        // reaps it, so m_Pid is reset to keep the destructor from signalling a pid the system may
        // have reused.
        if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
            m_Pid = -1;
            m_Error = "FTP server exited at start";
            return;
        }
        // 6000 rounds of 50 ms bound the wait at roughly five minutes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // m_Pid stays set here, so Running() is false but the destructor still stops the child.
    m_Error = "FTP server did not start listening";
}

CFtpServer::~CFtpServer() {
    if (m_Pid <= 0) return;
    if (::kill(m_Pid, SIGTERM) != 0) return;
    int status = 0;
    // Waits until the child is gone, so no zombie remains; a wait interrupted by a signal is
    // repeated.
    while (::waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace Test
