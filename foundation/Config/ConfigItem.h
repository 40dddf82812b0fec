#pragma once
// Window and dialog state kept as named lists of texts: Config::CConfigItem is one setting,
// Config::CConfig the store interface with an in-memory implementation. CCommonConfig
// (CommonConfig.h) keeps the same items in the user's settings or in an ini file.
#include <list>
#include <map>
#include <string>

namespace Config {

struct CConfigItem {
    std::string Key;                // sub-key below the section; usually empty
    std::string Name;               // prefix of the stored value names
    std::list<std::string> Values;  // in order; may be empty
};

class CConfig {
public:
    CConfig() = default;
    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;
    virtual ~CConfig() = default;

    // In memory: appends a copy; an item of the same key and name already there stays first.
    virtual void WriteItem(const std::string& section, const CConfigItem& item);
    // In memory: a copy of the first item of that key and name, else an empty item.
    virtual CConfigItem ReadItem(const std::string& section, const std::string& key, const std::string& name);

protected:
    std::map<std::string, std::list<CConfigItem>> m_Sections;
};

}  // namespace Config
