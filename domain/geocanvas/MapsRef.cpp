/*
 * Stores maps read from files in the database and keeps the list of stored maps in memory.
 * InsertFromFile does all reading and tile cutting first, then writes the map row, its places and
 * its tiles in one transaction, tied together by the id the first insert returns. RefreshFromDB
 * rebuilds the list from the map and place tables without touching the tiles, and ByCar picks from
 * that list. The tile cache lies outside both, so adding or deleting a map also drops what is
 * cached under its id.
 */
#include "domain/geocanvas/MapsRef.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/Text.h"
#include "foundation/Singleton.h"
#include "platform/system/Exception.h"
#include "foundation/geocanvas/CacheMgr.h"
#include "domain/geocanvas/MapFile.h"
#include "platform/ibx/IBSQL.h"

#include <fmt/format.h>

#include <charconv>
#include <map>

namespace GPS {

namespace {

// Owns the list as a member, so CMapsRef itself stays an ordinary default-constructible class.
class CMapsHolder : public zrx::SingletonHolder<CMapsHolder> {
public:
    CMapsRef Maps;
};

// Joins the scales with commas for the Scales column: 0.5 and 2.5 become "0.5,2.5". An empty list
// gives an empty string, which ScalesFromText turns back into an empty list.
std::string ScalesText(const std::vector<double>& scales) {
    std::string text;
    for (double s : scales) text += (text.empty() ? "" : ",") + fmt::format("{}", s);
    return text;
}

std::vector<double> ScalesFromText(const std::string& text) {
    std::vector<double> scales;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        double v = 0;
        auto [next, ec] = std::from_chars(p, end, v);
        if (ec == std::errc() && v > 0) scales.push_back(v);
        // On text that is no number, from_chars returns its start, so progress comes from the
        // search for the comma below and the step over it.
        p = next;
        while (p < end && *p != ',') ++p;
        if (p < end) ++p;
    }
    return scales;
}

}  // namespace

CMapsRef& CMapsRef::Instance() {
    return CMapsHolder::Instance().Maps;
}

int CMapsRef::InsertFromFile(const std::string& path) {
    // A file that can't be read throws here, before the transaction begins. Cutting the tiles here
    // also keeps that long work out of the transaction.
    const CMapFile file = CMapFile::Read(path);
    int levels = 1;
    const std::vector<CMapTile> tiles = BuildTiles(file.Image, &levels);
    int id = 0;
    DB::InWrite("Ошибка при сохранении карты в базе данных", [&](TIBTransaction* tr) {
        TIBSQL map(tr);
        map.SetSQL(
            " insert into GpsMaps (IDs, Name, Format, Width, Height, West, East, North, South, Scales, Levels, Grid) "
            " values (GEN_ID(GpsMapsIdGen, 1), :Name, :Format, :Width, :Height, :West, :East, :North, :South, "
            " :Scales, :Levels, :Grid) returning IDs ");
        map.ParamByName("Name").SetAsString(Helper::ToAnsiString(file.Info.Name, 256));
        // The version is the constant of CMapFile, not a field of the file just read.
        map.ParamByName("Format").SetAsInteger(CMapFile::FormatVersion);
        map.ParamByName("Width").SetAsInteger(file.Info.Width);
        map.ParamByName("Height").SetAsInteger(file.Info.Height);
        map.ParamByName("West").SetAsDouble(file.Info.West);
        map.ParamByName("East").SetAsDouble(file.Info.East);
        map.ParamByName("North").SetAsDouble(file.Info.North);
        map.ParamByName("South").SetAsDouble(file.Info.South);
        map.ParamByName("Scales").SetAsString(Helper::ToAnsiString(ScalesText(file.Info.Scales), 1000));
        map.ParamByName("Levels").SetAsInteger(levels);
        map.ParamByName("Grid").SetAsInteger(file.Info.Grid ? 1 : 0);
        map.ExecQuery();
        // The generator makes the id inside the insert, so this is the first moment it is known.
        // The place and tile rows below need it.
        id = map.FieldByName("IDs").AsInteger();
        map.Close();
        TIBSQL place(tr);
        place.SetSQL(
            " insert into GpsMapPlaces (MapId, PlaceNo, Latitude, Longitude, Name) "
            " values (:MapId, :PlaceNo, :Latitude, :Longitude, :Name) ");
        for (std::size_t i = 0; i < file.Info.Places.size(); ++i) {
            const CMapPlace& p = file.Info.Places[i];
            place.ParamByName("MapId").SetAsInteger(id);
            // Numbers from 0 in file order; RefreshFromDB sorts by PlaceNo to get the same order
            // back.
            place.ParamByName("PlaceNo").SetAsInteger(static_cast<int>(i));
            place.ParamByName("Latitude").SetAsDouble(p.Latitude);
            place.ParamByName("Longitude").SetAsDouble(p.Longitude);
            place.ParamByName("Name").SetAsString(Helper::ToAnsiString(p.Name, 256));
            place.ExecQuery();
        }
        TIBSQL tile(tr);
        tile.SetSQL(
            " insert into GpsMapTiles (MapId, Lvl, RowNo, ColNo, Png) values (:MapId, :Lvl, :RowNo, :ColNo, :Png) ");
        // Stopped by the program's end, the transaction rolls back: no map is stored in part.
        for (const CMapTile& t : tiles) {
            StopMapStepAtTheEnd();
            tile.ParamByName("MapId").SetAsInteger(id);
            tile.ParamByName("Lvl").SetAsInteger(t.Level);
            tile.ParamByName("RowNo").SetAsInteger(t.Row);
            tile.ParamByName("ColNo").SetAsInteger(t.Col);
            tile.ParamByName("Png").SetAsBlob(t.Png);
            tile.ExecQuery();
        }
    });
    // An id reused after a rollback must not show the tiles of a map that is gone.
    CCacheMgr::Instance().DropMap(id);
    Clear();
    return id;
}

// Takes the first map when the wanted id is not in the list: with maps 3 and 7 loaded and 5
// wanted, the result is map 3.
CMapPtr CMapsRef::ByCar(int carId) {
    const int wanted = Config::CConfigMgr::Instance().CarMapId(carId, 0);
    // Taken after the configuration is read, and held over both the look-up and the fallback, so
    // the list can't change between the test for emptiness and the use of its first item.
    SystemHelper::CCSGuard guard(Lock());
    CMapPtr map = ById(wanted);
    if (!map && Begin() != End()) map = *Begin();
    return map;
}

void CMapsRef::RefreshFromDB() {
    std::map<int, CMapPtr> kept;
    // Copies the pointers before Clear, so the CMap objects outlive the emptying of the list and
    // can be put back below.
    for (const CMapPtr& map : ItemList()) kept[map.Id()] = map;
    Clear();
    DB::InRead("Ошибка при получении списка карт", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " select IDs, Name, Width, Height, West, East, North, South, Scales, Levels, Grid from GpsMaps order by "
            "IDs ");
        // Places of all maps are read in one query and grouped by map id, rather than with one
        // query per map.
        std::map<int, std::vector<CMapPlace>> places;
        {
            TIBSQL names(tr);
            names.SetSQL(" select MapId, Latitude, Longitude, Name from GpsMapPlaces order by MapId, PlaceNo ");
            names.ExecQuery();
            for (; !names.Eof(); names.Next())
                places[names.FieldByName("MapId").AsInteger()].push_back({names.FieldByName("Latitude").AsDouble(),
                                                                          names.FieldByName("Longitude").AsDouble(),
                                                                          names.FieldByName("Name").AsString()});
            names.Close();
        }
        sql.ExecQuery();
        for (; !sql.Eof(); sql.Next()) {
            CMapInfo info;
            info.Id = sql.FieldByName("IDs").AsInteger();
            info.Name = sql.FieldByName("Name").AsString();
            info.Width = sql.FieldByName("Width").AsInteger();
            info.Height = sql.FieldByName("Height").AsInteger();
            info.West = sql.FieldByName("West").AsDouble();
            info.East = sql.FieldByName("East").AsDouble();
            info.North = sql.FieldByName("North").AsDouble();
            info.South = sql.FieldByName("South").AsDouble();
            info.Scales = ScalesFromText(sql.FieldByName("Scales").AsString());
            info.Levels = sql.FieldByName("Levels").AsInteger();
            info.Grid = sql.FieldByName("Grid").AsInteger() != 0;
            // A map without places gets an empty list, since operator[] creates the missing entry.
            info.Places = std::move(places[info.Id]);
            const auto old = kept.find(info.Id);
            // The same id with equal size and name counts as the same map, and its old object goes
            // back into the list. If map 3 was 800 wide and is now 1024, it gets a new CMap.
            if (old != kept.end() && old->second->Info().Width == info.Width &&
                old->second->Info().Height == info.Height && old->second->Name() == info.Name)
                AppendItem(old->second);
            else
                AppendItem(CMapPtr(std::make_shared<CMap>(info)));
        }
        sql.Close();
    });
}

// Null is ignored. The list in memory is not changed here, only the database and the tile cache.
void CMapsRef::RemoveFromDB(const CMapPtr& map) {
    if (!map) return;
    const int id = map.Id();
    DB::InWrite("Ошибка при удалении карты", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" delete from GpsMaps where IDs = :IDs ");
        sql.ParamByName("IDs").SetAsInteger(id);
        sql.ExecQuery();
    });
    // Comes after the transaction, so an exception from the delete leaves the cached tiles in
    // place.
    CCacheMgr::Instance().DropMap(id);
}

void CMapsRef::InsertToDB(CMapPtr*) {
    throw System::Exception("Карта добавляется только из файла");
}

// RefreshFromDB compares only id, size and name, so a change to other columns, such as the scales,
// would not reach a kept CMap by a reload.
void CMapsRef::UpdateDB(const CMapPtr&) {
    throw System::Exception("Карта не изменяется");
}

}  // namespace GPS
