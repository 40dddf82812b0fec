#pragma once
// The zip layer of the workbooks: the package reader and writer with the workbook's own error
// messages (Xlsx::CError).
#include "platform/zip/ZipPackage.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Xlsx {

class CZipReader {
public:
    explicit CZipReader(const std::string& fileName);

    // At most this much is inflated over all reads of this reader.
    void SetTotalLimit(std::size_t bytes) { m_Zip.SetTotalLimit(bytes); }
    // The inflated part (names compared without case); nothing when the package has no such
    // part. A part larger than maxBytes or than what is left of the total throws.
    std::optional<std::string> Read(const std::string& partName, std::size_t maxBytes);

private:
    Zip::CReader m_Zip;
};

class CZipWriter {
public:
    explicit CZipWriter(const std::string& fileName);

    void Add(const std::string& partName, const std::string& bytes);
    // Finishes the central directory; the writer is unusable afterwards.
    void Close();

private:
    Zip::CWriter m_Zip;
};

}  // namespace Xlsx
