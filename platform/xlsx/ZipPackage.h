#pragma once
// The zip layer of the workbooks: named parts read from a package with size limits, and a new
// package written part by part. Errors are Xlsx::CError.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace Xlsx {

class CZipReader {
public:
    explicit CZipReader(const std::string& fileName);
    ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // At most this much is inflated over all reads of this reader.
    void SetTotalLimit(std::size_t bytes) { m_TotalLeft = bytes; }
    // The inflated part (names compared without case); nothing when the package has no such
    // part. A part larger than maxBytes or than what is left of the total, declared or
    // inflated, throws.
    std::optional<std::string> Read(const std::string& partName, std::size_t maxBytes);

private:
    void* m_Zip = nullptr;
    std::size_t m_TotalLeft = static_cast<std::size_t>(-1);
};

class CZipWriter {
public:
    explicit CZipWriter(const std::string& fileName);
    ~CZipWriter();
    CZipWriter(const CZipWriter&) = delete;
    CZipWriter& operator=(const CZipWriter&) = delete;

    void Add(const std::string& partName, const std::string& bytes);
    // Finishes the central directory; the writer is unusable afterwards.
    void Close();

private:
    void* m_Zip = nullptr;
};

}  // namespace Xlsx
