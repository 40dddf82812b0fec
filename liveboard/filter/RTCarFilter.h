#pragma once
// Car::CRTCarFilter: the cars LiveBoard watches, a set of car ids in which -999 stands for all
// cars. Kept in the user's settings under "Software\ZRX\Torvel\LiveBoard\" and in filter files
// (.jqf, ini text), both as the item "Filtered" of section "CarFilter": a count and one decimal
// id per value, ascending.
#include "domain/carfilter/CarIdSet.h"

#include <string>

namespace Config {
class CConfig;
}

namespace Car {

class CRTCarFilter : public CCarIdSet {
public:
    static constexpr const char* RegistryRoot = "Software\\ZRX\\Torvel\\LiveBoard\\";

    void WriteItems(Config::CConfig& config) const;
    // Replaces the set by the stored ids. A value that is not a whole number is skipped and
    // logged (it never becomes car 0).
    void ReadItems(Config::CConfig& config);

    void SaveToRegistry() const;
    void LoadFromRegistry();
    // A failed write raises System::Exception; a missing file reads as an empty filter.
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);
};

}  // namespace Car
