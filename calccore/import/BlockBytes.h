#pragma once
// Alg::CBlockBytes: the bytes of a data block as one read-only span, without holding a large
// file twice: a memory block is viewed in place, a file up to kReadLimit is read, a larger one
// (a flash card's data, or a hostile file) is mapped, so that its pages stay the page cache's.
// HeadOf reads the first bytes of a block alone, for its header. Raises
// "Ошибка при загрузке файла <name>" when the file cannot be read.
#include "calccore/import/DataBlock.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Alg {

class CBlockBytes {
public:
    static constexpr std::size_t kReadLimit = std::size_t{32} << 20;

    // The block must outlive the object (a memory block is not copied).
    explicit CBlockBytes(const CDataBlock& block);
    ~CBlockBytes();
    CBlockBytes(const CBlockBytes&) = delete;
    CBlockBytes& operator=(const CBlockBytes&) = delete;
    CBlockBytes(CBlockBytes&& other) noexcept;
    CBlockBytes& operator=(CBlockBytes&&) = delete;

    std::span<const std::uint8_t> Bytes() const { return m_Bytes; }

    // Up to count bytes from the start; *size gets the block's whole size.
    static std::vector<std::uint8_t> HeadOf(const CDataBlock& block, std::size_t count, std::size_t* size);

private:
    std::vector<std::uint8_t> m_Read;
    void* m_Map = nullptr;
    std::size_t m_MapSize = 0;
    std::span<const std::uint8_t> m_Bytes;
};

}  // namespace Alg
