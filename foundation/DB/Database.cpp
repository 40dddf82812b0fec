#include "foundation/DB/Database.h"

#include "foundation/DB/SeatAccount.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBDatabase.h"

namespace DB {

namespace {

std::atomic<unsigned> g_Outages{0};

// Server name, a colon and the path; an empty server name means the embedded engine.
std::string ClientName(const std::string& name) { return !name.empty() && name[0] == ':' ? name.substr(1) : name; }

}  // namespace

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
            Log::WriteToLog("[%s,%d]: Exception: %s", "CDatabase::~CDatabase", __LINE__, e.what());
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
        m_Database->Open();
        m_Connected = true;
    }
    return m_Connected;
}

void CDatabase::Disconnect() {
    if (m_Connected) {
        m_Connected = false;
        m_Database->Close();
    }
}

bool CDatabase::TestConnected() { return m_Database->TestConnected(); }

void CDatabase::Reconnect() {
    if (m_Outage.load() == 0) {
        unsigned serial = ++g_Outages;
        if (serial == 0) serial = ++g_Outages;
        m_Outage = serial;
        Log::WriteToLog("DB Connection lost. Try to reconnect... ");
    }
    Disconnect();
    if (Connect()) {
        m_Outage = 0;
        Log::WriteToLog("DB Connection restore");
    }
}

}  // namespace DB
