#pragma once
// Test::CLogLines: the lines the process's trace log (or the named log of a program the test
// runs) received since the object was made, of every thread or of one thread (the "[%08lx]: "
// prefix of each record):
//   Test::CLogLines log; ... ; EXPECT_EQ(log.Count("DB Connection restore", worker), 1u);
#include "foundation/Log/Log.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

namespace Test {

class CLogLines {
public:
    CLogLines() { m_Offset = SizeOf(File()); }
    explicit CLogLines(std::string file) : m_File(std::move(file)) { m_Offset = SizeOf(File()); }

    // threadId 0: every thread's lines.
    std::string Text(unsigned long threadId = 0) const {
        std::ifstream in(File(), std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        char prefix[32] = "";
        if (threadId != 0) std::snprintf(prefix, sizeof prefix, "[%08lx]: ", threadId);
        const std::string wanted(prefix);
        std::string lines;
        for (std::size_t pos = m_Offset; pos < all.size();) {
            std::size_t end = all.find("\r\n", pos);
            if (end == std::string::npos) end = all.size();
            if (all.compare(pos, wanted.size(), wanted) == 0) lines += all.substr(pos, end - pos) + "\n";
            pos = end + 2;
        }
        return lines;
    }

    std::size_t Count(const std::string& needle, unsigned long threadId = 0) const {
        const std::string text = Text(threadId);
        std::size_t n = 0;
        for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
        return n;
    }

    // The records (a record's engine text may run over several lines) that hold the needle.
    std::size_t Records(const std::string& needle) const {
        std::size_t n = 0;
        EachRecord(needle, [&n](const std::string&) { ++n; });
        return n;
    }
    // Those records themselves, one per line.
    std::string RecordsText(const std::string& needle) const {
        std::string text;
        EachRecord(needle, [&text](const std::string& record) { text += record + "\n"; });
        return text;
    }

    struct CExpected {
        const char* Line;
        std::size_t Count;
    };
    // Each line whose count differs from the expected one, with its count, then the lines
    // themselves; empty when every count matches: EXPECT_EQ(log.Mismatches({...}), "").
    std::string Mismatches(std::initializer_list<CExpected> expected, unsigned long threadId = 0) const {
        std::string wrong;
        for (const CExpected& e : expected) {
            const std::size_t n = Count(e.Line, threadId);
            if (n != e.Count)
                wrong += std::string(e.Line) + ": " + std::to_string(n) + " instead of " + std::to_string(e.Count) + "\n";
        }
        return wrong.empty() ? wrong : wrong + "--- the log:\n" + Text(threadId);
    }

private:
    template <class F>
    void EachRecord(const std::string& needle, F take) const {
        std::ifstream in(File(), std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t pos = m_Offset; pos < all.size();) {
            std::size_t end = all.find("\r\n", pos);
            if (end == std::string::npos) end = all.size();
            const std::size_t at = all.find(needle, pos);
            if (at != std::string::npos && at < end) take(all.substr(pos, end - pos));
            pos = end + 2;
        }
    }
    // The process's own log is looked up as it is read: its name may change meanwhile.
    std::string File() const { return m_File.empty() ? Log::LogFileName() : m_File; }
    static std::size_t SizeOf(const std::string& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    }

    std::string m_File;
    std::size_t m_Offset = 0;
};

}  // namespace Test
