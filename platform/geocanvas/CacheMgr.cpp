/*
 * Empties the map cache folder entry by entry. The call without arguments takes the folder from a
 * newly built CGPSView and passes it to the other overload, which makes all the checks.
 */
#include "platform/geocanvas/CacheMgr.h"

#include "foundation/System/Exception.h"
#include "platform/geocanvas/GPSView.h"

#include <filesystem>
#include <system_error>

namespace GPS {

void CCacheMgr::Clear() {
    Clear(CGPSView().CacheDir);
}

void CCacheMgr::Clear(const std::string& folder) {
    namespace fs = std::filesystem;
    if (folder.empty()) return;
    std::error_code ec;
    const fs::path dir = fs::path(folder);
    if (!fs::is_directory(dir, ec)) return;
    // Never empty a file system root, whatever the settings say.
    if (fs::weakly_canonical(dir, ec) == fs::weakly_canonical(dir, ec).root_path())
        throw System::Exception("Map cache folder refused: " + folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        // A symbolic link is removed itself; what it points to stays.
        fs::remove_all(entry.path(), ec);
        if (ec) throw System::Exception("Unable to delete " + entry.path().string() + ": " + ec.message());
    }
}

}  // namespace GPS
