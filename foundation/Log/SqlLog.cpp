#include "foundation/Log/SqlLog.h"

#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/Log/LogFileIo.h"
#include "foundation/Log/LogTestHooks.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/SystemHelper/Tick.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

namespace Log {
namespace {

constexpr std::uint64_t kRestartSize = 1048576;  // 1 MiB

// Local date and time as the class library's DateTimeToStr gives it with the Russian short
// date and long time formats; the time is left out at exactly midnight.
std::string DateTimeText(std::time_t now) {
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[64];
    if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    else
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The SQL text as lines, each followed by CR LF; CR LF, LF and CR all end a line, and a final
// line break does not open another line.
void AppendLines(std::string& out, const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            out.append(text, pos, std::string::npos);
            out += "\r\n";
            break;
        }
        out.append(text, pos, end - pos);
        out += "\r\n";
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
}

std::string BuildRecord(long long elapsedMs, std::time_t now, const std::string& sql,
                        const std::vector<std::string>& params) {
    std::string record = DateTimeText(now);
    record += ": Время выполнения запроса: ";
    record += std::to_string(elapsedMs);
    record += ",\r\nЗапрос: ";
    AppendLines(record, sql);
    if (!params.empty()) {
        record += "параметры: ";
        for (size_t i = 0; i < params.size(); ++i) {
            record += "параметр ";
            record += std::to_string(i + 1);
            record += ": ";
            record += params[i];
            record += ", ";
        }
    }
    record += "\r\n\r\n";
    return record;
}

// Appends the record under an exclusive lock of the file (threads and processes alike), after
// emptying a file that has grown above `restartSize`. Returns 0 or the errno of the failure.
int AppendRecord(const std::string& path, const std::string& record, std::uint64_t restartSize) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int error = LockFile(fd) ? 0 : errno;
    struct stat st {};
    if (error == 0 && ::fstat(fd, &st) != 0) error = errno;
    if (error == 0 && static_cast<std::uint64_t>(st.st_size) > restartSize && ::ftruncate(fd, 0) != 0) error = errno;
    if (error == 0 && !System::WriteAll(fd, record.data(), record.size())) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

}  // namespace

std::string SQLLogFileName() {
    const CLogTestHooks hooks = CurrentTestHooks();
    return hooks.sqlLogFileName.empty() ? SystemHelper::WritableFolder() + "SQL.log" : hooks.sqlLogFileName;
}

void WriteSQLLog(std::uint32_t startTick, const std::string& sql, const std::vector<std::string>& params) noexcept {
    // The statement has completed: nothing here may fail it, so every error ends in the trace log.
    try {
        const CLogTestHooks hooks = CurrentTestHooks();
        const std::uint32_t now = hooks.tick ? hooks.tick() : SystemHelper::GetTickCount();
        const long long elapsed = std::llabs(static_cast<long long>(static_cast<std::int32_t>(now - startTick)));
        if (elapsed <= kSlowQueryMs) return;
        const std::time_t wall = hooks.now ? hooks.now() : std::time(nullptr);
        const std::string record = BuildRecord(elapsed, wall, sql, params);
        const std::string path = SQLLogFileName();
        const int error = AppendRecord(path, record, hooks.sqlRestartSize ? hooks.sqlRestartSize : kRestartSize);
        if (error != 0) WriteToLog("[%s][E]: %s: %s", "WriteSQLLog", path.c_str(), std::strerror(error));
    } catch (const std::exception& e) {
        WriteToLog("[%s][E]: %s", "WriteSQLLog", Except::LogText(e.what()).c_str());
    } catch (...) {
        WriteToLog("[%s][E]: %s", "WriteSQLLog", "unknown error");
    }
}

std::uint32_t SQLLogTick() {
    const CLogTestHooks hooks = CurrentTestHooks();
    return hooks.tick ? hooks.tick() : SystemHelper::GetTickCount();
}

}  // namespace Log
