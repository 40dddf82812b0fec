#pragma once
// Ini files as the programs have always read and written them (Torvel.ini, .jqf car filters,
// GpsMaps.cfg, version files): "[Section]" lines open a section, "key=value" lines hold
// values. Section and key names compare without regard to case and may hold backslashes;
// names and values are trimmed of blanks, and a value enclosed in a pair of equal quotes
// (" or ') is read without them. Comments, blank lines, unknown lines, the byte-order mark and
// the line ending style are kept, so rewriting a file changes only what was set. UTF-8.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Ini {

class CIniFile {
public:
    static CIniFile Parse(std::string_view text);
    std::string Text() const;

    bool HasSection(std::string_view section) const;
    // The value of the first matching key of the first matching section; nullopt when missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Replaces the value in place (the key keeps its spelling) or adds the key at the end of
    // the section, adding the section at the end of the file when missing. Throws
    // std::invalid_argument for a line break in any argument, an empty key, a key containing
    // "=" or starting with "[" or ";", or a section name containing "]": such a write would
    // change the file's structure.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    bool EraseKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        std::string text;  // the line as written, without its line ending
        Kind kind = Kind::Other;
        std::string name;  // section name or key, trimmed
        std::string value; // value as read (trimmed, quotes removed)
    };
    static Line ParseLine(std::string text);
    // [begin, end) of the first matching section's lines, header included; begin == npos when
    // the section is missing.
    void SectionRange(std::string_view section, size_t& begin, size_t& end) const;

    std::vector<Line> m_Lines;
    std::string m_Eol = "\n";
    bool m_Bom = false;
    bool m_FinalEol = true;
};

// True when two section or key names are equal without regard to case.
bool NamesEqual(std::string_view a, std::string_view b);

// The file's content under a shared lock; a missing or unreadable file reads as empty.
CIniFile ReadFile(const std::string& path);

// Settings read from one file over another: a key the first holds wins, whatever its value; a
// key it lacks comes from the second (an installation's shared defaults).
class CIniLayers {
public:
    CIniLayers(CIniFile top, CIniFile under) : m_Top(std::move(top)), m_Under(std::move(under)) {}
    std::optional<std::string> Value(std::string_view section, std::string_view key) const {
        auto value = m_Top.Value(section, key);
        return value ? value : m_Under.Value(section, key);
    }

private:
    CIniFile m_Top;
    CIniFile m_Under;
};

// The file at path over the file at under (none when under is empty), each read as ReadFile.
CIniLayers ReadFileOver(const std::string& path, const std::string& under);

// Reads the file under an exclusive lock (missing: empty), applies edit and writes the result
// back before unlocking, so concurrent writers of other keys lose nothing. The result goes to
// a temporary file beside it, synced, that then takes the file's name: a failed write leaves
// the old file whole. A new file, and any file that holds a password, is made readable by its
// owner only. Returns false and the reason in *error when the file cannot be opened, locked,
// read or written; exceptions of edit pass on.
bool UpdateFile(const std::string& path, const std::function<void(CIniFile&)>& edit, std::string* error);

}  // namespace Ini
