/*
 * Moves trackers between memory and the tables Devices, DeviceParams, DeviceNetStats and
 * Firmwares. Insert and update write the Devices row and then call WriteParams on the same
 * transaction, which splits the changed parameters: link statistics become columns of one
 * DeviceNetStats row, the others become rows of DeviceParams. RefreshFromDB goes the other way and
 * folds the joined rows of a tracker into one item, with ReadStatistics supplying the statistics.
 * Both directions rely on kStatColumns, which has to cover the same indices as IsStatisticsParam.
 * Firmware images take a separate path through WriteFirmware.
 */
#include "domain/trackers/TorvelsRef.h"

#include "foundation/Config/ParamText.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/DB/PacketSQL.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <fmt/format.h>

namespace Torvel {

namespace {

// Selects the conversion between parameter text and column. Writing treats the three kinds
// differently; reading singles out Time and takes the other two as strings.
enum class TColumnKind { Number, Text, Time };

// The column name is pasted into the SQL text as it stands, so it must be a plain column name of
// DeviceNetStats.
struct SStatColumn {
    int index;
    const char* column;
    TColumnKind kind;
};

// The link statistics and their DeviceNetStats columns, in the order they are read.
const SStatColumn kStatColumns[] = {
    {kParamFirmwareVersion, "Firmware", TColumnKind::Number},
    {kParamOnline, "IsOnline", TColumnKind::Number},  // an integer column: "1", "0" or NULL
    {kParamRecvBytes, "RecvBytes", TColumnKind::Number},
    {kParamSendBytes, "SendBytes", TColumnKind::Number},
    {kParamRecvPackets, "RecvPackets", TColumnKind::Number},
    {kParamSendPackets, "SendPackets", TColumnKind::Number},
    {kParamLastConnect, "LastConnect", TColumnKind::Time},
    {kParamLastData, "LastData", TColumnKind::Time},
    {kParamBalance, "Balance", TColumnKind::Text},
    {kParamBalanceDate, "BalanceDate", TColumnKind::Time},
    {kParamPhone, "PhoneNumber", TColumnKind::Text},
};

// Returns null for an index outside the table. The pointer refers to the static table and stays
// valid while the program runs.
const SStatColumn* StatColumn(int index)
{
    for (const SStatColumn& c : kStatColumns)
        if (c.index == index)
            return &c;
    return nullptr;
}

// Shortens names, parameter values and the identifier pattern to 256 characters before they are
// bound; the tail of a longer text is lost.
std::string Cut256(const std::string& text) { return Config::CutToChars(text, 256); }

}  // namespace

CTorvelsRef::CTorvelsRef(int carId) : m_CarId(carId) {}

CTorvelsRef::~CTorvelsRef() = default;

void CTorvelsRef::SetIdentifierFilter(const std::string& text)
{
    m_IdentifierFilter = text;
    Clear();
}

void CTorvelsRef::SetTorvelIdFilter(int torvelId)
{
    m_TorvelId = torvelId;
    Clear();
}

void CTorvelsRef::InsertToDB(CTorvel* torvel)
{
    DB::InWrite("Ошибка при добавлении устройства " + torvel->Name(), [&](TIBTransaction* tr) {
        // The id is drawn first because the Devices row and the parameter rows both need it. A
        // generator is not rolled back with its transaction, so a failed insert leaves a gap in
        // the ids.
        TIBSQL gen(tr);
        gen.SetSQL(" SELECT GEN_ID(DeviceIdGen, 1) as ids  from rdb$database                 ");
        gen.ExecQuery();
        const int id = gen.FieldByName("IDs").AsInteger();
        gen.Close();

        TIBSQL insert(tr);
        insert.SetSQL(" insert into devices(  IDs,  CarId,  Name,  DeviceType )               "
                      "values ( :IDs, :CarId, :Name, :Type       ); ");
        insert.ParamByName("IDs").SetAsInteger(id);
        insert.ParamByName("Name").SetAsString(Cut256(torvel->Name()));
        insert.ParamByName("CarId").SetAsInteger(torvel->CarId());
        insert.ParamByName("Type").SetAsInteger(1);
        insert.ExecQuery();

        // WriteParams takes the device id from the tracker, so the new id must be set before it
        // runs. SetId also rebinds the calibration tables, which are then empty and not loaded.
        torvel->SetId(id);
        WriteParams(*torvel, tr);
    });
}

void CTorvelsRef::RemoveFromDB(const CTorvel& torvel)
{
    DB::InWrite("Ошибка при удалении устройства " + torvel.Name(), [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" DELETE FROM Devices WHERE IDs = :IDs ");
        sql.ParamByName("IDs").SetAsInteger(torvel.Id());
        sql.ExecQuery();
    });
}

void CTorvelsRef::UpdateDB(const CTorvel& torvel)
{
    DB::InWrite("Ошибка при изменении устройства " + torvel.Name(), [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" update Devices set CarId = :CarId,                         Name  = :Name,   "
                   "                       DeviceType = :Type   where IDs = :IDs                       ");
        sql.ParamByName("IDs").SetAsInteger(torvel.Id());
        sql.ParamByName("Name").SetAsString(Cut256(torvel.Name()));
        sql.ParamByName("CarId").SetAsInteger(torvel.CarId());
        sql.ParamByName("Type").SetAsInteger(torvel.DeviceType());
        sql.ExecQuery();
        // Runs on the transaction of the update above, so the row and its parameters are committed
        // or rolled back together.
        WriteParams(torvel, tr);
    });
}

void CTorvelsRef::WriteParams(const CTorvel& torvel, DB::CTransaction& transaction)
{
    WriteParams(torvel, transaction.IBTransaction());
}

void CTorvelsRef::WriteParams(const CTorvel& torvel, TIBTransaction* transaction)
{
    const std::string description = "Ошибка при сохранении списка параметров устройства " + torvel.Name();
    try {
        DB::CPacketSQL packet(transaction);
        // Declared after the packet and therefore destroyed before it: when an exception leaves
        // the block, the queue is reset before the packet's own destructor runs.
        struct DropOnError {
            DB::CPacketSQL& packet;
            ~DropOnError()
            {
                if (std::uncaught_exceptions() > 0)
                    packet.Reset(nullptr);
            }
        } dropOnError{packet};

        std::map<int, std::string> stats;
        TIBSQL upsert(transaction);
        upsert.SetSQL(" update or insert into DeviceParams( IDs,                                   "
                      "                     DeviceId,                                                   "
                      "ParamIdx,                                                   ParamValue )          "
                      "         values           (  GEN_ID( DeviceParamsIdGen, 1 ),                      "
                      "      :DeviceId,                                                  :ParamIdx,      "
                      "                                            :ParamValue )                     "
                      "matching( DeviceId, ParamIdx )                             ");
        // Splits the changed parameters. With 1000 and 1004 changed, 1000 is queued as a
        // DeviceParams row, while 1004 waits in the map so that all statistics go out in a single
        // statement.
        for (int index : torvel.ChangedParams()) {
            const std::string value = Cut256(torvel.Param(index, ""));
            if (IsStatisticsParam(static_cast<unsigned>(index))) {
                stats[index] = value;
                continue;
            }
            // One statement object is refilled for each index, so its values have to be taken over
            // by AddPacket before the next round overwrites them.
            upsert.ParamByName("DeviceId").SetAsInteger(torvel.Id());
            upsert.ParamByName("ParamIdx").SetAsInteger(index);
            upsert.ParamByName("ParamValue").SetAsString(value);
            packet.AddPacket(&upsert, 2);
        }

        // Stands outside the if so that the statement still exists when ExecutePackets runs.
        TIBSQL statsSql(transaction);
        if (!stats.empty()) {
            WriteStatistics(&statsSql, torvel.Id(), stats);
            packet.AddPacket(&statsSql, 2);
        }

        TIBSQL remove(transaction);
        remove.SetSQL(" delete from DeviceParams where DeviceId = :DeviceId and ParamIdx = :ParamIdx; ");
        for (int index : torvel.RemovedParams()) {
            remove.ParamByName("DeviceId").SetAsInteger(torvel.Id());
            remove.ParamByName("ParamIdx").SetAsInteger(index);
            packet.AddPacket(&remove, 2);
        }
        packet.ExecutePackets();
    } catch (const EIBError& e) {
        // Database errors keep their own error code under the common description; other failures,
        // such as a statistic that is no date-time, are reported with -1.
        Except::RaiseError(description, e.Message(), e.IBErrorCode());
    } catch (const System::Exception& e) {
        Except::RaiseError(description, e.Message(), -1);
    }
}

// Builds the SQL from the map, so columns that are not given are not named and keep their value in
// an existing row. For 1004 and 1011 the column list ends in "IsOnline, Balance" and the values in
// ":Param1004, :Param1011". Both lists grow in the same loop, which keeps each column paired with
// its placeholder.
void CTorvelsRef::WriteStatistics(TIBSQL* statement, int deviceId, const std::map<int, std::string>& values)
{
    std::string columns = "update or insert into DeviceNetStats( IDs, DeviceId ";
    std::string params = "values( GEN_ID( DeviceNetStatsGen, 1 ),  :DeviceId ";
    for (const auto& [index, text] : values) {
        const SStatColumn* c = StatColumn(index);
        if (!c)
            throw System::Exception(fmt::format("Parameter {} is not a link statistic", index));
        columns += fmt::format(", {}", c->column);
        params += fmt::format(", :Param{}", index);
    }
    statement->SetSQL(std::vector<std::string>{columns + ") ", params + ") ", "matching( DeviceId ) "});
    statement->ParamByName("DeviceId").SetAsInteger(deviceId);
    for (const auto& [index, text] : values) {
        TIBXSQLVAR& param = statement->ParamByName(fmt::format("Param{}", index));
        // The lookup needs no null check here: the loop above has already thrown for an index
        // without a column.
        switch (StatColumn(index)->kind) {
        case TColumnKind::Number:
            // An empty number is stored as NULL, which ReadStatistics skips, so it comes back as a
            // parameter that was not set rather than as 0.
            if (text.empty())
                param.Clear();
            else
                param.SetAsInteger(Config::ParamToInt(text));
            break;
        case TColumnKind::Text:
            param.SetAsString(text);
            break;
        case TColumnKind::Time:
            // An empty text is day 0; a text that is no date-time raises rather than being
            // stored as a wrong time.
            param.SetAsDateTime(text.empty() ? System::TDateTime(0.0) : Helper::TextToDateTime(text));
            break;
        }
    }
}

void CTorvelsRef::ReadStatistics(TIBQuery* row, CTorvel& torvel)
{
    for (const SStatColumn& c : kStatColumns) {
        TIBXSQLVAR* field = row->FindField(c.column);
        if (!field || field->IsNull())
            continue;
        if (c.kind == TColumnKind::Time)
            torvel.SetParamAsTime(c.index, field->AsDateTime(), true);
        else
            torvel.SetParam(c.index, field->AsString(), true);
    }
}

void CTorvelsRef::WriteFirmware(const CTorvel& torvel)
{
    // Insert and update do not store the image, so a caller has to ask for it here. The local
    // pointer keeps the shared image alive during the write.
    const auto image = torvel.FirmwareImage();
    if (!image)
        return;
    DB::InWrite("Ошибка при сохранении прошивки в БД для Торвела " + torvel.Name(), [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" update or insert into Firmwares( TorvelId, FwData )  values( :TorvelId, :FwData )  "
                   "                       matching( TorvelId )                                ");
        sql.ParamByName("TorvelId").SetAsInteger(torvel.Id());
        // Built from the iterator range, so zero bytes inside the image do not end the string.
        sql.ParamByName("FwData").SetAsBlob(std::string(image->begin(), image->end()));
        sql.ExecQuery();
    });
}

// The query returns one row for each stored parameter of a tracker, with its name, car and
// statistics repeated on each. The loop gathers neighbouring rows with the same id into one
// tracker. The two public filter fields are read here, so a change to them takes effect at the
// next refresh.
void CTorvelsRef::RefreshFromDB()
{
    Clear();
    DB::InRead("Ошибка при получении списка устройств", [&](TIBTransaction* tr) {
        TIBQuery query(tr);
        query.AddSQL(" select d.IDs,                                         d.Name,                   "
                     "                            d.CarId,                                              "
                     "dp.paramidx,                                          dp.ParamValue,              "
                     "                          ds.*                                                  "
                     "from Devices d                                       ");
        // The filter joins DeviceParams under its own alias dp2. A condition on dp would keep the
        // identifier row and drop the tracker's other parameters from the result.
        if (!m_IdentifierFilter.empty())
            query.AddSQL(" join DeviceParams dp2 on ( d.ids = dp2.deviceid and dp2.paramidx = :ParamIdx "
                         "and dp2.ParamValue like :Address ) ");
        // A left join, so trackers without a statistics row are still listed.
        query.AddSQL(" left join DeviceNetStats ds on ( d.Ids = ds.DeviceId ) ");
        query.AddSQL(" left join DeviceParams dp on ( d.Ids = dp.DeviceId )  where DeviceType = :Type      "
                     "                       ");
        if (m_CarId != -1)
            query.AddSQL(" and CarId = :CarId ");
        // A tracker that has no row for this parameter matches neither "1" nor "0", so both
        // settings leave it out. The drop-connection filter below works the same way.
        if (m_TR102Filter != 0)
            query.AddSQL(" and d.ids in ( select dp3.deviceid from deviceparams dp3 where ( paramidx = "
                         ":ParamIdxTR102 and paramvalue like :TR102Emul ) ) ");
        if (m_DropConnectionFilter != 0)
            query.AddSQL(" and d.ids in ( select dp3.deviceid from deviceparams dp3 where ( paramidx = "
                         ":ParamIdxDrop and paramvalue like :DropConnection ) ) ");
        if (m_TorvelId != 0)
            query.AddSQL(" and d.IDs = :TorvelId ");
        // The loop below depends on this order: rows of one tracker must be adjacent, or it would
        // be appended more than once.
        query.AddSQL(" order by d.Ids ");

        query.ParamByName("Type").SetAsInteger(1);
        // Each value is bound under the same condition that added its placeholder; the two sets of
        // checks must be changed together.
        if (m_CarId != -1)
            query.ParamByName("CarId").SetAsInteger(m_CarId);
        if (!m_IdentifierFilter.empty()) {
            query.ParamByName("ParamIdx").SetAsInteger(kParamIdentifier);
            query.ParamByName("Address").SetAsString(Cut256(m_IdentifierFilter));
        }
        if (m_TR102Filter != 0) {
            query.ParamByName("ParamIdxTR102").SetAsInteger(kParamTR102Enabled);
            query.ParamByName("TR102Emul").SetAsString(m_TR102Filter == 1 ? "1" : "0");
        }
        if (m_DropConnectionFilter != 0) {
            query.ParamByName("ParamIdxDrop").SetAsInteger(kParamDropConnection);
            query.ParamByName("DropConnection").SetAsString(m_DropConnectionFilter == 1 ? "1" : "0");
        }
        if (m_TorvelId != 0)
            query.ParamByName("TorvelId").SetAsInteger(m_TorvelId);

        query.Open();
        CTorvel current(0);
        int previousId = 0;
        bool statsRead = false;
        for (; !query.Eof(); query.Next()) {
            const int id = query.FieldByName("IDs").AsInteger();
            // A new id closes the tracker before it. With three rows of tracker 7 and two of
            // tracker 9, tracker 7 is appended on the fourth row. A previousId of 0 means that no
            // tracker has been started.
            if (id != previousId) {
                if (previousId != 0)
                    AppendItem(current);
                current = CTorvel(id);
                current.SetName(query.FieldByName("Name").AsString());
                current.SetCarId(query.FieldByName("CarId").AsInteger());
                statsRead = false;
                previousId = id;
            }
            current.SetParam(query.FieldByName("ParamIdx").AsInteger(),
                             query.FieldByName("ParamValue").AsString(), true);
            if (!statsRead) {
                ReadStatistics(&query, current);
                statsRead = true;
            }
        }
        // The last tracker has no following row to close it. After an empty result the id is still
        // 0 and nothing is appended.
        if (current.Id() != 0)
            AppendItem(current);
        query.Close();
    });
}

}  // namespace Torvel
