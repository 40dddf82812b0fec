// TorvelDbInit: makes sure the database named by Torvel.ini exists and has the newest schema.
//   TorvelDbInit [--ini <path of Torvel.ini>]
// Without a "DB" section the ini file gets one for an embedded database "torvel.fdb" beside
// it. An embedded database that does not exist is created; any database is then brought to the
// newest schema version. A new database gets the maps listed in Maps/GpsMaps.cfg beside the
// program, so that a first start shows a map. Exit code 0 on success, 1 on failure (the reason
// on stderr).
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/Helper/Text.h"
#include "foundation/SystemHelper/ExePath.h"
#include "domain/geocanvas/MapsRef.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ini/IniFile.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class CPrintErrors : public DB::IDBUpdaterObserver {
public:
    void OnExecute(const std::string&) override {}
    void OnError(const std::string& message, bool* stop) override {
        std::fprintf(stderr, "TorvelDbInit: %s\n", message.c_str());
        *stop = true;
    }
};

// Loads every map file named by the map list of the folder; a missing list loads nothing.
bool LoadShippedMaps(const std::string& connection, const Customs::CDBCustoms& db,
                     const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path cfg = folder / "GpsMaps.cfg";
    if (!fs::exists(cfg)) return true;
    auto& pool = DB::CConnectionPool::Instance();
    pool.SetDatabaseName(connection);
    pool.SetLogin(db.Login, db.Password);
    pool.SetMode(0);
    const Ini::CIniFile list = Ini::ReadFile(cfg.string());
    const int count = std::atoi(list.Value("\\", "MapFileCount").value_or("0").c_str());
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const auto items = Helper::SplitCommaText(list.Value("\\", "MapFile" + std::to_string(i)).value_or(""));
        if (items.size() < 3 || items[1].empty()) continue;
        const fs::path file = fs::path(items[1]).has_parent_path() ? fs::path(items[1]) : folder / items[1];
        try {
            const int id = GPS::CMapsRef::Instance().InsertFromFile(file.string());
            std::printf("TorvelDbInit: map %s stored as %d\n", file.filename().string().c_str(), id);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "TorvelDbInit: %s\n", e.what());
            ok = false;
        }
    }
    pool.CloseAll();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string iniPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ini" && i + 1 < argc) {
            iniPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: TorvelDbInit [--ini <Torvel.ini>]\n");
            return 1;
        }
    }
    try {
        auto holder =
            iniPath.empty() ? std::make_unique<Customs::CCustoms>() : std::make_unique<Customs::CCustoms>(iniPath);
        Customs::CCustoms& customs = *holder;
        namespace fs = std::filesystem;
        if (customs.ReadString("DB", "Alias", "").empty()) {
            Customs::CDBCustoms defaults = customs.DBCustoms();
            defaults.Server = "";
            defaults.Alias = (fs::absolute(customs.FileName()).parent_path() / "torvel.fdb").string();
            customs.SetDBCustoms(defaults);
            std::printf("TorvelDbInit: %s now names the embedded database %s\n", customs.FileName().c_str(),
                        defaults.Alias.c_str());
        }
        const Customs::CDBCustoms db = customs.DBCustoms();
        const std::string connection = db.Server.empty() ? db.Alias : db.Server + ":" + db.Alias;
        CPrintErrors observer;
        if (db.Server.empty() && !fs::exists(db.Alias)) {
            std::printf("TorvelDbInit: creating %s\n", db.Alias.c_str());
            if (!DB::CDBUpdater::CreateDatabase(connection, db.Login, db.Password, true, &observer)) return 1;
            const fs::path maps = fs::path(SystemHelper::ExecutablePath()).parent_path() / "Maps";
            return LoadShippedMaps(connection, db, maps) ? 0 : 1;
        }
        TIBDatabase database;
        database.DatabaseName = connection;
        database.Params = {"user_name=" + db.Login, "password=" + db.Password};
        database.Open();
        DB::CDBUpdater updater;
        const int before = updater.DBVersion(&database).Version;
        const bool ok = updater.Execute(&database, &observer);
        const int after = updater.DBVersion(&database).Version;
        if (after != before) std::printf("TorvelDbInit: schema version %d -> %d\n", before, after);
        database.Close();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TorvelDbInit: %s\n", e.what());
        return 1;
    }
}
