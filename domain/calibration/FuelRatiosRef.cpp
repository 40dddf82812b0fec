/*
 * Moves one tank's calibration points between the FuelRatios table and the inherited item list.
 * GasLevel, Points and IsEqual call Begin() before they use the items, so that the rows are
 * loaded; RefreshFromDB runs the query itself. SaveToDB queues a delete and the inserts in one
 * transaction and then reloads, while InsertToDB adds a single row in a transaction of its own.
 */
#include "domain/calibration/FuelRatiosRef.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/DB/PacketSQL.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <exception>

namespace Device {

namespace {

// Shared by InsertToDB, which appends a returning clause, and SaveToDB, which uses it as it is;
// both bind these parameter names. The database generator supplies the id, so no caller passes
// one.
const char* const kInsertSQL =
    " insert into FuelRatios( IDs,                                DeviceId,                   "
    "        GasLevel,                           Ratio,                              Tank )   "
    "                  values ( GEN_ID(FuelRatiosIdGen, 1),                          :DeviceId, "
    "                         :GasLevel,                          :Ratio,                    "
    "         :Tank )    ";

}  // namespace

CFuelRatiosRef::CFuelRatiosRef(int deviceId, int tankId) : m_DeviceId(deviceId), m_TankId(tankId) {}

CFuelRatiosRef::~CFuelRatiosRef() = default;

double CFuelRatiosRef::GasLevel(double reading)
{
    // Called for its loading effect; the returned iterator is not needed.
    Begin();
    const Items& items = ItemList();
    return GasLevelOf(items.begin(), items.end(), reading);
}

CFuelRatiosRef::TPoints CFuelRatiosRef::Points()
{
    // Held until the vector is built, so both iterators refer to the same state of the list.
    SystemHelper::CCSGuard guard(Lock());
    return TPoints(Begin(), End());
}

void CFuelRatiosRef::RefreshFromDB()
{
    // Rows are appended below, so without this a second load would double the table.
    Clear();
    DB::InRead("Ошибка при получении списка параметров нормировки", [&](TIBTransaction* tr) {
        TIBQuery query(tr);
        // The order by Ratio matters to GasLevelOf, which stops at the first point not below the
        // reading. With 5 litres at 10 and 15 litres at 20, a reading of 15 uses slope 1 and gives
        // 10.
        query.SetSQL(" select IDs,                        GasLevel,                   Ratio       "
                     "         from FuelRatios             where DeviceId = :DeviceId        and "
                     "Tank = :Tank      order by Ratio;            ");
        query.ParamByName("DeviceId").SetAsInteger(m_DeviceId);
        query.ParamByName("Tank").SetAsInteger(m_TankId);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            AppendItem(CFuelRatio(query.FieldByName("IDs").AsInteger(),
                                  query.FieldByName("GasLevel").AsDouble(),
                                  query.FieldByName("Ratio").AsDouble()));
        }
        query.Close();
    });
}

// point must not be null. Its id is 0 while the insert runs and takes the generated value only
// after InWrite has returned.
void CFuelRatiosRef::InsertToDB(CFuelRatio* point)
{
    int id = 0;
    DB::InWrite("Ошибка при добавлении параметра", [&](TIBTransaction* tr) {
        point->SetId(0);
        TIBSQL sql(tr);
        sql.SetSQL(std::vector<std::string>{kInsertSQL, " returning IDs"});
        sql.ParamByName("DeviceId").SetAsInteger(m_DeviceId);
        sql.ParamByName("GasLevel").SetAsDouble(point->GasLevel);
        sql.ParamByName("Ratio").SetAsDouble(point->Ratio);
        sql.ParamByName("Tank").SetAsInteger(m_TankId);
        sql.ExecQuery();
        id = sql.FieldByName("IDs").AsInteger();
        sql.Close();
    });
    point->SetId(id);
}

// Stored points are only replaced as a whole.
void CFuelRatiosRef::RemoveFromDB(const CFuelRatio&) {}
void CFuelRatiosRef::UpdateDB(const CFuelRatio&) {}

void CFuelRatiosRef::SaveToDB(const TPoints& points)
{
    int executions = 0;
    DB::InWrite("Ошибка при добавлении списка параметров", [&](TIBTransaction* tr) {
        // The batch lives for this call only: nothing queued can outlive the transaction or
        // travel with a copy of the table.
        DB::CPacketSQL packet(tr);
        // Declared after packet and therefore destroyed before it, so when an exception leaves the
        // lambda the batch is reset ahead of packet's own destructor.
        struct DropOnError {
            DB::CPacketSQL& packet;
            ~DropOnError()
            {
                if (std::uncaught_exceptions() > 0)
                    packet.Reset(nullptr);
            }
        } dropOnError{packet};
        auto add = [&](TIBSQL& statement, int weight) {
            // A count that did not grow means that adding the statement sent the batch: going from
            // 5 to 6 is only queued, going from 5 to 1 counts as one execution.
            const size_t before = packet.Count();
            packet.AddPacket(&statement, weight);
            if (packet.Count() <= before)
                ++executions;
        };

        // Queued ahead of the inserts, since it would otherwise delete the new rows too. With no
        // points given, it is the only statement and the table ends up empty.
        TIBSQL remove(tr);
        remove.SetSQL(" delete from FuelRatios                       where DeviceId = :DeviceId and Tank = :Tank ");
        remove.ParamByName("DeviceId").SetAsInteger(m_DeviceId);
        remove.ParamByName("Tank").SetAsInteger(m_TankId);
        add(remove, 2);

        TIBSQL insert(tr);
        insert.SetSQL(kInsertSQL);
        for (const CFuelRatio& point : points) {
            insert.ParamByName("DeviceId").SetAsInteger(m_DeviceId);
            insert.ParamByName("GasLevel").SetAsDouble(point.GasLevel);
            insert.ParamByName("Ratio").SetAsDouble(point.Ratio);
            insert.ParamByName("Tank").SetAsInteger(m_TankId);
            add(insert, 1);
        }
        // Counts the final send, and has to look at the packet before ExecutePackets runs.
        if (packet.Count() > 0)
            ++executions;
        packet.ExecutePackets();
    });
    m_LastSaveExecutions = executions;
    // The given points lack the ids the database has just generated and may be in another order;
    // reloading picks up both.
    Refresh();
}

bool CFuelRatiosRef::IsEqual(const TPoints& points)
{
    Begin();
    const Items& items = ItemList();
    // Beyond being quick, this check keeps the iterator below within the items. The comparison
    // goes by position, so the same points in an order other than by Ratio count as different.
    if (items.size() != points.size())
        return false;
    auto it = items.begin();
    for (const CFuelRatio& p : points) {
        if (!it->IsEqualValues(p))
            return false;
        ++it;
    }
    return true;
}

bool CFuelRatiosRef::operator==(const CFuelRatiosRef& other) const
{
    if (m_DeviceId != other.m_DeviceId || m_TankId != other.m_TankId)
        return false;
    CFuelRatiosRef a(*this);
    CFuelRatiosRef b(other);
    const TPoints pa = a.Points();
    const TPoints pb = b.Points();
    return pa == pb;
}

}  // namespace Device
