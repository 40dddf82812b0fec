/*
 * Reads and writes the rows of Cars and answers status queries about them. A load filters in two
 * stages: BuildQuery turns the active period conditions of the stored filters into SQL, then
 * RefreshFromDB tests the returned rows with IsMatch, using the texts from ReplServers. A car must
 * pass the filters in both stages. The status queries return maps keyed by car id and leave the
 * car list alone; of these, LastChangesTimeMap keeps state between calls.
 */
#include "domain/cars/CarsRef.h"

#include "foundation/Config/ParamText.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <fmt/format.h>

#include <cmath>

namespace Car {

namespace {

constexpr int kReplServersIndex = 1018;
constexpr int kReplServersTime = 1019;

std::string Cut256(const std::string& text) { return Config::CutToChars(text, 256); }

}  // namespace

CCarsRef::CCarsRef(int carId) : m_CarId(carId) {}

CCarsRef::CCarsRef(const CCarsRef& other)
    : Domain::CDomainsList<CCar>(other),
      m_LastChanges(other.m_LastChanges),
      m_LastChangeTime(other.m_LastChangeTime),
      m_CarId(other.m_CarId)
{
    for (const auto& [key, filter] : other.m_Filters)
        m_Filters.emplace(key, filter->Clone());
}

CCarsRef& CCarsRef::operator=(const CCarsRef& other)
{
    // Needed for correctness: without it, the clear below would empty the very map that is then
    // copied from.
    if (this == &other)
        return *this;
    Domain::CDomainsList<CCar>::operator=(other);
    m_Filters.clear();
    for (const auto& [key, filter] : other.m_Filters)
        m_Filters.emplace(key, filter->Clone());
    // The map and the time belong together: the time without the map would make the next
    // LastChangesTimeMap skip older changes that the map does not hold.
    m_LastChanges = other.m_LastChanges;
    m_LastChangeTime = other.m_LastChangeTime;
    m_CarId = other.m_CarId;
    return *this;
}

CCarsRef::~CCarsRef() = default;

void CCarsRef::InsertToDB(CCar* car)
{
    // Lives outside the callback because it is used twice: the insert supplies IDs itself from the
    // generator value, and the car receives the same id afterwards.
    int id = 0;
    DB::InWrite("Ошибка при добавлении машины " + car->Name(), [&](TIBTransaction* tr) {
        TIBSQL gen(tr);
        gen.SetSQL(" SELECT GEN_ID(CarIdGen, 1) as ids  from rdb$database                 ");
        gen.ExecQuery();
        id = gen.FieldByName("IDs").AsInteger();
        gen.Close();
        TIBSQL insert(tr);
        insert.SetSQL(" insert into Cars( IDs,  Name,  Number )           values (:IDs, :Name, :Number ) ");
        insert.ParamByName("IDs").SetAsInteger(id);
        insert.ParamByName("Number").SetAsString(Cut256(car->Number()));
        insert.ParamByName("Name").SetAsString(Cut256(car->Name()));
        insert.ExecQuery();
    });
    // Set only after InWrite has returned: if the write throws, the caller's car keeps the id it
    // had.
    car->SetId(id);
}

void CCarsRef::RemoveFromDB(const CCar& car)
{
    DB::InWrite("Ошибка при удалении машины " + car.Name(), [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" DELETE FROM Cars WHERE IDs = :IDs ");
        sql.ParamByName("IDs").SetAsInteger(car.Id());
        sql.ExecQuery();
    });
}

// The row is found by Id alone, so calling SetId on the car beforehand redirects the update to
// another row. An id without a row updates nothing.
void CCarsRef::UpdateDB(const CCar& car)
{
    DB::InWrite("Ошибка при изменении машины " + car.Name(), [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" update Cars set Name = :Name,                     Number = :Number  where IDs = :IDs;                ");
        sql.ParamByName("IDs").SetAsInteger(car.Id());
        sql.ParamByName("Name").SetAsString(Cut256(car.Name()));
        sql.ParamByName("Number").SetAsString(Cut256(car.Number()));
        sql.ExecQuery();
    });
}

void CCarsRef::SetFilter(int key, const ICarListFilter& filter)
{
    // A filter already stored under this key is replaced, while filters under other keys stay in
    // force. The clear then drops cars that were chosen under the old set.
    m_Filters[key] = filter.Clone();
    Clear();
}

CCarsRef::SQuery CCarsRef::BuildQuery(System::TDateTime now) const
{
    SQuery q;
    q.Lines.push_back(" SELECT * FROM Cars where 1 = 1 ");
    if (m_CarId != -999)
        q.Lines.push_back(" and IDs = :CarId ");
    for (const auto& [key, filter] : m_Filters) {
        if (!filter->DateActive())
            continue;
        // A session counts when it overlaps the period, even partly: for 5 to 10 March, a session
        // from 1 to 6 March matches. With MustExists false the test is negated, which also lets
        // through cars that have no session at all.
        q.Lines.push_back(fmt::format(
            " and {}exists( select first 1 CarId from DataSessions                 where LastDate  >= "
            ":FromPeriod{} and                         FirstDate <= :ToPeriod{}   and                   "
            "      CarId      = Cars.IDs          ) ",
            filter->MustExists() ? " " : " not ", key, key));
        System::TDateTime from = filter->FromDate();
        System::TDateTime to = filter->ToDate();
        if (filter->IsSubDateMode()) {
            // Whole days counted back from today; FromDate and ToDate are ignored. With SubDate 7
            // and now at 10 March 14:00, to becomes 10 March 23:59:59.999 and from 3 March 00:00.
            // SubDate 0 leaves today alone.
            to = Helper::DatePart(now) + Helper::EncodeTime(23, 59, 59, 999);
            from = Helper::DatePart(to - filter->SubDate());
        }
        // The key keeps the periods of several filters apart: key 1600 gives FromPeriod1600 and
        // ToPeriod1600. The spelling must match the SQL text above, since RefreshFromDB binds by
        // these names.
        q.Periods[fmt::format("FromPeriod{}", key)] = from;
        q.Periods[fmt::format("ToPeriod{}", key)] = to;
    }
    q.Lines.push_back(" ORDER BY Name ");
    return q;
}

void CCarsRef::RefreshFromDB()
{
    Clear();
    const SQuery q = BuildQuery(Helper::Now());
    // Read for all cars at once and before the main query opens, so the row loop needs a map
    // lookup per car instead of a query.
    const std::map<int, std::string> servers = ReplServers(-999);
    DB::InRead("Ошибка при получении списка машин", [&](TIBTransaction* tr) {
        TIBQuery query(tr);
        query.SetSQL(q.Lines);
        // BuildQuery puts :CarId into the text under the same condition; the two tests must stay
        // alike, or a parameter is bound that the SQL lacks, or left unbound.
        if (m_CarId != -999)
            query.ParamByName("CarId").SetAsInteger(m_CarId);
        for (const auto& [name, value] : q.Periods)
            query.ParamByName(name).SetAsDateTime(value);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            CCar car(query.FieldByName("IDs").AsInteger());
            car.SetName(query.FieldByName("Name").AsString());
            car.SetNumber(query.FieldByName("Number").AsString());
            // A car without an entry is still tested, with an empty text, so the filters and not
            // this loop decide about it.
            const auto server = servers.find(car.Id());
            const std::string serverText = server == servers.end() ? std::string() : server->second;
            bool accepted = true;
            for (const auto& [key, filter] : m_Filters) {
                if (!filter->IsMatch(car, serverText)) {
                    accepted = false;
                    break;
                }
            }
            if (accepted)
                AppendItem(car);
        }
        query.Close();
    });
}

// A car gets an entry only if one of its devices has a DeviceNetStats row, so a missing key is not
// the same as false. With several rows for one car, the last one read stays.
std::map<int, bool> CCarsRef::OnlineStatusMap()
{
    std::map<int, bool> result;
    DB::InRead("CCarsRef::OnlineStatusMap: Ошибка при получении информации о состоянии машины",
                      [&](TIBTransaction* tr) {
                          TIBQuery query(tr);
                          query.SetSQL(" select CarId, IsOnline                          from DeviceNetStats dp   "
                                       "                       join devices      d on ( dp.deviceid = d.ids ) ");
                          query.Open();
                          for (; !query.Eof(); query.Next())
                              result[query.FieldByName("CarId").AsInteger()] =
                                  Config::ParamToInt(query.FieldByName("IsOnline").AsString()) != 0;
                          query.Close();
                      });
    return result;
}

std::map<int, std::string> CCarsRef::ReplServers(int carId)
{
    std::map<int, std::string> result;
    DB::InRead("CCarsRef::ReplServers: Ошибка при получении информации о серверах репликации",
                      [&](TIBTransaction* tr) {
                          TIBQuery query(tr);
                          query.AddSQL(" select CarId, ParamValue                        from DeviceParams dp  "
                                       "                          join devices      d on ( dp.deviceid = d.ids )  "
                                       "where ParamIdx = :ReplServersIndex             ");
                          if (carId != -999)
                              query.AddSQL("and CarId = :CarId");
                          query.ParamByName("ReplServersIndex").SetAsInteger(kReplServersIndex);
                          if (carId != -999)
                              query.ParamByName("CarId").SetAsInteger(carId);
                          query.Open();
                          for (; !query.Eof(); query.Next())
                              result[query.FieldByName("CarId").AsInteger()] = query.FieldByName("ParamValue").AsString();
                          query.Close();
                      });
    return result;
}

std::map<int, System::TDateTime> CCarsRef::LastReplConnect()
{
    const std::string description =
        "CCarsRef::LastReplConnect: Ошибка при получении информации о времени связи с сервером репликации";
    std::map<int, System::TDateTime> result;
    bool unreadable = false;
    std::string message;
    DB::InRead(description, [&](TIBTransaction* tr) {
        TIBQuery query(tr);
        query.SetSQL(" select CarId, ParamValue                        from DeviceParams dp                  "
                     "          join devices      d on ( dp.deviceid = d.ids )  where ParamIdx = "
                     ":ReplServersTime              ");
        query.ParamByName("ReplServersTime").SetAsInteger(kReplServersTime);
        query.Open();
        for (; !query.Eof() && !unreadable; query.Next()) {
            const int carId = query.FieldByName("CarId").AsInteger();
            const std::string text = query.FieldByName("ParamValue").AsString();
            // A value that cannot be parsed is only noted here: the flag ends the loop, the query
            // is closed and DB::InRead returns before the error is raised below. One such value
            // therefore means no map at all, not a partial one.
            try {
                result[carId] = Helper::TextToDateTime(text);
            } catch (const System::Exception& e) {
                unreadable = true;
                message = e.Message();
            }
        }
        query.Close();
    });
    if (unreadable)
        Except::RaiseError(description, message, 448);
    return result;
}

std::map<int, System::TDateTime> CCarsRef::LastChangesTimeMap()
{
    DB::InRead("CCarsRef::LastChangesTimeMap: Ошибка при получении времени изменения данных машины",
                      [&](TIBTransaction* tr) {
                          TIBQuery query(tr);
                          query.SetSQL(" select carid, max(lastchanged) as lastversion  from datasessions    "
                                       "                          where lastchanged > :LastTime              "
                                       "    group by carid                                ");
                          // Only changes later than the newest one seen are read. If the mark is
                          // 10 and cars 1 and 2 changed at 12 and 15, both entries are updated and
                          // the mark moves to 15; the next call asks for changes after 15, and car
                          // 1 keeps its 12 from the map.
                          query.ParamByName("LastTime").SetAsDateTime(m_LastChangeTime);
                          query.Open();
                          for (; !query.Eof(); query.Next()) {
                              const System::TDateTime version = query.FieldByName("LastVersion").AsDateTime();
                              m_LastChanges[query.FieldByName("CarId").AsInteger()] = version;
                              if (version > m_LastChangeTime)
                                  m_LastChangeTime = version;
                          }
                          query.Close();
                      });
    return m_LastChanges;
}

}  // namespace Car
