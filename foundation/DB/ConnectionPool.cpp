#include "foundation/DB/ConnectionPool.h"

#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/Thread.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/ibx/IBError.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace DB {

namespace {

thread_local unsigned t_KeyForTests = 0;

// The embedded engine registers its own shutdown when the first attachment loads it, after the
// pool's destroy callback was registered, so at exit it would go down first and every later
// detach would fail. A handler registered after the first attachment runs before the engine's.
// Plain storage: usable at any point of the exit.
std::atomic<CConnectionPool*> g_PoolToDetach{nullptr};
std::atomic<bool> g_DetachHandlerSet{false};

void DetachAtExit() {
    if (CConnectionPool* pool = g_PoolToDetach.exchange(nullptr)) pool->CloseAll();
}

void DetachBeforeEngineExit(CConnectionPool* pool) {
    g_PoolToDetach.store(pool);
    if (!g_DetachHandlerSet.exchange(true)) std::atexit(&DetachAtExit);
}

// The calling thread took a connection from this module's pool code.
thread_local bool t_TookConnection = false;

// A worker's connections are detached by the worker itself as its body ends, not later by
// whichever thread next walks the pool (nor at the program's end, from the main thread).
void CloseConnectionsOfEndingThread() {
    if (!t_TookConnection) return;
    t_TookConnection = false;
    try {
        CConnectionPool& pool = CConnectionPool::Instance();
        const unsigned key = pool.ThreadKey();
        if (key != 0) pool.CloseThreadConnections(key);
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "CConnectionPool::CloseThreadConnections", Except::LogText(e.what()).c_str());
    }
}

const bool g_EndOfBodyStepSet = (Helper::CThread::SetEndOfBodyStep(&CloseConnectionsOfEndingThread), true);

std::uint64_t ThreadSerial() {
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t serial = next.fetch_add(1);
    return serial;
}

}  // namespace

CConnectionPtr::~CConnectionPtr() {
    GiveBack();
}

void CConnectionPtr::GiveBack() noexcept {
    if (!m_Connection) return;
    CDatabase* c = m_Connection;
    m_Connection = nullptr;
    try {
        if (m_Pool) m_Pool->ReleaseConnection(c);
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s,%d]: Exception %s", "CConnectionPtr::~CConnectionPtr", __LINE__,
                        Except::LogText(e.what()).c_str());
    } catch (...) {
        Log::WriteToLog("[%s,%d]: Exception %s", "CConnectionPtr::~CConnectionPtr", __LINE__, "unknown");
    }
}

CConnectionPtr& CConnectionPtr::Take(CConnectionPtr& other) noexcept {
    if (this == &other) return *this;
    GiveBack();
    m_Connection = other.m_Connection;
    m_Pool = other.m_Pool;
    other.m_Connection = nullptr;
    return *this;
}

CConnectionPool::CConnectionPool() : m_ThreadSerial(&ThreadSerial) {}

CConnectionPool::~CConnectionPool() {
    CConnectionPool* self = this;
    g_PoolToDetach.compare_exchange_strong(self, nullptr);
    CloseAll();
}

void CConnectionPool::CloseAll() {
    SystemHelper::CCSGuard guard(m_Lock);
    for (auto& [key, list] : m_Parked) {
        for (CDatabase* c : list) delete c;
    }
    m_Parked.clear();
    for (auto& [key, c] : m_Own) delete c;
    m_Own.clear();
    m_KeyOwners.clear();
    // The closed connections' outages end with them.
    m_Refusal = {};
    LinkRestored();
}

size_t CConnectionPool::CloseAtEnd() {
    SystemHelper::CCSGuard guard(m_Lock);
    CheckThreadConnections();
    CloseThreadConnections(ThreadKey());
    if (ThreadKey() == 0) {
        m_Refusal = {};
        LinkRestored();
    }
    return ConnectionCount();
}

size_t CConnectionPool::ConnectionCount() {
    SystemHelper::CCSGuard guard(m_Lock);
    size_t n = 0;
    for (const auto& [key, list] : m_Parked) n += list.size();
    for (const auto& [key, c] : m_Own) n += c ? 1 : 0;
    return n;
}

void CConnectionPool::SetDatabaseName(const std::string& name) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_DatabaseName = name;
    m_Refusal = {};
}

void CConnectionPool::SetLogin(const std::string& user, const std::string& password) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_User = user;
    m_Password = password;
    m_Refusal = {};
}

std::string CConnectionPool::DatabaseName() {
    SystemHelper::CCSGuard guard(m_Lock);
    return m_DatabaseName;
}

std::pair<std::string, std::string> CConnectionPool::Login() {
    SystemHelper::CCSGuard guard(m_Lock);
    return {m_User, m_Password};
}

void CConnectionPool::SetMode(int mode) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Mode = mode;
}

void CConnectionPool::SetRestoreConnection(bool restore) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_RestoreConnection = restore;
}

unsigned CConnectionPool::ThreadKey() {
    SystemHelper::CCSGuard guard(m_Lock);
    if (m_Mode & 2) return 0;
    return t_KeyForTests ? t_KeyForTests : static_cast<unsigned>(::gettid());
}

void CConnectionPool::SetThreadKeyForTests(unsigned key) {
    t_KeyForTests = key;
}

CConnectionPtr CConnectionPool::Connection() {
    bool restore;
    int mode;
    std::string user, password;
    {
        SystemHelper::CCSGuard guard(m_Lock);
        restore = m_RestoreConnection;
        mode = m_Mode;
        user = m_User;
        password = m_Password;
    }
    CConnectionPtr loan = (mode & 1) ? CreateConnection() : ThreadConnection();
    // A login changed meanwhile (the settings dialog) is the one every later reconnect uses; a
    // connection is set only by the thread it belongs to.
    loan->SetUser(user);
    loan->SetPassword(password);
    if (restore && !loan->TestConnected()) loan->Reconnect();
    return loan;
}

unsigned CConnectionPool::ThreadOutage() {
    SystemHelper::CCSGuard guard(m_Lock);
    const auto it = m_ThreadOutages.find(ThreadKey());
    return it != m_ThreadOutages.end() ? it->second.first : 0;
}

unsigned CConnectionPool::ThreadLoginRefused() {
    SystemHelper::CCSGuard guard(m_Lock);
    const auto it = m_ThreadOutages.find(ThreadKey());
    return it != m_ThreadOutages.end() ? it->second.second : 0;
}

unsigned CConnectionPool::ThreadMetOutage() {
    SystemHelper::CCSGuard guard(m_Lock);
    if (m_Outage == 0) {
        if (++m_Outages == 0) ++m_Outages;
        m_Outage = m_Outages;
    }
    auto& state = m_ThreadOutages[ThreadKey()];
    if (state.first != m_Outage) state = {m_Outage, 0};
    return m_Outage;
}

void CConnectionPool::ThreadLoginWasRefused() {
    SystemHelper::CCSGuard guard(m_Lock);
    auto& state = m_ThreadOutages[ThreadKey()];
    state.second = state.first;
}

void CConnectionPool::LinkRestored() {
    SystemHelper::CCSGuard guard(m_Lock);
    // The seat's link is back whichever thread found it: every thread's outage ends with it,
    // so a loss met after this is a new outage, said anew, even by a thread that met the last
    // one and has not connected since.
    m_ThreadOutages.clear();
    m_Recorded.clear();
    if (std::exchange(m_Outage, 0) != 0 && m_RestoredNotice) m_RestoredNotice();
}

bool CConnectionPool::FirstInOutage(const std::string& record) {
    SystemHelper::CCSGuard guard(m_Lock);
    const unsigned key = ThreadKey();
    const auto it = m_ThreadOutages.find(key);
    if (it == m_ThreadOutages.end() || it->second.first == 0) return true;
    return m_Recorded.emplace(it->second.first, key, record).second;
}

void CConnectionPool::SetRestoredNotice(std::function<void()> notice) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_RestoredNotice = std::move(notice);
}

void CConnectionPool::LoginRefused(const std::string& user, const std::string& password, std::exception_ptr error) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Refusal = {user, password, std::move(error), Now()};
}

std::exception_ptr CConnectionPool::KeptRefusal(const std::string& user, const std::string& password) {
    SystemHelper::CCSGuard guard(m_Lock);
    if (!m_Refusal.Error || m_Refusal.User != user || m_Refusal.Password != password) return nullptr;
    if (Now() - m_Refusal.At >= m_RefusalPause) return nullptr;
    return m_Refusal.Error;
}

std::optional<std::chrono::milliseconds> CConnectionPool::RefusalLeft() {
    SystemHelper::CCSGuard guard(m_Lock);
    if (!KeptRefusal(m_User, m_Password)) return std::nullopt;
    return std::chrono::ceil<std::chrono::milliseconds>(m_Refusal.At + m_RefusalPause - Now());
}

void CConnectionPool::SetClockForTests(TClock clock) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Clock = std::move(clock);
}

std::chrono::steady_clock::time_point CConnectionPool::Now() const {
    return m_Clock ? m_Clock() : std::chrono::steady_clock::now();
}

void CConnectionPool::SetRefusalPause(std::chrono::milliseconds pause) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_RefusalPause = pause;
}

void CConnectionPool::ClaimKey(unsigned key) {
    if (key == 0) return;
    const std::uint64_t serial = m_ThreadSerial();
    auto it = m_KeyOwners.find(key);
    if (it != m_KeyOwners.end() && it->second != serial) {
        Log::WriteToLog("[%s]: Detecting closed thread (%d). Close connections...", "CConnectionPool::ClaimKey",
                        static_cast<int>(key));
        CloseThreadConnections(key);
    }
    m_KeyOwners[key] = serial;
}

// A new connection attaches outside the pool's lock: an attach may take seconds (a server that
// holds refused logins back, a link that times out), and every other thread of the seat asks the
// pool for its own connection meanwhile.
CConnectionPtr CConnectionPool::ThreadConnection() {
    const unsigned key = ThreadKey();
    {
        SystemHelper::CCSGuard guard(m_Lock);
        ClaimKey(key);
        t_TookConnection = true;
        if (CDatabase* own = m_Own[key]) return CConnectionPtr(own, this);
    }
    CConnectionPtr loan = CreateConnection();
    SystemHelper::CCSGuard guard(m_Lock);
    // Threads that share a key (mode 2) may have made one meanwhile: the later one is parked.
    CDatabase*& own = m_Own[key];
    if (own) return CConnectionPtr(own, this);
    own = loan.get();
    return loan;
}

CConnectionPtr CConnectionPool::CreateConnection() {
    const unsigned key = ThreadKey();
    {
        SystemHelper::CCSGuard guard(m_Lock);
        ClaimKey(key);
        t_TookConnection = true;
        auto& list = m_Parked[key];
        if (!list.empty()) {
            CDatabase* c = list.front();
            list.pop_front();
            return CConnectionPtr(c, this);
        }
    }
    return CConnectionPtr(Open().release(), this);
}

void CConnectionPool::OpenConnection() {
    std::unique_ptr<CDatabase> db = Open();
    SystemHelper::CCSGuard guard(m_Lock);
    m_Parked[ThreadKey()].push_back(db.release());
}

std::unique_ptr<CDatabase> CConnectionPool::Open() {
    // The attaching thread, and the engine's threads it starts, never take a quit signal.
    SystemHelper::KeepQuitSignalsOff();
    for (;;) {
        std::string name, user, password;
        {
            SystemHelper::CCSGuard guard(m_Lock);
            name = m_DatabaseName;
            user = m_User;
            password = m_Password;
        }
        auto db = std::make_unique<CDatabase>(name);
        db->SetPassword(password);
        db->SetUser(user);
        try {
            db->Connect();
        } catch (const EIBInterBaseError& e) {
            db.reset();
            // A refused login says what to do about it, as a refused reconnect does: the engine's
            // words are no part of what the operator reads.
            if (Except::HandledKind(e) == Except::EHandledKind::LoginRefused)
                Except::RaiseHandledError(LoginRefusedText(user), e.Message(), e.IBErrorCode(),
                                          Except::EHandledKind::LoginRefused);
            const Except::CException record(std::string("Ошибка при создании соединения: ") + e.Message(),
                                            e.Message(), e.IBErrorCode());
            throw EConnectError(record.Message(), e);
        }
        SystemHelper::CCSGuard guard(m_Lock);
        // Another database or login set during the attach: the connection is of neither.
        if (name != m_DatabaseName || user != m_User || password != m_Password) continue;
        DetachBeforeEngineExit(this);
        CheckThreadConnections();
        return db;
    }
}

void CConnectionPool::ReleaseConnection(CDatabase* connection) {
    SystemHelper::CCSGuard guard(m_Lock);
    const unsigned key = ThreadKey();
    auto own = m_Own.find(key);
    if (own == m_Own.end() || own->second != connection) m_Parked[key].push_back(connection);
    CheckThreadConnections();
}

bool CConnectionPool::IsKeyAlive(unsigned key, int* error) const {
    const std::string path = "/proc/self/task/" + std::to_string(key);
    if (::access(path.c_str(), F_OK) == 0) return true;
    *error = errno;
    return false;
}

void CConnectionPool::CheckThreadConnections() {
    SystemHelper::CCSGuard guard(m_Lock);
    // Closing a key changes the map under the walk: each close starts the walk again.
    auto closeEnded = [this](const auto& connections, bool own) {
        for (bool again = true; again;) {
            again = false;
            for (const auto& [key, unused] : connections) {
                if (key == 0) break;
                int error = 0;
                if (IsKeyAlive(key, &error)) continue;
                Log::WriteToLog(own ? "[%s]: Detecting closed nested thread (%d). Close connections..."
                                    : "[%s]: Detecting closed thread (%d). Close connections...",
                                "CConnectionPool::CheckThreadConnections", error);
                CloseThreadConnections(key);
                again = true;
                break;
            }
        }
    };
    closeEnded(m_Parked, false);
    closeEnded(m_Own, true);
}

void CConnectionPool::CloseThreadConnections(unsigned key) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_ThreadOutages.erase(key);
    auto parked = m_Parked.find(key);
    if (parked != m_Parked.end()) {
        std::list<CDatabase*> list;
        list.swap(parked->second);
        m_Parked.erase(parked);
        for (CDatabase* c : list) delete c;
    }
    auto own = m_Own.find(key);
    if (own != m_Own.end()) {
        CDatabase* c = own->second;
        m_Own.erase(own);
        delete c;
    }
    m_KeyOwners.erase(key);
}

}  // namespace DB
