/*
 * Moves the car id set between memory and a configuration store as decimal text. The registry and
 * file methods differ only in the store they open; they all go through WriteItems or ReadItems, so
 * both stores keep the same layout.
 */
#include "liveboard/filter/RTCarFilter.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Log/Log.h"

#include <fmt/format.h>
#include <charconv>

namespace Car {

namespace {

const char* const kSection = "CarFilter";
const char* const kName = "Filtered";

// The whole text as a decimal integer (blanks around it allowed).
bool ParseId(const std::string& text, int& id) {
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    auto [ptr, ec] = std::from_chars(first, last, id);
    // Leftover text, as in "12a", or a number too big for int fails; a minus sign passes, so
    // "-999" is read.
    return ec == std::errc() && ptr == last;
}

}  // namespace

void CRTCarFilter::WriteItems(Config::CConfig& config) const {
    Config::CConfigItem item{"", kName, {}};
    for (int id : Ids()) item.Values.push_back(fmt::format("{}", id));
    config.WriteItem(kSection, item);
}

void CRTCarFilter::ReadItems(Config::CConfig& config) {
    const Config::CConfigItem item = config.ReadItem(kSection, "", kName);
    // Cleared only after the read, so an exception from ReadItem leaves the old set in place.
    Clear();
    int index = 0;
    for (const std::string& value : item.Values) {
        int id = 0;
        if (ParseId(value, id))
            Add(id);
        else
            Log::WriteToLog("[%s][E]: Значение %s%d фильтра машин не число: \"%s\", пропущено",
                            "CRTCarFilter::ReadItems", kName, index, value.c_str());
        // Skipped values count too, so the logged index is the position in the stored list.
        ++index;
    }
}

void CRTCarFilter::SaveToRegistry() const {
    Config::CCommonConfig<Registry::TRegIniFile> config(RegistryRoot);
    WriteItems(config);
}

void CRTCarFilter::LoadFromRegistry() {
    Config::CCommonConfig<Registry::TRegIniFile> config(RegistryRoot);
    ReadItems(config);
}

void CRTCarFilter::SaveToFile(const std::string& fileName) const {
    Config::CCommonConfig<Inifiles::TIniFile> config(fileName);
    WriteItems(config);
}

void CRTCarFilter::LoadFromFile(const std::string& fileName) {
    Config::CCommonConfig<Inifiles::TIniFile> config(fileName);
    ReadItems(config);
}

}  // namespace Car
