// Car and user parameters in the tables CarParams and UserParams, through the cache.
#include "foundation/Config/ConfigMgr.h"

#include "foundation/Config/ParamText.h"
#include "foundation/DB/DBFrame.h"
#include "platform/ibx/IBQuery.h"

namespace Config {

namespace {

// Stored texts are cut to this many characters (code points).
constexpr std::size_t kMaxValueChars = 256;

// Absolute ParamIdx values of rows already stored; renumbering one would leave the existing rows
// unread.
constexpr int kMaxSpeedIdx = 12;
constexpr int kMapIdIdx = 13;
constexpr int kStationaryIdx = 15;

// Handed to DB::InRead and DB::InWrite together with the work. The clearing text also covers the
// deletions that SetCarParams makes, since both go through DeleteCarParamRows.
const char* const kCarParamsReadError = "Ошибка при получении параметров машины";
const char* const kCarParamsWriteError = "Ошибка при изменении параметров машины";
const char* const kCarParamsClearError = "CConfigMgr::ClearCarParam: Ошибка при удалении параметра машины";
const char* const kUserParamsReadError = "Ошибка при получении параметров пользователя";
const char* const kUserParamsWriteError = "Ошибка при изменении параметров пользователя";

}  // namespace

// Asks the cache first, then the database. The union marks the user's own row with 1 and the
// all-users row with 2 and sorts by that mark, so the first row is the one that wins: with "90"
// stored for the user and "110" for all users the result is "90"; without the user's row it is
// "110".
std::string CConfigMgr::CarParam(int carId, int paramIdx, const std::string& def, int userId) {
    std::string cached;
    bool present = true;
    // A hit may also record that no row exists; then this caller's own default is returned, not
    // one used by an earlier caller.
    if (FindCarParamInCache(carId, userId, paramIdx, cached, present)) return present ? cached : def;

    std::string result = def;
    DB::InRead(kCarParamsReadError, [&](TIBTransaction* tr) {
        TIBQuery q(tr);
        q.SetSQL({"select 1, ParamIdx, ParamValue from CarParams",
                  "  where CarId = :CarId and ParamIdx = :ParamIdx and UserId      = :UserId", "union",
                  "select 2, ParamIdx, ParamValue from CarParams",
                  "  where CarId = :CarId and ParamIdx = :ParamIdx and UserId      = :AllUsersId", "order by 1"});
        q.ParamByName("CarId").SetAsInteger(carId);
        q.ParamByName("ParamIdx").SetAsInteger(paramIdx);
        q.ParamByName("UserId").SetAsInteger(userId);
        q.ParamByName("AllUsersId").SetAsInteger(AllUsersId);
        q.Open();
        if (!q.Eof()) {
            result = q.FieldByName("ParamValue").AsString();
            // Kept under the asking user's id even when the text came from the all-users row, so
            // the next call for this user needs no second lookup of the fallback.
            StoreCarParamInCache(carId, userId, paramIdx, result, false);
        } else {
            // Remember that there is no row, not the caller's default: the next caller's
            // default may differ.
            StoreAbsentCarParamInCache(carId, userId, paramIdx);
        }
        q.Close();
    });
    return result;
}

void CConfigMgr::SetCarParam(int carId, int paramIdx, const std::string& value, int userId) {
    // The comparison is by text and uses an empty default, so storing an empty text where no row
    // exists writes nothing. A user whose fallback already has this text gets no row of their own
    // either.
    if (CarParam(carId, paramIdx, std::string(), userId) == value) return;
    DB::InWrite(kCarParamsWriteError, [&](TIBTransaction* tr) {
        TIBQuery q(tr);
        q.SetSQL({"update or insert into CarParams( IDs, CarId, ParamIdx, ParamValue, UserId )",
                  "  values( GEN_ID( CarParamsIdGen, 1 ), :CarId, :ParamIdx, :ParamValue, :UserId )",
                  "  matching( CarId, ParamIdx, UserId )"});
        q.ParamByName("CarId").SetAsInteger(carId);
        q.ParamByName("ParamIdx").SetAsInteger(paramIdx);
        q.ParamByName("ParamValue").SetAsString(CutToChars(value, kMaxValueChars));
        q.ParamByName("UserId").SetAsInteger(userId);
        q.ExecSQL();
    });
    // Only a committed value: a write that rolled back leaves the cache as it was, and the same
    // value tried again is written.
    StoreCarParamInCache(carId, userId, paramIdx, value, false);
    MarkChanged();
}

// Shared by ClearCarParam, which removes the rows of every user, and SetCarParams, which removes
// just the all-users row. The cache is dropped and the change marked after the delete has gone
// through; a failed delete reaches neither step.
void CConfigMgr::DeleteCarParamRows(int carId, int paramIdx, bool allUsersRowOnly) {
    DB::InWrite(kCarParamsClearError, [&](TIBTransaction* tr) {
        TIBQuery q(tr);
        if (allUsersRowOnly) {
            q.SetSQL("delete from CarParams where CarId = :CarId and ParamIdx = :ParamIdx and UserId = :AllUsersId");
            q.ParamByName("AllUsersId").SetAsInteger(AllUsersId);
        } else {
            q.SetSQL("delete from CarParams where CarId = :CarId and ParamIdx = :ParamIdx");
        }
        q.ParamByName("CarId").SetAsInteger(carId);
        q.ParamByName("ParamIdx").SetAsInteger(paramIdx);
        q.ExecSQL();
    });
    DropCarParamFromCache(carId, paramIdx, !allUsersRowOnly);
    MarkChanged();
}

void CConfigMgr::ClearCarParam(int carId, int paramIdx) {
    DeleteCarParamRows(carId, paramIdx, false);
}

// Reads a half-open range of 100 indexes and returns keys relative to its start: for base 1900 the
// rows 1900 to 1999 qualify and row 1912 comes back as key 12. Base -1 skips the cache lookup,
// adds no range condition and leaves the keys absolute.
CStoredParams CConfigMgr::CarParams(int carId, int base) {
    const int keyBase = base == -1 ? 0 : base;
    CStoredParams result;
    if (base != -1 && FindCarParamsInCache(carId, AllUsersId, base, result)) return result;

    DB::InRead(kCarParamsReadError, [&](TIBTransaction* tr) {
        // Two range reads, and every other use of the manager's lock, wait for each other. The
        // loan is taken first: the pool's lock is never taken inside the manager's.
        SystemHelper::CCSGuard guard(m_Lock);
        TIBQuery q(tr);
        // Only the all-users rows: a user's own value must not stand in the all-users map.
        q.SetSQL(
            {"select ParamIdx, ParamValue", "from CarParams", "where CarId    =  :CarId and UserId = :AllUsersId"});
        if (base != -1) {
            // These two parameters exist only once this condition is part of the statement, so
            // they are set inside the branch.
            q.AddSQL("and ParamIdx >= :BaseConfig  and ParamIdx <  :MaxConfig");
            q.ParamByName("BaseConfig").SetAsInteger(base);
            q.ParamByName("MaxConfig").SetAsInteger(base + 100);
        }
        q.ParamByName("CarId").SetAsInteger(carId);
        q.ParamByName("AllUsersId").SetAsInteger(AllUsersId);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const int idx = q.FieldByName("ParamIdx").AsInteger();
            const std::string value = q.FieldByName("ParamValue").AsString();
            result[idx - keyBase] = value;
            // The cache is keyed by the absolute index, unlike the result map. The last argument
            // tells it that the value came from a range read and not from a single lookup.
            StoreCarParamInCache(carId, AllUsersId, idx, value, true);
        }
        q.Close();
    });
    return result;
}

// Deletes first, then writes. With base 100, old keys 1 and 2 and new keys 2 and 3, row 101 is
// deleted, and 102 and 103 go to SetCarParam, which skips texts already in force. When the caller
// passes `oldParams`, a stored key found in neither map stays. Each delete or write marks a change
// of its own, so callers wanting one notice open an update bracket around the call.
void CConfigMgr::SetCarParams(int carId, int base, const CStoredParams& newParams, const CStoredParams* oldParams) {
    const int keyBase = base == -1 ? 0 : base;
    const CStoredParams old = oldParams ? *oldParams : CarParams(carId, base);
    for (const auto& [key, text] : old)
        if (!newParams.count(key)) DeleteCarParamRows(carId, key + keyBase, true);
    for (const auto& [key, text] : newParams) SetCarParam(carId, key + keyBase, text, AllUsersId);
}

// ToStr here is the class's own "%f" function, which hides any namespace function of that name, so
// true is stored as "1.000000". ParamToInt stops at the point and gives 1; a stored "1" reads the
// same.
bool CConfigMgr::CarParamAsBool(int carId, int paramIdx, bool def, int userId) {
    return ParamToInt(CarParam(carId, paramIdx, ToStr(def ? 1 : 0), userId)) != 0;
}

void CConfigMgr::SetCarParamAsBool(int carId, int paramIdx, bool value, int userId) {
    SetCarParam(carId, paramIdx, ToStr(value ? 1 : 0), userId);
}

bool CConfigMgr::IsStationary(int carId) {
    return CarParamAsBool(carId, kStationaryIdx, false, AllUsersId);
}

void CConfigMgr::SetStationary(int carId, bool value) {
    // Compares as booleans because SetCarParam compares texts: a stored "1" would otherwise be
    // rewritten as "1.000000", and setting false on a car without a row would create one.
    if (value != IsStationary(carId)) SetCarParamAsBool(carId, kStationaryIdx, value, AllUsersId);
}

double CConfigMgr::MaxSpeed(int carId) {
    // The default makes the same trip through text as a stored value: 180.0 becomes "180.000000"
    // and is parsed back.
    return ParamToDouble(CarParam(carId, kMaxSpeedIdx, ToStr(180.0), AllUsersId));
}

void CConfigMgr::SetMaxSpeed(int carId, const double& speed) {
    SetCarParam(carId, kMaxSpeedIdx, ToStr(speed), AllUsersId);
}

// User 0 is replaced before the lookup, so cache and table see the real id, while AllUsersId
// passes through unchanged. A map id of 0, whether stored, unreadable or absent, is returned as
// 100; a stored "3.000000" gives 3.
int CConfigMgr::CarMapId(int carId, int userId) {
    if (userId == 0) userId = ActiveUserId();
    const int mapId = ParamToInt(CarParam(carId, kMapIdIdx, ToStr(0), userId));
    return mapId == 0 ? 100 : mapId;
}

void CConfigMgr::SetCarMapId(int carId, int mapId, int userId) {
    if (userId == 0) userId = ActiveUserId();
    SetCarParam(carId, kMapIdIdx, ToStr(mapId), userId);
}

// Returns keys relative to `base` but caches under absolute indexes: with base 1900, row 1937 is
// cached as 1937 and returned as key 37.
CStoredParams CConfigMgr::UserParams(int userId, int base) {
    CStoredParams result;
    if (FindUserParamsInCache(userId, base, result)) return result;
    DB::InRead(kUserParamsReadError, [&](TIBTransaction* tr) {
        TIBQuery q(tr);
        q.SetSQL({"select ParamIdx, ParamValue", "from UserParams",
                  "where UserId = :UserId and ParamIdx >= :BaseConfig and ParamIdx < :MaxConfig"});
        q.ParamByName("UserId").SetAsInteger(userId);
        q.ParamByName("BaseConfig").SetAsInteger(base);
        q.ParamByName("MaxConfig").SetAsInteger(base + 100);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const int idx = q.FieldByName("ParamIdx").AsInteger();
            const std::string value = q.FieldByName("ParamValue").AsString();
            StoreUserParamInCache(userId, idx, value);
            result[idx - base] = value;
        }
        // Called even when the query found no row, so that an empty range is recorded as read too.
        // It follows the loop, so a read that fails midway does not mark the range.
        MarkUserRangeLoaded(userId, base);
        q.Close();
    });
    return result;
}

void CConfigMgr::SetUserParam(int userId, int paramIdx, const std::string& value) {
    DB::InWrite(kUserParamsWriteError, [&](TIBTransaction* tr) {
        TIBQuery q(tr);
        // Values may be passwords (the replication servers'): a slow write must not copy them to SQL.log.
        q.Statement().LogExecution = false;
        q.SetSQL({"update or insert into UserParams( IDs, UserId, ParamIdx, ParamValue )",
                  "  values( GEN_ID( UserParamsIdGen, 1 ), :UserId, :ParamIdx, :ParamValue )",
                  "  matching( UserId, ParamIdx )"});
        q.ParamByName("UserId").SetAsInteger(userId);
        q.ParamByName("ParamIdx").SetAsInteger(paramIdx);
        q.ParamByName("ParamValue").SetAsString(CutToChars(value, kMaxValueChars));
        q.ExecSQL();
    });
    StoreUserParamInCache(userId, paramIdx, value);
    MarkChanged();
}

// Never deletes: a key that is in `oldParams` but not in `newParams` keeps its row. With old {1:
// "a", 2: "b"} and new {1: "a", 2: "c"}, one row is written, at base + 2.
void CConfigMgr::SetUserParams(int userId, int base, const CStoredParams& newParams, const CStoredParams* oldParams) {
    for (const auto& [key, text] : newParams) {
        if (oldParams) {
            const auto old = oldParams->find(key);
            if (old != oldParams->end() && old->second == text) continue;
        }
        SetUserParam(userId, base + key, text);
    }
    // Reached even when every entry was skipped, so a call that writes nothing still marks a
    // change.
    MarkChanged();
}

// Turns both objects into maps and leaves the comparison to SetUserParams; without `previous`
// every parameter is written.
void CConfigMgr::SaveUserParams(int userId, int base, const CStorableParams& params, const CStorableParams* previous) {
    const CStoredParams newParams = params.Params();
    if (previous) {
        const CStoredParams oldParams = previous->Params();
        SetUserParams(userId, base, newParams, &oldParams);
    } else {
        SetUserParams(userId, base, newParams, nullptr);
    }
}

}  // namespace Config
