/*
 * Brings a database up to date by running the numbered SQL scripts above its DBVersion generator,
 * and builds new databases the same way. Execute picks the scripts, RunScript splits each one, and
 * ExecuteStatement runs every statement in its own transaction. A DBUpdateProgress row committed
 * with the statement lets an interrupted script resume where it stopped. m_Error, m_Stopped and
 * m_RecordProgress carry a run's state between these methods. A second generator marks a database
 * whose creation has not finished.
 */
#include "foundation/DB/DBUpdater.h"

#include "foundation/DB/NoRight.h"
#include "foundation/DB/SchemaScripts.h"
#include "foundation/DB/SeatAccount.h"

#include "foundation/Except/Exception.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/Helper/Text.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace DB {

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Except::RaiseError("Ошибка при чтении файла " + path, std::strerror(errno), -1);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string CanonicalName(const std::string& host) {
    if (host.empty()) return {};
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_UNSPEC;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return {};
    std::string name = res->ai_canonname ? res->ai_canonname : "";
    ::freeaddrinfo(res);
    return name;
}

// Takes a numeric IPv4 address only; a host name gives an empty string. NI_NAMEREQD makes the
// lookup fail for an address without a name, where the digits themselves would otherwise come
// back.
std::string ReverseName(const std::string& address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return {};
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return host;
}

// An empty server counts as this machine. Otherwise every IPv4 and IPv6 address of the name must
// be loopback: one loopback and one network address give false, as does a name that does not
// resolve.
bool IsLoopback(const std::string& server) {
    if (server.empty()) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    addrinfo* res = nullptr;
    if (::getaddrinfo(server.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    bool loopback = true;
    for (addrinfo* a = res; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            loopback = loopback && (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        } else if (a->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            loopback = loopback && IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
        }
    }
    ::freeaddrinfo(res);
    return loopback;
}

// An empty name means a failed lookup, so two failures must not pass for the same machine.
bool SameName(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

CDBUpdater::CDBUpdater() = default;

CDBUpdater::CDBUpdater(std::string schemaDir) : m_SchemaDir(std::move(schemaDir)) {}

// Maps script numbers to names. The ascending keys set the order in which Execute runs the
// scripts, whatever order the directory lists them in.
std::map<int, std::string> CDBUpdater::Scripts() const {
    std::map<int, std::string> scripts;
    if (m_SchemaDir.empty()) {
        for (const SBuiltInScript& script : BuiltInScripts()) scripts[script.Number] = std::string(script.Name);
        return scripts;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_SchemaDir, ec)) {
        const std::string name = entry.path().filename().string();
        // The shortest name accepted is ten characters long, as in 0001_a.sql. The size test comes
        // first, so the subtraction and name[4] stay within the string.
        if (name.size() < 10 || name.compare(name.size() - 4, 4, ".sql") != 0 || name[4] != '_') continue;
        bool digits = true;
        for (int i = 0; i < 4; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
        if (!digits) continue;
        scripts[std::stoi(name.substr(0, 4))] = name;
    }
    return scripts;
}

std::string CDBUpdater::ScriptText(int n) const {
    if (m_SchemaDir.empty()) {
        for (const SBuiltInScript& script : BuiltInScripts())
            if (script.Number == n) return std::string(script.Text);
    } else {
        const auto scripts = Scripts();
        const auto it = scripts.find(n);
        if (it != scripts.end()) return ReadFile((fs::path(m_SchemaDir) / it->second).string());
    }
    Except::RaiseError("Нет скрипта обновления " + std::to_string(n), m_SchemaDir.empty() ? "built-in" : m_SchemaDir,
                       -1);
}

int CDBUpdater::LastUpdateVersion() const {
    const auto scripts = Scripts();
    return scripts.empty() ? 0 : scripts.rbegin()->first;
}

// An unreadable version leaves as an exception from DBVersion before any script runs. After a
// failed statement the run continues unless the observer asks to stop, but m_Error still makes the
// result false.
bool CDBUpdater::Execute(TIBDatabase* database, IDBUpdaterObserver* observer) {
    m_Observer = observer;
    m_Error = false;
    m_Stopped = false;
    const int current = DBVersion(database).Version;
    const auto scripts = Scripts();
    // Returns before EnsureProgressTable, so a database that needs no update gets no new table.
    if (scripts.empty() || scripts.rbegin()->first <= current) return true;
    m_RecordProgress = EnsureProgressTable(database);
    bool ran = false;
    for (const auto& [n, name] : scripts) {
        // At version 12 with scripts 10 to 14, only 13 and 14 run.
        if (n <= current) continue;
        ran = true;
        if (!RunScript(database, n)) break;
    }
    // Objects of the scripts just run reach the seats' role without each script granting them.
    if (ran && !m_Error && !m_Stopped) {
        try {
            GrantSeatObjects(database);
        } catch (const EIBError& e) {
            Log::WriteToLog("%s error: %s (%d)", "GRANT_SEAT_ROLE", e.Message().c_str(), e.IBErrorCode());
            m_Error = true;
            bool stop = false;
            if (m_Observer) m_Observer->OnError(e.Message(), &stop);
        }
    }
    return !m_Error && !m_Stopped;
}

// Runs script n whatever the database's version, without the grants that Execute adds. A failed
// statement that the observer let pass still gives true.
bool CDBUpdater::UpdateDB(TIBDatabase* database, int n) {
    m_Stopped = false;
    m_RecordProgress = EnsureProgressTable(database);
    return RunScript(database, n);
}

std::string CDBUpdater::Digest(const std::string& text) {
    // FNV-1a: tells one script text from another, nothing more is asked of it.
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned bytes keep values above 127 from being sign-extended into the high bits; the
    // multiplication is meant to wrap modulo 2^64.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

// Tells whether progress can be recorded. On a database error the scripts still run, only without
// a position to resume from.
bool CDBUpdater::EnsureProgressTable(TIBDatabase* database) {
    try {
        {
            TIBTransaction transaction(database);
            transaction.StartTransaction();
            TIBSQL q(&transaction);
            // Firebird stores unquoted names in upper case, hence the capitals here for the table
            // created below as DBUpdateProgress.
            q.SetSQL(" select count(*) from rdb$relations where rdb$relation_name = 'DBUPDATEPROGRESS' ");
            q.ExecQuery();
            if (q.Fields(0).AsInteger() > 0) return true;
        }
        TIBTransaction transaction(database);
        transaction.StartTransaction();
        transaction.ExecuteImmediate(
            "CREATE TABLE DBUpdateProgress (Script INTEGER NOT NULL PRIMARY KEY, Done INTEGER NOT NULL, "
            "Digest VARCHAR(16) NOT NULL)");
        transaction.Commit();
        return true;
    } catch (const EIBError& e) {
        Log::WriteToLog("%s: %s (%d)", "CDBUpdater::EnsureProgressTable", e.Message().c_str(), e.IBErrorCode());
        return false;
    }
}

int CDBUpdater::DoneStatements(TIBDatabase* database, int n, const std::string& digest) {
    TIBTransaction transaction(database);
    transaction.StartTransaction();
    TIBSQL q(&transaction);
    q.SetSQL(" select Done, Digest from DBUpdateProgress where Script = :Script ");
    q.ParamByName("Script").SetAsInteger(n);
    q.ExecQuery();
    if (q.Eof()) return 0;
    // A position holds only for the text it was counted in: after an edit, statement 5 may be a
    // different one, so another digest discards the count.
    if (q.FieldByName("Digest").AsString() != digest) {
        Log::WriteToLog("CDBUpdater: скрипт %d изменился после прерванного обновления, выполняется с начала", n);
        return 0;
    }
    return q.FieldByName("Done").AsInteger();
}

// Statements are counted from 1 with the skipped ones included, so a position means the same in
// every run. If an earlier run recorded 5, statements 1 to 5 are only logged, the sixth executes
// and its row says 6. The result is false only when the run must end; errors are told through
// m_Error.
bool CDBUpdater::RunScript(TIBDatabase* database, int n) {
    const std::string text = ScriptText(n);
    SProgress progress{n, 0, Digest(text)};
    int skip = 0;
    if (m_RecordProgress) {
        try {
            skip = DoneStatements(database, n, progress.Digest);
        } catch (const EIBError& e) {
            Log::WriteToLog("%s: %s (%d)", "CDBUpdater::DoneStatements", e.Message().c_str(), e.IBErrorCode());
            m_RecordProgress = false;
        }
    }
    // Cleared so that `clean` judges this script alone. The earlier value is merged back
    // afterwards, so an error in script 13 still shows after a clean 14.
    const bool earlierError = m_Error;
    m_Error = false;
    const bool goOn = m_Splitter.Split(text, [&](const std::string& statement, bool bySemicolon) {
        ++progress.Done;
        if (progress.Done <= skip) {
            Log::WriteToLog("Skipping (done by an earlier run): %s", statement.c_str());
            return true;
        }
        // Asked between statements, never inside one: what ran before is already committed, and
        // with recording on the next run resumes at this statement.
        if (m_StopRequest && m_StopRequest()) {
            Log::WriteToLog("CDBUpdater: остановлено перед скриптом %d, оператором %d", n, progress.Done);
            m_Stopped = true;
            return false;
        }
        return ExecuteStatement(statement, database, bySemicolon, m_RecordProgress ? &progress : nullptr);
    });
    const bool clean = goOn && !m_Error && !m_Stopped;
    m_Error = m_Error || earlierError;
    if (clean && m_RecordProgress) {
        // The script is whole: should DBVersion ever be set back, it runs again from its start.
        try {
            TIBTransaction transaction(database);
            transaction.StartTransaction();
            TIBSQL q(&transaction);
            q.SetSQL(" delete from DBUpdateProgress where Script = :Script ");
            q.ParamByName("Script").SetAsInteger(n);
            q.ExecQuery();
            q.Close();
            transaction.Commit();
        } catch (const EIBError& e) {
            Log::WriteToLog("%s: %s (%d)", "CDBUpdater::RunScript", e.Message().c_str(), e.IBErrorCode());
        }
    }
    return goOn;
}

bool CDBUpdater::ExecuteString(const std::string& statement, TIBDatabase* database, bool paramCheck) {
    return ExecuteStatement(statement, database, paramCheck, nullptr);
}

// The separate transaction commits a new table before the next statement uses it. A database error
// does not leave this method: it is logged, sets m_Error and goes to the observer, whose answer
// decides the result. Without an observer the script goes on.
bool CDBUpdater::ExecuteStatement(const std::string& statement, TIBDatabase* database, bool paramCheck,
                                  const SProgress* progress) {
    Log::WriteToLog("Executing: %s", statement.c_str());
    if (m_Observer) m_Observer->OnExecute(statement);
    try {
        TIBTransaction transaction(database);
        TIBSQL q(&transaction);
        // RunScript passes false for a statement not ended by a semicolon, such as a procedure
        // body under another terminator, so that its :variables are not taken for parameters.
        q.ParamCheck = paramCheck;
        transaction.StartTransaction();
        q.SetSQL(statement);
        q.ExecQuery();
        q.Close();
        if (progress) {
            // Committed with the statement: a later run never repeats what this one did.
            TIBSQL mark(&transaction);
            mark.SetSQL(
                " update or insert into DBUpdateProgress (Script, Done, Digest) values (:Script, :Done, :Digest) "
                " matching (Script) ");
            mark.ParamByName("Script").SetAsInteger(progress->Script);
            mark.ParamByName("Done").SetAsInteger(progress->Done);
            mark.ParamByName("Digest").SetAsString(progress->Digest);
            mark.ExecQuery();
            mark.Close();
        }
        transaction.Commit();
        return true;
    } catch (const EIBError& e) {
        Log::WriteToLog("%s error: %s (%d)", statement.c_str(), e.Message().c_str(), e.IBErrorCode());
        m_Error = true;
        bool stop = false;
        if (m_Observer) m_Observer->OnError(e.Message(), &stop);
        return !stop;
    }
}

// The schema version is required, so failing to read it raises an error. The distribution number
// is optional: a failure there is only logged and DistribId keeps its initial value.
SDBVersion CDBUpdater::DBVersion(TIBDatabase* database) {
    SDBVersion v;
    try {
        TIBTransaction transaction(database);
        transaction.StartTransaction();
        TIBSQL q(&transaction);
        q.SetSQL(" select gen_id( DBVersion, 0 ) as version from rdb$database ");
        q.ExecQuery();
        v.Version = static_cast<int>(q.FieldByName("version").AsInt64());
    } catch (const EIBError& e) {
        // A creation cut half-way (on a server: before the seats' role got its grants) is named as
        // such, with what finishes it, rather than by the engine's refusal alone.
        bool unfinished = false;
        // This probe may fail for the same reason as the query, a lost link for example. Its own
        // error is dropped so that the first one gets reported.
        try {
            unfinished = CreationUnfinished(database);
        } catch (const EIBError&) {
        }
        // The engine's words on a line of their own: a box shows a lone "\r" as no break at all.
        if (unfinished)
            Except::RaiseError(UnfinishedText(database->DatabaseName), "\n" + e.Message(), e.IBErrorCode());
        // An older database made by the server's administrator, whose upgrade to the seats'
        // role has not run yet: the seats' account may not read it.
        if (IsNoRight(e))
            Except::RaiseError("Ошибка при получении версии БД " + database->DatabaseName + ": " + NoRightText(),
                               "\n" + e.Message(), e.IBErrorCode());
        Except::RaiseError("Ошибка при получении версии БД", "\n" + e.Message(), e.IBErrorCode());
    }
    try {
        TIBTransaction transaction(database);
        transaction.StartTransaction();
        TIBSQL q(&transaction);
        q.SetSQL(" select DistribId as version from Distrib order by VersionId desc ");
        q.ExecQuery();
        if (!q.Eof()) v.DistribId = q.FieldByName("version").AsInteger();
    } catch (const EIBError& e) {
        Log::WriteToLog("%s: Ошибка при запросе версии приложения %s", "CDBUpdater::DBVersion", e.Message().c_str());
    }
    return v;
}

// Delete and insert share one transaction, so a failed insert leaves the old distribution in
// place. The file is read beforehand, so one that cannot be opened changes nothing in the
// database.
void CDBUpdater::SaveDistrib(TIBDatabase* database, int versionId, int distribId, const std::string& versionText,
                             const std::string& fileName, const std::string& signature) {
    const std::string bytes = ReadFile(fileName);
    try {
        TIBTransaction transaction(database);
        transaction.StartTransaction();
        {
            TIBSQL del(&transaction);
            del.SetSQL("delete from Distrib");
            del.ExecQuery();
        }
        TIBSQL q(&transaction);
        q.LogExecution = false;  // the parameters hold the whole setup
        q.SetSQL(
            " insert into Distrib( VersionId, VersionText, Binary, DistribId, Signature )  values( :VersionId, "
            ":VersionText, :Binary, :DistribId, :Signature ) ");
        q.ParamByName("VersionId").SetAsInteger(versionId);
        q.ParamByName("VersionText").SetAsString(Helper::ToAnsiString(versionText, 256));
        q.ParamByName("Binary").SetAsBlob(bytes);
        q.ParamByName("DistribId").SetAsInteger(distribId);
        if (signature.empty())
            q.ParamByName("Signature").SetIsNull(true);
        else
            q.ParamByName("Signature").SetAsString(signature);
        q.ExecQuery();
        transaction.Commit();
    } catch (const EIBError& e) {
        Log::WriteToLog("%s error: %s (%d)", "CDBUpdater::SaveDistrib", e.Message().c_str(), e.IBErrorCode());
        Except::RaiseError("Ошибка при записи дистрибутива в базу", e.Message(), e.IBErrorCode());
    }
}

// Both outputs are optional. Without fileName the query leaves out Binary, so asking for the
// version text does not load the whole setup. An empty table gives false and touches neither
// output.
bool CDBUpdater::LastVersionDistrib(TIBDatabase* database, std::string* versionText, const std::string* fileName) {
    std::string bytes;
    try {
        TIBTransaction transaction(database);
        transaction.StartTransaction();
        TIBSQL q(&transaction);
        q.SetSQL(std::string(" select first 1 VersionText ") + (fileName ? ", Binary " : "") +
                 " from Distrib order by VersionId desc ");
        q.ExecQuery();
        if (q.Eof()) return false;
        if (versionText) *versionText = q.FieldByName("VersionText").AsString();
        if (fileName) bytes = q.FieldByName("Binary").AsBlob();
    } catch (const EIBError& e) {
        Log::WriteToLog("%s error: %s (%d)", "CDBUpdater::LastVersionDistrib", e.Message().c_str(), e.IBErrorCode());
        Except::RaiseError("Ошибка при чтении дистрибутива из базы", e.Message(), e.IBErrorCode());
    }
    if (fileName) {
        std::ofstream out(*fileName, std::ios::binary | std::ios::trunc);
        if (!out) Except::RaiseError("Ошибка при создании файла" + *fileName, std::strerror(errno), -1);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last buffered bytes, so the check after it also catches a disk that
        // fills up at the very end.
        out.close();
        if (!out) Except::RaiseError("Ошибка при записи файла" + *fileName, std::strerror(errno), -1);
    }
    return true;
}

// True when the server is this machine or the switch waives the question. The local canonical name
// is compared with the server taken first as a name, then as an IPv4 address.
bool CDBUpdater::IsCanUpdate(const std::string& server) const {
    if (Helper::HasCmdLineSwitch("-IgnoreServer", nullptr)) return true;
    if (IsLoopback(server)) return true;
    // A truncated host name may come without its terminating zero; the zeroed buffer and the
    // shortened length guarantee one.
    char host[4096] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    const std::string local = CanonicalName(host);
    return SameName(local, CanonicalName(server)) || SameName(local, ReverseName(server));
}

namespace {

// The mark of a creation under way; dropped once the new database is whole.
const char* const kCreationMark = "DBCREATIONUNFINISHED";

bool HasGenerator(TIBTransaction* transaction, const char* name) {
    TIBSQL q(transaction);
    q.SetSQL(" select count(*) from rdb$generators where rdb$generator_name = :Name ");
    q.ParamByName("Name").SetAsString(name);
    q.ExecQuery();
    return q.Fields(0).AsInteger() > 0;
}

}  // namespace

std::string CDBUpdater::UnfinishedText(const std::string& database) {
    return "База данных " + database +
           " не достроена: её создание было прервано. Запустите TorvelDbInit с этим же Torvel.ini (для базы на "
           "сервере — от имени администратора сервера, как при установке): он её достроит. Затем запустите "
           "программу снова.";
}

// The page size is fixed at creation, so it is set before CreateDatabase. Should the process end
// before the mark is written, CreationUnfinished still recognises the database by its lack of user
// tables.
void CDBUpdater::CreateEmptyDatabase(const std::string& connectionString, const std::string& user,
                                     const std::string& password, bool forcedWrites) {
    TIBDatabase database;
    database.DatabaseName = connectionString;
    database.Params = {"user_name=" + user, "password=" + password, "lc_ctype=UTF8"};
    database.PageSize = 16384;
    database.ForcedWrites = forcedWrites;
    database.CreateDatabase();
    MarkCreationUnfinished(&database);
    database.Close();
}

// DBVersion must exist before the scripts run, since Execute starts by reading it. Checking for
// each generator lets the call be repeated on a database that has one or both.
void CDBUpdater::MarkCreationUnfinished(TIBDatabase* database) {
    TIBTransaction transaction(database);
    transaction.StartTransaction();
    // One commit: a database with DBVersion and without the mark is never a creation under way.
    if (!HasGenerator(&transaction, "DBVERSION")) transaction.ExecuteImmediate("CREATE SEQUENCE DBVersion");
    if (!HasGenerator(&transaction, kCreationMark))
        transaction.ExecuteImmediate(std::string("CREATE SEQUENCE ") + kCreationMark);
    transaction.Commit();
}

// The mark means unfinished; DBVersion without the mark means finished. With neither, a database
// without user tables was cut off right after its creation, while one that has tables is not a
// creation under way.
bool CDBUpdater::CreationUnfinished(TIBDatabase* database) {
    TIBTransaction transaction(database);
    transaction.StartTransaction();
    if (HasGenerator(&transaction, kCreationMark)) return true;
    if (HasGenerator(&transaction, "DBVERSION")) return false;
    TIBSQL q(&transaction);
    q.SetSQL(" select count(*) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 ");
    q.ExecQuery();
    return q.Fields(0).AsInteger() == 0;
}

void CDBUpdater::MarkCreationFinished(TIBDatabase* database) {
    TIBTransaction transaction(database);
    transaction.StartTransaction();
    if (!HasGenerator(&transaction, kCreationMark)) return;
    transaction.ExecuteImmediate(std::string("DROP SEQUENCE ") + kCreationMark);
    transaction.Commit();
}

// The mark goes only when Execute returns true. A failed or stopped script, or an exception,
// leaves it in place, so CreationUnfinished keeps answering true for this database.
bool CDBUpdater::CreateDatabase(const std::string& connectionString, const std::string& user,
                                const std::string& password, bool forcedWrites, IDBUpdaterObserver* observer,
                                const std::string& schemaDir) {
    CreateEmptyDatabase(connectionString, user, password, forcedWrites);
    TIBDatabase database;
    database.DatabaseName = connectionString;
    database.Params = {"user_name=" + user, "password=" + password, "lc_ctype=UTF8"};
    database.Open();
    CDBUpdater updater(schemaDir);
    const bool ok = updater.Execute(&database, observer);
    if (ok) MarkCreationFinished(&database);
    database.Close();
    return ok;
}

}  // namespace DB
