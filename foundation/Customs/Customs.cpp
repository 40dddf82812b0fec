/*
 * Reads and writes the settings file without keeping values between calls: the object's state is
 * just two paths. Reads look through both layers, the user's file over the installed one, and turn
 * a missing or malformed number into the caller's default. Writes go through Update to m_FileName
 * alone, so a separate installed file stays as it was. Since reading hides failures,
 * UnreadableFile is a separate check to make beforehand.
 */
#include "foundation/Customs/Customs.h"

#include "foundation/Helper/Text.h"
#include "foundation/Log/Log.h"
#include "platform/system/Exception.h"
#include "foundation/SystemHelper/ExePath.h"
#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <stdexcept>

namespace Customs {

namespace {

const char* const kSection = "DB";
constexpr unsigned kMaxStringLength = 2047;

// UpdateFile reports failure by returning false with a reason or by std::invalid_argument; both
// end in one log line and one System::Exception. The reason goes to the log, while the exception
// names just the path.
void Update(const std::string& path, const char* method, const std::function<void(Ini::CIniFile&)>& edit) {
    std::string reason;
    bool ok = false;
    try {
        ok = Ini::UpdateFile(path, edit, &reason);
    } catch (const std::invalid_argument& e) {
        reason = e.what();
    }
    if (!ok) {
        Log::WriteToLog("[Customs::CCustoms::%s][E]: Unable to write to %s: %s", method, path.c_str(), reason.c_str());
        throw System::Exception("Unable to write to " + path);
    }
}

}  // namespace

// Takes the whole text or nothing: from_chars must stop exactly at the end, so "12px" and " 5"
// give def. A bare "0x" is too short for the hexadecimal branch and fails as a decimal at the x.
int IniTextToInt(const std::string& text, int def) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t v = 0;
        const char* first = text.data() + 2;
        const char* last = text.data() + text.size();
        const auto r = std::from_chars(first, last, v, 16);
        // "0xFFFFFFFF" passes and becomes -1 through the cast below; "0x1FFFFFFFF" needs more than
        // 32 bits and gives def.
        if (r.ec != std::errc() || r.ptr != last || v > 0xFFFFFFFFull) return def;
        // Eight hex digits cover the whole 32-bit pattern, as colours are written.
        return static_cast<int>(static_cast<std::uint32_t>(v));
    }
    int v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {  // a plus sign is allowed, as in any integer text
        ++first;
        // from_chars accepts a minus but no plus, so the plus is skipped by hand; without this
        // test "+-5" would read as -5.
        if (first != last && *first == '-') return def;
    }
    // A number beyond int, such as "2147483648", sets r.ec and gives def instead of wrapping.
    const auto r = std::from_chars(first, last, v, 10);
    if (text.empty() || r.ec != std::errc() || r.ptr != last) return def;
    return v;
}

CCustoms::CCustoms()
    : m_FileName(SystemHelper::WritableFolder(SystemHelper::EWritableKind::Settings) + "Torvel.ini"),
      m_SharedFileName(SystemHelper::ExecutableFolder() + "Torvel.ini") {
    // Equal paths mean there is a single file; the empty name keeps it from serving as both
    // layers.
    if (m_SharedFileName == m_FileName) m_SharedFileName.clear();
}

CCustoms::CCustoms(std::string iniPath) : m_FileName(std::move(iniPath)) {}

std::string CCustoms::UnreadableFile() const {
    for (const std::string* path : {&m_FileName, &m_SharedFileName}) {
        if (path->empty()) continue;
        const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        // An absent file is normal and leaves the defaults in force; other errors, such as EACCES,
        // are reported.
        if (errno == ENOENT) continue;
        return "Не удалось прочитать файл настроек " + *path + ": " + std::strerror(errno) +
               ". Дайте право на чтение этого файла учётной записи, под которой работает программа (файл "
               "программы читают все: chmod a+r), и запустите её снова";
    }
    return {};
}

int CCustoms::ReadInteger(const std::string& section, const std::string& key, int def) const {
    return IniTextToInt(Ini::ReadFileOver(m_FileName, m_SharedFileName).Value(section, key).value_or(std::string()), def);
}

void CCustoms::WriteInteger(const std::string& section, const std::string& key, int value) const {
    Update(m_FileName, "WriteInteger",
           [&](Ini::CIniFile& file) { file.SetValue(section, key, std::to_string(value)); });
}

std::string CCustoms::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    const auto value = Ini::ReadFileOver(m_FileName, m_SharedFileName).Value(section, key);
    // The length limit applies to def as well as to a stored value.
    return Helper::ToAnsiString(value ? *value : def, kMaxStringLength);
}

void CCustoms::WriteString(const std::string& section, const std::string& key, const std::string& value) const {
    Update(m_FileName, "WriteString", [&](Ini::CIniFile& file) { file.SetValue(section, key, value); });
}

CDBCustoms CCustoms::DBCustoms() const {
    // All five values come from this one reading, so they are not gathered from files reopened
    // between keys.
    const Ini::CIniLayers file = Ini::ReadFileOver(m_FileName, m_SharedFileName);
    auto text = [&](const char* key, const char* def) {
        return Helper::ToAnsiString(file.Value(kSection, key).value_or(def), kMaxStringLength);
    };
    CDBCustoms result;
    result.Server = text("Server", "localhost");
    result.Alias = text("Alias", "c:\\data.fdb");
    result.Login = text("Login", TORVEL_DEFAULT_DB_LOGIN);
    result.Password = text("Password", TORVEL_DEFAULT_DB_PASSWORD);
    // A missing key becomes an empty text, which yields the default 1, hence true. "0" gives
    // false, and so does "0x0"; an unparsable "yes" also falls back to true.
    result.RestoreConnection = IniTextToInt(file.Value(kSection, "RestoreConnection").value_or(std::string()), 1) != 0;
    return result;
}

void CCustoms::SetDBCustoms(const CDBCustoms& settings) const {
    Update(m_FileName, "SetDBCustoms", [&](Ini::CIniFile& file) {
        file.SetValue(kSection, "Server", settings.Server);
        file.SetValue(kSection, "Alias", settings.Alias);
        file.SetValue(kSection, "Login", settings.Login);
        file.SetValue(kSection, "Password", settings.Password);
        file.SetValue(kSection, "RestoreConnection", settings.RestoreConnection ? "1" : "0");
    });
}

}  // namespace Customs
