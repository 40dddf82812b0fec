/*
 * Tells whether a kind's version generator moved by comparing a snapshot shared by the kinds with
 * the value last reported for that kind. IsChanged decides whether the snapshot is fresh enough
 * and otherwise has Refresh replace it with one query. The validity period comes from a
 * process-wide source behind a mutex or, without one, from the configuration.
 */
#include "foundation/DB/LastChangesCache.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"

#include <chrono>
#include <mutex>

namespace DB {

namespace {

std::mutex g_SourceMutex;
std::function<int()> g_ValidTimeSource;

// The source runs with the mutex held, so it cannot be replaced in mid-call and must not call
// SetValidTimeSource itself.
int ValidTime() {
    {
        std::lock_guard<std::mutex> lock(g_SourceMutex);
        if (g_ValidTimeSource) return g_ValidTimeSource();
    }
    return Config::CConfigMgr::Instance().LastChangesValidTime();
}

// Days as a double, on a steady clock: only differences are compared.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count() / 86400.0;
}

// A gen_id step of 0 reads a generator without advancing it, and rdb$database holds a single row.
const char* const kSql =
    " select gen_id( GEN_CARS_TABLE_DATA_VERSION, 0 ) as CarsVersion, "
    " gen_id( GEN_SESSIONS_TABLE_DATA_VERSION, 0 ) as SessionsVersion, "
    " gen_id( GEN_STATE_DATA_VERSION, 0 ) as StateVersion, "
    " gen_id( GEN_REPORTS_TABLE_DATA_VERSION, 0 ) as ReportsVersion, "
    " gen_id( GEN_GPSMAPS_TABLE_DATA_VERSION, 0 ) as GPSMapsVersion "
    " from rdb$database ";

const char* const kFailed = "Ошибка при получении таблицы последних изменений";

}  // namespace

CLastChangesCache::CLastChangesCache() = default;
CLastChangesCache::~CLastChangesCache() = default;

void CLastChangesCache::SetValidTimeSource(std::function<int()> source) {
    std::lock_guard<std::mutex> lock(g_SourceMutex);
    g_ValidTimeSource = std::move(source);
}

void CLastChangesCache::Refresh() {
    const double now = Now();
    try {
        CConnectionPtr connection = CConnectionPool::Instance().Connection();
        CTransactionPtr transaction = connection->ReadTransaction(false);
        std::map<int, int> current;
        {
            TIBSQL q(transaction->IBTransaction());
            q.SetSQL(kSql);
            q.ExecQuery();
            const char* columns[] = {"CarsVersion", "SessionsVersion", "StateVersion", "ReportsVersion",
                                     "GPSMapsVersion"};
            // The column order must follow EKind: kind 2 takes columns[1], SessionsVersion.
            for (int kind = 1; kind <= 5; ++kind) {
                current[kind] = static_cast<int>(q.FieldByName(columns[kind - 1]).AsInt64());
            }
        }
        transaction->Commit();
        ++m_QueryCount;
        // Replaced only after the commit, so a failed read leaves the old snapshot and its time in
        // place.
        m_Current = std::move(current);
        m_LastRefresh = now;
    } catch (const EIBError& e) {
        // An outage is asked about on every tick of its owner: its record is written when it
        // begins (or turns into another kind), not once a tick.
        const Except::EHandledKind kind = Except::HandledKind(e);
        if (kind != Except::EHandledKind::None && kind == m_FailingKind)
            throw Except::EHandledError(std::string(kFailed) + "\r" + e.Message(), kind);
        m_FailingKind = kind;
        Except::RaiseError(kFailed, e.Message(), e.IBErrorCode());
    }
    if (m_FailingKind != Except::EHandledKind::None)
        Log::WriteToLog("[%s]: Таблица последних изменений снова получена", "CLastChangesCache::Refresh");
    m_FailingKind = Except::EHandledKind::None;
}

bool CLastChangesCache::IsChanged(int kind) {
    const double now = Now();
    auto changed = m_Changed.find(kind);
    const bool lastAnswer = changed != m_Changed.end() && changed->second;
    // A refresh that throws leaves this kind's record untouched, so a pending change is still
    // reported later.
    if (lastAnswer || (now - m_LastRefresh) * 86400000.0 > ValidTime() || m_LastRefresh == 0.0) Refresh();
    // A kind's first question answers true. Later, with 7 seen and 8 read, the answer is true and
    // 8 becomes the seen value; the next question reads again and, still finding 8, answers false.
    const bool answer = !m_Seen[kind] || m_Current[kind] != m_Previous[kind];
    m_Changed[kind] = answer;
    m_Seen[kind] = true;
    m_Previous[kind] = m_Current[kind];
    return answer;
}

}  // namespace DB
