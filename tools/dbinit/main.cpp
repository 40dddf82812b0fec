// TorvelDbInit: makes sure the database named by Torvel.ini exists, whole, with the newest schema.
//   TorvelDbInit [--ini <path of Torvel.ini>] [--admin <user>]
// Without a "DB" section the ini file gets one for an embedded database "torvel.fdb" beside
// it. The database (Server and Alias of the ini; no Server: the embedded engine) is created when
// it does not exist there and brought to the newest schema version when it does. A database
// without maps gets those listed in Maps/GpsMaps.cfg beside the program, so that a first start
// shows a map.
// A database being created, or upgraded from a schema without maps, carries the mark of an
// unfinished creation until its schema and maps are whole: the maps are stored only then, never
// into a finished database (an administrator may have removed them).
// A run stopped at any moment leaves no half-made database under the ini's name. An embedded
// database is made whole under "<name>.new" beside it (a new one, or a copy of the one to
// upgrade, refused before it begins when the disk has not the room for it) while no other program
// has it open, and renamed into place; a leftover of a killed run is thrown away. On a server,
// where the file cannot be renamed, a new database carries the mark of an unfinished creation
// until it is whole, and the next run finishes it. A quit
// signal lets the schema statement under way commit and stops before the next one; a second
// one, or one at any other step, ends the program at once.
// With --admin the work is done as that server administrator (password from $ISC_PASSWORD, else
// read from standard input), and the ini's Login becomes the seats' account: created on the
// server (or given the ini's password) and granted the seats' role. The ini never holds the
// administrator. Exit code 0 on success, 1 on failure (the reason on stderr), 128 + the signal
// when SIGTERM, SIGINT or SIGHUP stopped it, 124 when its end had to be cut at the end's bound.
#include "crash/faultpack/TrapReporter.h"
#include "domain/geocanvas/MapsRef.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/Text.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/SystemHelper/QuitSignals.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/ibx/LockFolderClaim.h"
#include "platform/ibx/ServerWaits.h"
#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An error's text on one line: the system's words, then the engine's after a separator.
void PrintError(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "TorvelDbInit: %s\n", Except::OneLineText(message).c_str());
}

class CPrintErrors : public DB::IDBUpdaterObserver {
public:
    void OnExecute(const std::string&) override {}
    void OnError(const std::string& message, bool* stop) override {
        PrintError("Ошибка при обновлении схемы базы данных: " + message);
        *stop = true;
    }
};

// Bytes an ordinary writer may still use on the file system of the folder (the root's reserve
// left out: the engine's files are written by whoever runs the programs); -1 when unknown.
long long FreeBytes(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return -1;
    return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
}

long long Megabytes(long long bytes) {
    return (bytes + (1 << 20) - 1) >> 20;
}

// What an upgrade needs beside the database, from what is known before it copies: the copy,
// the pages its remaining scripts add (an empty database grows by about 150 KB a script,
// measured; counted as 512 KB), and the shipped maps where it is to store them (their tiles
// of every zoom level take about 2.4 times the files' size in the database, measured; counted
// as 3 times).
long long UpgradeRoom(long long size, int scriptsLeft, long long mapBytes) {
    return size + static_cast<long long>(scriptsLeft) * (512 << 10) + 3 * mapBytes;
}

long long FilesSize(const std::vector<fs::path>& files) {
    long long bytes = 0;
    for (const fs::path& file : files) {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        if (!ec) bytes += static_cast<long long>(size);
    }
    return bytes;
}

// After a failure: a full disk is said as such (the engine's words name only the write that
// failed). Asked before the run's own temporary file goes, while it still fills the disk.
void SayWhenDiskFull(const std::string& folder) {
    const long long free = FreeBytes(folder);
    if (free < 0 || free >= (1 << 20)) return;
    std::fprintf(stderr,
                 "TorvelDbInit: на диске с папкой %s нет свободного места (свободно %lld КБ): освободите место и "
                 "запустите TorvelDbInit снова\n",
                 folder.c_str(), free >> 10);
}

// What the run's last line says when a signal stopped it.
std::string g_StopNote = "работа не закончена: запустите TorvelDbInit снова";

// While a schema statement runs, the first quit signal only asks: the statement commits (an
// index build on a big table may take minutes), and the end with its bound begins before the
// next one (Told). A second signal, or one at any other moment, begins the end at once.
class CDeferQuit {
public:
    CDeferQuit() { SystemHelper::DeferQuitSignals(true); }
    ~CDeferQuit() { SystemHelper::DeferQuitSignals(false); }
};

// Told to end: the work stops before its next step.
bool Told() {
    const int asked = SystemHelper::DeferredQuitSignal();
    if (asked == 0 && !SystemHelper::EndBegun()) return false;
    if (asked != 0) SystemHelper::NoteEndSignal(asked);
    return true;
}

struct SStopped {};

enum class EResult { Whole, Stopped, Failed };

// The maps the list of the folder names (file paths), in its order; none without a list.
std::vector<fs::path> ShippedMaps(const fs::path& folder) {
    std::vector<fs::path> files;
    const fs::path cfg = folder / "GpsMaps.cfg";
    if (!fs::exists(cfg)) return files;
    const Ini::CIniFile list = Ini::ReadFile(cfg.string());
    const int count = std::atoi(list.Value("\\", "MapFileCount").value_or("0").c_str());
    for (int i = 0; i < count; ++i) {
        const auto items = Helper::SplitCommaText(list.Value("\\", "MapFile" + std::to_string(i)).value_or(""));
        if (items.size() < 3 || items[1].empty()) continue;
        files.push_back(fs::path(items[1]).has_parent_path() ? fs::path(items[1]) : folder / items[1]);
    }
    return files;
}

int StoredMaps(TIBDatabase& database) {
    TIBTransaction transaction(&database);
    transaction.StartTransaction();
    TIBSQL q(&transaction);
    q.SetSQL(" select count(*) from GpsMaps ");
    q.ExecQuery();
    return q.Fields(0).AsInteger();
}

// Stores every map in one transaction: a run stopped meanwhile leaves none of them.
EResult LoadShippedMaps(const std::string& connection, const std::string& user, const std::string& password,
                        const std::vector<fs::path>& files) {
    auto& pool = DB::CConnectionPool::Instance();
    pool.SetDatabaseName(connection);
    pool.SetLogin(user, password);
    pool.SetMode(0);
    EResult result = EResult::Whole;
    std::vector<std::string> stored;
    try {
        DB::InWrite("Ошибка при сохранении карт в базе данных", [&](TIBTransaction*) {
            for (size_t i = 0; i < files.size(); ++i) {
                const fs::path& file = files[i];
                if (Told()) throw SStopped{};
                Log::WriteToLog("TorvelDbInit: storing map %zu of %zu, %s", i + 1, files.size(), file.c_str());
                const int id = GPS::CMapsRef::Instance().InsertFromFile(file.string());
                stored.push_back(file.filename().string() + " stored as " + std::to_string(id));
            }
            if (Told()) throw SStopped{};
        });
        for (const std::string& line : stored) std::printf("TorvelDbInit: map %s\n", line.c_str());
    } catch (const SStopped&) {
        result = EResult::Stopped;
    } catch (const std::exception& e) {
        // A map cut between its tiles by the end raises: a stop all the same, not a failure.
        if (Told()) {
            result = EResult::Stopped;
        } else {
            PrintError(e.what());
            result = EResult::Failed;
        }
    }
    pool.CloseAll();
    return result;
}

// Opens the database; false when it does not exist there (other failures raise).
bool OpenIfThere(TIBDatabase& database, const std::string& connection, const std::string& user,
                 const std::string& password) {
    database.DatabaseName = connection;
    database.Params = {"user_name=" + user, "password=" + password};
    try {
        SystemHelper::CEndWait wait("подключения к базе данных " + connection);
        database.Open();
        return true;
    } catch (const EIBInterBaseError& e) {
        if (e.IsMissingFile()) return false;
        // What failed and what to do first, the engine's words after.
        throw Except::EHandledError(DB::ConnectionErrorText(connection, e), Except::HandledKind(e));
    }
}

bool HasTable(TIBDatabase& database, const char* name) {
    TIBTransaction transaction(&database);
    transaction.StartTransaction();
    TIBSQL q(&transaction);
    q.SetSQL(" select count(*) from rdb$relations where rdb$relation_name = :Name ");
    q.ParamByName("Name").SetAsString(name);
    q.ExecQuery();
    return q.Fields(0).AsInteger() > 0;
}

// What a run makes of a database that is there: the schema brought up to date, an unfinished
// creation finished (its maps stored where it holds none yet). `label` names it in the output.
EResult MakeWhole(const std::string& connection, const std::string& label, const std::string& user,
                  const std::string& password, const std::vector<fs::path>& maps, bool created) {
    TIBDatabase database;
    if (!OpenIfThere(database, connection, user, password)) throw EIBClientError("Нет базы данных " + connection);
    bool unfinished = DB::CDBUpdater::CreationUnfinished(&database);
    if (unfinished && !created)
        std::printf("TorvelDbInit: %s was left unfinished by an earlier run: finishing it\n", label.c_str());
    if (unfinished) DB::CDBUpdater::MarkCreationUnfinished(&database);
    DB::CDBUpdater updater;
    updater.SetStopRequest(&Told);
    const int before = updater.DBVersion(&database).Version;
    const int last = updater.LastUpdateVersion();
    if (before >= last && !unfinished) {
        std::printf("TorvelDbInit: %s exists and is up to date (schema version %d)\n", label.c_str(), before);
        return EResult::Whole;
    }
    // An upgrade that brings the table of maps owes the shipped maps, as a creation does: the
    // mark keeps them owed until stored, should the run stop before.
    if (!unfinished && !maps.empty() && !HasTable(database, "GPSMAPS")) {
        DB::CDBUpdater::MarkCreationUnfinished(&database);
        unfinished = true;
    }
    if (before < last) {
        if (!created && !unfinished)
            std::printf("TorvelDbInit: %s exists: upgrading it from schema version %d to %d\n", label.c_str(), before,
                        last);
        CPrintErrors observer;
        bool ok = false;
        {
            const CDeferQuit defer;
            ok = updater.Execute(&database, &observer);
        }
        const int after = updater.DBVersion(&database).Version;
        std::printf("TorvelDbInit: schema version %d -> %d\n", before, after);
        std::fflush(stdout);
        if (updater.Stopped()) {
            if (!created)
                g_StopNote = "обновление остановлено на версии схемы " + std::to_string(after) + ": база данных " +
                             label + " оставлена на ней, запустите TorvelDbInit снова, он продолжит";
            return EResult::Stopped;
        }
        if (!created)
            g_StopNote = "база данных " + label + " обновлена до версии схемы " + std::to_string(after) +
                         ", но карты ещё не сохранены: запустите TorvelDbInit снова, он их сохранит";
        if (!ok) return EResult::Failed;
    }
    if (Told()) return EResult::Stopped;
    // Counted only while unfinished: a run stopped after the maps' commit stores none twice.
    if (unfinished && !maps.empty() && StoredMaps(database) == 0) {
        std::printf("TorvelDbInit: storing the shipped maps\n");
        std::fflush(stdout);
        const EResult loaded = LoadShippedMaps(connection, user, password, maps);
        if (loaded != EResult::Whole) return loaded;
    }
    if (unfinished) DB::CDBUpdater::MarkCreationFinished(&database);
    database.Close();
    return EResult::Whole;
}

// The copy of the database to upgrade, made while no program has it open; flushed to disk.
// False (the reason on stderr) when it could not be made or a quit came meanwhile.
bool CopyDatabase(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        std::fprintf(stderr, "TorvelDbInit: не удалось прочитать базу данных %s: %s\n", from.c_str(),
                     std::strerror(errno));
        if (in >= 0) ::close(in);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        std::fprintf(stderr, "TorvelDbInit: не удалось создать копию базы данных %s: %s\n", to.c_str(),
                     std::strerror(errno));
        ::close(in);
        return false;
    }
    if (::geteuid() == 0) (void)::fchown(out, st.st_uid, st.st_gid);
    (void)::fchmod(out, st.st_mode & 07777);
    bool ok = true;
    for (off_t left = st.st_size; ok && left > 0;) {
        if (Told()) {
            ok = false;
            break;
        }
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::min<off_t>(left, 64 << 20), 0);
        if (n <= 0) {
            std::fprintf(stderr, "TorvelDbInit: не удалось скопировать базу данных %s в %s: %s\n", from.c_str(),
                         to.c_str(), n == 0 ? "файл кончился раньше своего размера" : std::strerror(errno));
            ok = false;
        }
        left -= n > 0 ? n : 0;
    }
    if (ok && ::fsync(out) != 0) {
        std::fprintf(stderr, "TorvelDbInit: не удалось записать копию базы данных %s: %s\n", to.c_str(),
                     std::strerror(errno));
        ok = false;
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    return ok;
}

bool SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// The temporary database and its lock file. A leftover of a run that was killed is never
// used: no run holds it while this one holds the exclusive claim.
void RemoveTemp(const std::string& temp, bool leftover = false) {
    std::error_code ec;
    if (fs::remove(temp, ec) && leftover)
        std::printf("TorvelDbInit: removed %s, left by a run that did not end\n", temp.c_str());
    fs::remove(Ibx::CLockFolderClaim::LockFileOf(temp), ec);
}

// An embedded database: made whole under a temporary name while no other program has it
// open, then renamed into place.
EResult MakeWholeEmbedded(const std::string& target, const std::string& user, const std::string& password,
                          const std::vector<fs::path>& maps) {
    bool exists = true;
    int scriptsLeft = 0;
    bool storesMaps = false;
    {
        // A database that is whole needs no exclusive claim: the programs may run meanwhile.
        TIBDatabase probe;
        exists = OpenIfThere(probe, target, user, password);
        if (exists) {
            DB::CDBUpdater updater;
            const int version = updater.DBVersion(&probe).Version;
            const bool unfinished = DB::CDBUpdater::CreationUnfinished(&probe);
            if (version >= updater.LastUpdateVersion() && !unfinished) {
                std::printf("TorvelDbInit: %s exists and is up to date (schema version %d)\n", target.c_str(), version);
                return EResult::Whole;
            }
            for (const auto& script : updater.Scripts()) scriptsLeft += script.first > version ? 1 : 0;
            // As MakeWhole decides it: an upgrade that brings the table of maps, or a creation left
            // unfinished before its maps.
            storesMaps = !maps.empty() && (!HasTable(probe, "GPSMAPS") || (unfinished && StoredMaps(probe) == 0));
        }
    }
    if (!exists) g_StopNote = "новая база данных не создана: запустите TorvelDbInit снова";
    if (Told()) return EResult::Stopped;
    const std::string folder = fs::path(target).parent_path().string();
    if (!exists && !fs::is_directory(folder)) {
        PrintError("Нет папки " + folder + " для базы данных " + fs::path(target).filename().string() +
                   ": создайте её (с правом записи для тех, кто работает с базой) или укажите в Alias файла "
                   "настроек существующую папку, и запустите TorvelDbInit снова");
        return EResult::Failed;
    }
    const Ibx::CLockFolderClaim claim(target, Ibx::CLockFolderClaim::EKind::Exclusive);
    const std::string temp = target + ".new";
    RemoveTemp(temp, true);
    exists = fs::exists(target);
    if (exists) {
        // The copy and what the upgrade adds to it need their room first: an upgrade cut by a
        // full disk would take the room from the programs too.
        struct stat st {};
        const long long size = ::stat(target.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
        const long long needed = UpgradeRoom(size, scriptsLeft, storesMaps ? FilesSize(maps) : 0);
        const long long free = FreeBytes(folder);
        if (free >= 0 && free < needed) {
            PrintError("Для обновления базы данных " + target + " нужна её копия рядом с ней: на диске с папкой " +
                       folder + " нужно " + std::to_string(Megabytes(needed)) + " МБ свободного места (копия " +
                       std::to_string(Megabytes(size)) + " МБ и её рост при обновлении" +
                       (storesMaps ? ", с картами" : "") + "), свободно " + std::to_string(free >> 20) +
                       " МБ. Освободите место (или перенесите базу на диск побольше) и запустите TorvelDbInit снова");
            return EResult::Failed;
        }
        std::printf("TorvelDbInit: %s exists: working on a copy, %s\n", target.c_str(), temp.c_str());
        std::fflush(stdout);
        g_StopNote = "обновление не начато, база данных " + target + " осталась прежней";
        if (!CopyDatabase(target, temp)) {
            if (!Told()) SayWhenDiskFull(folder);
            RemoveTemp(temp);
            return Told() ? EResult::Stopped : EResult::Failed;
        }
    } else {
        std::printf("TorvelDbInit: %s does not exist: creating it as %s\n", target.c_str(), temp.c_str());
        std::fflush(stdout);
        g_StopNote = "новая база данных не создана: запустите TorvelDbInit снова";
        try {
            DB::CDBUpdater::CreateEmptyDatabase(temp, user, password, true);
        } catch (const std::exception& e) {
            PrintError("Не удалось создать базу данных " + temp + "\r" + e.what());
            SayWhenDiskFull(folder);
            RemoveTemp(temp);
            return EResult::Failed;
        }
    }
    EResult result = EResult::Failed;
    try {
        result = MakeWhole(temp, target, user, password, maps, !exists);
    } catch (const std::exception& e) {
        PrintError(e.what());
        result = EResult::Failed;
    }
    if (result == EResult::Failed) SayWhenDiskFull(folder);
    // A stopped upgrade is kept: every statement of it committed, and the next run goes on
    // from there. A new database appears only whole.
    if (result == EResult::Failed || (result == EResult::Stopped && !exists)) {
        RemoveTemp(temp);
        return result;
    }
    std::printf("TorvelDbInit: moving %s into place\n", temp.c_str());
    std::fflush(stdout);
    const unsigned flags = exists ? 0 : RENAME_NOREPLACE;
    if (!SyncFile(temp) || ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), flags) != 0) {
        std::fprintf(stderr, "TorvelDbInit: не удалось переместить %s на место %s: %s\n", temp.c_str(),
                     target.c_str(), std::strerror(errno));
        RemoveTemp(temp);
        return EResult::Failed;
    }
    SyncFile(fs::path(target).parent_path().string());
    if (!exists && result == EResult::Whole) std::printf("TorvelDbInit: created %s\n", target.c_str());
    return result;
}

// A database on a server: its file cannot be renamed; a new one is marked unfinished until it
// is whole, and any run finishes it.
EResult MakeWholeOnServer(const std::string& connection, const std::string& user, const std::string& password,
                          const std::vector<fs::path>& maps) {
    bool exists = true;
    try {
        TIBDatabase probe;
        exists = OpenIfThere(probe, connection, user, password);
    } catch (const EIBUnansweredError&) {
        g_StopNote = "база данных не тронута: запустите TorvelDbInit снова, когда сервер ответит";
        return EResult::Stopped;
    }
    if (Told()) return EResult::Stopped;
    if (!exists) {
        std::printf("TorvelDbInit: %s does not exist: creating it\n", connection.c_str());
        std::fflush(stdout);
        try {
            DB::CDBUpdater::CreateEmptyDatabase(connection, user, password, true);
        } catch (const std::exception& e) {
            PrintError("Не удалось создать базу данных " + connection +
                       " (есть ли на сервере эта папка, может ли служба Firebird писать в неё, есть ли место на "
                       "диске?)\r" + e.what());
            return EResult::Failed;
        }
    }
    const EResult result = MakeWhole(connection, connection, user, password, maps, !exists);
    if (!exists && result == EResult::Whole) std::printf("TorvelDbInit: created %s\n", connection.c_str());
    if (result == EResult::Stopped) {
        std::fprintf(stderr, "TorvelDbInit: %s is not whole yet: run TorvelDbInit again to finish it\n",
                     connection.c_str());
        g_StopNote = "база данных " + connection + " не достроена: запустите TorvelDbInit снова, он её достроит";
    }
    return result;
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
        } else if (a == "--ini" || a == "--admin") {
            // Without its value the run would take the ini beside the program, or no administrator.
            std::fprintf(stderr, "TorvelDbInit: %s needs a value\n%s", a.c_str(), kUsage);
            return 1;
        } else {
            std::fprintf(stderr, "TorvelDbInit: unknown argument %s\n%s", a.c_str(), kUsage);
            return 1;
        }
    }
    try {
        auto holder =
            iniPath.empty() ? std::make_unique<Customs::CCustoms>() : std::make_unique<Customs::CCustoms>(iniPath);
        Customs::CCustoms& customs = *holder;
        // An ini that cannot be read is never taken for one that names no database.
        if (const std::string unreadable = customs.UnreadableFile(); !unreadable.empty()) {
            PrintError(unreadable);
            return 1;
        }
        if (customs.ReadString("DB", "Alias", "").empty()) {
            Customs::CDBCustoms defaults = customs.DBCustoms();
            defaults.Server = "";
            defaults.Alias = (fs::absolute(customs.FileName()).parent_path() / "torvel.fdb").string();
            try {
                customs.SetDBCustoms(defaults);
            } catch (const std::exception&) {
                PrintError("Не удалось записать в файл настроек " + customs.FileName() +
                           " раздел [DB] встроенной базы данных " + defaults.Alias +
                           ": дайте право на запись в него (или в его папку) или впишите раздел сами (Server=, "
                           "Alias=, Login=, Password=) и запустите TorvelDbInit снова");
                return 1;
            }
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
        const std::vector<fs::path> maps = ShippedMaps(fs::path(SystemHelper::ExecutablePath()).parent_path() / "Maps");

        const std::string embedded = Ibx::CLockFolderClaim::EmbeddedFile(connection);
        const EResult result = embedded.empty()
                                   ? MakeWholeOnServer(connection, user, password, maps)
                                   : MakeWholeEmbedded(fs::absolute(embedded).string(), user, password, maps);
        if (result != EResult::Whole) {
            if (result == EResult::Stopped) Told();
            return 1;
        }
        if (Told()) {
            g_StopNote = "база данных готова, учётная запись рабочих мест не настроена: запустите TorvelDbInit снова";
            return 1;
        }

        if (!adminUser.empty()) {
            if (db.Server.empty()) {
                std::printf("TorvelDbInit: no server named: an embedded database needs no seats' account\n");
            } else if (::strcasecmp(db.Login.c_str(), admin.User.c_str()) == 0) {
                std::fprintf(stderr,
                             "TorvelDbInit: the ini names the administrator %s as Login; name the seats' "
                             "own account there\n",
                             admin.User.c_str());
                return 1;
            } else {
                DB::CreateSeatAccount(db.Server, db.Alias, admin, db.Login, db.Password);
                std::printf("TorvelDbInit: the seats' account %s holds the role %s\n", db.Login.c_str(), DB::SeatRole);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        PrintError(e.what());
        return 1;
    }
}

int main(int argc, char** argv) {
    BugCheck::InstallTrapReporter();
    SystemHelper::InstallEndOnSignals();
    const int code = SystemHelper::ToolStatus(Run(argc, argv));
    // What it printed is said before the end, which may be cut at its bound; a stop is said last.
    std::fflush(stdout);
    // A server that did not answer is named in the end's own last line, with the note.
    if (SystemHelper::EndSignal() != 0 && Ibx::GivenUpServerCalls().empty())
        std::fprintf(stderr, "TorvelDbInit: signal %d: stopped: %s\n", SystemHelper::EndSignal(), g_StopNote.c_str());
    return DB::EndProgram(code, g_StopNote);
}
