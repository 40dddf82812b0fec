/*
 * Serves a folder over HTTP from a python3 child process for as long as the object lives. The
 * constructor spawns the child with its standard output on a pipe and builds the URL from the port
 * it prints; the destructor ends the child and reaps it. The child binds port 0, so the system
 * picks a free port.
 */
#include "tests/portwarden/LoopbackHttp.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Test {

CLoopbackHttp::CLoopbackHttp(const std::string& folder) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // The server prints its port first; "-u" keeps that line from waiting in a buffer.
    std::vector<std::string> args{"python3", "-u", "-c",
                                  "import http.server, functools, sys\n"
                                  "h = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
                                  "h.log_message = lambda *a: None\n"
                                  "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)\n"
                                  "print(s.server_address[1])\n"
                                  "s.serve_forever()\n",
                                  folder};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawnp(&m_Pid, "python3", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("python3 not started");
    }
    // With the parent's write end closed, a child that dies before printing gives end-of-file and
    // an empty line, not an endless wait.
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    if (line.empty()) throw std::runtime_error("http server gave no port");
    m_Url = "http://127.0.0.1:" + line;
}

CLoopbackHttp::~CLoopbackHttp() {
    if (m_Pid > 0) {
        ::kill(m_Pid, SIGTERM);
        int status;
        ::waitpid(m_Pid, &status, 0);
    }
}

}  // namespace Test
