/*
 * Turns a data block into one span of read-only bytes, choosing by source and size whether to
 * view, read or map them. The constructor fills at most one of m_Read and m_Map and points m_Bytes
 * at the result, so only a mapping needs releasing by hand. CFile holds the descriptor just while
 * the constructor or HeadOf runs, and its failures leave through RaiseReadError.
 */
#include "calccore/import/BlockBytes.h"

#include "foundation/Except/HandledError.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Alg {

namespace {

// The import's own check: a file that vanished or cannot be read is handled by its caller and
// leaves no trap file, wherever it is caught.
[[noreturn]] void RaiseReadError(const CDataBlock& block, int code) {
    Except::RaiseHandledError("Ошибка при загрузке файла " + block.BlockName(), std::strerror(code), -1,
                              Except::EHandledKind::FileRead);
}

class CFile {
public:
    explicit CFile(const CDataBlock& block) : m_Fd(::open(block.BlockName().c_str(), O_RDONLY | O_CLOEXEC)) {
        if (m_Fd < 0) RaiseReadError(block, errno);
        struct stat st {};
        if (::fstat(m_Fd, &st) != 0) RaiseReadError(block, errno);
        m_Size = static_cast<std::size_t>(st.st_size);
    }
    ~CFile() { ::close(m_Fd); }
    int Fd() const { return m_Fd; }
    std::size_t Size() const { return m_Size; }

    // Reads from offset 0 until count bytes or the end.
    std::size_t Read(const CDataBlock& block, std::uint8_t* to, std::size_t count) const {
        std::size_t done = 0;
        // pread may return less than asked: with count 100 and a first result of 60, the next call
        // asks for 40 at offset 60. An interrupted call is repeated; 0 means end of file, so the
        // result can be below count.
        while (done < count) {
            const ssize_t n = ::pread(m_Fd, to + done, count - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) RaiseReadError(block, errno);
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int m_Fd;
    std::size_t m_Size = 0;
};

}  // namespace

CBlockBytes::CBlockBytes(const CDataBlock& block) {
    if (!block.IsDataInFile()) {
        m_Bytes = std::span<const std::uint8_t>(block.MemBlockData());
        return;
    }
    const CFile file(block);
    // An empty file must take this branch, because mmap rejects a length of 0.
    if (file.Size() <= kReadLimit) {
        m_Read.resize(file.Size());
        // Cuts the buffer to what was really read, in case the file shrank after fstat.
        m_Read.resize(file.Read(block, m_Read.data(), m_Read.size()));
        m_Bytes = m_Read;
        return;
    }
    void* map = ::mmap(nullptr, file.Size(), PROT_READ, MAP_PRIVATE, file.Fd(), 0);
    if (map == MAP_FAILED) RaiseReadError(block, errno);
    ::madvise(map, file.Size(), MADV_SEQUENTIAL);
    // The mapping stays valid after CFile closes the descriptor at the end of this constructor.
    m_Map = map;
    m_MapSize = file.Size();
    m_Bytes = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(map), file.Size());
}

CBlockBytes::~CBlockBytes() {
    if (m_Map) ::munmap(m_Map, m_MapSize);
}

// A moved vector keeps its buffer: the span stays valid.
CBlockBytes::CBlockBytes(CBlockBytes&& other) noexcept
    : m_Read(std::move(other.m_Read)), m_Map(other.m_Map), m_MapSize(other.m_MapSize), m_Bytes(other.m_Bytes) {
    // Otherwise both destructors would unmap the same pages.
    other.m_Map = nullptr;
    other.m_MapSize = 0;
    other.m_Bytes = {};
}

std::vector<std::uint8_t> CBlockBytes::HeadOf(const CDataBlock& block, std::size_t count, std::size_t* size) {
    if (!block.IsDataInFile()) {
        const auto& data = block.MemBlockData();
        *size = data.size();
        return std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<long>(std::min(count, data.size())));
    }
    const CFile file(block);
    *size = file.Size();
    // For count 512, a 100-byte file gives 100 bytes and a 4096-byte file gives 512.
    std::vector<std::uint8_t> head(std::min(count, file.Size()));
    head.resize(file.Read(block, head.data(), head.size()));
    return head;
}

}  // namespace Alg
