/*
 * Sorts tracker identifiers by prefix, and finds, stores or reloads trackers, car events,
 * measurement sessions and speed-limit lines through the shared reference lists. The two database
 * loaders first clear their own object, then refill it inside one read transaction taken from the
 * connection pool, while the event insert works in the transaction its caller passes and leaves
 * the commit to that caller. The speed-limit search walks the loaded lines and asks the distance
 * test about each candidate; that test keeps converted line geometry in m_ECEFCache between calls.
 */
#include "calccore/import/DomainAdditions.h"

#include "calccore/algorithms/GeoPoint.h"
#include "calccore/import/InputDataGeometry.h"
#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/measurement/DeviceDataTable.h"
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBSQL.h"

#include <cstdio>

namespace Torvel {

namespace {

// Only the first two characters are compared, so a prefix in the list must be exactly two
// characters long to match. The length test makes "20" alone fail while "201" passes.
bool IsTrackerIdentifier(const std::string& identifier, std::initializer_list<const char*> prefixes) {
    if (identifier.size() < 3) return false;
    for (const char* prefix : prefixes)
        if (identifier.compare(0, 2, prefix) == 0) return true;
    return false;
}

}  // namespace

bool HasDayFolderPrefix(const std::string& identifier) {
    return IsTrackerIdentifier(identifier, {"10", "20", "30"});
}

// "20" stands in the list of HasDayFolderPrefix too, so "205" passes both tests, whereas "105" and
// "305" pass only the day folder one.
bool HasCoordinatesOnlyPrefix(const std::string& identifier) {
    return IsTrackerIdentifier(identifier, {"20"});
}

// Compares identifiers exactly, in a linear walk, and returns the first match. The result equals
// End() when nothing matches, so test it before use.
CTorvelsRef::iterator CTorvelsRef::FindByIdentifier(const std::string& identifier) {
    const iterator end = End();  // loads the list under its lock when needed
    for (iterator it = Begin(); it != end; ++it)
        if (it->Identifier() == identifier) return it;
    return end;
}

}  // namespace Torvel

namespace Device {

// Stores the events with from <= EventDate < to. The list must be sorted by ascending date,
// because the first event at or past the end stops the walk and whatever follows it is not looked
// at.
void CCarEventsRef::InsertList(const std::list<CCarEvent>& events, DB::CTransaction* transaction,
                               const System::TDateTime& from, const System::TDateTime& to,
                               IInsertListObserver* observer) {
    const int count = static_cast<int>(events.size());
    int index = 0;
    for (const CCarEvent& event : events) {
        // Reported before the date filter, so skipped events count as progress too. The final call
        // after the loop reports count of count even when the walk stopped early.
        if (observer) observer->OnInsertEvent(index, count);
        ++index;
        if (event.EventDate().Val < from.Val) continue;
        if (event.EventDate().Val >= to.Val) break;
        // The list is const, so the row calls get a copy, and the caller's events do not change. A
        // nonzero Id marks a row to update, zero one to insert.
        CCarEvent row(event);
        if (row.Id() != 0)
            UpdateRow(row, transaction);
        else
            InsertRow(row, transaction);
    }
    if (observer) observer->OnInsertEvent(count, count);
}

// Builds one statement for all pairs: each pair yields at most one row, the newer of its two
// kinds, and the pairs are joined by union. With no pairs no query is run, and the list ends up
// empty but marked as loaded.
void CCarEventsRef::LoadLastEventsBefore(
    const System::TDateTime& moment,
    const std::list<std::pair<CCarEvent::enuEventType, CCarEvent::enuEventType>>& kindPairs) {
    SystemHelper::CCSGuard guard(Lock());
    Clear();
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->ReadTransaction();
    TIBSQL q(transaction->IBTransaction());
    // The newest stored event of either kind of a pair is the last known state of that signal.
    auto addNewest = [&](int kind) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "select * from (   select first 1 * from CarEvents  where EventDate < :CurTime and  "
                      "EventType = %d ",
                      kind);
        q.AddSQL(line);
        AppendConditions(&q);
        q.AddSQL("  order by CarId desc, EventType desc, EventDate desc )");
    };
    bool first = true;
    for (const auto& pair : kindPairs) {
        if (!first) q.AddSQL("    union ");
        first = false;
        q.AddSQL("select first 1 * from ( ");
        addNewest(pair.first);
        q.AddSQL(" union ");
        addNewest(pair.second);
        // Sorts the two candidates by column position, so it depends on the column order that
        // "select *" gives for CarEvents.
        q.AddSQL("order by 3 desc )");
    }
    if (!kindPairs.empty()) {
        q.ParamByName("CurTime").SetAsDateTime(moment);
        ReadRows(&q);  // binds the filters first
        q.Close();
    }
    transaction->Commit();
    SetLoaded(true);
}

// Here carId only chooses which tables to search. The stored car, device and dates come from the
// session row that the point belongs to, and the first table holding the point ends the search. If
// none holds it, the object stays as Clear left it.
void CDataSessionsRef::SelectByPoint(int dataId, int carId) {
    Clear();
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->ReadTransaction();
    // A point read with a car's period may come from the archive: its series is found there.
    for (const std::string& table : PointTables(carId, 0, false)) {
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(
            " select SessionId,                                      ds.DeviceId,                                    "
            "ds.CarId,                                       FirstDate,                                      LastDate, "
            "                                      LastChanged                              from " +
            table + " dd join DataSessions ds on ( ds.IDs = SessionId )  where dd.Ids = :DataId                         ");
        q.ParamByName("DataId").SetAsInteger(dataId);
        q.ExecQuery();
        const bool found = !q.Eof();
        if (found) {
            auto timeOf = [&](const char* name) {
                TIBXSQLVAR& f = q.FieldByName(name);
                return f.IsNull() ? System::TDateTime(0.0) : f.AsDateTime();
            };
            m_DeviceId = q.FieldByName("DeviceId").AsInteger();
            m_CarId = q.FieldByName("CarId").AsInteger();
            m_FromDate = timeOf("FirstDate");
            m_ToDate = timeOf("LastDate");
            m_SessionId = q.FieldByName("SessionId").AsInteger();
            m_LastChanged = timeOf("LastChanged");
        }
        q.Close();
        if (found) break;
    }
    transaction->Commit();
}

}  // namespace Device

namespace SpeedLimit {

namespace {

CSpeedLimitsRef::ECEF ToECEF(const GPS::PT& point) {
    CSpeedLimitsRef::ECEF e;
    GPS::ToECEF(point, e.X, e.Y, e.Z);
    return e;
}

}  // namespace

// Accepts a point within half the line's width of some segment: with a width of 30 the limit is
// 15, and exactly 15 still counts. The box decides first, so a point outside it is refused
// whatever its distance.
bool CSpeedLimitsRef::IsNearLine(const GPS::PT& point, const CSpeedLimitLine& line) {
    // The box rejects far positions before any trigonometry.
    if (point.Latitude() < line.BoundMin().Latitude() || point.Longitude() < line.BoundMin().Longitude() ||
        point.Latitude() > line.BoundMax().Latitude() || point.Longitude() > line.BoundMax().Longitude())
        return false;
    // Converted points are kept by line Id, so later tests of the same line skip the conversion.
    // An entry is used as it is while it stays in the cache, even if the line's points have
    // changed since.
    auto cached = m_ECEFCache.find(line.Id());
    if (cached == m_ECEFCache.end()) {
        std::list<ECEF> points;
        for (const GPS::PT& p : line.Points()) points.push_back(ToECEF(p));
        cached = m_ECEFCache.emplace(line.Id(), std::move(points)).first;
    }
    const std::list<ECEF>& points = cached->second;
    if (points.empty()) return false;
    const ECEF pos = ToECEF(point);
    const double half = line.Width() / 2;
    // Starting with prev at the first point makes the first segment zero-length, which lets a line
    // of a single point be tested as well.
    const ECEF* prev = &points.front();
    for (const ECEF& p : points) {
        if (Helper::PointToSegmentDistance3D(pos.X, pos.Y, pos.Z, p.X, p.Y, p.Z, prev->X, prev->Y, prev->Z) <= half)
            return true;
        prev = &p;
    }
    return false;
}

// The current line is tried first, so where lines overlap a moving position stays on the line it
// already follows. Otherwise the first match in list order is returned, not the nearest one.
CSpeedLimitsRef::iterator CSpeedLimitsRef::FindNearLine(const GPS::PT& point, const CSpeedLimitLine& current) {
    constexpr int kNoLine = -1;
    End();  // loads the list when needed
    if (current.Id() != kNoLine && IsNearLine(point, current)) {
        // The caller's line may be newer than the loaded list, so a miss triggers one Refresh and
        // a second lookup before giving up on it.
        iterator it = Find(current.Id());
        if (it == End()) {
            Refresh();
            it = Find(current.Id());
        }
        // A line deleted meanwhile: the walk below finds another line holding the point.
        if (it != End()) return it;
    }
    for (iterator it = Begin(); it != End(); ++it) {
        if (current.Id() != kNoLine && it->Id() == current.Id()) continue;
        if (IsNearLine(point, *it)) return it;
    }
    return End();
}

}  // namespace SpeedLimit
