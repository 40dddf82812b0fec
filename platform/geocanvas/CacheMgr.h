#pragma once
// GPS::CCacheMgr: the folder of cached map images.
#include <string>

namespace GPS {

class CCacheMgr {
public:
    // Empties the cache folder of the active user's map view settings: every file and subfolder
    // inside it goes, the folder itself stays. Nothing happens when no folder is set or it does
    // not exist. Raises System::Exception when an entry cannot be removed.
    static void Clear();
    // The same for a given folder.
    static void Clear(const std::string& folder);
};

}  // namespace GPS
