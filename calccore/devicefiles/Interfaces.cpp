/*
 * Formats reader messages into a capped list and the log; past the cap it counts them, and both
 * Clear and the destructor turn that count into one summary line.
 */
#include "calccore/devicefiles/Interfaces.h"

#include "foundation/Log/Log.h"

#include <cstdarg>
#include <cstdio>

namespace DeviceFiles {

CDiagnostics::~CDiagnostics() {
    ReportSuppressed();
}

void CDiagnostics::ReportSuppressed() {
    if (m_Suppressed == 0) return;
    Log::WriteToLog("[CDiagnostics]: ещё %zu сообщений чтения файла не записано", m_Suppressed);
    m_Suppressed = 0;
}

void CDiagnostics::Clear() {
    ReportSuppressed();
    m_Lines.clear();
}

void CDiagnostics::Write(const char* format, ...) {
    if (m_Lines.size() >= kMaxLines) {
        ++m_Suppressed;
        return;
    }
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    m_Lines.emplace_back(buf);
    // Passed as an argument because a percent sign in buf would otherwise be read as a format.
    Log::WriteToLog("%s", buf);
}

}  // namespace DeviceFiles
