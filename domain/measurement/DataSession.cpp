/*
 * Selects, stores, removes and archives the measurement points of one car or one series. The
 * selection fields (car, series, period, data id, input mask) drive both the SQL text and its
 * parameters, and on reading a row stream decodes the result, merging the live table with the
 * archive when a selection spans both. Writes take one of two paths: without a bound transaction
 * each write opens and commits its own, while in batch mode statements queue in m_Packet on the
 * caller's transaction. TouchLastChanged empties that queue and stamps the series, so it has to
 * run before the bound transaction commits; an observer on the transaction sees to that when the
 * caller commits directly. Archived rows are refused for insert, update and delete, and change
 * place only through the two move methods.
 */
#include "domain/measurement/DataSession.h"

#include "domain/measurement/DeviceDataTable.h"
#include "domain/trackers/TorvelValues.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/CacheQueryMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

namespace Device {

namespace {

// The float literal is widened, so the value is the float nearest 1e-12. It is the tolerance that
// decides whether a value counts as its column's default and is left out of the row.
constexpr double kEpsilon = static_cast<double>(1e-12f);
// Number of the car parameter that RefreshTwoDut asks the configuration for.
constexpr int kTwoDutParam = 40;

// Operation titles: the same text goes to GuardDB and to the errors raised by the checks, so one
// operation reports under one heading.
const char* const kInsertText = "Ошибка при добавлении измерения";
const char* const kUpdateText = "Ошибка при изменении измерения";
const char* const kRemoveText = "Ошибка при удалении измерения";
const char* const kRemovePeriodText = "Ошибка при удалении периода измерений";
const char* const kToArcText = "Ошибка при переносе сессии в архив";
const char* const kFromArcText = "Ошибка при переносе сессии из архива";

// Archived days are closed to writes; the refusal speaks as the import does of their moments.
std::string ArchivedPointRefusal(const char* verb) {
    // The verb lands after "Чтобы", so callers pass an infinitive such as "изменить".
    return fmt::format("Точка данных приходится на архивные дни, архив не изменён. Чтобы {} её, перенесите эти дни "
                       "из архива",
                       verb);
}

// A bound of 0.0 means that side of the period is open. With from = 0.0 and a real end, a
// selection carries the MeasureTime <= :ToDate condition alone.
bool IsSet(const System::TDateTime& bound) {
    return !Helper::IsEqualDateTime(bound, 0.0);
}

// The optional columns of an insert, in statement order.
enum class EWrite { Double, Integer, Scaled };
// Describes one nullable column: how to fetch its value from a point, how to bind it, and the
// value at which it is not stored.
struct SOptional {
    // Serves both as the column name and, after a colon, as the parameter name; BindUpdate finds
    // entries by comparing it with parameter names.
    const char* Name;
    EWrite Kind;
    EScaledColumn Column;  // for Scaled
    // Has to agree with what the reader substitutes for NULL: 1 for Engine and 3 for TimePeriod
    // are repeated in CRowStream::Read, and scaled columns take theirs from ColumnScale. If they
    // differed, a value left out on writing would come back changed.
    double Default;
    double (*Value)(const CDeviceData&);
};

// An entry's position is its bit in the insert mask and its place among the bound parameters. The
// raw slots 0, 1, 2 and 5 to 8 must be the ones CRowStream::Read fills from the same columns. The
// update bindings keep pointers to these entries, so the table has to stay in static storage.
const SOptional kOptional[] = {
    {"Path", EWrite::Double, EScaledColumn::Count, 0, [](const CDeviceData& p) { return p.Path(); }},
    {"GasLevel", EWrite::Scaled, EScaledColumn::GasLevel, 0, [](const CDeviceData& p) { return p.Level1(); }},
    {"GasLevel2", EWrite::Scaled, EScaledColumn::GasLevel2, 0, [](const CDeviceData& p) { return p.Level2(); }},
    {"Engine", EWrite::Integer, EScaledColumn::Count, 1, [](const CDeviceData& p) { return p.Engine() ? 1.0 : 0.0; }},
    {"TimePeriod", EWrite::Integer, EScaledColumn::Count, 3,
     [](const CDeviceData& p) { return static_cast<double>(p.TimePeriod()); }},
    {"Latitude", EWrite::Scaled, EScaledColumn::Latitude, 0, [](const CDeviceData& p) { return p.Latitude(); }},
    {"Longitude", EWrite::Scaled, EScaledColumn::Longitude, 0, [](const CDeviceData& p) { return p.Longitude(); }},
    {"Height", EWrite::Scaled, EScaledColumn::Height, -100000, [](const CDeviceData& p) { return p.Height(); }},
    {"Temperature", EWrite::Scaled, EScaledColumn::Temperature, 300,
     [](const CDeviceData& p) { return p.Temperature(); }},
    {"GasLeading", EWrite::Scaled, EScaledColumn::GasLeading, 0, [](const CDeviceData& p) { return p.GasLeading(); }},
    {"RawLevel1", EWrite::Scaled, EScaledColumn::RawLevel1, 0, [](const CDeviceData& p) { return p.RawValue(0); }},
    {"RawLevel2", EWrite::Scaled, EScaledColumn::RawLevel2, 0, [](const CDeviceData& p) { return p.RawValue(1); }},
    {"RawPath", EWrite::Double, EScaledColumn::Count, 0, [](const CDeviceData& p) { return p.RawValue(2); }},
    {"RawGasLeading", EWrite::Scaled, EScaledColumn::RawGasLeading, 0,
     [](const CDeviceData& p) { return p.RawValue(5); }},
    {"Tachograph", EWrite::Scaled, EScaledColumn::Tachograph, 0, [](const CDeviceData& p) { return p.Tachograph(); }},
    {"RawTachPulses", EWrite::Scaled, EScaledColumn::RawTachPulses, 0,
     [](const CDeviceData& p) { return p.RawValue(6); }},
    {"FuelRate", EWrite::Scaled, EScaledColumn::FuelRate, 0, [](const CDeviceData& p) { return p.FuelRate(); }},
    {"RawFuelRate", EWrite::Scaled, EScaledColumn::RawFuelRate, 0, [](const CDeviceData& p) { return p.RawValue(7); }},
    {"RawAInput1", EWrite::Scaled, EScaledColumn::RawAInput1, 0, [](const CDeviceData& p) { return p.RawValue(8); }},
    {"HDOP", EWrite::Scaled, EScaledColumn::HDOP, 0, [](const CDeviceData& p) { return p.HDOP(); }},
    {"Sattelites", EWrite::Integer, EScaledColumn::Count, 0,
     [](const CDeviceData& p) { return static_cast<double>(p.Sattelites()); }},
};
constexpr int kOptionalCount = sizeof kOptional / sizeof kOptional[0];

// Compares in the point's own units, before scaling to the stored integer.
bool IsDefault(const SOptional& c, const CDeviceData& p) {
    return Helper::IsEqual(c.Value(p), c.Default, kEpsilon);
}

// Bit i set: the point's value of kOptional[i] differs from the default and is written.
std::uint32_t OptionalMask(const CDeviceData& p) {
    // Each entry needs its own bit; the 21 present ones take bits 0 to 20. A table beyond 32
    // entries needs a wider mask type here and in the insert cache.
    static_assert(kOptionalCount <= 32);
    // A point that differs from the defaults in Path (entry 0) and GasLevel2 (entry 2) alone gives
    // 1 + 4 = 5; a point wholly at its defaults gives 0, which is a valid mask.
    std::uint32_t mask = 0;
    for (int i = 0; i < kOptionalCount; ++i)
        if (!IsDefault(kOptional[i], p)) mask |= 1u << i;
    return mask;
}

// Helper::Now() with the calendar part worked out once a second: the receive stamp is taken
// for every inserted row, and the local-time conversion is the costly part of it.
System::TDateTime NowStamp() {
    struct CSecond {
        // No current clock reading equals -1, so the first call on a thread fills the cache.
        time_t Sec = -1;
        double Date = 0;
        int Hour = 0, Minute = 0, Second = 0;
    };
    // Each thread has its own copy, so the cache needs no lock.
    thread_local CSecond cached;
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Tested for difference rather than for growth: a clock set back also causes a fresh
    // conversion.
    if (ts.tv_sec != cached.Sec) {
        struct tm tm {};
        ::localtime_r(&ts.tv_sec, &tm);
        // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
        // January 2024.
        cached.Date = Helper::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).Val;
        cached.Hour = tm.tm_hour;
        cached.Minute = tm.tm_min;
        // tm_sec can be 60 in a leap second; it is held at 59 to stay within an ordinary minute.
        cached.Second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
        // Stored last: if encoding the date throws, the old second stays and the next call works
        // the parts out again.
        cached.Sec = ts.tv_sec;
    }
    // The milliseconds are taken anew on each call, so stamps within one second still differ:
    // 999999999 ns gives 999 ms.
    return cached.Date +
           Helper::EncodeTime(cached.Hour, cached.Minute, cached.Second, static_cast<int>(ts.tv_nsec / 1000000)).Val;
}

// Binds one column value in the form its kind asks for. Both callers leave default values out
// beforehand, InsertRow through the mask and UpdateRow by binding NULL instead.
void SetParam(TIBXSQLVAR& param, const SOptional& c, const CDeviceData& p) {
    const double v = c.Value(p);
    switch (c.Kind) {
        case EWrite::Double:
            param.SetAsDouble(v);
            break;
        case EWrite::Integer:
            param.SetAsInteger(static_cast<int32_t>(v));
            break;
        case EWrite::Scaled:
            // Scaled columns are kept as integers; Scaled() below multiplies by the column's scale
            // on the way back.
            param.SetAsInteger(ToStoredInt(c.Column, v));
            break;
    }
}

// The columns ReadRows looks up, with the default and scale each is read with.
enum EField {
    fIDs,
    fMeasureTime,
    fRecvDate,
    fPath,
    fTimePeriod,
    fGasLevel,
    fGasLevel2,
    fEngine,
    fLatitude,
    fLongitude,
    fHeight,
    fTemperature,
    fGasLeading,
    fRawLevel1,
    fRawLevel2,
    fRawPath,
    fRawGasLeading,
    fRawTachPulses,
    fTachograph,
    fFuelRate,
    fRawFuelRate,
    fRawAInput1,
    fHDOP,
    fSattelites,
    fCount
};
// Position is the link to EField, so the two lists must keep the same order. A swapped pair would
// silently load one column into another's property, and a missing name would still compile,
// leaving a null pointer at the end.
const char* const kFieldNames[fCount] = {"IDs",         "MeasureTime",   "RecvDate",      "Path",       "TimePeriod",
                                         "GasLevel",    "GasLevel2",     "Engine",        "Latitude",   "Longitude",
                                         "Height",      "Temperature",   "GasLeading",    "RawLevel1",  "RawLevel2",
                                         "RawPath",     "RawGasLeading", "RawTachPulses", "Tachograph", "FuelRate",
                                         "RawFuelRate", "RawAInput1",    "HDOP",          "Sattelites"};

// A column outside the result and a NULL both read as 0.0, the value that also stands for an unset
// date.
System::TDateTime FieldAsTime(TIBSQL* q, int index) {
    if (index < 0) return 0.0;
    TIBXSQLVAR& f = q->Fields(index);
    return f.IsNull() ? System::TDateTime(0.0) : f.AsDateTime();
}

// The default comes back as it is, without scaling: it is already in the point's units.
double Scaled(TIBSQL* q, int index, EScaledColumn c) {
    const CColumnScale& s = ColumnScale(c);
    return FieldAsDouble(q, index, s.Default, s.Scale);
}

// The rows of an executed selection as points, one at a time, the field places looked up once.
class CRowStream {
public:
    // Executes the statement, whose parameters are bound.
    CRowStream(TIBSQL* q, bool twoDut, bool archived) : m_Q(q), m_TwoDut(twoDut), m_Archived(archived) {
        // Execution happens in the constructor, so binding a parameter after building the stream
        // is too late for this run.
        q->ExecQuery();
        // SelectColumns may leave columns out according to the input mask; those get -1 here, and
        // the field readers answer -1 with the default.
        for (int i = 0; i < fCount; ++i) {
            TIBXSQLVAR* f = q->FindField(kFieldNames[i]);
            m_At[i] = f ? f->Index() : -1;
        }
    }

    // The next row into p; false once the rows have run out.
    bool Next(CDeviceData& p) {
        // Tested before reading, so an empty result leaves p untouched and returns false at once.
        if (m_Q->Eof()) return false;
        Read(p);
        // The cursor moves on after the row has been decoded, which leaves it on the row for the
        // next call or at the end.
        m_Q->Next();
        return true;
    }

private:
    void Read(CDeviceData& p) const {
        TIBSQL* q = m_Q;
        const int* at = m_At;
        // Callers reuse one p for many rows; starting from a new point keeps values of the
        // previous row out of this one. IDs is read without a test for -1, so every select list
        // given to a stream must contain it.
        p = CDeviceData(q->Fields(at[fIDs]).AsInteger());
        p.SetTime(FieldAsTime(q, at[fMeasureTime]));
        p.SetRecvDate(FieldAsTime(q, at[fRecvDate]));
        // Missing or NULL means the engine is on, matching the insert, which omits the column when
        // the value is 1.
        p.SetEngine(FieldAsInt(q, at[fEngine], 1) != 0);
        p.SetPath(FieldAsDouble(q, at[fPath], 0, 1));
        p.SetTimePeriod(FieldAsInt(q, at[fTimePeriod], 3));
        p.SetLevel1(Scaled(q, at[fGasLevel], EScaledColumn::GasLevel));
        p.SetLevel2(Scaled(q, at[fGasLevel2], EScaledColumn::GasLevel2));
        p.SetLatitude(Scaled(q, at[fLatitude], EScaledColumn::Latitude));
        p.SetLongitude(Scaled(q, at[fLongitude], EScaledColumn::Longitude));
        p.SetHeight(Scaled(q, at[fHeight], EScaledColumn::Height));
        p.SetTemperature(Scaled(q, at[fTemperature], EScaledColumn::Temperature));
        p.SetGasLeading(Scaled(q, at[fGasLeading], EScaledColumn::GasLeading));
        p.SetTachograph(Scaled(q, at[fTachograph], EScaledColumn::Tachograph));
        p.SetFuelRate(Scaled(q, at[fFuelRate], EScaledColumn::FuelRate));
        p.SetHDOP(Scaled(q, at[fHDOP], EScaledColumn::HDOP));
        p.SetSattelites(static_cast<int>(FieldAsDouble(q, at[fSattelites], 0, 1)));
        // Slots 2 and the rest differ in storage: RawPath is a plain double with scale 1, while
        // the others are scaled integers.
        p.SetRawValue(0, Scaled(q, at[fRawLevel1], EScaledColumn::RawLevel1));
        p.SetRawValue(1, Scaled(q, at[fRawLevel2], EScaledColumn::RawLevel2));
        p.SetRawValue(2, FieldAsDouble(q, at[fRawPath], 0, 1));
        p.SetRawValue(5, Scaled(q, at[fRawGasLeading], EScaledColumn::RawGasLeading));
        p.SetRawValue(6, Scaled(q, at[fRawTachPulses], EScaledColumn::RawTachPulses));
        p.SetRawValue(7, Scaled(q, at[fRawFuelRate], EScaledColumn::RawFuelRate));
        p.SetRawValue(8, Scaled(q, at[fRawAInput1], EScaledColumn::RawAInput1));
        if (m_TwoDut) p.SetTwoDut();
        // The mark travels with the point; CheckLive reads it later to refuse a change or removal.
        p.SetArchived(m_Archived);
    }

    // Borrowed: the statement must outlive the stream, and closing it is left to the caller.
    TIBSQL* m_Q;
    bool m_TwoDut;
    bool m_Archived;
    // Place of each EField column in the result, -1 where the result lacks it.
    int m_At[fCount];
};

// Two streams, each in the order `before` gives, handed on as one in that order (the first
// stream's point first at a tie); at most `limit` points when limit is not negative.
template <class Before>
void MergeRows(CRowStream& a, CRowStream& b, Before before, const std::function<void(const CDeviceData&)>& take,
               int limit) {
    // One point per stream is held ready, so the merge needs no more than two points in memory
    // however long the streams are.
    CDeviceData pa, pb;
    bool hasA = a.Next(pa), hasB = b.Next(pb);
    // With times 1, 4 in the first stream and 2, 4 in the second, the order is 1, 2, 4 (first), 4
    // (second). A limit of 3 stops after the first stream's 4, and a limit of 0 takes nothing.
    for (int n = 0; (hasA || hasB) && (limit < 0 || n < limit); ++n) {
        // The second stream wins just when its point is strictly earlier in the order or the first
        // has run out; that strictness gives the first stream precedence at a tie.
        if (hasB && (!hasA || before(pb, pa))) {
            take(pb);
            hasB = b.Next(pb);
        } else {
            take(pa);
            hasA = a.Next(pa);
        }
    }
}

}  // namespace

// Watches the transaction bound for batch mode, so that the series learns of its commit,
// rollback and end. Lives until that transaction is destroyed (a transaction has no way to
// drop an observer); the series detaches itself from it when it unbinds or goes first.
class CBatchBinding final : public DB::ITransactionObserver {
public:
    // Has to be created with new, since OnDestroy deletes the object.
    explicit CBatchBinding(CDataSession* series) : m_Series(series) {}

    void OnCommit(DB::CTransaction*) override {
        // m_Series is cleared by the call itself, through Unbind, so a later event of the same
        // transaction does nothing.
        if (m_Series) m_Series->OnBoundCommit();
    }
    void OnRollback(DB::CTransaction*) override {
        if (m_Series) m_Series->OnBoundRollback();
    }
    void OnDestroy(DB::CTransaction*) override {
        // A series still bound at this point has lost its transaction, so its queue is dropped as
        // after a rollback.
        if (m_Series) m_Series->OnBoundRollback();
        delete this;
    }

    // Null once the series has detached; Unbind writes it directly.
    CDataSession* m_Series;
};

// ---- construction

CDataSession::CDataSession(const System::TDateTime& from, const System::TDateTime& to, int carId, int deviceId)
    : m_DeviceId(deviceId), m_CarId(carId), m_FromDate(from), m_ToDate(to) {}

CDataSession::CDataSession(int sessionId) : m_Id(sessionId) {}

// The base class copies the points, CopySelection what they were selected by.
CDataSession::CDataSession(const CDataSession& other) : TPointsList(other) {
    CopySelection(other);
}

// Statements already queued in the target stay queued on its own transaction; they are neither
// flushed nor replaced.
CDataSession& CDataSession::operator=(const CDataSession& other) {
    if (this == &other) return *this;
    TPointsList::operator=(other);
    CopySelection(other);
    return *this;
}

// Shared by the copy constructor and assignment. A new selection field has to be added here, or a
// copy would query different rows from its source.
void CDataSession::CopySelection(const CDataSession& other) {
    m_Id = other.m_Id;
    m_DeviceId = other.m_DeviceId;
    m_CarId = other.m_CarId;
    m_FromDate = other.m_FromDate;
    m_ToDate = other.m_ToDate;
    m_RecvDate = other.m_RecvDate;
    m_Pins = other.m_Pins;
    m_DataId = other.m_DataId;
    m_IsArc = other.m_IsArc;
    m_PeriodPoints = other.m_PeriodPoints;
    m_TwoDut = other.m_TwoDut;
    // Queued statements and the binding stay with this object's own batch.
}

CDataSession::~CDataSession() {
    if (!m_Transaction) return;
    // Counted before the flush, because the queue may already have been reset by the time the
    // catch block logs.
    const size_t queued = m_Packet.Count();
    try {
        // Unbind clears m_Transaction, and the flush still needs the pointer.
        DB::CTransaction* transaction = m_Transaction;
        // Detaching first keeps the transaction's later events from reaching a destroyed series.
        // The flush writes into the caller's transaction but does not commit it.
        Unbind();
        TouchLastChanged(transaction);
    } catch (const std::exception& e) {
        // An exception leaving a destructor would end the program, so the loss is logged instead.
        Log::WriteToLog("[%s][E]: %zu queued statements of series %d not written: %s", "CDataSession::~CDataSession",
                        queued, m_Id, Except::LogText(e.what()).c_str());
    }
}

// ---- selection

void CDataSession::SetPeriod(const System::TDateTime& from, const System::TDateTime& to) {
    m_FromDate = from;
    m_ToDate = to;
    // A period is the car's: the chosen series goes, and where its points were stored with it.
    SetId(0);
    // Loaded points belong to the old selection; the list stays empty until the next load.
    Clear();
}

// The chosen series is kept, so a later query asks for rows matching both the car and the series.
void CDataSession::SetCarId(int carId) {
    m_CarId = carId;
    Clear();
}

// The device id takes no part in the query conditions here; it is carried along and shown by
// ToString.
void CDataSession::SetDeviceId(int deviceId) {
    m_DeviceId = deviceId;
    Clear();
}

void CDataSession::SetDataId(int dataId) {
    m_DataId = dataId;
    Clear();
}

void CDataSession::SetId(int id, bool archived) {
    m_Id = id;
    // Without a series there is no archived series either: SetId(0, true) leaves the flag false.
    // Loaded points are not cleared here, which SetPeriod does for itself.
    m_IsArc = id != 0 && archived;
}

// Must yield at least one name, since TableName takes the front. Where there are two, the readers
// treat the first as live and the last as the archive.
std::vector<std::string> CDataSession::Tables() const {
    return PointTables(m_CarId, m_Id, m_IsArc, m_PeriodPoints);
}

std::string CDataSession::TableName() const {
    // For a selection spanning both places this is the live table, so InArchive is then false and
    // single points need their own archived mark.
    return Tables().front();
}

bool CDataSession::InArchive() const {
    return TableName() == kArchiveTable;
}

// The number ends the live table's index name in LoadRowsBeside. A series without a car is logged,
// and the lookup still goes ahead.
int CDataSession::TableEnd() const {
    if (m_CarId == -1) Log::WriteToLog("[%s][E]: Не могу нужную таблицу", "CDataSession::TableEnd");
    return DeviceDataTableIndex(m_CarId);
}

std::string CDataSession::SelectColumns() const {
    // -1 has every bit set and stands for the whole row.
    if (m_Pins == -1) return " * ";
    // These six are read whatever the mask. With a mask of 5 (1 + 4) GasLevel, RawLevel1 and
    // Temperature join them, and the remaining properties come out at their defaults.
    std::string s = " IDs, MeasureTime, RecvDate, TimePeriod, Path, Engine ";
    if (m_Pins & 1) s += ", GasLevel, RawLevel1";
    if (m_Pins & 2) s += ", GasLevel2, RawLevel2";
    if (m_Pins & 4) s += ", Temperature";
    if (m_Pins & 16) s += ", GasLeading";
    if (m_Pins & 8) s += ", Latitude, Longitude, Height, HDOP, Sattelites";
    if (m_Pins & 32) s += ", Tachograph";
    if (m_Pins & 64) s += ", FuelRate";
    return s;
}

// Each piece begins with "and", so the statement must already have a WHERE with a condition in it.
// Both period bounds are inclusive.
void CDataSession::AppendConditions(TIBSQL* statement) const {
    if (m_CarId != -1) statement->AddSQL(" and CarId = :CarId ");
    if (IsSet(m_FromDate)) statement->AddSQL(" and MeasureTime >= :FromDate ");
    if (IsSet(m_ToDate)) statement->AddSQL(" and MeasureTime <= :ToDate ");
    if (m_Id != 0) statement->AddSQL(" and SessionId = :SessionId ");
    if (m_DataId != 0) statement->AddSQL(" and IDs = :DataId ");
}

void CDataSession::BindConditions(TIBSQL* statement) const {
    // The tests must mirror AppendConditions one for one, with the selection unchanged between the
    // two calls; otherwise a parameter stays unbound or is looked up without being in the text.
    if (m_CarId != -1) statement->ParamByName("CarId").SetAsInteger(m_CarId);
    if (IsSet(m_FromDate)) statement->ParamByName("FromDate").SetAsDateTime(m_FromDate);
    if (IsSet(m_ToDate)) statement->ParamByName("ToDate").SetAsDateTime(m_ToDate);
    if (m_Id != 0) statement->ParamByName("SessionId").SetAsInteger(m_Id);
    if (m_DataId != 0) statement->ParamByName("DataId").SetAsInteger(m_DataId);
}

// ---- reading

void CDataSession::RefreshTwoDut() {
    // Without a car there is no setting to ask for, and the previous value stays.
    if (m_CarId != -1)
        m_TwoDut =
            Config::CConfigMgr::Instance().CarParamAsBool(m_CarId, kTwoDutParam, false, Config::CConfigMgr::AllUsersId);
}

void CDataSession::RefreshFromDB() {
    Clear();
    // A request left by LoadBeside turns this one refresh into a load of neighbouring points.
    if (m_PrevRequest) {
        // Copied and removed before the query runs, so a failed load does not leave the request
        // behind for the next ordinary refresh.
        const SPrevRequest request = *m_PrevRequest;
        m_PrevRequest.reset();
        LoadRowsBeside(request.Time, request.Count, request.Before);
        return;
    }
    SelectRows([this](const CDeviceData& p) { AppendItem(p); });
}

// Adds to the caller's vector without emptying it and leaves the series' own points alone.
void CDataSession::SelectPoints(std::vector<CDeviceData>& points) {
    SelectRows([&points](const CDeviceData& p) { points.push_back(p); });
}

void CDataSession::SelectRows(const std::function<void(const CDeviceData&)>& take) {
    // Done ahead of the query because the streams stamp the flag on each point as they read it.
    RefreshTwoDut();
    DB::GuardDB("Ошибка при получении серии измерений", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->ReadTransaction();
        // Decided once per load: one name is read straight through, two are merged.
        const std::vector<std::string> tables = Tables();
        TIBSQL q(transaction->IBTransaction());
        SelectText(&q, tables.front());
        if (m_CarId == -1) Log::WriteToLog("[%s]: InvalidCarId: %s", "CDataSession::RefreshFromDB", ToString().c_str());
        if (tables.size() == 1) {
            ReadRows(&q, take);
        } else {
            TIBSQL a(transaction->IBTransaction());
            SelectText(&a, tables.back());
            // Both statements are bound here because building the streams below executes them; in
            // the branch above ReadRows does the binding.
            BindConditions(&q);
            BindConditions(&a);
            CRowStream live(&q, m_TwoDut, false), archived(&a, m_TwoDut, true);
            // Merging by time works because each query fixes one car or one series, which makes
            // its leading sort column constant and leaves MeasureTime to set the order.
            MergeRows(live, archived, [](const CDeviceData& x, const CDeviceData& y) { return x.Time().Val < y.Time().Val; },
                      take, -1);
            a.Close();
        }
        q.Close();
        transaction->Commit();
    });
}

void CDataSession::SelectText(TIBSQL* q, const std::string& table) const {
    // "1 = 1" gives the WHERE clause a first condition, so that AppendConditions can add none or
    // several pieces beginning with "and".
    q->SetSQL(std::vector<std::string>{" select ", SelectColumns(), " from ", table, " where 1 = 1     "});
    AppendConditions(q);
    if (m_Id != 0)
        q->AddSQL(" order by SessionId, MeasureTime");
    else if (m_CarId != -1)
        q->AddSQL(" order by CarId, MeasureTime");
    else
        q->AddSQL(" order by MeasureTime");
    // Across cars, points measured at the same moment are ordered by car.
    if (m_CarId == -1) q->AddSQL(", CarId");
}

void CDataSession::LoadPrevPoints(const System::TDateTime& curTime, int count) {
    LoadBeside(curTime, count, true);
}

void CDataSession::LoadNextPoints(const System::TDateTime& curTime, int count) {
    LoadBeside(curTime, count, false);
}

void CDataSession::LoadBeside(const System::TDateTime& curTime, int count, bool before) {
    // The end bound is redundant before curTime; it is back in place however the load ends.
    struct SRestore {
        // Refers to the member itself: m_ToDate when looking back, m_FromDate when looking ahead.
        System::TDateTime& Var;
        System::TDateTime Saved;
        ~SRestore() { Var = Saved; }
    } restore{before ? m_ToDate : m_FromDate, before ? m_ToDate : m_FromDate};
    // Looking back from 10:00 with an end at 12:00, "before 10:00" already implies the end, so the
    // bound is zeroed and its condition disappears. With an end at 09:00 the bound still narrows
    // the result and stays. The opposite bound is left in force either way.
    if (before ? curTime.Val < m_ToDate.Val : curTime.Val > m_FromDate.Val) restore.Var = 0.0;
    // Loaded without telling the monitors: the points are a look-back, not a new selection.
    struct SMute {
        std::list<Domain::CMonitor<CDeviceData>*>& List;
        std::list<Domain::CMonitor<CDeviceData>*> Saved;
        // Runs on an exception too, so the monitors come back even when the load fails.
        ~SMute() { List.swap(Saved); }
    } mute{this->m_Monitors, {}};
    // After this swap the member list is empty and Saved holds the monitors.
    mute.List.swap(mute.Saved);

    SystemHelper::CCSGuard guard(Lock());
    // Left for RefreshFromDB, which takes it up in place of the ordinary selection.
    m_PrevRequest = SPrevRequest{curTime, count, before};
    Refresh();
}

void CDataSession::LoadRowsBeside(const System::TDateTime& curTime, int count, bool before) {
    DB::GuardDB(before ? "Ошибка при получении серии предыдущих измерений" : "Ошибка при получении серии следующих измерений", [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->ReadTransaction();
        const std::vector<std::string> tables = Tables();
        // Part of the index name: looking back with table number 3 gives
        // idxDeviceDataDescCarAndTime_3, looking ahead idxDeviceDataCarAndTime_3.
        const char* const descending = before ? "Desc" : "";
        auto text = [&](TIBSQL* q, const std::string& table) {
            // The comparison with CurTime is strict, so a point at exactly that moment is not
            // among its own neighbours.
            q->SetSQL(std::vector<std::string>{" select first " + std::to_string(count), SelectColumns(), " from ",
                                               table, " where 1 = 1 ",
                                               before ? " and MeasureTime < :CurTime " : " and MeasureTime > :CurTime "});
            AppendConditions(q);
            // The plan names its index outright, so renaming or dropping that index makes this
            // query fail. The clause has to stand between the conditions and ORDER BY.
            if (table == kArchiveTable)
                q->AddSQL(fmt::format(" PLAN ( ArcDeviceData ORDER idxArcDeviceData{}CarAndTime)", descending));
            else
                q->AddSQL(fmt::format(" PLAN ( {} ORDER idxDeviceData{}CarAndTime_{})", table, descending, TableEnd()));
            // "first" cuts after sorting, so looking back must sort descending to keep the points
            // nearest curTime; ascending would return the oldest ones. They are therefore handed
            // on newest first.
            q->AddSQL(before ? " order by CarId desc, MeasureTime desc " : " order by CarId, MeasureTime ");
            BindConditions(q);
            q->ParamByName("CurTime").SetAsDateTime(curTime);
        };
        TIBSQL q(transaction->IBTransaction());
        text(&q, tables.front());
        // Reached from RefreshFromDB after its Clear, so the neighbours replace the loaded points.
        const auto take = [this](const CDeviceData& p) { AppendItem(p); };
        if (tables.size() == 1) {
            CRowStream rows(&q, m_TwoDut, InArchive());
            for (CDeviceData p; rows.Next(p);) take(p);
        } else {
            TIBSQL a(transaction->IBTransaction());
            text(&a, tables.back());
            CRowStream live(&q, m_TwoDut, false), archived(&a, m_TwoDut, true);
            // Each table supplies up to count rows, because the nearest ones may all lie in one of
            // them. For count 3 up to six rows qualify, and the merge hands on three.
            MergeRows(live, archived,
                      [before](const CDeviceData& x, const CDeviceData& y) {
                          // Must follow the direction of the ORDER BY above; with the wrong sign
                          // the merge would interleave the streams incorrectly.
                          return before ? x.Time().Val > y.Time().Val : x.Time().Val < y.Time().Val;
                      },
                      take, count);
            a.Close();
        }
        q.Close();
        transaction->Commit();
    });
}

void CDataSession::ReadRows(TIBSQL* q) {
    ReadRows(q, [this](const CDeviceData& p) { AppendItem(p); });
}

void CDataSession::ReadRows(TIBSQL* q, const std::function<void(const CDeviceData&)>& take) {
    // Comes before the stream is built, since that executes the statement.
    BindConditions(q);
    CRowStream rows(q, m_TwoDut, InArchive());
    for (CDeviceData p; rows.Next(p);) take(p);
}

std::string CDataSession::ToString() const {
    char buf[4096];
    // snprintf stops at the buffer size and still terminates the text, so an overlong description
    // is cut short.
    std::snprintf(buf, sizeof buf,
                  "CDataSession:\n{\n    Id:       %d\n    DeviceId: %d\n    CarId:    %d\n    FromDate: %s\n    "
                  "ToDate:   %s\n    RecvDate: %s\n    Pins:     %s\n    DataId:   %d\n}\n",
                  m_Id, m_DeviceId, m_CarId, Helper::DateTimeToText(m_FromDate).c_str(),
                  Helper::DateTimeToText(m_ToDate).c_str(), Helper::DateTimeToText(m_RecvDate).c_str(),
                  Torvel::CInputs::ToString(Torvel::CInputs(static_cast<std::uint32_t>(m_Pins))).c_str(), m_DataId);
    return buf;
}

// ---- writing

void CDataSession::CheckWritable(const char* operation) const {
    // The car determines the live table, so without one there is no place to write to.
    if (m_CarId == -1) {
        Log::WriteToLog("[%s][E]: Не могу нужную таблицу", "CDataSession::CheckWritable");
        Except::RaiseError(operation, "Серия измерений не привязана к машине", 0);
    }
}

void CDataSession::CheckLive(const CDeviceData* point, const char* operation, const char* verb) const {
    // Two cases: the whole selection is archived, or it spans both places and this one point came
    // from the archive. The second must be refused by the point's mark, as the live table would be
    // addressed. A null point means nothing is stored yet, and the selection alone decides.
    if (InArchive() || (point && point->IsArchived())) Except::RaiseError(operation, ArchivedPointRefusal(verb), 0);
}

// Uses the same tolerance as IsDefault, so a value within it yields an empty string.
std::string CDataSession::ColumnIfSet(const double& value, const double& dflt, const std::string& text) {
    return Helper::IsEqual(value, dflt, kEpsilon) ? std::string() : text;
}

std::string CDataSession::InsertText(const CDeviceData& point, bool toPacket) const {
    return InsertTextFor(OptionalMask(point), toPacket);
}

const std::string& CDataSession::InsertTextFor(std::uint32_t mask, bool toPacket) const {
    // A series' points mostly share one set of columns: the text is built once per set.
    SInsertText& cached = m_InsertTexts[toPacket ? 1 : 0];
    // The text depends on the mask and on the table, hence the car and archive tests. Mask 0 is a
    // real key, so an empty text is what marks an unused slot.
    if (cached.Mask == mask && cached.CarId == m_CarId && cached.IsArc == InArchive() && !cached.Text.empty())
        return cached.Text;
    std::string columns, params;
    // Mask 5 yields ",Path,GasLevel2" and ",:Path,:GasLevel2". InsertRow binds by position in this
    // same ascending order.
    for (int i = 0; i < kOptionalCount; ++i) {
        if (!(mask & (1u << i))) continue;
        columns += std::string(",") + kOptional[i].Name;
        params += std::string(",:") + kOptional[i].Name;
    }
    // IDs is drawn from the generator inside the statement and has no parameter, so the first
    // parameter is CarId.
    cached.Text = "insert into " + TableName() + "( IDs,CarId,MeasureTime,RecvDate,SessionId" + columns +
                  ")values( GEN_ID(DeviceDataIdGen, 1), :CarId,:MeasureTime,:RecvDate,:SessionId" + params + ") " +
                  (toPacket ? "" : "returning IDs");
    cached.Mask = mask;
    cached.CarId = m_CarId;
    cached.IsArc = InArchive();
    return cached.Text;
}

namespace {

// The columns a recalculation derives from the raw inputs, for the input mask.
std::vector<const char*> ConvertedColumns(int pins) {
    // Path is recalculated whatever the mask; a mask of 3 adds GasLevel and GasLevel2. Bits 4 and
    // 8 add nothing, as Temperature and the coordinates are not among the converted columns.
    std::vector<const char*> names = {"Path"};
    if (pins & 1) names.push_back("GasLevel");
    if (pins & 2) names.push_back("GasLevel2");
    if (pins & 16) names.push_back("GasLeading");
    if (pins & 32) names.push_back("Tachograph");
    if (pins & 64) names.push_back("FuelRate");
    return names;
}

}  // namespace

std::string CDataSession::UpdateText(EUpdateColumns columns) const {
    if (columns == EUpdateColumns::Converted) {
        // A recalculation changes these alone: the rest of the row is left as it is stored.
        std::string s = " update " + TableName() + " set ";
        // Empty before the first name and a comma afterwards, so the list needs no trimming.
        const char* separator = "";
        for (const char* name : ConvertedColumns(m_Pins)) {
            s += std::string(separator) + name + " = :" + name;
            separator = ", ";
        }
        return s + " where IDs = :IDs; ";
    }
    std::string s = " update " + TableName() +
                    "     set MeasureTime   = :MeasureTime,           Path          = :Path,                  "
                    "Engine        = :Engine,                TimePeriod    = :TimePeriod    ";
    // Written for the whole-row mask alone. As -1 has every bit set, the groups below are then
    // added as well.
    if (m_Pins == -1)
        s += ", RawPath       = :RawPath       , RawGasLeading = :RawGasLeading , RawTachPulses = :RawTachPulses , "
             "RawFuelRate   = :RawFuelRate   ";
    // The mask bits mean the same groups here as in SelectColumns; a change to one list needs the
    // other checked.
    if (m_Pins & 1) s += ", GasLevel = :GasLevel, RawLevel1 = :RawLevel1 ";
    if (m_Pins & 2) s += ", GasLevel2 = :GasLevel2, RawLevel2 = :RawLevel2 ";
    if (m_Pins & 4) s += ", Temperature   = :Temperature";
    if (m_Pins & 8)
        s += ", Latitude  = :Latitude, Longitude = :Longitude, Height    = :Height, HDOP      = :HDOP, Sattelites = "
             ":Sattelites";
    if (m_Pins & 16) s += ", GasLeading = :GasLeading";
    if (m_Pins & 32) s += ", Tachograph = :Tachograph";
    if (m_Pins & 64) s += ", FuelRate    = :FuelRate";
    // Without a chosen series the row keeps the SessionId it has.
    if (m_Id != 0) s += " , SessionId = :SessionId ";
    s += ", RawAInput1 = :RawAInput1 ";
    s += " where IDs = :IDs; ";
    return s;
}

void CDataSession::InsertRow(CDeviceData& point, DB::CTransaction* transaction, bool toPacket) {
    CheckWritable(kInsertText);
    CheckLive(nullptr, kInsertText, "добавить");
    // One mask serves both the text and the binding loop, which keeps their columns in step.
    const std::uint32_t mask = OptionalMask(point);
    TIBSQL* q = DB::CCacheQueryMgr::Instance().Query(InsertTextFor(mask, toPacket), transaction);
    // Binding is by position: car, time, receive stamp, series, then the optional columns by
    // rising bit. Reordering either this or InsertTextFor alone would put values into the wrong
    // columns.
    int index = 0;
    q->Params(index++).SetAsInteger(m_CarId);
    q->Params(index++).SetAsDateTime(point.Time());
    // The stored receive time is the moment of writing, not the point's own RecvDate.
    q->Params(index++).SetAsDateTime(NowStamp());
    q->Params(index++).SetAsInteger(m_Id);
    for (int i = 0; i < kOptionalCount; ++i)
        if (mask & (1u << i)) SetParam(q->Params(index++), kOptional[i], point);
    // A queued insert returns no key, so the point keeps its present Id, and the series is stamped
    // once at the flush rather than per row.
    if (toPacket) {
        AddToPacket(q, 1);
        return;
    }
    q->ExecQuery();
    // Read from the "returning" result, so it has to come before Close.
    point.SetId(q->FieldByName("IDs").AsInteger());
    q->Close();
    TouchLastChanged(transaction);
}

void CDataSession::BindUpdate(TIBSQL* statement, std::string text, EUpdateColumns columns) {
    // The places of the parameters follow from the text alone: looked up once, not for every
    // point.
    SUpdateBinding& b = m_Update[static_cast<int>(columns)];
    b.Columns.clear();
    // -1 marks a parameter the text lacks: a converted update has neither MeasureTime nor
    // SessionId.
    b.MeasureTime = b.IDs = b.SessionId = -1;
    for (int i = 0; i < statement->ParamCount(); ++i) {
        const std::string& name = statement->Params(i).Name();
        if (name == "MeasureTime")
            b.MeasureTime = i;
        else if (name == "IDs")
            b.IDs = i;
        else if (name == "SessionId")
            b.SessionId = i;
        else
            for (const SOptional& c : kOptional)
                if (name == c.Name) b.Columns.emplace_back(i, &c);
    }
    // These four values, with the kind of update, determine the text; UpdateRow compares them
    // before reusing the slot.
    b.Pins = m_Pins;
    b.WithSession = m_Id != 0;
    b.CarId = m_CarId;
    b.IsArc = InArchive();
    // A non-empty text is what marks the slot as filled.
    b.Text = std::move(text);
}

void CDataSession::UpdateRow(const CDeviceData& point, DB::CTransaction* transaction, bool toPacket,
                             EUpdateColumns columns) {
    CheckWritable(kUpdateText);
    CheckLive(&point, kUpdateText, "изменить");
    // A reference to the very slot BindUpdate fills, so after a miss the lines below already see
    // the new places.
    const SUpdateBinding& b = m_Update[static_cast<int>(columns)];
    TIBSQL* q;
    if (!b.Text.empty() && b.Pins == m_Pins && b.WithSession == (m_Id != 0) && b.CarId == m_CarId &&
        b.IsArc == InArchive()) {
        q = DB::CCacheQueryMgr::Instance().Query(b.Text, transaction);
    } else {
        std::string text = UpdateText(columns);
        q = DB::CCacheQueryMgr::Instance().Query(text, transaction);
        BindUpdate(q, std::move(text), columns);
    }
    if (b.MeasureTime >= 0) q->Params(b.MeasureTime).SetAsDateTime(point.Time());
    // Needs no test for -1, as both forms of the text end in "where IDs = :IDs".
    q->Params(b.IDs).SetAsInteger(point.Id());
    // A value at its default is stored as NULL, as an insert leaves it: a row reads the same
    // whether it was inserted or rewritten.
    for (const auto& [index, column] : b.Columns) {
        // The binding stores the entry as an untyped pointer; it points into kOptional, whose type
        // is private to this source.
        const SOptional& c = *static_cast<const SOptional*>(column);
        if (IsDefault(c, point))
            q->Params(index).SetIsNull(true);
        else
            SetParam(q->Params(index), c, point);
    }
    if (b.SessionId >= 0) q->Params(b.SessionId).SetAsInteger(m_Id);
    if (toPacket) {
        // An update is queued with weight 2 where an insert has 1.
        AddToPacket(q, 2);
        return;
    }
    q->ExecQuery();
    TouchLastChanged(transaction);
}

void CDataSession::AddToPacket(TIBSQL* statement, int weight) {
    try {
        m_Packet.AddPacket(statement, weight);
    } catch (const EIBError&) {
        // The failed run is rolled back inside the transaction; its statements are gone and the
        // next flush must not report success.
        m_FailedStatements += static_cast<int>(m_Packet.Count());
        m_Packet.Reset(nullptr);
        throw;
    }
}

// Ends every write: a direct one right after its statement, a batch when it is flushed. The queued
// rows go in first, then the series is stamped in the same transaction.
void CDataSession::TouchLastChanged(DB::CTransaction* transaction) {
    if (m_FailedStatements) {
        // Copied and zeroed before raising, so the loss is reported once. Statements queued after
        // the failed run are dropped too.
        const int lost = m_FailedStatements;
        m_FailedStatements = 0;
        m_Packet.Reset(nullptr);
        Except::RaiseError("Ошибка при выполнении пакетной вставки",
                           fmt::format("{} statements of an earlier batch run were not written", lost), 0);
    }
    try {
        m_Packet.ExecutePackets();
    } catch (const EIBError&) {
        // The failed statements must not be run again by a later flush.
        m_Packet.Reset(nullptr);
        throw;
    }
    // Points without a series have no DataSessions row to stamp.
    if (m_Id == 0) return;
    TIBSQL* q = DB::CCacheQueryMgr::Instance().Query(
        " update DataSessions                set LastChanged   = 'now'      where Ids = :SessionId    ", transaction);
    q->ParamByName("SessionId").SetAsInteger(m_Id);
    q->ExecQuery();
}

void CDataSession::InsertToDB(CDeviceData* point) {
    CheckWritable(kInsertText);
    DB::GuardDB(kInsertText, [&] {
        // In batch mode the statement is only queued: database errors may surface at a later write
        // or at the flush, and the commit belongs to the caller.
        if (m_Transaction) {
            InsertRow(*point, m_Transaction, true);
            return;
        }
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        InsertRow(*point, transaction.get(), false);
        // An exception above skips the commit, so the row and the series stamp are kept together
        // or not at all.
        transaction->Commit();
    });
}

void CDataSession::UpdateDB(const CDeviceData& point) {
    WriteUpdate(point, EUpdateColumns::All);
}

void CDataSession::UpdateConverted(const CDeviceData& point) {
    WriteUpdate(point, EUpdateColumns::Converted);
}

// Takes the same two paths as InsertToDB: queued on the bound transaction, or run and committed in
// its own.
void CDataSession::WriteUpdate(const CDeviceData& point, EUpdateColumns columns) {
    CheckWritable(kUpdateText);
    DB::GuardDB(kUpdateText, [&] {
        if (m_Transaction) {
            UpdateRow(point, m_Transaction, true, columns);
            return;
        }
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        UpdateRow(point, transaction.get(), false, columns);
        transaction->Commit();
    });
}

void CDataSession::RemoveFromDB(const CDeviceData& point) {
    CheckWritable(kRemoveText);
    // Refused before a connection is taken; the delete below addresses the live table, where an
    // archived point has no row.
    CheckLive(&point, kRemoveText, "удалить");
    DB::GuardDB(kRemoveText, [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(std::vector<std::string>{" DELETE FROM ", TableName(), " WHERE IDs = :IDs "});
        q.ParamByName("IDs").SetAsInteger(point.Id());
        q.ExecQuery();
        TouchLastChanged(transaction.get());
        transaction->Commit();
    });
}

int CDataSession::RemovePeriodFromDB(const System::TDateTime& from, const System::TDateTime& to) {
    CheckWritable(kRemovePeriodText);
    // Set inside the guarded block and returned after it: the number of archived points the period
    // still holds.
    int64_t kept = 0;
    DB::GuardDB(kRemovePeriodText, [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        // The requested period is added to the selection's own conditions, so their overlap
        // counts: a series limited to days 1 to 10, asked to remove 5 to 20, loses 5 to 10. The
        // separate parameter names keep the two periods apart, and both ends are inclusive.
        auto statement = [&](TIBSQL& q, const std::string& head, const std::string& table) {
            q.SetSQL(std::vector<std::string>{head, table,
                                              " WHERE MeasureTime >= :DeleteFromDate and MeasureTime <= :DeleteToDate "});
            AppendConditions(&q);
            BindConditions(&q);
            q.ParamByName("DeleteFromDate").SetAsDateTime(from);
            q.ParamByName("DeleteToDate").SetAsDateTime(to);
            q.ExecQuery();
        };
        // The archive is never changed: the period's archived points stay, and the caller says
        // how many, so that nobody believes them gone.
        TIBSQL archived(transaction->IBTransaction());
        statement(archived, " SELECT count(*) FROM ", kArchiveTable);
        kept = archived.Fields(0).AsInt64();
        archived.Close();
        // When the selection is archived TableName() names the archive, so the delete must not run
        // at all.
        if (!InArchive()) {
            TIBSQL q(transaction->IBTransaction());
            statement(q, " DELETE FROM ", TableName());
            TouchLastChanged(transaction.get());
        }
        transaction->Commit();
    });
    // Loaded points may no longer have rows behind them.
    Clear();
    return static_cast<int>(kept);
}

int CDataSession::MoveRows(bool toArc) {
    const char* text = toArc ? kToArcText : kFromArcText;
    CheckWritable(text);
    // Taken from the car directly, since TableName() answers with the archive while the series is
    // there.
    const std::string table = DeviceDataTableName(m_CarId);
    int64_t moved = 0;
    DB::GuardDB(text, [&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        // Copy, delete and stamp share one transaction, so a row is not committed in both places
        // or in neither.
        TIBSQL copy(transaction->IBTransaction());
        TIBSQL remove(transaction->IBTransaction());
        TIBSQL stamp(transaction->IBTransaction());
        if (toArc) {
            // "select *" without a column list relies on both tables having the same columns in
            // the same order; a column added to one must be added to the other at the same place.
            copy.SetSQL(std::vector<std::string>{"insert into ArcDeviceData select * from ", table,
                                                 " where SessionId = :SessionId"});
            remove.SetSQL(std::vector<std::string>{"delete from ", table, " where SessionId = :SessionId"});
            stamp.SetSQL("update DataSessions set ArcTime = 'now' where IDs = :SessionId");
        } else {
            copy.SetSQL(std::vector<std::string>{"insert into                             ", table,
                                                 " select * from ArcDeviceData where SessionId = :SessionId"});
            remove.SetSQL("delete from ArcDeviceData where SessionId = :SessionId");
            stamp.SetSQL("update DataSessions set ArcTime = NULL where IDs = :SessionId");
        }
        copy.ParamByName("SessionId").SetAsInteger(m_Id);
        copy.ExecQuery();
        moved = copy.RowsAffected();
        // Nothing to move: the delete and the stamp are skipped, and the method returns 0 with the
        // archive flag unchanged.
        if (moved <= 0) {
            transaction->Commit();
            return;
        }
        remove.ParamByName("SessionId").SetAsInteger(m_Id);
        remove.ExecQuery();
        // Rows committed for the series between the copy and the delete would otherwise be
        // deleted without a copy.
        if (remove.RowsAffected() != moved)
            Except::RaiseError(text, fmt::format("copied {} rows, deleting {}", moved, remove.RowsAffected()), 0);
        // ArcTime is set on the way into the archive and cleared on the way back.
        stamp.ParamByName("SessionId").SetAsInteger(m_Id);
        stamp.ExecQuery();
        transaction->Commit();
    });
    // From here on Tables() looks for the series in its new place.
    if (moved > 0) m_IsArc = toArc;
    return static_cast<int>(moved);
}

int CDataSession::MoveToArc() {
    return MoveRows(true);
}
int CDataSession::MoveFromArc() {
    return MoveRows(false);
}

// ---- batch mode

void CDataSession::SetTransaction(DB::CTransaction* transaction) {
    // The old batch is flushed into its own transaction before a new one is bound; if that raises,
    // the series is left unbound. Passing null simply ends batch mode.
    if (m_Transaction) {
        DB::CTransaction* previous = m_Transaction;
        Unbind();
        TouchLastChanged(previous);
    }
    if (transaction) Bind(transaction);
}

void CDataSession::Bind(DB::CTransaction* transaction) {
    m_Transaction = transaction;
    // Not owned by the series: the observer deletes itself when the transaction is destroyed.
    m_Binding = new CBatchBinding(this);
    transaction->AttachObserver(m_Binding);
}

void CDataSession::Unbind() {
    // Clearing the back pointer is what detaches, as the observer itself lives on. The queue is
    // not touched, so a caller must flush or reset it afterwards.
    if (m_Binding) m_Binding->m_Series = nullptr;
    m_Binding = nullptr;
    m_Transaction = nullptr;
}

void CDataSession::OnBoundCommit() {
    // The caller commits without ending batch mode: the queue goes in before the commit, and
    // its error stops the commit.
    DB::CTransaction* transaction = m_Transaction;
    // Batch mode ends with the commit: later writes open their own transactions until
    // SetTransaction is called again.
    Unbind();
    TouchLastChanged(transaction);
}

void CDataSession::OnBoundRollback() {
    // Logged before the reset, while the count is still known. A transaction destroyed while bound
    // comes this way too.
    if (m_Packet.Count())
        Log::WriteToLog("[%s]: %zu queued statements of series %d rolled back", "CDataSession::OnBoundRollback",
                        m_Packet.Count(), m_Id);
    m_Packet.Reset(nullptr);
    // The whole transaction is undone, so earlier failed runs no longer need reporting.
    m_FailedStatements = 0;
    Unbind();
}

// ---- free functions

double FieldAsDouble(TIBSQL* statement, int fieldIndex, const double& dflt, const double& scale) {
    // A negative index means the column is not in the result. The default is not scaled: with
    // scale 0.1 a stored 1234 reads 123.4, while NULL with default 300 reads 300.
    if (fieldIndex < 0) return dflt;
    TIBXSQLVAR& f = statement->Fields(fieldIndex);
    return f.IsNull() ? dflt : f.AsDouble() * scale;
}

int FieldAsInt(TIBSQL* statement, int fieldIndex, int dflt) {
    if (fieldIndex < 0) return dflt;
    TIBXSQLVAR& f = statement->Fields(fieldIndex);
    return f.IsNull() ? dflt : f.AsInteger();
}

CDataSession::iterator FindFirstGPS(CDataSession& series) {
    // Walks in list order; an empty series, or one without a valid position, gives End().
    for (auto it = series.Begin(); it != series.End(); ++it)
        if (it->IsValidGPS()) return it;
    return series.End();
}

CDataSession::iterator FindLastGPS(CDataSession& series) {
    auto begin = series.Begin();
    // Steps back before looking, since End() has no point; for an empty series the loop does not
    // start.
    for (auto it = series.End(); it != begin;) {
        --it;
        // The point is looked up again by Id, so if ids repeat in the list, Find decides which of
        // them is returned.
        if (it->IsValidGPS()) return series.Find(it->Id());
    }
    return series.End();
}

// The three words are forms of one action: a participle for what was not done, an infinitive after
// "Чтобы" and an imperative for the advice to repeat it.
std::string ArchivedLeftText(int points, const char* done, const char* verb, const char* again) {
    return fmt::format("{} точек данных приходятся на архивные дни и не {}, архив не изменён. Чтобы {} их, перенесите "
                       "эти дни из архива и {}",
                       points, done, verb, again);
}

// Meant for the count that RemovePeriodFromDB returns; a count of 0 would still produce the
// sentence, so the caller tests for it.
std::string RemovalArchivedLeftText(int points) {
    return ArchivedLeftText(points, "удалены", "удалить", "удалите период снова");
}

}  // namespace Device
