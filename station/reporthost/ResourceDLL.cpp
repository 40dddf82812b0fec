/*
 * Takes apart a report module's bytes as an ELF file and answers lookups from the result. The
 * constructor does all the parsing: ParseElf fills the section list and hands the first section
 * with the resource name to ParseResources, which fills the entry list. HasExport walks the
 * dynamic symbols in the kept bytes, while LoadText and LoadRawData search the entries. Malformed
 * input leaves the list concerned empty, so lookups in it return false.
 */
#include "station/reporthost/ResourceDLL.h"

#include "foundation/Helper/Text.h"
#include "station/reporthost/ResourceFormat.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned kShtDynsym = 11;

template <class T>
bool ReadAt(const std::vector<char>& bytes, size_t offset, T* value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(value, bytes.data() + offset, sizeof(T));
    return true;
}

// Subtracts instead of adding, because offset + size taken from the file could wrap around and
// pass.
bool InRange(const std::vector<char>& bytes, size_t offset, size_t size) {
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

// A NUL-terminated name inside [begin, begin + size) of the bytes.
bool NameAt(const std::vector<char>& bytes, size_t tableOffset, size_t tableSize, size_t at, std::string* name) {
    // The caller must have checked that the table lies inside the bytes. A name with no NUL before
    // the table's end is refused, and *name stays as it was.
    if (at >= tableSize) return false;
    const char* begin = bytes.data() + tableOffset + at;
    const void* end = std::memchr(begin, 0, tableSize - at);
    if (!end) return false;
    name->assign(begin, static_cast<const char*>(end));
    return true;
}

}  // namespace

CResourceDLL::CResourceDLL(std::vector<char> bytes) : m_Bytes(std::move(bytes)) {
    ParseElf();
}

void CResourceDLL::ParseElf() {
    const std::vector<char>& b = m_Bytes;
    if (b.size() < 64 ||
        std::memcmp(b.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        b[4] != 2 /*64-bit*/ || b[5] != 1 /*LE*/)
        return;
    std::uint64_t shoff = 0;
    std::uint16_t shentsize = 0, shnum = 0, shstrndx = 0;
    if (!ReadAt(b, 0x28, &shoff) || !ReadAt(b, 0x3A, &shentsize) || !ReadAt(b, 0x3C, &shnum) ||
        !ReadAt(b, 0x3E, &shstrndx))
        return;
    // An entry must hold the 64 bytes read below, whose last field ends at 0x38 + 8 = 0x40. This
    // check covers the whole table, so the loop can ignore what ReadAt returns.
    if (shentsize < 64 || shnum == 0 || shstrndx >= shnum || !InRange(b, shoff, std::uint64_t(shentsize) * shnum))
        return;
    struct CRaw {
        std::uint32_t Name, Type;
        std::uint64_t Offset, Size;
        std::uint32_t Link;
        std::uint64_t EntSize;
    };
    std::vector<CRaw> raw(shnum);
    for (unsigned i = 0; i < shnum; ++i) {
        const size_t at = shoff + size_t(i) * shentsize;
        CRaw& r = raw[i];
        ReadAt(b, at + 0, &r.Name);
        ReadAt(b, at + 4, &r.Type);
        ReadAt(b, at + 0x18, &r.Offset);
        ReadAt(b, at + 0x20, &r.Size);
        ReadAt(b, at + 0x28, &r.Link);
        ReadAt(b, at + 0x38, &r.EntSize);
    }
    const CRaw& names = raw[shstrndx];
    if (!InRange(b, names.Offset, names.Size)) return;
    for (const CRaw& r : raw) {
        CSection s;
        s.Type = r.Type;
        s.Offset = r.Offset;
        s.Size = r.Size;
        s.Link = r.Link;
        s.EntSize = r.EntSize;
        // A section whose name cannot be read stays in the list unnamed, because Link values are
        // indexes into it.
        NameAt(b, names.Offset, names.Size, r.Name, &s.Name);
        m_Sections.push_back(s);
    }
    m_Elf = true;
    for (const CSection& s : m_Sections)
        if (s.Name == Report::kResourceSection) {
            ParseResources(s);
            break;
        }
}

void CResourceDLL::ParseResources(const CSection& section) {
    // Stays false on each early return; a file without the section never gets here and keeps the
    // default true.
    m_ResourcesValid = false;
    const std::vector<char>& b = m_Bytes;
    if (!InRange(b, section.Offset, section.Size) || section.Size < 8) return;
    const size_t end = section.Offset + section.Size;
    if (std::memcmp(b.data() + section.Offset, Report::kResourceMagic, 4) != 0) return;
    std::uint16_t version = 0, count = 0;
    ReadAt(b, section.Offset + 4, &version);
    ReadAt(b, section.Offset + 6, &count);
    if (version != Report::kResourceFormatVersion) return;
    size_t at = section.Offset + 8;
    std::vector<CEntry> entries;
    for (unsigned i = 0; i < count; ++i) {
        std::uint32_t id = 0, size = 0;
        std::uint16_t language = 0, type = 0;
        if (end - at < 12) return;
        ReadAt(b, at, &id);
        ReadAt(b, at + 4, &language);
        ReadAt(b, at + 6, &type);
        ReadAt(b, at + 8, &size);
        at += 12;
        if (size > end - at) return;  // an entry running past the section: refused whole
        entries.push_back({static_cast<int>(id), type, std::string(b.data() + at, size)});
        // Size 5 skips 3 padding bytes, size 8 none. The last entry may lack its padding, so at is
        // pulled back to end; otherwise end - at would wrap.
        at += size + (4 - size % 4) % 4;
        if (at > end) at = end;
    }
    // Handed over only after the last entry has passed, so a broken section offers none of its
    // resources.
    m_Entries = std::move(entries);
    m_ResourcesValid = true;
}

bool CResourceDLL::HasExport(std::string_view name) const {
    const std::vector<char>& b = m_Bytes;
    for (const CSection& s : m_Sections) {
        if (s.Type != kShtDynsym || s.Link >= m_Sections.size() || s.EntSize < 24) continue;
        const CSection& strings = m_Sections[s.Link];
        if (!InRange(b, s.Offset, s.Size) || !InRange(b, strings.Offset, strings.Size)) continue;
        for (size_t at = s.Offset; at + 24 <= s.Offset + s.Size; at += s.EntSize) {
            std::uint32_t nameAt = 0;
            std::uint8_t info = 0;
            std::uint16_t shndx = 0;
            ReadAt(b, at, &nameAt);
            ReadAt(b, at + 4, &info);
            ReadAt(b, at + 6, &shndx);
            // An info byte of 0x12 splits into bind 1 (global) and type 2 (function). A shndx of 0
            // marks a symbol the module imports rather than defines.
            const unsigned bind = info >> 4, type = info & 0xF;
            if (shndx == 0 || type != 2 /*FUNC*/ || (bind != 1 && bind != 2)) continue;
            std::string symbol;
            if (NameAt(b, strings.Offset, strings.Size, nameAt, &symbol) && symbol == name) return true;
        }
    }
    return false;
}

bool CResourceDLL::LoadText(int id, std::string& text) const {
    for (const CEntry& e : m_Entries) {
        // The first string with this id decides: if it is empty, the search ends there and text is
        // left alone.
        if (e.Id != id || e.Type != Report::rtString) continue;
        if (e.Bytes.empty()) return false;
        text = Helper::ToAnsiString(e.Bytes, 4095);
        return true;
    }
    return false;
}

bool CResourceDLL::LoadRawData(int id, int type, std::vector<char>& data) const {
    for (const CEntry& e : m_Entries) {
        if (e.Id != id || e.Type != type) continue;
        data.assign(e.Bytes.begin(), e.Bytes.end());
        return true;
    }
    return false;
}
