#pragma once
// CResourceDLL: the resources and exports of a report module, read from the file's bytes as
// an ELF file. Nothing of the module is loaded or run. Every offset and size is checked
// against the bytes before it is read.
#include <string>
#include <string_view>
#include <vector>

class CResourceDLL {
public:
    explicit CResourceDLL(std::vector<char> bytes);
    CResourceDLL(const CResourceDLL&) = delete;
    CResourceDLL& operator=(const CResourceDLL&) = delete;

    // A 64-bit little-endian ELF file whose section table lies inside the bytes.
    bool IsElf() const { return m_Elf; }
    // The resources section is absent (a module without resources) or well formed.
    bool ResourcesValid() const { return m_ResourcesValid; }
    // A defined, global or weak function of that name in the dynamic symbol table.
    bool HasExport(std::string_view name) const;

    // A string resource that exists and is not empty, cut to 4095 characters.
    bool LoadText(int id, std::string& text) const;
    // Raw data of that id and type; false when there is none.
    bool LoadRawData(int id, int type, std::vector<char>& data) const;

private:
    struct CSection {
        std::string Name;
        unsigned Type = 0;
        size_t Offset = 0, Size = 0, Link = 0, EntSize = 0;
    };
    struct CEntry {
        int Id;
        int Type;
        std::string Bytes;
    };
    void ParseElf();
    void ParseResources(const CSection& section);

    std::vector<char> m_Bytes;
    bool m_Elf = false;
    bool m_ResourcesValid = true;
    std::vector<CSection> m_Sections;
    std::vector<CEntry> m_Entries;
};
