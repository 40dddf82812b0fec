#include "foundation/DB/DBUpdater.h"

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
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef TORVEL_SCHEMA_SOURCE_DIR
#define TORVEL_SCHEMA_SOURCE_DIR "schema"
#endif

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

std::string ReverseName(const std::string& address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return {};
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return host;
}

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

bool SameName(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

CDBUpdater::CDBUpdater() : m_SchemaDir(DefaultSchemaDir()) {}

CDBUpdater::CDBUpdater(std::string schemaDir) : m_SchemaDir(std::move(schemaDir)) {}

std::string CDBUpdater::DefaultSchemaDir() {
    const char* env = std::getenv("TORVEL_SCHEMA_DIR");
    if (env && *env) return env;
    return TORVEL_SCHEMA_SOURCE_DIR;
}

std::map<int, std::string> CDBUpdater::Scripts() const {
    std::map<int, std::string> scripts;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_SchemaDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 10 || name.compare(name.size() - 4, 4, ".sql") != 0 || name[4] != '_') continue;
        bool digits = true;
        for (int i = 0; i < 4; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
        if (!digits) continue;
        scripts[std::stoi(name.substr(0, 4))] = entry.path().string();
    }
    return scripts;
}

int CDBUpdater::LastUpdateVersion() const {
    const auto scripts = Scripts();
    return scripts.empty() ? 0 : scripts.rbegin()->first;
}

bool CDBUpdater::Execute(TIBDatabase* database, IDBUpdaterObserver* observer) {
    m_Observer = observer;
    m_Error = false;
    const int current = DBVersion(database).Version;
    bool ran = false;
    for (const auto& [n, path] : Scripts()) {
        if (n <= current) continue;
        ran = true;
        if (!RunScript(database, path)) break;
    }
    // Objects of the scripts just run reach the seats' role without each script granting them.
    if (ran && !m_Error) {
        try {
            GrantSeatObjects(database);
        } catch (const EIBError& e) {
            Log::WriteToLog("%s error: %s (%d)", "GRANT_SEAT_ROLE", e.Message().c_str(), e.IBErrorCode());
            m_Error = true;
            bool stop = false;
            if (m_Observer) m_Observer->OnError(e.Message(), &stop);
        }
    }
    return !m_Error;
}

bool CDBUpdater::UpdateDB(TIBDatabase* database, int n) {
    const auto scripts = Scripts();
    const auto it = scripts.find(n);
    if (it == scripts.end()) Except::RaiseError("Нет скрипта обновления " + std::to_string(n), m_SchemaDir, -1);
    return RunScript(database, it->second);
}

bool CDBUpdater::RunScript(TIBDatabase* database, const std::string& path) {
    return m_Splitter.Split(ReadFile(path), [&](const std::string& statement, bool bySemicolon) {
        return ExecuteString(statement, database, bySemicolon);
    });
}

bool CDBUpdater::ExecuteString(const std::string& statement, TIBDatabase* database, bool paramCheck) {
    Log::WriteToLog("Executing: %s", statement.c_str());
    if (m_Observer) m_Observer->OnExecute(statement);
    try {
        TIBTransaction transaction(database);
        TIBSQL q(&transaction);
        q.ParamCheck = paramCheck;
        transaction.StartTransaction();
        q.SetSQL(statement);
        q.ExecQuery();
        q.Close();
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
        Except::RaiseError("Ошибка при получении версии БД", e.Message(), e.IBErrorCode());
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
        out.close();
        if (!out) Except::RaiseError("Ошибка при записи файла" + *fileName, std::strerror(errno), -1);
    }
    return true;
}

bool CDBUpdater::IsCanUpdate(const std::string& server) const {
    if (Helper::HasCmdLineSwitch("-IgnoreServer", nullptr)) return true;
    if (IsLoopback(server)) return true;
    char host[4096] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    const std::string local = CanonicalName(host);
    return SameName(local, CanonicalName(server)) || SameName(local, ReverseName(server));
}

bool CDBUpdater::CreateDatabase(const std::string& connectionString, const std::string& user,
                                const std::string& password, bool forcedWrites, IDBUpdaterObserver* observer,
                                const std::string& schemaDir) {
    TIBDatabase database;
    database.DatabaseName = connectionString;
    database.Params = {"user_name=" + user, "password=" + password, "lc_ctype=UTF8"};
    database.PageSize = 16384;
    database.ForcedWrites = forcedWrites;
    database.CreateDatabase();
    {
        TIBTransaction transaction(&database);
        transaction.StartTransaction();
        transaction.ExecuteImmediate("CREATE SEQUENCE DBVersion");
        transaction.Commit();
    }
    CDBUpdater updater(schemaDir);
    const bool ok = updater.Execute(&database, observer);
    database.Close();
    return ok;
}

}  // namespace DB
