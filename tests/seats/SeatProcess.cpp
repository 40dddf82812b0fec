/*
 * Runs a program with pipes on its standard streams and collects what it prints, line by line.
 * Construction spawns the process, Send writes to its input, and WaitFor and Wait both read
 * through ReadLine, which keeps partial data in m_Buffer and finished lines in m_Transcript. Wait
 * closes the input, so sending has to come before it. A descriptor or process id of -1 means
 * already closed or reaped, which the destructor relies on.
 */
#include "tests/seats/SeatProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace SeatTest {

namespace {

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool replaced = false;
        // Names are compared up to and including '=', so "LANG=x" replaces LANG but leaves
        // LANGUAGE alone. Each extra entry therefore needs its '='.
        for (const std::string& x : extra) replaced = replaced || v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) env.push_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& folder,
            int* in, int* out) {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps these ends out of other children; one holding a copy of the write end
    // would stop this child from seeing the end of its input.
    if (::pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 2);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // envp points into these strings, so they must live until posix_spawn returns.
    const std::vector<std::string> env = Environment(extraEnv);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    // The child's ends are closed here whether or not the spawn worked: with fromChild[1] still
    // open, reading would never meet the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // posix_spawn returns its error code, so the message uses rc and not errno.
    if (rc != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        throw std::runtime_error("spawn " + args[0] + ": " + std::strerror(rc));
    }
    *in = toChild[1];
    *out = fromChild[0];
    return pid;
}

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text; the loop goes on from what was written.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("write to child: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

}  // namespace

SRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& input) {
    CChild child(args, env, {});
    if (!input.empty()) child.Send(input);
    SRun run;
    run.ExitCode = child.Wait(300);
    run.Output = child.Transcript();
    return run;
}

CChild::CChild(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& folder) {
    // A child that ends early must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    m_Pid = Spawn(args, env, folder, &m_In, &m_Out);
}

CChild::~CChild() {
    if (m_In >= 0) ::close(m_In);
    // m_Pid is -1 once Wait has reaped the child, so a reused id is never killed.
    if (m_Pid > 0) {
        ::kill(m_Pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_Out >= 0) ::close(m_Out);
}

void CChild::Send(const std::string& line) {
    // The line must not be empty, as back() needs a character. Text already ending in a newline
    // goes as it is, so several lines can be sent at once.
    WriteAll(m_In, line.back() == '\n' ? line : line + "\n");
}

bool CChild::ReadLine(std::string& line, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Buffered lines are served first, even after the output has closed, because one read may
        // bring several.
        const auto eol = m_Buffer.find('\n');
        if (eol != std::string::npos) {
            line = m_Buffer.substr(0, eol);
            m_Buffer.erase(0, eol + 1);
            m_Transcript += line + "\n";
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_Out < 0) return false;
        pollfd p{m_Out, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(m_Out, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The end of the output: what is left is the last line.
            ::close(m_Out);
            m_Out = -1;
            if (m_Buffer.empty()) return false;
            m_Buffer += '\n';
            continue;
        }
        m_Buffer.append(buf, static_cast<size_t>(n));
    }
}

std::string CChild::WaitFor(const std::string& prefix, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions: 0.4 s left becomes 0, which would fail at once, so at least
        // one second is given.
        if (!ReadLine(line, static_cast<int>(std::max<long>(1, left.count())))) return {};
        if (line.rfind(prefix, 0) == 0) return line;
        // Ends the wait for a child that keeps printing other lines.
        if (std::chrono::steady_clock::now() > deadline) return {};
    }
}

int CChild::Wait(int seconds) {
    if (m_In >= 0) {
        ::close(m_In);
        m_In = -1;
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Reading while waiting keeps the child from blocking on a full pipe.
    while (m_Out >= 0 && std::chrono::steady_clock::now() < deadline && ReadLine(line, 1)) {
    }
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t r = ::waitpid(m_Pid, &status, WNOHANG);
        if (r == m_Pid) {
            m_Pid = -1;
            while (m_Out >= 0 && ReadLine(line, 1)) {
            }
            // A death by signal is reported as shells do: SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (m_Out >= 0) {
            ReadLine(line, 1);
        } else {
            // With the output closed ReadLine returns at once, so a pause avoids a busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // m_Pid is kept, which leaves the kill to the destructor.
    return -1;
}

}  // namespace SeatTest
