// TorvelDbInit: makes sure the database named by Torvel.ini exists and has the newest schema.
//   TorvelDbInit [--ini <path of Torvel.ini>]
// Without a "DB" section the ini file gets one for an embedded database "torvel.fdb" beside
// it. An embedded database that does not exist is created; any database is then brought to the
// newest schema version. Exit code 0 on success, 1 on failure (the reason on stderr).
#include "foundation/Customs/Customs.h"
#include "foundation/DB/DBUpdater.h"
#include "platform/ibx/IBDatabase.h"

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
        auto holder = iniPath.empty() ? std::make_unique<Customs::CCustoms>() : std::make_unique<Customs::CCustoms>(iniPath);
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
            return DB::CDBUpdater::CreateDatabase(connection, db.Login, db.Password, true, &observer) ? 0 : 1;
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
