#pragma once
// A ZIP archive written into memory with a fixed capacity (minizip over memory callbacks).
// Entries are deflated. A write that would pass the capacity fails, so the entry that does not
// fit fails to be added. Not thread-safe; one archive per report.
#include <cstddef>
#include <memory>
#include <string>

namespace BugCheck {

class CMemoryZip {
public:
    explicit CMemoryZip(std::size_t capacity);
    ~CMemoryZip();
    CMemoryZip(const CMemoryZip&) = delete;
    CMemoryZip& operator=(const CMemoryZip&) = delete;

    // 0 on success (also when the archive could not be created: then -1 from every call).
    int Add(const std::string& name, const std::string& data);
    // Writes the central directory and hands out the archive's bytes; 0 or an error code.
    // After a call the archive takes no more entries.
    int Finish(std::string& bytes);

    // Text of an error code of Add or Finish.
    static std::string ErrorText(int code);

    struct CBuffer;  // the bytes behind the memory callbacks

private:
    std::unique_ptr<CBuffer> m_Buffer;
    void* m_Zip = nullptr;
};

}  // namespace BugCheck
