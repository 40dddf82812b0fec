#pragma once
// DB::CDatabase: one connection to the database and, through its base, the manager of that
// connection's transactions. Obtained from DB::CConnectionPool, never kept by callers.
#include "foundation/DB/TransactMgr.h"

#include <atomic>
#include <memory>
#include <string>

namespace DB {

class CDatabase : public CTransactMgr {
public:
    explicit CDatabase(const std::string& databaseName);
    virtual ~CDatabase();

    // Connects when not connected; raises the client's error when it cannot.
    bool Connect();
    void Disconnect();
    bool IsConnected() const { return m_Connected; }
    // Link test: false when the handle is closed or a round trip to the server fails.
    bool TestConnected();
    // Closes a lost link and opens it again. An outage is logged once, when it is first met,
    // and its end once, when the link is back (by this call or by the next request's Connect);
    // meanwhile the client's error of each failed attempt goes to the caller, and the
    // connection stays closed for the next request.
    void Reconnect();
    // The process-wide serial of the outage this connection is in; 0 while its link is up.
    unsigned Outage() const { return m_Outage.load(); }
    // The outage in which the server, back again, refused this connection's login; 0 when not.
    unsigned LoginRefused() const { return m_Refused.load(); }

    void SetUser(const std::string& user) { m_User = user; }
    void SetPassword(const std::string& password) { m_Password = password; }

    TIBDatabase* Database() const { return m_Database.get(); }
    const std::string& DatabaseName() const { return m_DatabaseName; }

private:
    std::string m_DatabaseName;
    std::string m_User;
    std::string m_Password;
    bool m_Connected = false;
    std::atomic<unsigned> m_Outage{0};
    std::atomic<unsigned> m_Refused{0};
    std::unique_ptr<TIBDatabase> m_Database;
};

}  // namespace DB
