/*
 * Implements the two storages that CCommonConfig can write through. TRegIniFile turns a backslash
 * path into an organisation, a program and groups, and keeps one QSettings object for its
 * lifetime; TIniFile keeps only a path and goes to the file on each call. Both store integers as
 * decimal text and read them back through ToInt, so a malformed number acts like a missing one.
 */
#include "foundation/Config/CommonConfig.h"

#include "platform/system/Exception.h"
#include "platform/ini/IniFile.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <charconv>
#include <mutex>

namespace {

// Whole decimal numbers only, as the settings were always read: anything else gives def.
int ToInt(const std::string& text, int def) {
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    // from_chars stops at the first character it cannot use, so ptr must reach end: " 42" gives
    // 42, while "42 ", "4.2" and "99999999999" (beyond int) give def.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && begin != end ? value : def;
}

}  // namespace

namespace Registry {

namespace {

std::mutex g_FolderLock;
std::string g_TestFolder;

// "Software\ZRX\TorvelStation\frmMain" -> ["Software", "ZRX", "TorvelStation", "frmMain"]
QStringList SplitPath(const std::string& path) {
    // Empty parts are dropped, so the trailing backslash that SectionPath leaves for an empty key
    // adds no group.
    return QString::fromStdString(path).split(QChar('\\'), Qt::SkipEmptyParts);
}

}  // namespace

struct TRegIniFile::Impl {
    std::unique_ptr<QSettings> Settings;
    QString Prefix;  // groups below the program's settings file, '/'-separated, may be empty

    QString Key(const std::string& section, const std::string& name) const {
        // Prefix "frmMain", section "Grid\Cols" and name "Count" give "frmMain/Grid/Cols/Count";
        // the name is appended whole, not split.
        QStringList parts;
        if (!Prefix.isEmpty()) parts << Prefix;
        parts << SplitPath(section);
        parts << QString::fromStdString(name);
        return parts.join(QChar('/'));
    }
};

// The root names the organisation and program below "Software": their settings file is
// <config>/ZRX/<Program>.ini, and deeper parts of the root become groups inside it.
TRegIniFile::TRegIniFile(const std::string& root) : m_Impl(std::make_unique<Impl>()) {
    QStringList parts = SplitPath(root);
    // The leading "Software" is optional and matched in any case; the next two parts, where
    // present, are taken off in order, and what remains becomes Prefix.
    if (!parts.isEmpty() && parts.front().compare("Software", Qt::CaseInsensitive) == 0) parts.pop_front();
    const QString organisation = parts.isEmpty() ? QString("ZRX") : parts.takeFirst();
    const QString program = parts.isEmpty() ? QString("Common") : parts.takeFirst();
    m_Impl->Prefix = parts.join(QChar('/'));
    {
        std::lock_guard<std::mutex> lock(g_FolderLock);
        if (!g_TestFolder.empty()) {
            m_Impl->Settings = std::make_unique<QSettings>(
                QString::fromStdString(g_TestFolder) + "/" + organisation + "/" + program + ".ini", QSettings::IniFormat);
            return;
        }
    }
    m_Impl->Settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organisation, program);
}

// Defined here, where Impl is complete, as the unique_ptr member requires; destroying the
// QSettings also writes out pending values.
TRegIniFile::~TRegIniFile() = default;

int TRegIniFile::ReadInteger(const std::string& section, const std::string& name, int def) const {
    const QVariant v = m_Impl->Settings->value(m_Impl->Key(section, name));
    if (!v.isValid()) return def;
    return ToInt(v.toString().toStdString(), def);
}

void TRegIniFile::WriteInteger(const std::string& section, const std::string& name, int value) {
    m_Impl->Settings->setValue(m_Impl->Key(section, name), QString::number(value));
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& name, const std::string& def) const {
    const QVariant v = m_Impl->Settings->value(m_Impl->Key(section, name));
    return v.isValid() ? v.toString().toStdString() : def;
}

void TRegIniFile::WriteString(const std::string& section, const std::string& name, const std::string& value) {
    m_Impl->Settings->setValue(m_Impl->Key(section, name), QString::fromStdString(value));
}

bool TRegIniFile::ValueExists(const std::string& section, const std::string& name) const {
    return m_Impl->Settings->contains(m_Impl->Key(section, name));
}

void TRegIniFile::EraseSection(const std::string& section) {
    // An empty name leaves a trailing '/', cut off here to get the group: "Grid/" becomes "Grid".
    // QSettings::remove then deletes the keys below it too.
    m_Impl->Settings->remove(m_Impl->Key(section, {}).chopped(1));
}

void TRegIniFile::SetTestFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_FolderLock);
    // Storages already built keep their file; only those constructed afterwards use the new
    // folder.
    g_TestFolder = folder;
}

}  // namespace Registry

namespace Inifiles {

int TIniFile::ReadInteger(const std::string& section, const std::string& name, int def) const {
    const auto value = Ini::ReadFile(m_Path).Value(section, name);
    return value ? ToInt(*value, def) : def;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& name, int value) {
    // Goes through WriteString so that a failed integer write raises the same exception.
    WriteString(section, name, std::to_string(value));
}

std::string TIniFile::ReadString(const std::string& section, const std::string& name, const std::string& def) const {
    const auto value = Ini::ReadFile(m_Path).Value(section, name);
    return value ? *value : def;
}

void TIniFile::WriteString(const std::string& section, const std::string& name, const std::string& value) {
    std::string error;
    if (!Ini::UpdateFile(m_Path, [&](Ini::CIniFile& file) { file.SetValue(section, name, value); }, &error))
        throw System::Exception(error);
}

}  // namespace Inifiles
