// TorvelDbInit: makes sure the database named by Torvel.ini exists and has the newest schema.
//   TorvelDbInit [--ini <path of Torvel.ini>] [--admin <user>]
// Without a "DB" section the ini file gets one for an embedded database "torvel.fdb" beside
// it. The database (Server and Alias of the ini; no Server: the embedded engine) is created when
// it does not exist there and brought to the newest schema version when it does. A new
// database gets the maps listed in Maps/GpsMaps.cfg beside the program, so that a first start
// shows a map.
// With --admin the work is done as that server administrator (password from $ISC_PASSWORD, else
// read from standard input), and the ini's Login becomes the seats' account: created on the
// server (or given the ini's password) and granted the seats' role. The ini never holds the
// administrator. Exit code 0 on success, 1 on failure (the reason on stderr), 128 + the signal
// when SIGTERM, SIGINT or SIGHUP stopped it, 124 when its end had to be cut at the end's bound.
#include "crash/faultpack/TrapReporter.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/Helper/Text.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/SystemHelper/QuitSignals.h"
#include "domain/geocanvas/MapsRef.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ini/IniFile.h"

#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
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
bool LoadShippedMaps(const std::string& connection, const std::string& user, const std::string& password,
                     const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path cfg = folder / "GpsMaps.cfg";
    if (!fs::exists(cfg)) return true;
    auto& pool = DB::CConnectionPool::Instance();
    pool.SetDatabaseName(connection);
    pool.SetLogin(user, password);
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

// The administrator's password: $ISC_PASSWORD (as Debian's SYSDBA.password file sets it), else
// one line of standard input, not echoed on a terminal.
std::string AdminPassword(const std::string& user) {
    if (const char* env = std::getenv("ISC_PASSWORD"); env && *env) return env;
    termios saved{};
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        std::fprintf(stderr, "Password of %s: ", user.c_str());
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Told to end (a quit signal): the work stops before its next step.
bool Told() {
    if (!SystemHelper::EndBegun()) return false;
    std::fprintf(stderr, "TorvelDbInit: signal %d: stopped\n", SystemHelper::EndSignal());
    return true;
}

// Opens the database; false when it does not exist there (other failures raise).
bool OpenExisting(TIBDatabase& database) {
    try {
        SystemHelper::CEndWait wait("подключения к базе данных " + database.DatabaseName);
        database.Open();
        return true;
    } catch (const EIBInterBaseError& e) {
        if (e.IsMissingFile()) return false;
        throw;
    }
}

}  // namespace

constexpr const char* kUsage = "usage: TorvelDbInit [--ini <Torvel.ini>] [--admin <user>]\n";

static int Run(int argc, char** argv) {
    std::string iniPath, adminUser;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ini" && i + 1 < argc) {
            iniPath = argv[++i];
        } else if (a == "--admin" && i + 1 < argc) {
            adminUser = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else {
            std::fprintf(stderr, "TorvelDbInit: unknown argument %s\n%s", a.c_str(), kUsage);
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
        DB::SAdminLogin admin;
        if (!adminUser.empty()) {
            admin.User = adminUser;
            admin.Password = AdminPassword(adminUser);
        }
        const std::string user = adminUser.empty() ? db.Login : admin.User;
        const std::string password = adminUser.empty() ? db.Password : admin.Password;

        CPrintErrors observer;
        TIBDatabase database;
        database.DatabaseName = connection;
        database.Params = {"user_name=" + user, "password=" + password};
        const bool created = !OpenExisting(database);
        if (Told()) return 1;
        if (created) {
            std::printf("TorvelDbInit: %s does not exist: creating it\n", connection.c_str());
            if (!DB::CDBUpdater::CreateDatabase(connection, user, password, true, &observer)) return 1;
            std::printf("TorvelDbInit: created %s\n", connection.c_str());
        } else {
            DB::CDBUpdater updater;
            const int before = updater.DBVersion(&database).Version;
            const int last = updater.LastUpdateVersion();
            if (before >= last) {
                std::printf("TorvelDbInit: %s exists and is up to date (schema version %d)\n", connection.c_str(),
                            before);
            } else {
                std::printf("TorvelDbInit: %s exists: upgrading it from schema version %d to %d\n",
                            connection.c_str(), before, last);
                const bool ok = updater.Execute(&database, &observer);
                const int after = updater.DBVersion(&database).Version;
                std::printf("TorvelDbInit: schema version %d -> %d\n", before, after);
                if (!ok) return 1;
            }
            database.Close();
        }
        if (Told()) return 1;

        if (!adminUser.empty()) {
            if (db.Server.empty()) {
                std::printf("TorvelDbInit: no server named: an embedded database needs no seats' account\n");
            } else if (::strcasecmp(db.Login.c_str(), admin.User.c_str()) == 0) {
                std::fprintf(stderr, "TorvelDbInit: the ini names the administrator %s as Login; name the seats' "
                                     "own account there\n", admin.User.c_str());
                return 1;
            } else {
                DB::CreateSeatAccount(db.Server, db.Alias, admin, db.Login, db.Password);
                std::printf("TorvelDbInit: the seats' account %s holds the role %s\n", db.Login.c_str(),
                            DB::SeatRole);
            }
        }
        if (created && !Told()) {
            const fs::path maps = fs::path(SystemHelper::ExecutablePath()).parent_path() / "Maps";
            return LoadShippedMaps(connection, user, password, maps) ? 0 : 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TorvelDbInit: %s\n", e.what());
        return 1;
    }
}

int main(int argc, char** argv) {
    BugCheck::InstallTrapReporter();
    SystemHelper::InstallEndOnSignals();
    const int code = SystemHelper::ToolStatus(Run(argc, argv));
    // What it printed is said before the end, which may be cut at its bound.
    std::fflush(stdout);
    return DB::EndProgram(code);
}
