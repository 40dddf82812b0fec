#pragma once
// Zip packages over minizip: named entries read with size limits, and a new package written
// entry by entry. Workbooks and map files are such packages; each turns the errors into its own
// messages.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace Zip {

class CError : public std::runtime_error {
public:
    enum EKind {
        NotZip,    // the file is not a readable zip archive
        Damaged,   // an entry's header, data or checksum is broken
        TooLarge,  // an entry, declared or inflated, is above its limit
        WriteFailed,
    };
    CError(EKind kind, const std::string& entry);
    EKind Kind;
    std::string Entry;  // the entry, or the file's name for NotZip and a failed create
};

class CReader {
public:
    explicit CReader(const std::string& fileName);
    ~CReader();
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // At most this much is inflated over all reads of this reader.
    void SetTotalLimit(std::size_t bytes) { m_TotalLeft = bytes; }
    // The inflated entry (names compared without case); nothing when the package has no such
    // entry. An entry larger than maxBytes or than what is left of the total, declared or
    // inflated, throws TooLarge.
    std::optional<std::string> Read(const std::string& entryName, std::size_t maxBytes);

private:
    void* m_Zip = nullptr;
    std::size_t m_TotalLeft = static_cast<std::size_t>(-1);
};

class CWriter {
public:
    // Creates (replaces) the file.
    explicit CWriter(const std::string& fileName);
    ~CWriter();
    CWriter(const CWriter&) = delete;
    CWriter& operator=(const CWriter&) = delete;

    void Add(const std::string& entryName, const std::string& bytes);
    // Finishes the central directory; the writer is unusable afterwards.
    void Close();

private:
    void* m_Zip = nullptr;
};

}  // namespace Zip
