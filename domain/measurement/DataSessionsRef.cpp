/*
 * Reads and writes rows of DataSessions, each operation on a pooled connection and in its own
 * transaction, committed as the last database step inside DB::GuardDB. The filters held by the
 * catalogue are turned into SQL in one place, so the load and the change test look at the same set
 * of rows. A load also records the newest LastChanged stamp it met, and the change test compares
 * the table against that stamp, so a load or SetLastChanged comes before a meaningful test. The
 * three write methods touch the table row and leave the loaded list as it is.
 */
#include "domain/measurement/DataSessionsRef.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <algorithm>

namespace Device {

namespace {

// Distinct from -1, which is an ordinary filter value here: it selects the series stored with car
// -1.
constexpr int kAllCars = -999;
constexpr auto kCheckInterval = std::chrono::milliseconds(250);

// An exact zero stands for no date, so such a bound adds neither a condition nor a parameter.
bool IsSet(const System::TDateTime& t) {
    return t.Val != 0.0;
}

// A NULL column becomes 0, which IsSet reads as no date and which can never win the search for the
// newest LastChanged.
System::TDateTime TimeOrZero(TIBQuery& q, const char* name) {
    TIBXSQLVAR& f = q.FieldByName(name);
    return f.IsNull() ? System::TDateTime(0.0) : f.AsDateTime();
}

}  // namespace

CDataSessionsRef::CDataSessionsRef(int carId, int deviceId, const System::TDateTime& from, const System::TDateTime& to)
    : m_CarId(carId), m_DeviceId(deviceId), m_FromDate(from), m_ToDate(to) {}

std::chrono::steady_clock::time_point CDataSessionsRef::Now() const {
    return m_Clock ? m_Clock() : std::chrono::steady_clock::now();
}

// The id is generated by the insert itself and handed back through "returning", so it must be read
// before the query is closed. The series takes it only after the commit: if the insert or the
// commit throws, the series keeps its former id.
void CDataSessionsRef::InsertToDB(CDataSession* series) {
    DB::GuardDB("Ошибка при добавлении серии измерений", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(
            " insert into DataSessions( IDs,                                   CarId,                           "
            "      DeviceId,                              FirstDate,                             LastDate,      "
            "                        RecvDate )                    values ( GEN_ID(DataSessionIdGen, 1),        "
            "                    :CarId,                                :DeviceId,                             "
            ":FirstDate,                            :LastDate,                             :RecvDate )  returning "
            "IDs ");
        // A catalogue of every car or tracker has no car or tracker of its own to write.
        q.ParamByName("CarId").SetAsInteger(m_CarId == kAllCars ? series->CarId() : m_CarId);
        q.ParamByName("DeviceId").SetAsInteger(m_DeviceId == 0 ? series->DeviceId() : m_DeviceId);
        q.ParamByName("FirstDate").SetAsDateTime(series->FromDate());
        q.ParamByName("LastDate").SetAsDateTime(series->ToDate());
        q.ParamByName("RecvDate").SetAsDateTime(series->RecvDate());
        q.ExecQuery();
        const int id = q.FieldByName("IDs").AsInteger();
        q.Close();
        transaction->Commit();
        series->SetId(id);
    });
}

// Deletes by id alone; the catalogue's filters play no part, and an id that is not stored simply
// matches no row.
void CDataSessionsRef::RemoveFromDB(const CDataSession& series) {
    DB::GuardDB("Ошибка при удалении серии измерений", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(" DELETE FROM DataSessions WHERE IDs = :IDs ");
        q.ParamByName("IDs").SetAsInteger(series.Id());
        q.ExecQuery();
        transaction->Commit();
    });
}

// The three dates are all that is written; the car and tracker of the stored row stay as they are,
// even if the series holds others.
void CDataSessionsRef::UpdateDB(const CDataSession& series) {
    DB::GuardDB("Ошибка при изменении серии измерений", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(
            " update DataSessions set FirstDate = :FirstDate,                          LastDate  = :LastDate,   "
            "                        RecvDate  = :RecvDate    where IDs = :IDs                                ");
        q.ParamByName("IDs").SetAsInteger(series.Id());
        q.ParamByName("FirstDate").SetAsDateTime(series.FromDate());
        q.ParamByName("LastDate").SetAsDateTime(series.ToDate());
        q.ParamByName("RecvDate").SetAsDateTime(series.RecvDate());
        q.ExecQuery();
        transaction->Commit();
    });
}

// For a query whose text ends with these conditions. A caller that still has text to add, as
// RefreshFromDB has its "order by", must call the two steps separately and bind last.
void CDataSessionsRef::AppendConditions(TIBQuery* query) const {
    AddConditionLines(query);
    BindConditionParams(query);
}

// Each line starts with "and", so the caller's text must already hold a where clause with a
// condition; the load uses "1 = 1" for that. Whatever is tested here must be tested alike in
// BindConditionParams, or a parameter is left unbound or looked up without being in the text.
void CDataSessionsRef::AddConditionLines(TIBQuery* query) const {
    if (m_CarId != kAllCars) query->AddSQL(" and CarId = :CarId ");
    if (m_DeviceId != 0) query->AddSQL(" and DeviceId = :DeviceId ");
    if (IsSet(m_FromDate)) query->AddSQL(" and FirstDate >= :FirstDate ");
    // Both bounds apply to the start of a series, despite the parameter's name. With a range of 1
    // to 3 May, a series running from 2 to 5 May is taken, while one from 30 April to 2 May is
    // not.
    if (IsSet(m_ToDate)) query->AddSQL(" and FirstDate <= :LastDate ");
    if (m_SessionId != 0) query->AddSQL(" and IDs = :SessionId ");
    if (m_LiveOnly) query->AddSQL(" and ArcTime is null ");
}

// After the text is complete: changing the text forgets the values.
void CDataSessionsRef::BindConditionParams(TIBQuery* query) const {
    if (m_CarId != kAllCars) query->ParamByName("CarId").SetAsInteger(m_CarId);
    if (m_DeviceId != 0) query->ParamByName("DeviceId").SetAsInteger(m_DeviceId);
    if (IsSet(m_FromDate)) query->ParamByName("FirstDate").SetAsDateTime(m_FromDate);
    if (IsSet(m_ToDate)) query->ParamByName("LastDate").SetAsDateTime(m_ToDate);
    if (m_SessionId != 0) query->ParamByName("SessionId").SetAsInteger(m_SessionId);
}

void CDataSessionsRef::RefreshFromDB() {
    Clear();
    // Starts from zero so that the stamp describes this load alone; if no row has a stamp it stays
    // zero, and any row stamped later counts as a change.
    m_LastChanged = 0.0;
    DB::GuardDB("Ошибка при получении списка серий измерения", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->ReadTransaction();
        TIBQuery q(transaction->IBTransaction());
        q.SetSQL(
            " select IDs,                                DeviceId,                           CarId,             "
            "                 FirstDate,                          LastDate,                           RecvDate, "
            "                          LastChanged,                        ArcTime                      from "
            "DataSessions                   where  1 = 1                       ");
        AddConditionLines(&q);
        q.AddSQL(
            " order by CarId,                              DeviceId,                           FirstDate,       "
            "                   LastDate                  ");
        BindConditionParams(&q);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            CDataSession series(TimeOrZero(q, "FirstDate"), TimeOrZero(q, "LastDate"),
                                q.FieldByName("CarId").AsInteger(), q.FieldByName("DeviceId").AsInteger());
            // The id and the archive flag are set together, a non-NULL ArcTime meaning archived,
            // so that the series knows which table holds its points.
            series.SetId(q.FieldByName("IDs").AsInteger(), !q.FieldByName("ArcTime").IsNull());
            series.SetRecvDate(TimeOrZero(q, "RecvDate"));
            const System::TDateTime changed = TimeOrZero(q, "LastChanged");
            if (changed.Val > m_LastChanged.Val) m_LastChanged = changed;
            AppendItem(series);
        }
        q.Close();
        transaction->Commit();
    });
}

bool CDataSessionsRef::IsChanged() {
    const auto now = Now();
    // Strictly less: after a query at 0 ms, a call at 249 ms repeats the answer and one at 250 ms
    // queries again.
    if (m_Checked && now - m_LastCheck < kCheckInterval) return m_Changed;
    bool changed = false;
    DB::GuardDB("Ошибка при получении информации об обновлении серии измерений", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->ReadTransaction(true);
        transaction->Start();
        TIBQuery q(transaction->IBTransaction());
        q.SetSQL(
            " select count( LastChanged )        from  DataSessions                 where LastChanged >= "
            ":LastChanged ");
        AddConditionLines(&q);
        BindConditionParams(&q);
        // One second, as the stamps of the series are compared: a change must be a second newer.
        q.ParamByName("LastChanged").SetAsDateTime(m_LastChanged.Val + 1.0 / 86400.0);
        q.Open();
        changed = q.Fields(0).AsInteger() > 0;
        q.Close();
        transaction->Commit();
    });
    // Stored only once the query is through, so an exception leaves the previous answer and its
    // time in place and does not start a new interval.
    m_Changed = changed;
    m_LastCheck = now;
    m_Checked = true;
    return changed;
}

}  // namespace Device
