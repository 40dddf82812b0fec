#pragma once
// Config::CConfigMgr: the one entry point to settings. Ini-backed values are read from and
// written to the local ini file on every call (no copy is kept); car and user parameters live
// in the tables CarParams and UserParams and pass through a five-minute cache that is off until
// someone switches it on. Observers hear of every change, once per update bracket.
//
// Thread-safe. Observers are called on the changing thread after the manager's lock is
// released; RemoveObserver waits for the rounds of other threads under way, so an observer
// called off its own thread must not wait for the thread that removes it.
#include "foundation/Config/BackupParams.h"
#include "foundation/Config/StorableParams.h"
#include "foundation/Singleton/Cells.h"
#include "foundation/Singleton/Singleton.h"
#include "platform/system/DateTime.h"
#include "foundation/SystemHelper/CriticalSection.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Customs {
class CCustoms;
struct CDBCustoms;
}  // namespace Customs

namespace Config {

class IConfigObserver;

// The process's manager: CConfigMgr::Instance(), one object per process shared by every module
// through the exported cell Config::g_ConfigMgr.
class CConfigMgr : public zrx::SingletonHolder<CConfigMgr> {
public:
    // UserId of a car value that holds for all users.
    static constexpr int AllUsersId = -1;

    // Programs use Instance(); tests make their own. `customs` (not owned) is the ini layer to
    // use; null means the module's own.
    explicit CConfigMgr(Customs::CCustoms* customs = nullptr);
    ~CConfigMgr();
    CConfigMgr(const CConfigMgr&) = delete;
    CConfigMgr& operator=(const CConfigMgr&) = delete;

    // --- observers and the update bracket ---
    void AddObserver(IConfigObserver* observer);     // no duplicate check
    void RemoveObserver(IConfigObserver* observer);  // removes every occurrence
    void NotifyChanged();
    // The bracket is one flag, not a counter: the first EndUpdate closes it. Prefer
    // CConfigUpdateGuard, which closes it also when a save fails.
    void BeginUpdate();
    void EndUpdate();

    void SetActiveUserId(int userId);
    int ActiveUserId();

    // --- ini-backed settings ---
    Customs::CDBCustoms DBCustoms();
    void SetDBCustoms(const Customs::CDBCustoms& customs);  // notifies
    int ViewDays();                                         // "History"/"ViewDaies", 40
    void SetViewDays(int days);                             // notifies
    int RefreshPeriod();                                    // "Refresh"/"RefreshPeriod", 0
    void SetRefreshPeriod(int seconds);                     // notifies
    int LastChangesValidTime();                             // "Refresh"/"LastChangesValidTime", 250
    int AutoUpdateClient();                                 // "Refresh"/"AutoUpdateClient", 5
    std::string ReportDir();                                // "Reports"/"ReportDir", "Reports"
    CBackupParams BackupParams();
    void SetBackupParams(const CBackupParams& params);  // does not notify

    // --- car parameters (table CarParams) ---
    // The user's own value, else the all-users value, else `def`.
    std::string CarParam(int carId, int paramIdx, const std::string& def, int userId);
    // Writes unless the value this user sees already equals `value`; notifies when it writes.
    void SetCarParam(int carId, int paramIdx, const std::string& value, int userId);
    // Deletes the index's rows of every user; notifies.
    void ClearCarParam(int carId, int paramIdx);
    // The all-users values of [base, base + 100), keys relative to base; base -1 = every index
    // with absolute keys.
    CStoredParams CarParams(int carId, int base);
    // Makes the all-users values of the range equal to `newParams`: all-users values whose key
    // `oldParams` (or, when null, the stored range) has and `newParams` lacks are deleted;
    // per-user values are left alone.
    void SetCarParams(int carId, int base, const CStoredParams& newParams, const CStoredParams* oldParams);
    bool CarParamAsBool(int carId, int paramIdx, bool def, int userId);
    void SetCarParamAsBool(int carId, int paramIdx, bool value, int userId);
    bool IsStationary(int carId);  // index 15
    void SetStationary(int carId, bool value);
    double MaxSpeed(int carId);  // index 12, 180 km/h by default
    void SetMaxSpeed(int carId, const double& speed);
    int CarMapId(int carId, int userId);  // index 13; user 0 = the active user
    void SetCarMapId(int carId, int mapId, int userId);
    static std::string ToStr(const double& value);  // "%f"

    // --- user parameters (table UserParams) ---
    CStoredParams UserParams(int userId, int base);
    void SetUserParam(int userId, int paramIdx, const std::string& value);  // always writes
    // Writes the entries of `newParams` that `oldParams` lacks or holds with another text (all
    // when null); then notifies once more.
    void SetUserParams(int userId, int base, const CStoredParams& newParams, const CStoredParams* oldParams);
    void SaveUserParams(int userId, int base, const CStorableParams& params, const CStorableParams* previous);

    // --- the parameter cache ---
    void SetCacheEnabled(bool enabled);
    // Replaces the clock of the cache's time stamps (local time); tests use it.
    void SetClock(std::function<System::TDateTime()> clock);

    bool FindCarParamInCache(int carId, int userId, int paramIdx, std::string& value, bool& present);
    void StoreCarParamInCache(int carId, int userId, int paramIdx, const std::string& value, bool wholeRange);
    bool FindCarParamsInCache(int carId, int userId, int base, CStoredParams& params);
    bool FindUserParamsInCache(int userId, int base, CStoredParams& params);
    void StoreUserParamInCache(int userId, int paramIdx, const std::string& value);
    // Drops every cached value of the car (of every user), so that the next read goes to the
    // database: after a rollback of values written through the manager.
    void ForgetCarParams(int carId);

private:
    struct CRounds;
    class CRound;
    struct CacheEntry {
        std::string value;
        System::TDateTime stored;
        bool present = true;  // false: the database had no row, the caller's default applies
    };
    using EntryMap = std::map<int, CacheEntry>;

    Customs::CCustoms& Ini();
    bool IsFresh(const CacheEntry& entry, System::TDateTime now) const;
    void MarkChanged();
    void StoreAbsentCarParamInCache(int carId, int userId, int paramIdx);
    void MarkUserRangeLoaded(int userId, int base);
    void DropCarParamFromCache(int carId, int paramIdx, bool everyCar);
    void DeleteCarParamRows(int carId, int paramIdx, bool allUsersRowOnly);
    static int RangeBase(int paramIdx);

    bool m_Updating = false;
    bool m_ChangePending = false;
    std::list<IConfigObserver*> m_Observers;
    int m_ActiveUser = 0;
    std::map<int, EntryMap> m_UserCache;                           // user -> index
    std::map<int, std::map<int, EntryMap>> m_CarCache;             // car -> user -> index
    std::map<int, std::map<int, std::set<int>>> m_LoadedRanges;    // car -> user -> bases
    std::map<int, std::map<int, System::TDateTime>> m_UserRanges;  // user -> base -> read moment
    SystemHelper::CCriticalSection m_Lock;
    std::unique_ptr<CRounds> m_Rounds;
    bool m_CachingOn = false;
    Customs::CCustoms* m_Customs;
    std::function<System::TDateTime()> m_Clock;
};

// Opens the manager's update bracket and always closes it, also when the work inside fails, so
// that the change notices gathered so far still reach the observers.
class CConfigUpdateGuard {
public:
    explicit CConfigUpdateGuard(CConfigMgr& mgr) : m_Mgr(&mgr) { m_Mgr->BeginUpdate(); }
    ~CConfigUpdateGuard();
    CConfigUpdateGuard(const CConfigUpdateGuard&) = delete;
    CConfigUpdateGuard& operator=(const CConfigUpdateGuard&) = delete;

private:
    CConfigMgr* m_Mgr;
};

}  // namespace Config
