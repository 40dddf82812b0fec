#pragma once
// Device::CDataSession: a measurement series of one car. The selection (stored series, car,
// tracker, period, one row) picks the points of the car's DeviceData_<n> table, loaded on first
// use; the writing side inserts, updates and deletes points, batches many writes into a caller's
// transaction, stamps the stored series as changed and moves it into the archive and back.
//
// The archive is part of a car's history: a period of the car (no stored series chosen) reads
// the points of its archived series too, merged in time order, so that every figure over a
// period is the same before and after an archive move. Archived points are closed to writes: an
// archived series, or a point read from the archive, is refused by every write; a period removal
// that reaches into archived days deletes the live points alone and counts those it left.
//
// A series whose car is -1 has no table of its own: it may read (from DeviceData_1, logged),
// but every write, period removal and archive move is refused.
//
// Thread: one series is used by one thread at a time; database work runs on that thread's
// connection, and a bound outer transaction must belong to it.
#include "domain/measurement/DeviceData.h"
#include "domain/measurement/DeviceDataTable.h"
#include "foundation/DB/PacketSQL.h"
#include "foundation/Domain/CompactList.h"
#include "foundation/Domain/DomainsList.h"
#include "platform/system/DateTime.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DB {
class CTransaction;
}

namespace Device {

class CBatchBinding;

// The list a series keeps its points in: compact, as a series may hold a million points.
using TPointsList = Domain::CDomainsList<CDeviceData, Domain::CCompactList<CDeviceData>>;

class CDataSession : public TPointsList {
public:
    CDataSession(const System::TDateTime& from, const System::TDateTime& to, int carId, int deviceId);
    explicit CDataSession(int sessionId = 0);
    // A copy takes the selection and the points, but neither queued statements nor the outer
    // transaction: batch mode belongs to the series it was started on.
    CDataSession(const CDataSession& other);
    CDataSession& operator=(const CDataSession& other);
    // Ends batch mode as SetTransaction(nullptr) would; an error is logged, not raised.
    ~CDataSession() override;

    // --- writing (each in its own write transaction, or queued in batch mode) ---
    // Outside batch mode the point gets its new id; in batch mode it keeps its id.
    void InsertToDB(CDeviceData* point) override;
    void RemoveFromDB(const CDeviceData& point) override;
    void UpdateDB(const CDeviceData& point) override;
    void RefreshFromDB() override;
    // Writes only the columns a recalculation derives from the raw inputs (path, levels, gas
    // leading, tachograph, fuel rate), as UpdateDB writes them; the list is left alone.
    void UpdateConverted(const CDeviceData& point);

    // Binds (null: unbinds) the caller's outer write transaction. Ending a binding executes what
    // is still queued and stamps LastChanged, raising their error. A bound transaction that
    // commits first gets the queue executed and the stamp before its commit; one that rolls
    // back drops the queue with it.
    void SetTransaction(DB::CTransaction* transaction);
    DB::CTransaction* Transaction() const { return m_Transaction; }
    bool IsBatchMode() const { return m_Transaction != nullptr; }

    void InsertRow(CDeviceData& point, DB::CTransaction* transaction, bool toPacket);
    // Which columns an update writes: the selection's whole row, or the converted ones alone.
    enum class EUpdateColumns { All, Converted };
    void UpdateRow(const CDeviceData& point, DB::CTransaction* transaction, bool toPacket,
                   EUpdateColumns columns = EUpdateColumns::All);
    // Runs the queued batch, then stamps the stored series' LastChanged on the transaction.
    void TouchLastChanged(DB::CTransaction* transaction);
    // Deletes the live rows of the series' selection inside [from, to], then empties the list.
    // The archive is never changed: returns the number of the selection's archived points there,
    // left as stored (an archived series deletes nothing).
    int RemovePeriodFromDB(const System::TDateTime& from, const System::TDateTime& to);
    // Move the stored series' rows into ArcDeviceData and back, all or nothing. ArcTime is
    // stamped (cleared) only when rows moved; returns the number of rows moved.
    int MoveToArc();
    int MoveFromArc();

    // --- reading ---
    // The `count` newest points strictly before curTime, newest first.
    void LoadPrevPoints(const System::TDateTime& curTime, int count);
    // The `count` oldest points strictly after curTime, oldest first.
    void LoadNextPoints(const System::TDateTime& curTime, int count);
    // The selection's points as a refresh reads them, in its order, appended to `points`; the
    // list itself, its id index and its monitors are left alone (for bulk readers that keep the
    // points themselves).
    void SelectPoints(std::vector<CDeviceData>& points);
    void RefreshTwoDut();

    // --- selection ---
    // A period of the car: no stored series chosen any more.
    void SetPeriod(const System::TDateTime& from, const System::TDateTime& to);
    void SetCarId(int carId);
    void SetDeviceId(int deviceId);
    void SetDataId(int dataId);
    // The stored series chosen (0: none, a period of the car) and whether it is archived: the
    // one place that says where a series' points are, so that the flag never outlives its series.
    void SetId(int id, bool archived = false);
    void SetRecvDate(const System::TDateTime& t) { m_RecvDate = t; }
    void SetPins(int pins) { m_Pins = pins; }
    // Which stored points a period takes (see EPeriodPoints); every reader takes them all.
    void SetPeriodPoints(EPeriodPoints points) { m_PeriodPoints = points; }
    // A period of the live table alone, for the writers that look for where their rows go
    // (archived series are never written).
    void SetLiveOnly(bool liveOnly) { m_PeriodPoints = liveOnly ? EPeriodPoints::Live : EPeriodPoints::All; }

    int Id() const { return m_Id; }
    int DeviceId() const { return m_DeviceId; }
    int CarId() const { return m_CarId; }
    const System::TDateTime& FromDate() const { return m_FromDate; }
    const System::TDateTime& ToDate() const { return m_ToDate; }
    const System::TDateTime& RecvDate() const { return m_RecvDate; }
    int Pins() const { return m_Pins; }
    int DataId() const { return m_DataId; }
    // The chosen stored series is archived.
    bool IsArc() const { return m_IsArc; }
    bool TwoDut() const { return m_TwoDut; }

    // The tables the selection reads (PointTables), the live one first.
    std::vector<std::string> Tables() const;
    // The table the selection writes: the archive while it is archived.
    std::string TableName() const;
    int TableEnd() const;
    std::string SelectColumns() const;
    void AppendConditions(TIBSQL* statement) const;
    void BindConditions(TIBSQL* statement) const;
    void ReadRows(TIBSQL* statement);
    // Runs the statement and hands each row to `take`.
    void ReadRows(TIBSQL* statement, const std::function<void(const CDeviceData&)>& take);

    // The insert text for a point: its non-default columns; "returning IDs" unless toPacket.
    std::string InsertText(const CDeviceData& point, bool toPacket) const;
    // The update text: the column groups of the input mask.
    std::string UpdateText(EUpdateColumns columns = EUpdateColumns::All) const;
    static std::string ColumnIfSet(const double& value, const double& dflt, const std::string& text);

    std::string ToString() const;

private:
    // The selection's rows, in the refresh's order, each handed to `take`.
    void SelectRows(const std::function<void(const CDeviceData&)>& take);
    // The full load's statement text over `table`: columns, conditions and order.
    void SelectText(TIBSQL* statement, const std::string& table) const;
    // The selection reads (and so writes) the archive alone.
    bool InArchive() const;
    // The insert text of a set of optional columns (a bit per column), kept for the next point.
    const std::string& InsertTextFor(std::uint32_t mask, bool toPacket) const;
    // What a copy takes besides the points: the selection and its flags.
    void CopySelection(const CDataSession& other);
    friend class CBatchBinding;
    void AddToPacket(TIBSQL* statement, int weight);
    // Refuses writes of a series without a car (code 0, the operation's text).
    void CheckWritable(const char* operation) const;
    // Refuses a write into the archive (an archived series, or a point read from there): the
    // operation's text, and what to do about it.
    void CheckLive(const CDeviceData* point, const char* operation, const char* verb) const;
    void Bind(DB::CTransaction* transaction);
    void Unbind();
    // Called by the binding of a bound transaction.
    void OnBoundCommit();
    void OnBoundRollback();
    int MoveRows(bool toArc);
    void LoadBeside(const System::TDateTime& curTime, int count, bool before);
    void LoadRowsBeside(const System::TDateTime& curTime, int count, bool before);

    int m_Id = 0;
    int m_DeviceId = 0;
    int m_CarId = -1;
    System::TDateTime m_FromDate;
    System::TDateTime m_ToDate;
    System::TDateTime m_RecvDate;
    int m_Pins = -1;
    DB::CPacketSQL m_Packet;
    int m_DataId = 0;
    bool m_IsArc = false;
    EPeriodPoints m_PeriodPoints = EPeriodPoints::All;
    bool m_TwoDut = false;
    DB::CTransaction* m_Transaction = nullptr;
    // Watches the bound transaction; outlives the series until that transaction goes.
    CBatchBinding* m_Binding = nullptr;
    // Statements of a failed batch run: the next flush refuses to report success.
    int m_FailedStatements = 0;
    // Set by LoadPrevPoints / LoadNextPoints for the one load it runs through Refresh.
    struct SPrevRequest {
        System::TDateTime Time;
        int Count;
        bool Before;
    };
    std::optional<SPrevRequest> m_PrevRequest;
    // The last insert text built, for a returning and a queued insert.
    struct SInsertText {
        std::uint32_t Mask = 0;
        int CarId = 0;
        bool IsArc = false;
        std::string Text;
    };
    mutable SInsertText m_InsertTexts[2];
    // The update text of the last point updated and where its values go, for the next point of
    // the same selection (a recalculation updates every point with one text).
    struct SUpdateBinding {
        int Pins = 0;
        bool WithSession = false;
        int CarId = 0;
        bool IsArc = false;
        std::string Text;
        int MeasureTime = -1;
        int IDs = -1;
        int SessionId = -1;
        // Each written column's parameter and its entry of the column table, in writing order.
        std::vector<std::pair<int, const void*>> Columns;
    };
    SUpdateBinding m_Update[2];  // by EUpdateColumns
    void BindUpdate(TIBSQL* statement, std::string text, EUpdateColumns columns);
    void WriteUpdate(const CDeviceData& point, EUpdateColumns columns);
};

// What a write over a period says of its points that lie in archived days and stayed as stored:
// "<points> точек данных приходятся на архивные дни и не <done>, архив не изменён. Чтобы <verb>
// их, перенесите эти дни из архива и <again>".
std::string ArchivedLeftText(int points, const char* done, const char* verb, const char* again);
// The period removal's.
std::string RemovalArchivedLeftText(int points);

// dflt when fieldIndex is negative or the field is NULL, else the field times scale.
double FieldAsDouble(TIBSQL* statement, int fieldIndex, const double& dflt, const double& scale);
int FieldAsInt(TIBSQL* statement, int fieldIndex, int dflt);

// The first / last point with a position, loading the series first; End() when none.
CDataSession::iterator FindFirstGPS(CDataSession& series);
CDataSession::iterator FindLastGPS(CDataSession& series);

}  // namespace Device
