#include "foundation/DB/Database.h"

#include "foundation/SystemHelper/ProgramEnd.h"

#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"

#include <exception>

namespace DB {

namespace {

// Server name, a colon and the path; an empty server name means the embedded engine.
std::string ClientName(const std::string& name) {
    return !name.empty() && name[0] == ':' ? name.substr(1) : name;
}

}  // namespace

// What a seat whose login the server refuses can do, in the order it works: the password in
// the ini the program reads (the user's own first, then the installed one), or the settings
// page, which sets the account anew as the server's administrator; a program that runs reads
// its ini only when it starts.
std::string LoginRefusedText(const std::string& user) {
    const Customs::CCustoms& ini = Customs::CCustoms::Instance();
    const std::string files = ini.SharedFileName().empty() ? ini.FileName()
                                                           : ini.FileName() + " (читается первым) или " +
                                                                 ini.SharedFileName() + " (правит root)";
    return "Сервер базы данных не принимает пользователя " + user +
           " с паролем из настроек этого рабочего места. Если пароль пользователя " + user +
           " сменили в настройках на другом рабочем месте, задайте его в настройках (База данных) этого и всех "
           "остальных рабочих мест: 1) Password в разделе [DB] файла " +
           files +
           "; 2) или в Настройки → База данных вместе с паролем администратора сервера: страница заново "
           "задаёт пользователя " +
           user + "; 3) запущенная программа берёт пароль из Torvel.ini при следующем запуске.";
}

CDatabase::CDatabase(const std::string& databaseName)
    : CTransactMgr(this), m_DatabaseName(ClientName(databaseName)), m_Database(std::make_unique<TIBDatabase>()) {
    m_Database->DatabaseName = databaseName;
    m_Database->SQLDialect = 3;
    m_Database->LoginPrompt = false;
}

CDatabase::~CDatabase() {
    if (m_Connected) {
        try {
            Disconnect();
        } catch (const std::exception& e) {
            Log::WriteToLog("[%s,%d]: Exception: %s", "CDatabase::~CDatabase", __LINE__,
                            Except::LogText(e.what()).c_str());
        }
    }
    m_Database.reset();
}

bool CDatabase::Connect() {
    if (!m_Connected || !m_Database->Connected()) {
        m_Database->Params.clear();
        m_Database->Params.push_back("USER_NAME=" + m_User);
        m_Database->Params.push_back("PASSWORD=" + m_Password);
        m_Database->Params.push_back(std::string("SQL_ROLE_NAME=") + SeatRole);
        m_Database->DatabaseName = m_DatabaseName;
        CConnectionPool& pool = CConnectionPool::Instance();
        // A login the server refused a moment ago gets the server's answer again at once.
        if (const std::exception_ptr refused = pool.KeptRefusal(m_User, m_Password)) std::rethrow_exception(refused);
        try {
            SystemHelper::CEndWait endWait("подключения к базе данных " + m_DatabaseName);
            m_Database->Open();
        } catch (const EIBError& e) {
            const Except::EHandledKind kind = Except::HandledKind(e);
            // A connection first opened during an outage puts its thread in it as well.
            if (kind == Except::EHandledKind::LinkLost) pool.ThreadMetOutage();
            if (kind == Except::EHandledKind::LoginRefused)
                pool.LoginRefused(m_User, m_Password, std::current_exception());
            throw;
        }
        m_Connected = true;
        // Whichever request opened the link again (a transaction's start as well as Reconnect)
        // ends this connection's outage, and the process's: the next one is an outage of its
        // own, said and logged anew.
        if (m_Outage.load() != 0) {
            m_Outage = 0;
            m_Refused = 0;
            Log::WriteToLog("DB Connection restore");
        }
        // A database of the seat's own (an export's new file) tells nothing of the seat's link.
        if (ClientName(pool.DatabaseName()) == m_DatabaseName) pool.LinkRestored();
    }
    return m_Connected;
}

void CDatabase::Disconnect() {
    if (m_Connected) {
        m_Connected = false;
        m_Database->Close();
    }
}

bool CDatabase::TestConnected() {
    return m_Database->TestConnected();
}

void CDatabase::Reconnect() {
    // Logged once until this connection is back, however many outages of the process it spans.
    if (m_Outage.exchange(CConnectionPool::Instance().ThreadMetOutage()) == 0)
        Log::WriteToLog("DB Connection lost. Try to reconnect... ");
    Disconnect();
    try {
        Connect();
    } catch (const EIBError& e) {
        if (Except::HandledKind(e) != Except::EHandledKind::LoginRefused) throw;
        // The server is back but no longer takes this seat's login (another seat set a new
        // password): the engine's words do not say what to do about it. Said and logged once
        // per outage; each later attempt raises the same words silently.
        const std::string text = LoginRefusedText(m_User);
        const bool first = m_Refused.exchange(m_Outage.load()) != m_Outage.load();
        CConnectionPool::Instance().ThreadLoginWasRefused();
        if (first) Log::WriteToLog("DB Connection refused: %s %s", text.c_str(), Except::LogText(e.what()).c_str());
        throw Except::EHandledError(text + "\r" + e.what(), Except::EHandledKind::LoginRefused);
    }
}

}  // namespace DB
