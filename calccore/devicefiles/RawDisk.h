#pragma once
// A Linux block device or a disk image file opened read-only: its length (BLKGETSIZE64 for a
// device, the file size for an image) and positioned reads.
#include <cstddef>
#include <cstdint>
#include <string>

namespace DeviceFiles {

class CRawDisk {
public:
    CRawDisk() = default;
    ~CRawDisk();
    CRawDisk(const CRawDisk&) = delete;
    CRawDisk& operator=(const CRawDisk&) = delete;

    // False (with errno kept) when the path cannot be opened for reading.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_Fd >= 0; }
    const std::string& Path() const { return m_Path; }
    // Length in bytes; false when the length cannot be queried.
    bool Length(uint64_t& length) const;
    // Reads up to size bytes at offset; returns the count read (0 at the end or on error).
    size_t ReadAt(uint64_t offset, void* target, size_t size) const;

private:
    int m_Fd = -1;
    std::string m_Path;
};

}  // namespace DeviceFiles
