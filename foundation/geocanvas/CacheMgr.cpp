/*
 * Supplies decoded map tiles from the nearest place that has them: memory, then PNG files in a
 * folder, then the database. A tile found further away is copied into the nearer stores on its way
 * back, so the next request stops earlier. The folder is looked up once, on first need, and an
 * empty name switches that layer off. Removal works by name pattern: only digit-named folders and
 * files shaped like tile names are touched, so the writing and the deleting code must agree on the
 * naming.
 */
#include "foundation/geocanvas/CacheMgr.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/Singleton.h"
#include "foundation/geocanvas/GPSView.h"
#include "platform/ibx/IBSQL.h"
#include "platform/system/Exception.h"

#include <QCache>
#include <QFile>
#include <QImage>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

namespace GPS {

namespace {

// Packs a tile's address into 64 bits: map id in the upper 32, then 8 bits of level, 12 of row and
// 12 of column. Map 5, level 2, row 3, column 4 gives 0x502003004. Keys are distinct for levels up
// to 255 and rows and columns up to 4095. DropMap relies on the map id being the upper half.
quint64 Key(int mapId, int level, int row, int col) {
    return (static_cast<quint64>(static_cast<quint32>(mapId)) << 32) | (static_cast<quint64>(level & 0xFF) << 24) |
           (static_cast<quint64>(row & 0xFFF) << 12) | static_cast<quint64>(col & 0xFFF);
}

// An empty text is refused, so a name with a missing number, such as "3__7.png", is not taken for
// a tile.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name the cache gives a tile file: <level>_<row>_<col>.png.
bool IsTileName(const std::string& name) {
    const std::string suffix = ".png";
    // The length test comes first, as the subtraction after it would wrap for a shorter name.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - suffix.size());
    const std::size_t a = stem.find('_');
    // Without a first underscore b becomes npos as well, so one test below covers both. For
    // "3_12_7" a is 1 and b is 4, giving "3", "12" and "7"; a fourth number would leave an
    // underscore in the last part and fail.
    const std::size_t b = a == std::string::npos ? a : stem.find('_', a + 1);
    return b != std::string::npos && AllDigits(stem.substr(0, a)) && AllDigits(stem.substr(a + 1, b - a - 1)) &&
           AllDigits(stem.substr(b + 1));
}

// Removes the tile files of one map's folder, then the folder when nothing else is in it. The
// folder is the user's choice and may hold other files: only what the cache wrote goes.
void RemoveMapFolder(const std::filesystem::path& folder, std::error_code& ec) {
    namespace fs = std::filesystem;
    ec.clear();
    // symlink_status does not follow links, so a link to a directory is left alone, like a plain
    // file with a numeric name.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!fs::is_regular_file(entry.symlink_status()) || !IsTileName(entry.path().filename().string())) continue;
        fs::remove(entry.path(), ec);
        // Stops at the first failure, since the next call would overwrite the reason in ec.
        if (ec) return;
    }
    if (ec) return;
    if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
}

class CCacheHolder : public zrx::SingletonHolder<CCacheHolder> {
public:
    CCacheMgr Mgr;
};

}  // namespace

struct CCacheMgr::Impl {
    // Cost in KiB of decoded pixels.
    QCache<quint64, QImage> Memory{static_cast<qsizetype>(MemoryLimitBytes / 1024)};
    // No value means the settings have not been read yet; an empty string means the folder cache
    // is off.
    std::optional<std::string> CacheDir;

    const std::string& Folder() {
        if (!CacheDir) {
            try {
                // Read once and kept: a later change of the settings takes effect here through
                // SetCacheDir.
                CacheDir = CGPSView().CacheDir;
            } catch (const std::exception& e) {
                Log::WriteToLog("[GPS::CCacheMgr::Folder][E]: %s", Except::LogText(e.what()).c_str());
                // Remembering the failure as "off" keeps tiles coming from memory and the
                // database, without retrying the settings for each tile.
                CacheDir = std::string();
            }
        }
        return *CacheDir;
    }

    // With folder "cache" this gives cache/5/2_3_4.png for map 5, level 2, row 3, column 4.
    // IsTileName must accept the file name, or the tile could not be cleared. Callers check first
    // that a folder is set.
    std::string TilePath(int mapId, int level, int row, int col) {
        return (std::filesystem::path(Folder()) / std::to_string(mapId) / fmt::format("{}_{}_{}.png", level, row, col))
            .string();
    }

    void Keep(quint64 key, const QImage& image) {
        // A 256 by 256 image with 4 bytes per pixel costs 256, so 768 of them fill the limit of
        // 196608. Tiny images count as 1 so that they still weigh against the limit.
        const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        Memory.insert(key, new QImage(image), cost);  // QCache owns its entries
    }

    // Stores the PNG bytes as they came from the database, without encoding the image again.
    void WriteToFolder(int mapId, int level, int row, int col, const std::string& png) {
        if (Folder().empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path path = TilePath(mapId, level, row, col);
        fs::create_directories(path.parent_path(), ec);
        QFile file(QString::fromStdString(path.string()));
        // When the folder could not be created, the file is not opened at all.
        if (ec || !file.open(QIODevice::WriteOnly) ||
            file.write(png.data(), static_cast<qint64>(png.size())) != static_cast<qint64>(png.size())) {
            // The cache is an accelerator: a tile that cannot be kept is read again next time.
            Log::WriteToLog("[GPS::CCacheMgr::WriteToFolder][E]: %s", path.string().c_str());
        }
    }
};

CCacheMgr& CCacheMgr::Instance() {
    return CCacheHolder::Instance().Mgr;
}

CCacheMgr::CCacheMgr() : m_Impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can destroy Impl only where the type is complete.
CCacheMgr::~CCacheMgr() = default;

void CCacheMgr::Clear() {
    // Asks the settings afresh, so a folder given through SetCacheDir is not considered. Tiles
    // held in memory stay.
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
        if (!AllDigits(entry.path().filename().string())) continue;  // not a map's folder of the cache
        RemoveMapFolder(entry.path(), ec);
        // Maps handled before the failing one stay deleted.
        if (ec) throw System::Exception("Unable to delete " + entry.path().string() + ": " + ec.message());
    }
}

std::vector<QImage> CCacheMgr::Tiles(int mapId, int level, const std::vector<std::pair<int, int>>& cells) {
    // Starts as null images; a cell found nowhere simply keeps its null.
    std::vector<QImage> result(cells.size());
    std::map<std::pair<int, int>, std::size_t> missing;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto [row, col] = cells[i];
        const quint64 key = Key(mapId, level, row, col);
        if (const QImage* kept = m_Impl->Memory.object(key)) {
            // QImage shares its pixels, so this copy is cheap and outlives the entry if a later
            // insert pushes it out of the cache.
            result[i] = *kept;
            continue;
        }
        if (!m_Impl->Folder().empty()) {
            QImage image;
            const std::string path = m_Impl->TilePath(mapId, level, row, col);
            // A file that does not load counts as missing: the tile comes from the database and
            // its file is written again.
            if (std::filesystem::exists(path) && image.load(QString::fromStdString(path), "PNG")) {
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                m_Impl->Keep(key, image);
                result[i] = image;
                continue;
            }
        }
        missing[cells[i]] = i;
    }
    if (missing.empty()) return result;

    // Spans the smallest rectangle around the missing cells, to fetch them with one query. Missing
    // (2,7) and (4,5) give rows 2 to 4 and columns 5 to 7. The map is not empty here, so begin()
    // is valid.
    int r0 = missing.begin()->first.first, r1 = r0, c0 = missing.begin()->first.second, c1 = c0;
    for (const auto& [cell, index] : missing) {
        r0 = std::min(r0, cell.first);
        r1 = std::max(r1, cell.first);
        c0 = std::min(c0, cell.second);
        c1 = std::max(c1, cell.second);
    }
    DB::InRead("Ошибка при чтении карты", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " select RowNo, ColNo, Png from GpsMapTiles where MapId = :MapId and Lvl = :Lvl "
            " and RowNo between :R0 and :R1 and ColNo between :C0 and :C1 ");
        sql.ParamByName("MapId").SetAsInteger(mapId);
        sql.ParamByName("Lvl").SetAsInteger(level);
        sql.ParamByName("R0").SetAsInteger(r0);
        sql.ParamByName("R1").SetAsInteger(r1);
        sql.ParamByName("C0").SetAsInteger(c0);
        sql.ParamByName("C1").SetAsInteger(c1);
        sql.ExecQuery();
        for (; !sql.Eof(); sql.Next()) {
            const std::pair<int, int> cell{sql.FieldByName("RowNo").AsInteger(), sql.FieldByName("ColNo").AsInteger()};
            const auto wanted = missing.find(cell);
            // The rectangle may also cover cells already cached or never asked for; they are
            // skipped before their blob is read. In the example above that is up to seven of nine.
            if (wanted == missing.end()) continue;
            const std::string png = sql.FieldByName("Png").AsBlob();
            QImage image;
            // A damaged tile is logged and stays null. It enters neither cache, so a later request
            // reads the database again.
            if (!image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG")) {
                Log::WriteToLog("[GPS::CCacheMgr::Tiles][E]: map %d tile %d/%d/%d is damaged", mapId, level, cell.first,
                                cell.second);
                continue;
            }
            // The same format as for tiles from the folder, so the caller gets one pixel layout
            // whatever the source.
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            m_Impl->Keep(Key(mapId, level, cell.first, cell.second), image);
            m_Impl->WriteToFolder(mapId, level, cell.first, cell.second, png);
            result[wanted->second] = image;
        }
        sql.Close();
    });
    return result;
}

void CCacheMgr::DropMap(int mapId) {
    // keys() returns a separate list, so entries can be removed while it is walked.
    const auto keys = m_Impl->Memory.keys();
    for (quint64 key : keys)
        if (static_cast<int>(key >> 32) == mapId) m_Impl->Memory.remove(key);
    if (m_Impl->Folder().empty()) return;
    std::error_code ec;
    RemoveMapFolder(std::filesystem::path(m_Impl->Folder()) / std::to_string(mapId), ec);
    // Unlike Clear, a failure reported in ec is only logged, and the memory entries are already
    // gone by then.
    if (ec) Log::WriteToLog("[GPS::CCacheMgr::DropMap][E]: %s", ec.message().c_str());
}

void CCacheMgr::SetCacheDir(const std::string& folder) {
    // Setting a value, even an empty one, stops Folder() from reading the settings. Tiles in
    // memory stay and are still served.
    m_Impl->CacheDir = folder;
}

void CCacheMgr::ClearMemory() {
    m_Impl->Memory.clear();
}

std::int64_t CCacheMgr::MemoryBytes() const {
    // Costs are whole KiB, so the result is approximate: three tiles of cost 256 give 786432
    // bytes.
    return static_cast<std::int64_t>(m_Impl->Memory.totalCost()) * 1024;
}

}  // namespace GPS
