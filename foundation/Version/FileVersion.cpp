/*
 * Looks up version texts by key in named sections of ELF files. Module texts come from m_FileName,
 * while release strings come from the process's executable whatever file the object was built for.
 * Both go through SectionValue, which opens and parses the file again on each call, so nothing is
 * cached here. The release getters fall back to a module text or to -1.
 */
#include "foundation/Version/FileVersion.h"

#include "foundation/Helper/Text.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Version/ModuleSection.h"

#include <climits>
#include <cstdlib>
#include <optional>

namespace Version {

namespace {

std::string SectionValue(const std::string& path, const char* section, const std::string& key) {
    const std::optional<std::string> data = ReadModuleSection(path, section);
    if (!data) return {};
    const auto values = ParseKeyValues(*data);
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

// Release strings were read into a buffer of 100 characters.
std::optional<std::string> ReleaseString(int id) {
    std::string value = SectionValue(SystemHelper::ExecutablePath(), ".torvel.release", std::to_string(id));
    // An empty value counts as missing, which lets each caller choose its own fallback.
    if (value.empty()) return std::nullopt;
    return Helper::ToAnsiString(value, 99);
}

// The leading decimal number of the text, 0 when there is none.
int LeadingInt(const std::string& text) {
    // Parsing stops after the leading digits, so "42b" gives 42. Where long is wider than int, a
    // value such as 9999999999 is clamped to INT_MAX below instead of being cut by the cast.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

CFileVersion::CFileVersion(const std::string& fileName)
    : m_FileName(fileName.empty() ? SystemHelper::ExecutablePath() : fileName) {}

std::string CFileVersion::StringValue(const std::string& key) const {
    return SectionValue(m_FileName, ".torvel.version", key);
}

std::string CFileVersion::ModuleVersion() const {
    return StringValue("FileVersion");
}

std::string CFileVersion::LegalCopyright() const {
    return StringValue("LegalCopyright");
}

std::string CFileVersion::ReleaseVersion() const {
    const auto s = ReleaseString(101);
    return s ? *s : ModuleVersion();
}

std::string CFileVersion::FileVersion() const {
    const std::string release = ReleaseVersion();
    return release.empty() ? ModuleVersion() : release;
}

int CFileVersion::ReqDBVersion() const {
    const auto s = ReleaseString(102);
    return s ? LeadingInt(*s) : -1;
}

std::string CFileVersion::Copyright() const {
    const auto s = ReleaseString(103);
    return s ? *s : LegalCopyright();
}

int CFileVersion::BuildNumber() const {
    const auto s = ReleaseString(104);
    return s ? LeadingInt(*s) : -1;
}

}  // namespace Version
