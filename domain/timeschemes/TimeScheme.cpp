/*
 * Works out the shift around a moment from a car's daily start times and keeps those times in the
 * TimeSchemes table. Both period lookups move the stored times onto the calendar day they need and
 * walk the list in its order, so they count on starts that ascend by time of day. The writing
 * methods go to the database first and touch the item or the list only afterwards. The helpers
 * take the caller's transaction, which lets a whole scheme be replaced as one unit.
 */
#include "domain/timeschemes/TimeScheme.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <cmath>

namespace TimeScheme {

namespace {

// The time of day of t on the date of d (the date part of t plays no role).
System::TDateTime OnDateOf(System::TDateTime t, System::TDateTime d) {
    // In a TDateTime before day zero the fraction still counts forward from midnight, so -2.25 is
    // 06:00 on day -2; hence the absolute fraction and the subtraction below. With t = 45000.25
    // and d = 45010.9 the result is 45010.25.
    const double day = std::trunc(d);
    const double fraction = std::fabs(t - std::trunc(t));
    return day >= 0 ? day + fraction : day - fraction;
}

// A generator step is not undone by a rollback, so a failed insert leaves a gap in the ids and no
// number is handed out twice.
int NextId(TIBTransaction* tr) {
    TIBSQL gen(tr);
    gen.SetSQL(" SELECT GEN_ID(TimeSchemesIdGen, 1) as ids  from rdb$database                         ");
    gen.ExecQuery();
    const int id = gen.FieldByName("IDs").AsInteger();
    gen.Close();
    return id;
}

void InsertRow(TIBTransaction* tr, int id, int carId, System::TDateTime beginTime) {
    TIBSQL sql(tr);
    sql.SetSQL(
        " insert into TimeSchemes( IDs,                                  CarId,                                "
        "BeginTime )                   values( :IDs,                                 :CarId,                   "
        "            :BeginTime) ");
    sql.ParamByName("IDs").SetAsInteger(id);
    sql.ParamByName("CarId").SetAsInteger(carId);
    sql.ParamByName("BeginTime").SetAsDateTime(beginTime);
    sql.ExecQuery();
}

void DeleteAll(TIBTransaction* tr, int carId) {
    TIBSQL sql(tr);
    sql.SetSQL(" DELETE FROM TimeSchemes WHERE CarId = :CarId ");
    sql.ParamByName("CarId").SetAsInteger(carId);
    sql.ExecQuery();
}

}  // namespace

System::TDateTime CTimeScheme::PeriodBegin(const System::TDateTime& moment) {
    const iterator begin = Begin();
    const iterator end = End();
    if (begin == end) return 0.0;
    // Before the day's first start the shift is the one begun by yesterday's last start. With
    // starts at 08:00 and 20:00, 07:00 gives yesterday 20:00, while 08:00 sharp gives today 08:00.
    System::TDateTime result = OnDateOf(std::prev(end)->BeginTime, moment - 1.0);
    for (iterator it = begin; it != end; ++it) {
        const System::TDateTime t = OnDateOf(it->BeginTime, moment);
        if (moment < t) break;
        result = t;
    }
    return result;
}

System::TDateTime CTimeScheme::PeriodEnd(const System::TDateTime& moment) {
    const iterator begin = Begin();
    const iterator end = End();
    if (begin == end) return Helper::EncodeDate(9999, 1, 1);
    // Mirror of PeriodBegin, scanned backwards: after the day's last start the end is tomorrow's
    // first one. With starts at 08:00 and 20:00, 21:00 gives tomorrow 08:00, and 08:00 sharp gives
    // 20:00, because a start equal to the moment opens the shift.
    System::TDateTime result = OnDateOf(begin->BeginTime, moment + 1.0);
    for (iterator it = end; it != begin;) {
        --it;
        const System::TDateTime t = OnDateOf(it->BeginTime, moment);
        if (t <= moment) break;
        result = t;
    }
    return result;
}

void CTimeScheme::InsertToDB(CTimeItem* item) {
    int id = -1;
    DB::InWritePlain([&](TIBTransaction* tr) {
        id = NextId(tr);
        InsertRow(tr, id, m_CarId, item->BeginTime);
    });
    item->SetId(id);
}

void CTimeScheme::RemoveFromDB(const CTimeItem& item) {
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" DELETE FROM TimeSchemes WHERE IDs = :IDs ");
        sql.ParamByName("IDs").SetAsInteger(item.Id());
        sql.ExecQuery();
    });
}

void CTimeScheme::UpdateDB(const CTimeItem& item) {
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " update TimeSchemes                    set BeginTime  = :BeginTime       where IDs = :IDs             ");
        sql.ParamByName("BeginTime").SetAsDateTime(item.BeginTime);
        sql.ParamByName("IDs").SetAsInteger(item.Id());
        sql.ExecQuery();
    });
}

void CTimeScheme::RefreshFromDB() {
    Clear();
    DB::InReadPlain([&](TIBTransaction* tr) {
        TIBQuery query(tr);
        query.SetSQL(
            " select IDs,                              BeginTime                  from TimeSchemes                  "
            "where CarId = :CarId              order by BeginTime               ");
        query.ParamByName("CarId").SetAsInteger(m_CarId);
        query.Open();
        for (; !query.Eof(); query.Next())
            AppendItem(CTimeItem(query.FieldByName("BeginTime").AsDateTime(), query.FieldByName("IDs").AsInteger()));
        query.Close();
    });
}

void CTimeScheme::RemoveAllFromDB() {
    // The list is emptied only after the delete has gone through; an exception leaves it as it
    // was.
    DB::InWritePlain([&](TIBTransaction* tr) { DeleteAll(tr, m_CarId); });
    Clear();
}

// An empty vector leaves the car without start times. Monitors are notified last, after the commit
// and the emptying of the list, and not at all when the write throws.
void CTimeScheme::SaveScheme(const std::vector<System::TDateTime>& beginTimes) {
    try {
        DB::InWritePlain([&](TIBTransaction* tr) {
            DeleteAll(tr, m_CarId);
            for (const System::TDateTime t : beginTimes) InsertRow(tr, NextId(tr), m_CarId, t);
        });
    } catch (...) {
        Clear();
        throw;
    }
    Clear();
    NotifyMonitors();
}

}  // namespace TimeScheme
