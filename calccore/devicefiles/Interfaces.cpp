#include "calccore/devicefiles/Interfaces.h"

#include "foundation/Log/Log.h"

#include <cstdarg>
#include <cstdio>

namespace DeviceFiles {

void CDiagnostics::Write(const char* format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    m_Lines.emplace_back(buf);
    Log::WriteToLog("%s", buf);
}

}  // namespace DeviceFiles
