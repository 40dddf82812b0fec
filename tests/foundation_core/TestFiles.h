#pragma once
// Small helpers shared by the foundation core tests: files, log texts, a fixed clock.
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TestFiles {

// In a forked child about to run this program anew: its progress output would only clutter.
inline void QuietStdout() {
    const int fd = ::open("/dev/null", O_WRONLY);
    if (fd >= 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}

// Records split at CR LF (the last, empty piece after a final CR LF is dropped).
inline std::vector<std::string> Records(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// 5 March 2014 17:02:09 local time (Moscow: UTC+4 then, as the pinned time-zone database knows).
inline std::time_t FixedNow() {
    std::tm tm{};
    tm.tm_year = 2014 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 17;
    tm.tm_min = 2;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// A thread id as the logs print it: eight hex digits.
inline std::string Hex(unsigned long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08lx", v);
    return buf;
}

}  // namespace TestFiles
