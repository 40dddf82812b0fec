#pragma once
// Small helpers shared by the database tests.
#include "foundation/Log/Log.h"

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace DbTest {

// Lines the trace log received after Mark().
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
        return all.size() > m_Offset ? all.substr(m_Offset) : std::string();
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
