#pragma once
// DB::CConnectionPool: the process's connections, one per thread in mode 0. Callers take a
// DB::CConnectionPtr loan for each piece of work and let it go at the end of the scope.
#include "foundation/Singleton/Cells.h"
#include "foundation/Singleton/Singleton.h"
#include "foundation/SystemHelper/CriticalSection.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace DB {

class CDatabase;
class CConnectionPool;

// Move-only loan of a connection; copying transfers the connection and leaves the source empty.
class CConnectionPtr {
public:
    CConnectionPtr() = default;
    CConnectionPtr(CDatabase* connection, CConnectionPool* pool) : m_Connection(connection), m_Pool(pool) {}
    CConnectionPtr(CConnectionPtr& other) noexcept : m_Connection(other.m_Connection), m_Pool(other.m_Pool) {
        other.m_Connection = nullptr;
    }
    CConnectionPtr(CConnectionPtr&& other) noexcept : m_Connection(other.m_Connection), m_Pool(other.m_Pool) {
        other.m_Connection = nullptr;
    }
    CConnectionPtr& operator=(CConnectionPtr& other) noexcept { return Take(other); }
    CConnectionPtr& operator=(CConnectionPtr&& other) noexcept { return Take(other); }
    virtual ~CConnectionPtr();

    CDatabase* operator->() const { return m_Connection; }
    CDatabase& operator*() const { return *m_Connection; }
    CDatabase* get() const { return m_Connection; }
    explicit operator bool() const { return m_Connection != nullptr; }

private:
    CConnectionPtr& Take(CConnectionPtr& other) noexcept;
    void GiveBack() noexcept;

    CDatabase* m_Connection = nullptr;
    CConnectionPool* m_Pool = nullptr;
};

// Process-wide: every module of a process uses the executable's pool (cell DB::g_ConnectionPool).
class CConnectionPool : public zrx::SingletonHolder<CConnectionPool> {
public:
    CConnectionPool();
    ~CConnectionPool();
    CConnectionPool(const CConnectionPool&) = delete;
    CConnectionPool& operator=(const CConnectionPool&) = delete;

    void SetDatabaseName(const std::string& name);
    void SetLogin(const std::string& user, const std::string& password);
    void SetMode(int mode);
    void SetRestoreConnection(bool restore);
    // What connections opened or reconnected from now on use.
    std::string DatabaseName();
    std::pair<std::string, std::string> Login();  // user, password

    CConnectionPtr Connection();
    CConnectionPtr ThreadConnection();
    CConnectionPtr CreateConnection();
    void OpenConnection();
    void ReleaseConnection(CDatabase* connection);
    void CheckThreadConnections();
    void CloseThreadConnections(unsigned key);
    unsigned ThreadKey();
    // Tests: the calling thread acts under `key` instead of its own id (0: its own id again), so
    // that a new thread can be given an ended thread's id.
    static void SetThreadKeyForTests(unsigned key);

    // The outage the calling thread is in: from the first of its connections (its own or one
    // it borrows, in any module) that lost the link until any connection of the process (of
    // any thread) connects again; 0 while it has met none. The process is in one outage at a
    // time: threads that meet the lost link before the link is back are in the same one, and a
    // loss after it is a new one. Asks nothing of the server.
    unsigned ThreadOutage();
    // The outage in which the server refused the calling thread's login; 0 when it did not.
    unsigned ThreadLoginRefused();
    // What the connections tell of their links (DB::CDatabase): a connection of the calling
    // thread met a lost link (returns the process's outage, a new one when the link was up
    // until now), its login was refused, a connection of the process is up again.
    unsigned ThreadMetOutage();
    void ThreadLoginWasRefused();
    void LinkRestored();
    // True the first time the calling thread meets `record` in its outage, so that an error's
    // record is logged once per outage and kind; always true while the thread is in none.
    bool FirstInOutage(const std::string& record);
    // Called when an outage ends (LinkRestored, CloseAll), on the thread that ended it and
    // under the pool's lock: it must only post the news on. Empty: none.
    void SetRestoredNotice(std::function<void()> notice);

    // The server's refusal of a login, kept for the pause so that the seat's requests of that
    // time get it at once instead of asking the server again: Firebird holds every few refused
    // logins of one user back by seconds, whichever of the seat's requests (a command, a box,
    // the settings) the held one is. A new login (SetLogin, also with the same texts), another
    // database or CloseAll asks the server at once.
    void LoginRefused(const std::string& user, const std::string& password, std::exception_ptr error);
    // The kept refusal of that login within the pause; null when the server is to be asked.
    std::exception_ptr KeptRefusal(const std::string& user, const std::string& password);
    void SetRefusalPause(std::chrono::milliseconds pause);  // 60 s unless set
    // How much longer the refusal of the pool's login is kept: the server is asked again at the
    // first request after that. Nothing when none is kept (the next request asks).
    std::optional<std::chrono::milliseconds> RefusalLeft();
    // Tests: the clock the pause is measured by (null: the steady clock), so that a pause
    // passes without waiting it out.
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClockForTests(TClock clock);

    // Closes every connection (tests and programs that switch databases).
    void CloseAll();
    // The program's end: closes the calling thread's connections and those of ended threads;
    // a thread still running keeps its own (it may be inside a call on it). Returns how many
    // connections are left.
    size_t CloseAtEnd();
    // Connections the pool holds (own and parked), for diagnostics.
    size_t ConnectionCount();

private:
    // Ties a key to the thread that made it: a thread id can be reused by a new thread once the
    // old one ended, and the new thread must not get the old one's connections.
    void ClaimKey(unsigned key);
    bool IsKeyAlive(unsigned key, int* error) const;
    // The pause's clock.
    std::chrono::steady_clock::time_point Now() const;
    // A new connection of the pool's database and login, attached without the pool's lock.
    std::unique_ptr<CDatabase> Open();

    std::map<unsigned, std::list<CDatabase*>> m_Parked;
    std::string m_DatabaseName;
    std::string m_User;
    std::string m_Password;
    SystemHelper::CCriticalSection m_Lock;
    int m_Mode = 0;
    std::map<unsigned, CDatabase*> m_Own;
    bool m_RestoreConnection = true;
    std::map<unsigned, std::uint64_t> m_KeyOwners;  // key -> serial of the thread that holds it
    // The serials of the module that made the pool: every module has its own copy of the
    // pool's code, and serials of two copies differ for the same thread.
    std::uint64_t (*m_ThreadSerial)() = nullptr;
    unsigned m_Outages = 0;  // serial of the last outage
    unsigned m_Outage = 0;   // the process's current outage; 0 while the link is up
    std::map<unsigned, std::pair<unsigned, unsigned>> m_ThreadOutages;  // key -> outage met, refused
    std::set<std::tuple<unsigned, unsigned, std::string>> m_Recorded;    // outage, key, record logged
    std::function<void()> m_RestoredNotice;
    struct CRefusal {
        std::string User, Password;
        std::exception_ptr Error;
        std::chrono::steady_clock::time_point At;
    } m_Refusal;
    std::chrono::milliseconds m_RefusalPause{60000};
    TClock m_Clock;
};

}  // namespace DB
