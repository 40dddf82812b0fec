/*
 * Extracts one named section from a 64-bit ELF file and splits "key=value" text into a map.
 * ReadModuleSection goes from the ELF header to the section header table, then to the section
 * names, and last to the bytes of the first match. Offsets and sizes found in the file reach pread
 * only through ReadAt, which first compares them with the file's length.
 */
#include "foundation/Version/ModuleSection.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Version {

namespace {

// 16 MiB, the most that a size field in the file can make ReadModuleSection allocate for the names
// or for a section.
constexpr uint64_t kMaxSectionSize = 16u << 20;

// Owns the descriptor, so every early return in ReadModuleSection closes it.
class CFd {
public:
    explicit CFd(int fd) : m_Fd(fd) {}
    ~CFd() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    int Get() const { return m_Fd; }

private:
    int m_Fd;
};

bool ReadAt(int fd, uint64_t fileSize, uint64_t offset, void* buf, uint64_t size) {
    // Subtracting avoids the overflow that offset + size could have. In a 100-byte file at offset
    // 90, a size of 20 exceeds the remaining 10 and is refused.
    if (offset > fileSize || size > fileSize - offset) return false;
    char* out = static_cast<char*>(buf);
    // pread may deliver fewer bytes than asked, so the rest is requested again; 0 means the file
    // ended early.
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadModuleSection(const std::string& path, const std::string& name) {
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);

    Elf64_Ehdr eh{};
    if (!ReadAt(fd.Get(), fileSize, 0, &eh, sizeof eh)) return std::nullopt;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff == 0)
        return std::nullopt;

    uint64_t count = eh.e_shnum;
    uint64_t strIndex = eh.e_shstrndx;
    // Values too large for the header's 16-bit fields are kept in section header 0: the count in
    // sh_size, the index of the name table in sh_link.
    if (count == 0 || strIndex == SHN_XINDEX) {
        Elf64_Shdr first{};
        if (!ReadAt(fd.Get(), fileSize, eh.e_shoff, &first, sizeof first)) return std::nullopt;
        if (count == 0) count = first.sh_size;
        if (strIndex == SHN_XINDEX) strIndex = first.sh_link;
    }
    // Bounding count by the file size keeps the vector below from being sized by an arbitrary
    // number.
    if (count == 0 || count > fileSize / sizeof(Elf64_Shdr) || strIndex >= count) return std::nullopt;
    std::vector<Elf64_Shdr> headers(count);
    if (!ReadAt(fd.Get(), fileSize, eh.e_shoff, headers.data(), count * sizeof(Elf64_Shdr))) return std::nullopt;

    const Elf64_Shdr& strHeader = headers[strIndex];
    if (strHeader.sh_type == SHT_NOBITS || strHeader.sh_size > kMaxSectionSize) return std::nullopt;
    std::string names(strHeader.sh_size, '\0');
    if (!ReadAt(fd.Get(), fileSize, strHeader.sh_offset, names.data(), names.size())) return std::nullopt;

    for (const Elf64_Shdr& h : headers) {
        if (h.sh_name >= names.size()) continue;
        const char* sectionName = names.c_str() + h.sh_name;
        if (name != sectionName) continue;
        // Such a section occupies no bytes in the file, so it is found but empty.
        if (h.sh_type == SHT_NOBITS) return std::string();
        if (h.sh_size > kMaxSectionSize) return std::nullopt;
        std::string data(h.sh_size, '\0');
        if (!ReadAt(fd.Get(), fileSize, h.sh_offset, data.data(), data.size())) return std::nullopt;
        return data;
    }
    return std::nullopt;
}

std::map<std::string, std::string> ParseKeyValues(const std::string& text) {
    std::map<std::string, std::string> result;
    size_t pos = 0;
    while (pos < text.size()) {
        // The explicit length 2 keeps the NUL in the separator set; a plain literal would end
        // before it.
        size_t end = text.find_first_of(std::string("\n\0", 2), pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        // Skipped before emplace, which keeps the value already stored for a key: "101=" followed
        // by "101=3.2" yields 3.2.
        if (value.empty()) continue;
        result.emplace(line.substr(0, eq), std::move(value));
    }
    return result;
}

}  // namespace Version
