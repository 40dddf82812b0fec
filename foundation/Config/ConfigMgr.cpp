// The manager's observers, update bracket, active user and parameter cache. The ini-backed
// settings are in ConfigMgrIni.cpp, the parameter tables in ConfigMgrParams.cpp.
#include "foundation/Config/ConfigMgr.h"

#include "foundation/Config/ConfigObserver.h"
#include "foundation/Config/ParamText.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"

#include <exception>

namespace Config {

namespace {

// Five minutes as a TDateTime span.
constexpr double kCacheLifetime = 5.0 / 1440.0;

}  // namespace

CConfigMgr::CConfigMgr(Customs::CCustoms* customs) : m_Customs(customs), m_Clock(&Helper::Now) {}

CConfigMgr::~CConfigMgr() = default;

void CConfigMgr::AddObserver(IConfigObserver* observer) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Observers.push_back(observer);
}

void CConfigMgr::RemoveObserver(IConfigObserver* observer) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Observers.remove(observer);
}

void CConfigMgr::NotifyChanged() {
    SystemHelper::CCSGuard guard(m_Lock);
    if (m_Updating) return;
    // A copy: an observer may add or remove observers from inside its notice.
    const std::list<IConfigObserver*> observers = m_Observers;
    for (IConfigObserver* o : observers) o->OnConfigChanged();
    m_ChangePending = false;
}

void CConfigMgr::BeginUpdate() {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Updating = true;
    const std::list<IConfigObserver*> observers = m_Observers;
    for (IConfigObserver* o : observers) o->OnConfigBeginUpdate();
}

void CConfigMgr::EndUpdate() {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Updating = false;
    const std::list<IConfigObserver*> observers = m_Observers;
    for (IConfigObserver* o : observers) o->OnConfigEndUpdate();
    if (m_ChangePending) NotifyChanged();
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
