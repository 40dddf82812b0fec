// The manager's observers, update bracket, active user and parameter cache. The ini-backed
// settings are in ConfigMgrIni.cpp, the parameter tables in ConfigMgrParams.cpp.
#include "foundation/Config/ConfigMgr.h"

#include "foundation/Config/ConfigObserver.h"
#include "foundation/Config/ParamText.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace Config {

namespace {

// Five minutes as a TDateTime span.
constexpr double kCacheLifetime = 5.0 / 1440.0;

}  // namespace

// Rounds of notices under way, by thread: RemoveObserver waits for those of other threads, so
// that an observer is never called once its removal has returned.
struct CConfigMgr::CRounds {
    std::mutex Lock;
    std::condition_variable Ended;
    std::multiset<unsigned long> Threads;

    bool OthersRunning(unsigned long self) const { return Threads.size() != Threads.count(self); }
};

// One round of notices: registered while the manager's lock is held (with the snapshot of
// the observers it calls), ended when its calls are done or one of them threw.
class CConfigMgr::CRound {
public:
    CRound(CRounds& rounds, std::list<IConfigObserver*> observers)
        : m_Rounds(rounds), m_Observers(std::move(observers)), m_Thread(SystemHelper::CurrentThreadId()) {
        std::lock_guard<std::mutex> lock(m_Rounds.Lock);
        m_Rounds.Threads.insert(m_Thread);
    }
    ~CRound() {
        {
            std::lock_guard<std::mutex> lock(m_Rounds.Lock);
            m_Rounds.Threads.erase(m_Rounds.Threads.find(m_Thread));
        }
        m_Rounds.Ended.notify_all();
    }
    CRound(const CRound&) = delete;
    CRound& operator=(const CRound&) = delete;

    void Call(void (IConfigObserver::*notice)()) {
        for (IConfigObserver* o : m_Observers) (o->*notice)();
    }

private:
    CRounds& m_Rounds;
    const std::list<IConfigObserver*> m_Observers;
    const unsigned long m_Thread;
};

CConfigMgr::CConfigMgr(Customs::CCustoms* customs)
    : m_Rounds(std::make_unique<CRounds>()), m_Customs(customs), m_Clock(&Helper::Now) {}

CConfigMgr::~CConfigMgr() = default;

void CConfigMgr::AddObserver(IConfigObserver* observer) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Observers.push_back(observer);
}

void CConfigMgr::RemoveObserver(IConfigObserver* observer) {
    {
        SystemHelper::CCSGuard guard(m_Lock);
        m_Observers.remove(observer);
    }
    // A round of another thread may still hold the observer in its snapshot. A round of this
    // thread is the caller's own (an observer leaving inside its notice).
    const unsigned long self = SystemHelper::CurrentThreadId();
    std::unique_lock<std::mutex> lock(m_Rounds->Lock);
    m_Rounds->Ended.wait(lock, [&] { return !m_Rounds->OthersRunning(self); });
}

// Observers are called after the lock is released: the document's answer reads the database
// (and lets the window's events run), and a worker that holds a transaction must not wait for
// that to read a parameter. A snapshot is called: observers may add or remove observers.
void CConfigMgr::NotifyChanged() {
    std::optional<CRound> round;
    {
        SystemHelper::CCSGuard guard(m_Lock);
        if (m_Updating) return;
        m_ChangePending = false;
        round.emplace(*m_Rounds, m_Observers);
    }
    round->Call(&IConfigObserver::OnConfigChanged);
}

void CConfigMgr::BeginUpdate() {
    std::optional<CRound> round;
    {
        SystemHelper::CCSGuard guard(m_Lock);
        m_Updating = true;
        round.emplace(*m_Rounds, m_Observers);
    }
    round->Call(&IConfigObserver::OnConfigBeginUpdate);
}

void CConfigMgr::EndUpdate() {
    {
        std::optional<CRound> round;
        {
            SystemHelper::CCSGuard guard(m_Lock);
            m_Updating = false;
            round.emplace(*m_Rounds, m_Observers);
        }
        round->Call(&IConfigObserver::OnConfigEndUpdate);
    }
    bool pending = false;
    {
        SystemHelper::CCSGuard guard(m_Lock);
        pending = m_ChangePending;
    }
    if (pending) NotifyChanged();
}

void CConfigMgr::MarkChanged() {
    {
        SystemHelper::CCSGuard guard(m_Lock);
        m_ChangePending = true;
    }
    NotifyChanged();
}

void CConfigMgr::SetActiveUserId(int userId) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_ActiveUser = userId;
}

int CConfigMgr::ActiveUserId() {
    SystemHelper::CCSGuard guard(m_Lock);
    return m_ActiveUser;
}

std::string CConfigMgr::ToStr(const double& value) {
    return FloatToStr(value);
}

// --- cache ---

void CConfigMgr::SetCacheEnabled(bool enabled) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_CachingOn = enabled;
}

void CConfigMgr::SetClock(std::function<System::TDateTime()> clock) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Clock = clock ? std::move(clock) : std::function<System::TDateTime()>(&Helper::Now);
}

bool CConfigMgr::IsFresh(const CacheEntry& entry, System::TDateTime now) const {
    return static_cast<double>(now) - static_cast<double>(entry.stored) <= kCacheLifetime;
}

int CConfigMgr::RangeBase(int paramIdx) {
    return paramIdx / 100 * 100;
}

bool CConfigMgr::FindCarParamInCache(int carId, int userId, int paramIdx, std::string& value, bool& present) {
    SystemHelper::CCSGuard guard(m_Lock);
    if (!m_CachingOn) return false;
    const auto car = m_CarCache.find(carId);
    if (car == m_CarCache.end()) return false;
    const auto user = car->second.find(userId);
    if (user == car->second.end()) return false;
    const auto entry = user->second.find(paramIdx);
    if (entry == user->second.end() || !IsFresh(entry->second, m_Clock())) return false;
    value = entry->second.value;
    present = entry->second.present;
    return true;
}

void CConfigMgr::StoreCarParamInCache(int carId, int userId, int paramIdx, const std::string& value, bool wholeRange) {
    SystemHelper::CCSGuard guard(m_Lock);
    if (!m_CachingOn) return;
    m_CarCache[carId][userId][paramIdx] = CacheEntry{value, m_Clock(), true};
    if (wholeRange) m_LoadedRanges[carId][userId].insert(RangeBase(paramIdx));
}

void CConfigMgr::StoreAbsentCarParamInCache(int carId, int userId, int paramIdx) {
    SystemHelper::CCSGuard guard(m_Lock);
    if (!m_CachingOn) return;
    m_CarCache[carId][userId][paramIdx] = CacheEntry{std::string(), m_Clock(), false};
}

bool CConfigMgr::FindCarParamsInCache(int carId, int userId, int base, CStoredParams& params) {
    SystemHelper::CCSGuard guard(m_Lock);
    if (!m_CachingOn) return false;
    const auto carRanges = m_LoadedRanges.find(carId);
    if (carRanges == m_LoadedRanges.end()) return false;
    const auto userRanges = carRanges->second.find(userId);
    if (userRanges == carRanges->second.end() || !userRanges->second.count(base)) return false;
    const auto car = m_CarCache.find(carId);
    if (car == m_CarCache.end()) return false;
    const auto user = car->second.find(userId);
    if (user == car->second.end()) return false;
    const System::TDateTime now = m_Clock();
    CStoredParams found;
    for (auto it = user->second.lower_bound(base); it != user->second.end() && it->first < base + 100; ++it) {
        if (!IsFresh(it->second, now)) return false;
        if (it->second.present) found[it->first - base] = it->second.value;
    }
    if (found.empty()) return false;
    params = std::move(found);
    return true;
}

bool CConfigMgr::FindUserParamsInCache(int userId, int base, CStoredParams& params) {
    SystemHelper::CCSGuard guard(m_Lock);
    if (!m_CachingOn) return false;
    // Only a range read whole answers from memory: single values written since would
    // otherwise stand for the whole range and the others would read as defaults.
    const auto ranges = m_UserRanges.find(userId);
    if (ranges == m_UserRanges.end()) return false;
    const auto range = ranges->second.find(base);
    const System::TDateTime now = m_Clock();
    if (range == ranges->second.end() || !IsFresh(CacheEntry{{}, range->second, true}, now)) return false;
    CStoredParams found;
    const auto user = m_UserCache.find(userId);
    if (user != m_UserCache.end()) {
        for (auto it = user->second.lower_bound(base); it != user->second.end() && it->first < base + 100; ++it) {
            if (!IsFresh(it->second, now)) return false;
            found[it->first - base] = it->second.value;
        }
    }
    params = std::move(found);
    return true;
}

void CConfigMgr::StoreUserParamInCache(int userId, int paramIdx, const std::string& value) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_UserCache[userId][paramIdx] = CacheEntry{value, m_Clock(), true};
}

void CConfigMgr::MarkUserRangeLoaded(int userId, int base) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_UserRanges[userId][base] = m_Clock();
}

void CConfigMgr::DropCarParamFromCache(int carId, int paramIdx, bool everyCar) {
    SystemHelper::CCSGuard guard(m_Lock);
    if (!m_CachingOn) return;
    for (auto& [car, users] : m_CarCache) {
        if (!everyCar && car != carId) continue;
        for (auto& [user, entries] : users) entries.erase(paramIdx);
    }
}

void CConfigMgr::ForgetCarParams(int carId) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_CarCache.erase(carId);
    m_LoadedRanges.erase(carId);
}

CConfigUpdateGuard::~CConfigUpdateGuard() {
    try {
        m_Mgr->EndUpdate();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s,%d]: Exception %s", "CConfigUpdateGuard::~CConfigUpdateGuard", __LINE__,
                        Except::LogText(e.what()).c_str());
    }
}

}  // namespace Config
