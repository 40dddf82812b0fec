#pragma once
// GPS::CCacheMgr: the map tiles in use. A bounded memory cache in front of the folder cache
// (CacheDir/<map id>/<level>_<row>_<col>.png of the active user's view settings) in front of
// the table GpsMapTiles. Module-local, UI thread (the drawing thread) only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QImage;

namespace GPS {

class CCacheMgr {
public:
    // Memory bound of the decoded tiles.
    static constexpr std::int64_t MemoryLimitBytes = 192ll * 1024 * 1024;

    static CCacheMgr& Instance();

    CCacheMgr();
    ~CCacheMgr();
    CCacheMgr(const CCacheMgr&) = delete;
    CCacheMgr& operator=(const CCacheMgr&) = delete;

    // Empties the cache folder of the active user's map view settings of what the cache wrote:
    // the tile files of each map's folder (<map id>/<level>_<row>_<col>.png), and those folders
    // once empty; anything else the folder holds stays, as does the folder. Nothing happens when
    // no folder is set or it does not exist. Raises System::Exception when an entry cannot be
    // removed.
    static void Clear();
    // The same for a given folder.
    static void Clear(const std::string& folder);

    // The tiles (row, column) of one level of a map, in the order asked; a null image where the
    // map has no such tile. Reads what the caches miss from the database in one query.
    std::vector<QImage> Tiles(int mapId, int level, const std::vector<std::pair<int, int>>& cells);
    // Forgets a map's tiles in memory and in the folder (a removed or replaced map).
    void DropMap(int mapId);
    // The folder cache; empty turns it off. Read from the view settings on first use otherwise.
    void SetCacheDir(const std::string& folder);
    // Empties the memory cache only (benchmarks, tests).
    void ClearMemory();
    std::int64_t MemoryBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace GPS
