#pragma once
// A read cursor over a byte range; reads never go past the end and report what they got.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace DeviceFiles {

class CByteReader {
public:
    explicit CByteReader(std::span<const uint8_t> bytes) : m_Bytes(bytes) {}
    size_t Size() const { return m_Bytes.size(); }
    size_t Position() const { return m_Pos; }
    size_t Remaining() const { return m_Bytes.size() - m_Pos; }
    void Seek(size_t pos) { m_Pos = pos < m_Bytes.size() ? pos : m_Bytes.size(); }
    // Copies up to n bytes; returns how many were copied.
    size_t Read(void* target, size_t n) {
        const size_t k = n < Remaining() ? n : Remaining();
        if (k) std::memcpy(target, m_Bytes.data() + m_Pos, k);
        m_Pos += k;
        return k;
    }

private:
    std::span<const uint8_t> m_Bytes;
    size_t m_Pos = 0;
};

}  // namespace DeviceFiles
