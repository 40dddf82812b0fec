/*
 * Holds raw data as a path or as named bytes, with m_InFile deciding which of the two readers get.
 * OpenDataStream hides that difference behind one stream type, while the WriteToFile methods put
 * the held bytes on disk.
 */
#include "calccore/import/DataBlock.h"

#include "platform/system/Exception.h"
#include "platform/system/FileIo.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Alg {

void CDataBlock::SetBlockFile(const std::string& path) {
    m_Name = path;
    m_InFile = true;
}

void CDataBlock::SetBlockData(const std::vector<unsigned char>& data, const std::string& name) {
    m_Data = data;
    m_Name = name;
    m_InFile = false;
}

std::string CDataBlock::BlockName() const {
    // The prefix exists only in the display name; m_Name stays bare, so WriteToFile() can use it
    // as a path.
    return m_InFile ? m_Name : "mem:" + m_Name;
}

std::unique_ptr<std::istream> CDataBlock::OpenDataStream() const {
    if (m_InFile) {
        auto stream = std::make_unique<std::ifstream>(m_Name, std::ios::in | std::ios::binary);
        if (!stream->is_open()) throw System::Exception("Cannot open file \"" + m_Name + "\". " + std::strerror(errno));
        return stream;
    }
    auto stream = std::make_unique<std::istringstream>(
        std::string(reinterpret_cast<const char*>(m_Data.data()), m_Data.size()), std::ios::in | std::ios::binary);
    return stream;
}

bool CDataBlock::WriteToFile(const std::string& path) const {
    // O_EXCL makes the open fail when the path exists, which also ensures that the unlink below
    // removes only a file created here.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = System::WriteAll(fd, m_Data.data(), m_Data.size());
    // close and unlink may overwrite errno, so the write's error is kept for the caller.
    int saved = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        // The file is ours (created just now): a truncated copy must not pass for the data.
        ::unlink(path.c_str());
        errno = saved;
    }
    return ok;
}

bool CDataBlock::WriteToFile() {
    bool ok = WriteToFile(m_Name);
    m_InFile = true;
    return ok;
}

bool CDataBlock::operator==(const CDataBlock& other) const {
    // Compares held bytes, not file contents on disk.
    return m_InFile == other.m_InFile && m_Name == other.m_Name && m_Data == other.m_Data;
}

}  // namespace Alg
