#include "foundation/Log/Log.h"

#include "foundation/SystemHelper/CriticalSection.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace Log {

std::string LogFileName() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    std::string exe = n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string("torvel");
    const auto slash = exe.rfind('/');
    const auto dot = exe.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) exe.erase(dot);
    return exe + ".log";
}

void WriteToLog(const char* format, ...) {
    std::vector<char> buf(256);
    for (;;) {
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(buf.data(), buf.size() - 1, format, ap);
        va_end(ap);
        if (n >= 0 && static_cast<size_t>(n) < buf.size() - 1) break;
        buf.resize(buf.size() * 2);
    }
    std::string line(buf.data());
    if (!line.empty() && line[0] != '\n') {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "[%08lx]: ", SystemHelper::CurrentThreadId());
        const time_t now = ::time(nullptr);
        struct tm tm {};
        ::localtime_r(&now, &tm);
        char when[64];
        std::snprintf(when, sizeof when, "%02d.%02d.%02d %02d:%02d:%02d: ", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        line = std::string(prefix) + when + line;
    }
    line += "\r\n";
    const int fd = ::open(LogFileName().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::flock(fd, LOCK_EX);
    ssize_t w = ::write(fd, line.data(), line.size());
    (void)w;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

}  // namespace Log
