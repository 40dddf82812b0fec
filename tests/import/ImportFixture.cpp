/*
 * Builds tracker files with known contents for the import tests and reads back what an import left
 * in the database. Times are day counts held in doubles; TVK records carry universal time while
 * the car's history is local, so the field-day helpers convert through one shared offset.
 * ReadStored turns one car's rows into text and numbers free of database ids, so results from two
 * databases can be compared, and Describe and Diff make a mismatch readable. The counting helpers
 * look at whole tables instead, and the update counter has to be installed before it is read.
 */
#include "ImportFixture.h"

#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/ibx/IBSQL.h"
#include "tests/mainwindow/FieldDayTracker.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>

namespace ImportTest {

void CImportDbTest::SetUp() {
    ::Test::CDatabaseTest::SetUp();
    // Both settings go to the configuration singleton, so they hold for the whole process and are
    // set again before each test.
    Config::CConfigMgr::Instance().SetCacheEnabled(false);
    Config::CBackupParams params;
    params.CopyToDB = m_CopyToDb;
    params.RemoveAfter = m_RemoveAfter;
    Config::CConfigMgr::Instance().SetBackupParams(params);
}

// Whole days plus a fraction of a day, so noon adds 0.5.
System::TDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return Helper::EncodeDate(y, mo, d).Val + Helper::EncodeTime(h, mi, s, 0).Val;
}

// Fields have a fixed width with leading zeros, so for four-digit years the texts sort in time
// order and equal times give equal strings.
std::string Text(const System::TDateTime& t) {
    const Helper::DateTimeParts p = Helper::DecodeDateTime(t);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second, p.Millisecond);
    return text;
}

// An empty text counts as 0; text that does not start with a number makes stoll throw and fails
// the test.
long long Number(const std::string& sql) {
    const std::string text = Scalar(sql);
    return text.empty() ? 0 : std::stoll(text);
}

// The step is stored before AbortWhen is asked, so the step that triggers an abort is the last
// entry in Steps. The flag is only ever raised here, never cleared, and an unset AbortWhen lets
// the import run through.
void CRecorder::OnStep(const int position, const std::string& step, const int total, bool* abort) {
    Steps.push_back({position, step, total});
    if (AbortWhen && AbortWhen(Steps.back())) *abort = true;
}

int CRecorder::Count(const std::string& name) const {
    int n = 0;
    for (const Step& s : Steps) n += s.Name == name;
    return n;
}

CTempFolder::CTempFolder() : m_Path(Test::MakeTempFolder("torvel-import")) {}

CTempFolder::~CTempFolder() {
    // The error_code overload does not throw on a failed removal, which would otherwise end the
    // process from inside a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

std::string CTempFolder::Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = m_Path + "/" + name;
    Fixture::WriteFile(path, bytes);
    return path;
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Reads the same clock fields once as local and once as universal time and takes the difference in
// days. At UTC+3, noon local is 09:00 UTC, so the result is 10800 / 86400 = 0.125. The date is
// fixed at 15 November 2024 (months count from 0, years from 1900), so LocalTime and SetLocalTime
// use the same offset and undo each other.
double LocalOffset() {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 10;
    t.tm_mday = 15;
    t.tm_hour = 12;
    // A negative value lets mktime work out itself whether daylight saving applies.
    t.tm_isdst = -1;
    // Copied first because mktime normalises its argument in place.
    std::tm copy = t;
    const std::time_t local = std::mktime(&t);
    return static_cast<double>(::timegm(&copy) - local) / 86400;
}

double LocalTime(const Fixture::TvkRecord& r) {
    return At(r.Time.Year, r.Time.Month, r.Time.Day, r.Time.Hour, r.Time.Minute, r.Time.Second).Val + LocalOffset();
}

void SetLocalTime(Fixture::TvkRecord& r, double local) {
    // The fields below drop the milliseconds, so half a second is added to round to the nearest
    // second. Without it, a sum that lands just under 10:00:00 would be written as 09:59:59.
    const Helper::DateTimeParts p = Helper::DecodeDateTime(local - LocalOffset() + 0.5 / 86400);
    r.Time = {p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second};
}

// Repeats the one-day pattern with a level shift per day that joins the days without a jump. Raw
// levels count four to the litre: 100 litres means a first A1 of 400, so a pattern starting at 250
// is shifted by 150. If that day ends at 320, the next is shifted by 70.
std::vector<Fixture::TvkRecord> FieldDays(double firstDay, int days, int startLitres) {
    std::vector<Fixture::TvkRecord> records;
    int shift = startLitres * 4 - MainTest::FieldDayRecords(firstDay).front().A1;
    for (int d = 0; d < days; ++d) {
        std::vector<Fixture::TvkRecord> day = MainTest::FieldDayRecords(firstDay + d);
        // The last stored record already includes its own day's shift, so the difference carries
        // the real end level over midnight.
        if (d > 0) shift = records.back().A1 - day.front().A1;
        for (Fixture::TvkRecord& r : day) {
            r.A1 += shift;
            // The pattern's clock fields are taken as local time and rewritten as universal time.
            SetLocalTime(r, At(r.Time.Year, r.Time.Month, r.Time.Day, r.Time.Hour, r.Time.Minute, r.Time.Second).Val);
        }
        records.insert(records.end(), day.begin(), day.end());
    }
    return records;
}

// The window includes from and excludes to, so files cut at a shared boundary neither repeat nor
// lose a record. The correction is applied to the copied part, leaving the caller's records as
// they were.
std::string WriteRecords(const CTempFolder& folder, const std::string& name, int device,
                         const std::vector<Fixture::TvkRecord>& records, double from, double to, int corrected) {
    std::vector<Fixture::TvkRecord> part;
    for (const Fixture::TvkRecord& r : records) {
        const double t = LocalTime(r);
        // 1e-7 of a day is about 9 ms: enough to absorb rounding in the day arithmetic, far less
        // than the one-second resolution of the records.
        if (t >= from - 1e-7 && t < to - 1e-7) part.push_back(r);
    }
    for (Fixture::TvkRecord& r : part) r.A1 += corrected;
    return folder.Write(name, Fixture::Tvk06File(device, part));
}

// The parts follow in file order: header, date record, data records. The data records are given no
// time of their own, so their order in levels is what places them after start. Both prefixes get
// the same body.
Bytes QdrFile(int device, const System::TDateTime& start, const std::vector<int>& levels, bool tvk02) {
    const Helper::DateTimeParts p = Helper::DecodeDateTime(start);
    Bytes b = Fixture::Header(tvk02 ? "TVK02_" : "QDR02_", device, false);
    const Bytes date = Fixture::QdrDate({p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second}, 0, false, false);
    b.insert(b.end(), date.begin(), date.end());
    for (int level : levels) {
        const Bytes data = Fixture::QdrData(level, 0, 5, true);
        b.insert(b.end(), data.begin(), data.end());
    }
    return b;
}

std::vector<Fixture::TvkRecord> TvkRecords(const Fixture::Stamp& start, int count, int step, int level) {
    std::vector<Fixture::TvkRecord> records;
    const System::TDateTime t0 = At(start.Year, start.Month, start.Day, start.Hour, start.Minute, start.Second);
    for (int i = 0; i < count; ++i) {
        // The product is divided as a double to keep fractions of a day, and the 1e-7 day nudge
        // stops a time just below a whole second from losing that second. Times are counted from
        // t0, so a run may cross midnight.
        const Helper::DateTimeParts p = Helper::DecodeDateTime(t0.Val + i * step / 86400.0 + 1e-7);
        Fixture::TvkRecord r;
        r.Time = {p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second};
        r.HasPos = r.HasHeight = true;
        r.Hdop = 1;
        r.Sats = 7;
        // Latitude moves with each record while longitude stays put, so the points form a moving
        // track.
        r.Lat = {55, 45, i * 10};
        r.Lon = {37, 37, 0};
        r.HeightDm = 1500;
        r.A1 = level;
        r.A2 = 200;
        r.Status = 1;
        records.push_back(r);
    }
    return records;
}

namespace {

// Runs a query that must contain a :CarId parameter and calls row once per result row, in its own
// read transaction. The callback should read only the current row, since the loop does the
// advancing.
template <class F>
void Rows(const std::string& sql, int carId, F&& row) {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->ReadTransaction();
    transaction->Start();
    TIBSQL q(transaction->IBTransaction());
    q.SetSQL(sql);
    q.ParamByName("CarId").SetAsInteger(carId);
    for (q.ExecQuery(); !q.Eof(); q.Next()) row(q);
    q.Close();
    transaction->Commit();
}

// NULL becomes -1, so it stays distinct from a stored 0.
long long Int(TIBSQL& q, const char* name) {
    return q.FieldByName(name).IsNull() ? -1 : q.FieldByName(name).AsInt64();
}

std::string Time(TIBSQL& q, const char* name) {
    return q.FieldByName(name).IsNull() ? "<null>" : Text(q.FieldByName(name).AsDateTime());
}

}  // namespace

// Session ids differ between databases, so points and events name their series by its first date
// instead.
Stored ReadStored(int carId) {
    Stored s;
    // Points are spread over ten tables by the last digit of the car id: 27 reads DeviceData_7.
    // The extra + 10 keeps the index in 0..9 for negative ids, so -3 also gives 7.
    const std::string table = "DeviceData_" + std::to_string(((carId % 10) + 10) % 10);
    Rows("select FirstDate, LastDate from DataSessions where CarId = :CarId order by FirstDate, LastDate", carId,
         [&](TIBSQL& q) {
             s.Series.push_back({Time(q, "FirstDate"), Time(q, "LastDate")});
         });
    // A column at its default may be stored as NULL (insert) or as the value (update).
    Rows(
        "select d.MeasureTime, s.FirstDate, coalesce(d.GasLevel, 0) GasLevel, coalesce(d.RawLevel1, 0) RawLevel1, "
        "coalesce(d.Engine, 1) Engine, coalesce(d.Latitude, 0) Latitude, coalesce(d.Longitude, 0) Longitude, "
        "coalesce(d.TimePeriod, 3) TimePeriod, coalesce(d.Path, 0) Path from " +
            table + " d join DataSessions s on s.IDs = d.SessionId where d.CarId = :CarId order by d.MeasureTime",
        carId, [&](TIBSQL& q) {
            PointRow p;
            p.Time = Time(q, "MeasureTime");
            p.SeriesFirst = Time(q, "FirstDate");
            p.Level = Int(q, "GasLevel");
            p.RawLevel = Int(q, "RawLevel1");
            p.Engine = Int(q, "Engine");
            p.Lat = Int(q, "Latitude");
            p.Lon = Int(q, "Longitude");
            p.Period = Int(q, "TimePeriod");
            // Rounded to thousandths so that tiny floating-point differences do not break the
            // exact comparison: 1.2346 becomes 1235.
            p.Path = q.FieldByName("Path").IsNull() ? -1 : std::round(q.FieldByName("Path").AsDouble() * 1000);
            s.Points.push_back(p);
        });
    Rows(
        "select e.EventDate, s.FirstDate, e.EventType, e.Artificial from CarEvents e join DataSessions s on s.IDs = "
        "e.SessionId where e.CarId = :CarId order by e.EventDate, e.EventType, e.Artificial",
        carId, [&](TIBSQL& q) {
            s.Events.push_back({Time(q, "EventDate"), Time(q, "FirstDate"), static_cast<int>(Int(q, "EventType")),
                                static_cast<int>(Int(q, "Artificial"))});
        });
    return s;
}

// Points and events take one line each, which Diff relies on; all series share the first line, so
// one changed series shows the whole list.
std::string Describe(const Stored& s) {
    std::ostringstream out;
    out << s.Series.size() << " series:";
    for (const SeriesRow& r : s.Series) out << " [" << r.First << " .. " << r.Last << "]";
    out << "\n" << s.Points.size() << " points:";
    for (const PointRow& p : s.Points)
        out << "\n  " << p.Time << " in " << p.SeriesFirst << " level " << p.Level << " raw " << p.RawLevel
            << " engine " << p.Engine << " path " << p.Path << " period " << p.Period;
    out << "\n" << s.Events.size() << " events:";
    for (const EventRow& e : s.Events)
        out << "\n  " << e.Time << " in " << e.SeriesFirst << " type " << e.Type << " artificial " << e.Artificial;
    return out.str();
}

// "+" marks lines found only in got, "-" those found only in expected. Lines are matched by
// presence, not by number, but the headings carry the row counts, so one extra duplicate still
// shows as differing headings.
std::string Diff(const Stored& got, const Stored& expected) {
    auto lines = [](const std::string& text) {
        std::multiset<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.insert(line);
        return out;
    };
    const auto a = lines(Describe(got)), b = lines(Describe(expected));
    std::ostringstream out;
    for (const std::string& l : a)
        if (!b.count(l)) out << "+ " << l << "\n";
    for (const std::string& l : b)
        if (!a.count(l)) out << "- " << l << "\n";
    return out.str();
}

RowCounts CountRows() {
    // Zeroed because Points is summed over the ten tables.
    RowCounts c{};
    c.Series = Number("select count(*) from DataSessions");
    for (int i = 0; i < 10; ++i) c.Points += Number("select count(*) from DeviceData_" + std::to_string(i));
    c.Events = Number("select count(*) from CarEvents");
    c.Cars = Number("select count(*) from Cars");
    c.Devices = Number("select count(*) from Devices");
    c.Backups = Number("select count(*) from FilesBackup");
    return c;
}

// If several devices carry the address, the one with the lowest id decides.
int CarOfAddress(const std::string& address) {
    int car = 0;
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->ReadTransaction();
    transaction->Start();
    TIBSQL q(transaction->IBTransaction());
    q.SetSQL(
        "select d.CarId from Devices d join DeviceParams p on p.DeviceId = d.IDs where p.ParamIdx = 1000 and "
        "p.ParamValue = :Address order by d.IDs");
    q.ParamByName("Address").SetAsString(address);
    q.ExecQuery();
    if (!q.Eof()) car = q.FieldByName("CarId").AsInteger();
    q.Close();
    transaction->Commit();
    return car;
}

void InstallUpdateCounter() {
    // Unquoted names are stored in upper case in the system tables, hence the spelling. A repeated
    // call returns here and leaves the count as it is.
    if (Number("select count(*) from rdb$relations where rdb$relation_name = 'POINTUPDATES'") > 0) return;
    Exec("create table PointUpdates (N integer)");
    // The triggers update this single row; without it they would have nothing to increment.
    Exec("insert into PointUpdates (N) values (0)");
    for (int i = 0; i < 10; ++i)
        Exec("create trigger PointUpdates_" + std::to_string(i) + " for DeviceData_" + std::to_string(i) +
             " after update as begin update PointUpdates set N = N + 1; end");
}

// The count runs on from installation, so a test compares the values before and after the step it
// measures.
long long PointUpdates() {
    return Number("select N from PointUpdates");
}

}  // namespace ImportTest
