/*
 * Reads and writes event rows for a list whose car, series and period act as filters. Loading
 * builds one query from the filters that are set, binds the same ones, and fills both the items
 * and the time index row by row. The single-event writers each open and commit their own
 * transaction, while InsertRow and UpdateRow work in the caller's and leave the commit to it. None
 * of the writers here changes the items or the index, so a loaded list shows a change only after a
 * reload.
 */
#include "domain/measurement/CarEventsRef.h"

#include "foundation/DB/CacheQueryMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"

#include <vector>

namespace Device {

namespace {

constexpr int kAllCars = -1;
// One millisecond as a fraction of a day, the unit of TDateTime::Val.
constexpr double kOneMs = 1.0 / 86400000.0;

// A zero date stands for "no limit" on that side of the period.
bool IsSet(const System::TDateTime& t) {
    return t.Val != 0.0;
}

const char* const kInsertSql =
    " insert into CarEvents( IDs,                                              CarId,                          "
    "                  EventDate,                                        EventType,                            "
    "            SessionId,                                        Artificial )                              "
    "values( GEN_ID(CarEventIdGen, 1),                         :CarId,                                           "
    ":EventDate,                                       :EventType,                                       "
    ":SessionId,                                       :Artificial )              returning IDs                  "
    "                  ";

// A list of every car has no car to write: the event's series names it.
const char* const kInsertSeriesCarSql =
    " insert into CarEvents( IDs, CarId, EventDate, EventType, SessionId, Artificial ) values( "
    "GEN_ID(CarEventIdGen, 1), (select CarId from DataSessions where IDs = :SessionId), :EventDate, :EventType, "
    ":SessionId, :Artificial ) returning IDs ";

}  // namespace

CCarEventsRef::CCarEventsRef() = default;

CCarEventsRef::CCarEventsRef(const System::TDateTime& from, const System::TDateTime& to, int carId, int deviceId,
                             int sessionId)
    : m_DeviceId(deviceId), m_CarId(carId), m_FromDate(from), m_ToDate(to), m_SessionId(sessionId) {}

// Items and index must be emptied together: with old keys left in the index, a reload would find
// them taken and shift the new keys by 1 ms.
void CCarEventsRef::Clear() {
    Domain::CDomainsList<CCarEvent>::Clear();
    m_TimeIndex.clear();
}

// For a list of every car, a series without a row in DataSessions makes the subquery yield null as
// the car. The event gets its id before the caller commits, and keeps it if the caller rolls back.
void CCarEventsRef::InsertRow(CCarEvent& event, DB::CTransaction* transaction) {
    const bool seriesCar = m_CarId == kAllCars;
    TIBSQL* q = DB::CCacheQueryMgr::Instance().Query(seriesCar ? kInsertSeriesCarSql : kInsertSql, transaction);
    // The series form of the statement has no CarId parameter, so it is bound only for the other
    // one.
    if (!seriesCar) q->ParamByName("CarId").SetAsInteger(m_CarId);
    q->ParamByName("EventDate").SetAsDateTime(event.EventDate());
    q->ParamByName("EventType").SetAsInteger(static_cast<int>(event.EventType()));
    q->ParamByName("SessionId").SetAsInteger(m_SessionId);
    q->ParamByName("Artificial").SetAsInteger(event.Artificial());
    q->ExecQuery();
    const int id = q->FieldByName("IDs").AsInteger();
    // The statement comes from a cache and will be used again, so its result is closed once the id
    // is read.
    q->Close();
    event.SetId(id);
}

// Finds the row by id alone and never changes its car. An id that matches no row changes nothing
// and raises no error here.
void CCarEventsRef::UpdateRow(const CCarEvent& event, DB::CTransaction* transaction) {
    std::string sql =
        " update CarEvents                      set EventDate  = :EventDate,          EventType  = "
        ":EventType,          Artificial = :Artificial ";
    // A list of every series leaves the row's own series as it is. The test must match the one at
    // the binding below.
    if (m_SessionId != 0) sql += " , SessionId = :SessionId ";
    sql += " where IDs = :IDs ";
    TIBSQL* q = DB::CCacheQueryMgr::Instance().Query(sql, transaction);
    q->ParamByName("EventDate").SetAsDateTime(event.EventDate());
    q->ParamByName("EventType").SetAsInteger(static_cast<int>(event.EventType()));
    q->ParamByName("Artificial").SetAsInteger(event.Artificial());
    q->ParamByName("IDs").SetAsInteger(event.Id());
    if (m_SessionId != 0) q->ParamByName("SessionId").SetAsInteger(m_SessionId);
    q->ExecQuery();
}

void CCarEventsRef::InsertToDB(CCarEvent* event) {
    DB::GuardDB("Ошибка при добавлении события", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        // Sets the event's id before the commit, so an event whose commit fails already carries
        // one.
        InsertRow(*event, transaction.get());
        transaction->Commit();
    });
}

void CCarEventsRef::UpdateDB(const CCarEvent& event) {
    DB::GuardDB("Ошибка при изменении события", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        UpdateRow(event, transaction.get());
        transaction->Commit();
    });
}

// Deletes by id alone; the list's car, series and period are not checked.
void CCarEventsRef::RemoveFromDB(const CCarEvent& event) {
    DB::GuardDB("Ошибка при удалении события", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(" DELETE FROM CarEvents WHERE IDs = :IDs ");
        q.ParamByName("IDs").SetAsInteger(event.Id());
        q.ExecQuery();
        transaction->Commit();
    });
}

// Each part begins with "and", so the statement must already have a where clause. Both ends of the
// period are included. For car 7, no series and only a start date, this adds the CarId and
// FromDate conditions.
void CCarEventsRef::AppendConditions(TIBSQL* statement) const {
    if (m_CarId != kAllCars) statement->AddSQL(" and CarId = :CarId ");
    if (m_SessionId != 0) statement->AddSQL(" and SessionId = :SessionId ");
    if (IsSet(m_FromDate)) statement->AddSQL(" and EventDate >= :FromDate ");
    if (IsSet(m_ToDate)) statement->AddSQL(" and EventDate <= :ToDate ");
}

// Repeats the tests of AppendConditions one for one, since a parameter exists only if its
// condition was added. A new filter has to go into both methods.
void CCarEventsRef::BindConditions(TIBSQL* statement) const {
    if (m_CarId != kAllCars) statement->ParamByName("CarId").SetAsInteger(m_CarId);
    if (m_SessionId != 0) statement->ParamByName("SessionId").SetAsInteger(m_SessionId);
    if (IsSet(m_FromDate)) statement->ParamByName("FromDate").SetAsDateTime(m_FromDate);
    if (IsSet(m_ToDate)) statement->ParamByName("ToDate").SetAsDateTime(m_ToDate);
}

void CCarEventsRef::RefreshFromDB() {
    Clear();
    DB::GuardDB("Ошибка при получении списка событий", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->ReadTransaction();
        TIBSQL q(transaction->IBTransaction());
        // The condition 1 = 1 is always true and gives the added "and" parts something to follow,
        // also when no filter is set.
        q.SetSQL(
            " select IDs,                              CarId,                            EventDate,           "
            "             EventType,                        Artificial                 from CarEvents         "
            "           where 1 = 1                      ");
        AppendConditions(&q);
        // The order also decides the index keys: of events at one moment, the first row read keeps
        // the exact time.
        q.AddSQL(" order by CarId, EventDate, EventType ");
        ReadRows(&q);
        q.Close();
        transaction->Commit();
    });
}

// Expects the complete SQL text, because it binds and runs the statement. It adds to the items and
// the index without clearing them, and leaves closing the statement to the caller.
void CCarEventsRef::ReadRows(TIBSQL* q) {
    BindConditions(q);
    q->ExecQuery();
    for (; !q->Eof(); q->Next()) {
        CCarEvent event(q->FieldByName("IDs").AsInteger());
        TIBXSQLVAR& date = q->FieldByName("EventDate");
        // A null date becomes 0, which sorts before later dates in the index.
        event.SetEventDate(date.IsNull() ? System::TDateTime(0.0) : date.AsDateTime());
        TIBXSQLVAR& type = q->FieldByName("EventType");
        // A null kind is passed as 0, which lies outside 1..15 and so becomes evUndefined.
        event.SetEventType(CCarEvent::TypeFromStored(type.IsNull() ? 0 : type.AsInteger()));
        event.SetArtificial(q->FieldByName("Artificial").AsInteger());
        AppendItem(event);
        // Only the key moves, the event keeps its real date. Three events at moment T get the keys
        // T, T + 1 ms and T + 2 ms; without the shift, the last would overwrite the others.
        System::TDateTime key = event.EventDate();
        while (m_TimeIndex.count(key)) key = key.Val + kOneMs;
        m_TimeIndex[key] = event.EventType();
    }
}

}  // namespace Device
