/*
 * Keeps items in one list per section, where writing appends and reading scans from the front.
 */
#include "foundation/Config/ConfigItem.h"

namespace Config {

void CConfig::WriteItem(const std::string& section, const CConfigItem& item) {
    m_Sections[section].push_back(item);
}

CConfigItem CConfig::ReadItem(const std::string& section, const std::string& key, const std::string& name) {
    // Uses find, since operator[] would create the missing section.
    const auto it = m_Sections.find(section);
    if (it != m_Sections.end())
        for (const auto& item : it->second)
            if (item.Key == key && item.Name == name) return item;
    return {};
}

}  // namespace Config
