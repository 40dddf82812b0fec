#pragma once
// Small helpers shared by the database tests.
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/CriticalSection.h"

#include <cstdio>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace DbTest {

// Records the calling thread wrote to the trace log after Mark(). Other test processes share
// the log file, so records of other threads are left out.
class CLogWatch {
public:
    CLogWatch() { Mark(); }
    void Mark() {
        struct stat st {};
        m_Offset = ::stat(Log::LogFileName().c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    }
    std::string Text() const {
        std::ifstream in(Log::LogFileName(), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.size() <= m_Offset) return {};
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "[%08lx]: ", SystemHelper::CurrentThreadId());
        std::string mine;
        for (size_t pos = m_Offset; pos < all.size();) {
            auto end = all.find("\r\n", pos);
            if (end == std::string::npos) end = all.size();
            if (all.compare(pos, std::char_traits<char>::length(prefix), prefix) == 0) mine += all.substr(pos, end - pos) + "\n";
            pos = end + 2;
        }
        return mine;
    }
    size_t Count(const std::string& needle) const {
        const std::string t = Text();
        size_t n = 0;
        for (auto pos = t.find(needle); pos != std::string::npos; pos = t.find(needle, pos + 1)) ++n;
        return n;
    }

private:
    size_t m_Offset = 0;
};

}  // namespace DbTest
