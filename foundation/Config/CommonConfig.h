#pragma once
// Config::CCommonConfig<TStorage>: configuration items stored under a root, one storage object
// opened per call. Layout for section S, key K, name N and n values: storage section
// S + "\" + K, value "NCount" = n, values "N0" ... "N<n-1>" = the texts in order. Values of a
// longer list written earlier stay behind the new count and are never read.
//
// Storages (constructor from the root; ReadInteger, WriteInteger, ReadString, WriteString):
//   Registry::TRegIniFile - the current user's settings (QSettings of organisation "ZRX"); the
//                           root is a key path such as "Software\ZRX\TorvelStation\".
//   Inifiles::TIniFile    - an ini file; the root is its path (original ini semantics).
// Used on the UI thread; nothing is cached, a read after a write sees the written values.
#include "foundation/Config/ConfigItem.h"

#include <fmt/format.h>

#include <memory>
#include <string>

namespace Registry {

// The current user's settings under a "Software\ZRX\<Program>\..." root. Sections and names may
// hold backslashes; every value is stored as text (an integer as its decimal text).
class TRegIniFile {
public:
    explicit TRegIniFile(const std::string& root);
    ~TRegIniFile();
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;

    // A missing value or a text that is not a whole number gives def.
    int ReadInteger(const std::string& section, const std::string& name, int def) const;
    void WriteInteger(const std::string& section, const std::string& name, int value);
    std::string ReadString(const std::string& section, const std::string& name, const std::string& def) const;
    void WriteString(const std::string& section, const std::string& name, const std::string& value);
    bool ValueExists(const std::string& section, const std::string& name) const;
    void EraseSection(const std::string& section);

    // Tests point the store at a folder of their own (QSettings' user scope); empty restores.
    static void SetTestFolder(const std::string& folder);

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace Registry

namespace Inifiles {

// An ini file through the project's ini layer: read afresh per call, written atomically.
// A failed write raises System::Exception with the file's path.
class TIniFile {
public:
    explicit TIniFile(const std::string& path) : m_Path(path) {}
    int ReadInteger(const std::string& section, const std::string& name, int def) const;
    void WriteInteger(const std::string& section, const std::string& name, int value);
    std::string ReadString(const std::string& section, const std::string& name, const std::string& def) const;
    void WriteString(const std::string& section, const std::string& name, const std::string& value);

private:
    std::string m_Path;
};

}  // namespace Inifiles

namespace Config {

template <class TStorage>
class CCommonConfig : public CConfig {
public:
    explicit CCommonConfig(const std::string& root) : m_Root(root) {}

    static std::string SectionPath(const std::string& section, const std::string& key) {
        return section + "\\" + key;
    }

    void WriteItem(const std::string& section, const CConfigItem& item) override {
        TStorage storage(m_Root);
        const std::string path = SectionPath(section, item.Key);
        storage.WriteInteger(path, item.Name + "Count", static_cast<int>(item.Values.size()));
        int i = 0;
        for (const auto& value : item.Values) storage.WriteString(path, fmt::format("{}{}", item.Name, i++), value);
    }

    CConfigItem ReadItem(const std::string& section, const std::string& key, const std::string& name) override {
        CConfigItem item{key, name, {}};
        TStorage storage(m_Root);
        const std::string path = SectionPath(section, key);
        const int count = storage.ReadInteger(path, name + "Count", 0);
        for (int i = 0; i < count; ++i) item.Values.push_back(storage.ReadString(path, fmt::format("{}{}", name, i), ""));
        return item;
    }

    const std::string& Root() const { return m_Root; }

private:
    const std::string m_Root;
};

// TorvelStation's store: the user's settings under "Software\ZRX\TorvelStation\".
using CStationConfig = CCommonConfig<Registry::TRegIniFile>;
inline const char* const StationConfigRoot = "Software\\ZRX\\TorvelStation\\";

}  // namespace Config
