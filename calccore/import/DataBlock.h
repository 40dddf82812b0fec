#pragma once
// Alg::CDataBlock: a unit of raw device data, either a data file on disk (the name is its path)
// or bytes in memory with a name. A value type: copied freely, compared, ordered by its display
// name ("mem:" + name for a memory block) and kept in standard containers. No lock.
#include "calccore/CalcCoreApi.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace Alg {

class CALCCORE_API CDataBlock {
public:
    CDataBlock() = default;

    static CDataBlock Empty() { return CDataBlock(); }

    // Makes a file block; the bytes held are kept but no longer read.
    void SetBlockFile(const std::string& path);
    void SetBlockData(const std::vector<unsigned char>& data, const std::string& name);

    // The path of a file block; "mem:" + the name of a memory block.
    std::string BlockName() const;
    bool IsDataInFile() const { return m_InFile; }
    std::vector<unsigned char>& MemBlockData() { return m_Data; }
    const std::vector<unsigned char>& MemBlockData() const { return m_Data; }

    // A new stream at position 0 over the file (shared with other readers and writers) or over
    // a copy of the bytes; the caller owns it. A file that cannot be opened raises
    // System::Exception.
    std::unique_ptr<std::istream> OpenDataStream() const;

    // Writes the bytes to a new file at path; never replaces an existing file. False on any
    // failure (exists, bad path, short write); a partly written file is removed again.
    bool WriteToFile(const std::string& path) const;
    // Writes the bytes to the file named by the block; afterwards the block is a file block,
    // whatever the result.
    bool WriteToFile();

    // Same kind, same name, same bytes.
    bool operator==(const CDataBlock& other) const;
    bool operator!=(const CDataBlock& other) const { return !(*this == other); }
    // By display name only, byte-wise.
    bool operator<(const CDataBlock& other) const { return BlockName() < other.BlockName(); }

private:
    std::string m_Name;
    std::vector<unsigned char> m_Data;
    bool m_InFile = false;
};

}  // namespace Alg
