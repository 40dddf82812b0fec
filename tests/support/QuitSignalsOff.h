#pragma once
// Test::KeepsQuitSignalsOff: whether a thread of a running process blocks SIGTERM, SIGINT and
// SIGHUP (its SigBlk in /proc), as every thread that attaches to the database must in a program
// that takes those signals on a thread of its own. tid 0: the process's main thread.
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace Test {

inline bool KeepsQuitSignalsOff(pid_t pid, pid_t tid = 0) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid ? tid : pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        const std::uint64_t blocked = std::stoull(line.substr(7), nullptr, 16);
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            if (!(blocked & (std::uint64_t{1} << (sig - 1)))) return false;
        return true;
    }
    return false;
}

}  // namespace Test
