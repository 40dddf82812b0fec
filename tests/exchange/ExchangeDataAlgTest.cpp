// Export of cars and data into a new database file: the file's schema as the server reports
// it, which rows arrive (and exactly as stored), the progress the observer sees, the stop and
// the failures (no file is left behind, an existing file is never touched), and a second
// process reading the finished file.
#include "calccore/import/ExchangeDataAlg.h"
#include "calccore/import/ImportObserver.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Log/LogTestHooks.h"
#include "platform/system/Exception.h"
#include "platform/ibx/IBSQL.h"
#include "tests/exchange/ExchangeDb.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

using Alg::CExchangeDataAlg;
using ExchangeTest::Exec;
using ExchangeTest::FileRows;
using ExchangeTest::MainRows;
using ExchangeTest::TRows;
namespace fs = std::filesystem;

// Records every step; asks to stop at the n-th call with the given position.
class CObserver : public Alg::IImportObserver {
public:
    // The call is recorded before anything else happens, so the kill and run counters include the
    // current call and count from 1. The stop counter only advances on calls with the wanted
    // position: StopPosition 10 with StopOccurrence 2 sets abort on the second call at position
    // 10, however many other calls lie between.
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override {
        Steps.push_back(std::to_string(position) + ":" + step);
        Totals.push_back(total);
        if (position == StopPosition && ++m_Seen == StopOccurrence) *abort = true;
        // SIGKILL cannot be caught, so no destructor or cleanup of the export runs after this
        // point.
        if (KillAtCall > 0 && static_cast<int>(Steps.size()) == KillAtCall) ::kill(::getpid(), SIGKILL);
        // Runs inside the export's own callback: the export stands still, with its file half
        // built, until Run returns.
        if (RunAtCall > 0 && static_cast<int>(Steps.size()) == RunAtCall) Run();
    }
    // Zero switches the kill and the nested run off; otherwise the value is the number of the
    // call, whatever its position.
    int KillAtCall = 0;
    int RunAtCall = 0;
    std::function<void()> Run;
    std::vector<std::string> Steps;
    std::vector<int> Totals;
    int StopPosition = 0;
    int StopOccurrence = 1;

private:
    // Calls seen so far at StopPosition. It is never reset, so each run that is to be stopped
    // needs a new observer.
    int m_Seen = 0;
};

// The columns compared between the main database and the file. The cast makes both sides deliver
// GasLevel as the same type, so equal values also give equal text. RecvDate and RawAInput1 are
// absent because the exported table has no such columns.
const char* const kPointColumns =
    "IDs, CarId, SessionId, MeasureTime, TimePeriod, Path, cast(GasLevel as double precision), Engine, Longitude, "
    "Latitude, Height, Temperature, GasLeading, GasLevel2, Tachograph, RawTachPulses, RawLevel1, RawLevel2, RawPath, "
    "RawGasLeading, FuelRate, RawFuelRate, HDOP, Sattelites";

// Gives each test a seeded main database and an empty folder for the files it exports. Run() turns
// a failed export into its message, so tests can compare success and failure as plain strings.
class ExchangeDataAlgDb : public Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        m_Folder = ::Test::MakeTempFolder("torvel-export");
        Seed();
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(m_Folder, ec);
    }

    // Cars 101 "Bravo", 102 "Alpha" (its series archived), 103 "Charlie" (never chosen) and
    // 104 "Delta" (no trackers, no series). The period is 01.01.2020 08:00 to 20:00.
    static void Seed() {
        // Without this, cars already in the database would turn up in the export of all cars.
        Exec("delete from Cars");
        Exec("insert into Cars(IDs, Name, Number) values (101, 'Bravo', NULL)");
        Exec("insert into Cars(IDs, Name, Number) values (102, 'Alpha', 'А 001 БВ')");
        Exec("insert into Cars(IDs, Name, Number) values (103, 'Charlie', 'C')");
        Exec("insert into Cars(IDs, Name, Number) values (104, 'Delta', 'D')");
        Exec("insert into CarParams(IDs, CarId, ParamIdx, ParamValue, UserId) values (1001, 101, 5, '1.5', -1)");
        // A NULL value, here and in the rows below, checks that NULL arrives as NULL and not as an
        // empty string or zero.
        Exec("insert into CarParams(IDs, CarId, ParamIdx, ParamValue, UserId) values (1002, 101, 6, NULL, 3)");
        // Car 103 has a row in every table, so a copy that forgot to filter by car would show in
        // each of them.
        Exec("insert into CarParams(IDs, CarId, ParamIdx, ParamValue, UserId) values (1003, 103, 5, 'x', -1)");
        Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (201, 101, 'tracker A', 1)");
        Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (202, 102, 'tracker B', 1)");
        Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (203, 103, 'tracker C', 1)");
        Exec("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (301, 201, 1000, '203111')");
        Exec("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (302, 203, 1000, '999')");
        Exec("insert into FuelRatios(IDs, DeviceId, Tank, GasLevel, Ratio) values (401, 201, 0, 10.5, 100.25)");
        Exec("insert into FuelRatios(IDs, DeviceId, Tank, GasLevel, Ratio) values (402, 201, 1, NULL, 3)");
        Exec("insert into FuelRatios(IDs, DeviceId, Tank, GasLevel, Ratio) values (403, 203, 0, 1, 1)");
        Series(501, 201, 101, "2020-01-01 06:00:00", "2020-01-01 10:00:00", "NULL");  // begins before the period
        Series(502, 201, 101, "2019-12-30 06:00:00", "2019-12-31 10:00:00", "NULL");  // before the period
        // The only series with an archive time; its point is stored in ArcDeviceData below and has
        // to be fetched from there.
        Series(503, 202, 102, "2020-01-01 12:00:00", "2020-01-01 13:00:00", "'2020-02-01 00:00:00'");
        Series(504, 203, 103, "2020-01-01 09:00:00", "2020-01-01 10:00:00", "NULL");
        Point("DeviceData_1", 601, 101, 501, "2020-01-01 07:00:00");  // before the period
        Point("DeviceData_1", 602, 101, 501, "2020-01-01 08:00:00");  // at its start
        // Every value that is not NULL differs from the others in the row, so two columns swapped
        // in the copy cannot go unnoticed. The time carries milliseconds, and RecvDate and
        // RawAInput1 are filled although the file has no place for them.
        Exec(
            "insert into DeviceData_1(IDs, CarId, SessionId, MeasureTime, RecvDate, Path, Engine, TimePeriod, "
            "GasLevel, RawLevel1, GasLevel2, RawLevel2, Temperature, Latitude, Longitude, Height, HDOP, Sattelites, "
            "GasLeading, Tachograph, FuelRate, RawPath, RawGasLeading, RawTachPulses, RawFuelRate, RawAInput1) values "
            "(603, 101, 501, '2020-01-01 09:30:00.123', '2020-01-01 09:31:00', 12.5, 1, 30, 4567, 9, NULL, 10, -5, "
            "3300000, 2250000, 150, NULL, 6, 0, 7, 13, 11.25, 12, 8, 14, 99)");
        // Belongs to series 502, which ended before the period, so neither the series nor this
        // point may be exported.
        Point("DeviceData_1", 604, 101, 502, "2019-12-31 09:00:00");
        Point("ArcDeviceData", 605, 102, 503, "2020-01-01 12:30:00");
        Point("DeviceData_3", 606, 103, 504, "2020-01-01 09:15:00");
        // Event 701 lies inside an exported series but before the period, 702 inside both, and 703
        // belongs to the car that is not chosen.
        Event(701, 101, 501, "2020-01-01 07:30:00");
        Event(702, 101, 501, "2020-01-01 09:00:00");
        Event(703, 103, 504, "2020-01-01 09:10:00");
    }
    // The dates are quoted here, but arcTime is inserted as it stands: the caller passes either
    // NULL or a literal with its own quotes.
    static void Series(int id, int device, int car, const char* first, const char* last, const char* arcTime) {
        Exec(
            "insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate, LastChanged, ArcTime) "
            "values (" +
            std::to_string(id) + ", " + std::to_string(device) + ", " + std::to_string(car) + ", '" + first + "', '" +
            last + "', NULL, '2020-03-01 10:00:00', " + arcTime + ")");
    }
    // Fills only the keys, the time and GasLevel; the table is a parameter because live and
    // archived points are stored in different ones.
    static void Point(const char* table, int id, int car, int series, const char* time) {
        Exec(std::string("insert into ") + table + "(IDs, CarId, SessionId, MeasureTime, GasLevel) values (" +
             std::to_string(id) + ", " + std::to_string(car) + ", " + std::to_string(series) + ", '" + time +
             "', 100)");
    }
    static void Event(int id, int car, int series, const char* time) {
        Exec("insert into CarEvents(IDs, CarId, EventDate, EventType, SessionId, Artificial) values (" +
             std::to_string(id) + ", " + std::to_string(car) + ", '" + time + "', 2, " + std::to_string(series) +
             ", NULL)");
    }

    static CExchangeDataAlg::CExportParams Params(std::list<int> cars) {
        CExchangeDataAlg::CExportParams params;
        params.Cars = std::move(cars);
        // Dates are day numbers with the time of day as the fraction: 43831 is 01.01.2020, and 8.0
        // / 24 adds a third of a day.
        params.From = 43831.0 + 8.0 / 24;  // 01.01.2020 08:00
        params.To = 43831.0 + 20.0 / 24;
        return params;
    }

    // Runs an export; returns the exception text ("" on success).
    std::string Run(const CExchangeDataAlg::CExportParams& params, const std::string& file, CObserver& observer) {
        CExchangeDataAlg alg;
        alg.SetAdminLogin(::Test::CTestDatabase::User(), ::Test::CTestDatabase::Password());
        alg.SetForcedWrites(false);
        // Only System::Exception becomes a result; an exception of another type leaves this method
        // and fails the test.
        try {
            alg.Export(params, file, &observer);
        } catch (const System::Exception& e) {
            return e.what();
        }
        return "";
    }

    // One string per row, in ascending order, so an expected list also proves that no further rows
    // exist.
    static TRows Ids(const std::string& file, const char* table) {
        return FileRows(file, std::string("select IDS from ") + table + " order by IDS");
    }

    std::string File(const char* name) const { return m_Folder + "/" + name; }
    // Stronger than asking for the target file alone: a part file left under another name would be
    // noticed too.
    bool FolderIsEmpty() const { return fs::is_empty(m_Folder); }

    std::string m_Folder;
};

// Exports with no car chosen and then asks the server's system tables (rdb$...) what the file
// contains, comparing domains, columns, defaults, keys and indexes as text.
TEST_F(ExchangeDataAlgDb, NewFileHasTheExchangeSchema) {
    CObserver observer;
    const std::string file = File("schema.fdb");
    ASSERT_EQ(Run(Params({}), file, observer), "");

    // gen_id with a step of 0 reads a generator without advancing it. FileRows joins the columns
    // of a row with '|', so EXPORT_VERSION is 1, DBVersion is 42 and the journal's generator has
    // not been used.
    EXPECT_EQ(FileRows(file,
                       "select gen_id(EXPORT_VERSION, 0), gen_id(DBVersion, 0), gen_id(ACTIONJOURNALIDGEN, 0) "
                       "from rdb$database"),
              TRows{"1|42|0"});
    // System names come padded with blanks, hence the trim. The system flag may be NULL for user
    // objects, hence the coalesce.
    EXPECT_EQ(FileRows(file,
                       "select trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, 0) "
                       "= 0 order by 1"),
              (TRows{"ACTIONJOURNALIDGEN", "DBVERSION", "EXPORT_VERSION"}));

    // Translates the server's numeric type codes into SQL names. A code that is not listed comes
    // out as "TYPE n", so an unexpected type appears in the failure text. The expression refers to
    // the alias f, which every query that uses it must give to rdb$fields.
    const std::string type =
        "trim(case f.rdb$field_type when 8 then 'INTEGER' when 27 then 'DOUBLE' when 35 then 'TIMESTAMP' when 37 then "
        "'VARCHAR(' || f.rdb$character_length || ')' when 261 then 'BLOB SUB_TYPE ' || f.rdb$field_sub_type else "
        "'TYPE ' || f.rdb$field_type end)";
    // Lists the named domains only: names that start with RDB$ belong to the domains the server
    // creates by itself for columns declared with a plain type.
    EXPECT_EQ(FileRows(file, "select trim(trim(f.rdb$field_name) || ' ' || " + type +
                                 " || case when f.rdb$null_flag = 1 then ' NOT NULL' else '' end) from rdb$fields f "
                                 "where coalesce(f.rdb$system_flag, 0) = 0 and f.rdb$field_name not starting with "
                                 "'RDB$' order by 1"),
              (TRows{"DATA DOUBLE", "DESCRIPT VARCHAR(256)", "KEYID INTEGER NOT NULL",
                     // VARCHAR(30000) cannot be declared in a UTF8 file: the journal's text type.
                     "LONGDESCRIPT BLOB SUB_TYPE 1", "PARAMVALUE VARCHAR(256)"}));

    // Each row reads "TABLE|COLUMN TYPE". A column shows its domain's name if it has a named one,
    // otherwise its basic type.
    std::map<std::string, std::string> tables;
    for (const std::string& row :
         FileRows(file,
                  "select trim(rf.rdb$relation_name), trim(trim(rf.rdb$field_name) || ' ' || case when "
                  "rf.rdb$field_source starting with 'RDB$' then " +
                      type +
                      " else trim(rf.rdb$field_source) end || case when rf.rdb$null_flag = 1 then ' NOT NULL' "
                      "else '' end) from rdb$relation_fields rf join rdb$relations r on r.rdb$relation_name = "
                      "rf.rdb$relation_name join rdb$fields f on f.rdb$field_name = rf.rdb$field_source where "
                      "coalesce(r.rdb$system_flag, 0) = 0 order by rf.rdb$relation_name, rf.rdb$field_position")) {
        const std::size_t bar = row.find('|');
        std::string& columns = tables[row.substr(0, bar)];
        // The query sorts by field position, so appending keeps the declared order: "IDS KEYID"
        // followed by "NAME DESCRIPT" becomes "IDS KEYID, NAME DESCRIPT".
        columns += (columns.empty() ? "" : ", ") + row.substr(bar + 1);
    }
    // NOT NULL appears here only where the column itself declares it. An IDS KEYID without it
    // still refuses NULL, because the KEYID domain is declared NOT NULL.
    const std::map<std::string, std::string> expected = {
        {"CARS", "IDS KEYID, NAME DESCRIPT, NUMBER DESCRIPT, LASTCHANGED TIMESTAMP"},
        {"CARPARAMS", "IDS KEYID, CARID KEYID, PARAMIDX INTEGER, PARAMVALUE PARAMVALUE, USERID INTEGER"},
        {"DEVICES", "IDS KEYID, CARID KEYID, NAME DESCRIPT, DEVICETYPE INTEGER"},
        {"DEVICEPARAMS", "IDS KEYID, DEVICEID KEYID, PARAMIDX INTEGER, PARAMVALUE PARAMVALUE"},
        {"FUELRATIOS", "IDS KEYID, DEVICEID KEYID, TANK INTEGER, GASLEVEL DOUBLE, RATIO DOUBLE"},
        {"DATASESSIONS",
         "IDS KEYID, DEVICEID KEYID, CARID KEYID, FIRSTDATE TIMESTAMP, LASTDATE TIMESTAMP, RECVDATE "
         "TIMESTAMP, LASTCHANGED TIMESTAMP, ARCTIME TIMESTAMP"},
        {"DEVICEDATA",
         "IDS KEYID, CARID KEYID, SESSIONID KEYID, MEASURETIME TIMESTAMP, TIMEPERIOD INTEGER, PATH DATA, GASLEVEL "
         "DATA, "
         "ENGINE INTEGER, LONGITUDE INTEGER, LATITUDE INTEGER, HEIGHT INTEGER, TEMPERATURE INTEGER, GASLEADING "
         "INTEGER, GASLEVEL2 INTEGER, TACHOGRAPH INTEGER, RAWTACHPULSES INTEGER, RAWLEVEL1 INTEGER, RAWLEVEL2 INTEGER, "
         "RAWPATH DOUBLE, RAWGASLEADING INTEGER, FUELRATE INTEGER, RAWFUELRATE INTEGER, HDOP INTEGER, SATTELITES "
         "INTEGER"},
        {"CAREVENTS",
         "IDS KEYID, CARID KEYID, EVENTDATE TIMESTAMP, EVENTTYPE INTEGER, SESSIONID KEYID, ARTIFICIAL INTEGER"},
        {"USERS",
         "IDS KEYID, LOGIN VARCHAR(256), FIRSTNAME VARCHAR(256), SECONDNAME VARCHAR(256), LASTNAME "
         "VARCHAR(256), PASSWD VARCHAR(256), RIGHTS INTEGER, KILLDATE TIMESTAMP, UIRIGHTS VARCHAR(1024)"},
        {"ACTIONJOURNAL",
         "IDS KEYID NOT NULL, USERID KEYID, ACTIONTIME TIMESTAMP, ACTIONTYPE INTEGER, DESCRIPT LONGDESCRIPT"},
        {"USERPARAMS", "IDS KEYID NOT NULL, USERID KEYID, PARAMIDX INTEGER, PARAMVALUE PARAMVALUE"},
        {"REPORTS",
         "IDS KEYID NOT NULL, VERSION TIMESTAMP, MODVERSION DESCRIPT, NAME DESCRIPT, HINT DESCRIPT, BINARY "
         "BLOB SUB_TYPE 0, ICON BLOB SUB_TYPE 0, KIND INTEGER, ISINVISIBLE INTEGER"},
    };
    EXPECT_EQ(tables, expected);

    // Selects the columns that have a default value; all four belong to DEVICEDATA.
    EXPECT_EQ(FileRows(file,
                       "select trim(rdb$relation_name) || '.' || trim(rdb$field_name) from rdb$relation_fields "
                       "where rdb$default_source is not null order by rdb$field_position"),
              (TRows{"DEVICEDATA.FUELRATE", "DEVICEDATA.RAWFUELRATE", "DEVICEDATA.HDOP", "DEVICEDATA.SATTELITES"}));
    // A foreign key is printed with the table it points to and its delete and update rules. For a
    // primary key the joined columns are NULL, which makes the whole concatenation NULL, and
    // coalesce turns that into nothing.
    EXPECT_EQ(
        FileRows(file,
                 "select trim(rc.rdb$relation_name) || ' ' || trim(rc.rdb$constraint_type) || ' ' || "
                 "trim(s.rdb$field_name) || coalesce(' -> ' || trim(pk.rdb$relation_name) || ' ' || "
                 "trim(ref.rdb$delete_rule) || '/' || trim(ref.rdb$update_rule), '') from rdb$relation_constraints "
                 "rc join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name left join "
                 "rdb$ref_constraints ref on ref.rdb$constraint_name = rc.rdb$constraint_name left join "
                 "rdb$relation_constraints pk on pk.rdb$constraint_name = ref.rdb$const_name_uq where "
                 "rc.rdb$constraint_type in ('PRIMARY KEY', 'FOREIGN KEY') order by 1"),
        (TRows{
            "CAREVENTS FOREIGN KEY CARID -> CARS CASCADE/CASCADE",
            "CAREVENTS FOREIGN KEY SESSIONID -> DATASESSIONS CASCADE/RESTRICT",
            "CAREVENTS PRIMARY KEY IDS",
            "CARPARAMS FOREIGN KEY CARID -> CARS CASCADE/CASCADE",
            "CARPARAMS PRIMARY KEY IDS",
            "CARS PRIMARY KEY IDS",
            "DATASESSIONS FOREIGN KEY CARID -> CARS CASCADE/CASCADE",
            "DATASESSIONS PRIMARY KEY IDS",
            "DEVICEDATA FOREIGN KEY SESSIONID -> DATASESSIONS CASCADE/RESTRICT",
            "DEVICEDATA PRIMARY KEY IDS",
            "DEVICEPARAMS FOREIGN KEY DEVICEID -> DEVICES CASCADE/CASCADE",
            "DEVICEPARAMS PRIMARY KEY IDS",
            "DEVICES FOREIGN KEY CARID -> CARS CASCADE/CASCADE",
            "DEVICES PRIMARY KEY IDS",
            "FUELRATIOS PRIMARY KEY IDS",
        }));
    // FUELRATIOS has no foreign key on DEVICEID, as the list above shows, so its index is a
    // separate object and is looked up by name.
    EXPECT_EQ(FileRows(file,
                       "select trim(i.rdb$relation_name) || '.' || trim(s.rdb$field_name) from rdb$indices i "
                       "join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name where i.rdb$index_name "
                       "= 'IDXFUELRATIOSDEVICE'"),
              TRows{"FUELRATIOS.DEVICEID"});
    // The sum of user triggers, procedures and views; a single 0 proves that there are none of the
    // three.
    EXPECT_EQ(FileRows(file,
                       "select (select count(*) from rdb$triggers where coalesce(rdb$system_flag, 0) = 0) + "
                       "(select count(*) from rdb$procedures) + (select count(*) from rdb$relations where "
                       "rdb$view_blr is not null and coalesce(rdb$system_flag, 0) = 0) from rdb$database"),
              TRows{"0"});
    // No car chosen: the schema and no rows.
    for (const char* table : {"CARS", "CARPARAMS", "DEVICES", "DEVICEPARAMS", "FUELRATIOS", "DATASESSIONS",
                              "DEVICEDATA", "CAREVENTS", "USERS", "ACTIONJOURNAL", "USERPARAMS", "REPORTS"})
        EXPECT_EQ(Ids(file, table), TRows{}) << table;
    // Even an export without cars reports the creation of the file, the start of the copy and the
    // end.
    EXPECT_EQ(observer.Steps, (std::vector<std::string>{"1:" + file, "2:", "2:Завершение работы"}));
    EXPECT_EQ(observer.Totals, (std::vector<int>{12, 12, 2}));
}

// Compares both which rows arrive and what they contain, then the exact sequence of observer
// calls.
TEST_F(ExchangeDataAlgDb, ChosenCarsAndThePeriodsRowsArriveAsStored) {
    CObserver observer;
    const std::string file = File("cars.fdb");
    // The cars are given out of order on purpose: the steps below show that they are exported by
    // name, not in the order of this list.
    ASSERT_EQ(Run(Params({102, 101, 104}), file, observer), "");

    EXPECT_EQ(Ids(file, "CARS"), (TRows{"101", "102", "104"}));
    EXPECT_EQ(Ids(file, "CARPARAMS"), (TRows{"1001", "1002"}));
    EXPECT_EQ(Ids(file, "DEVICES"), (TRows{"201", "202"}));
    EXPECT_EQ(Ids(file, "DEVICEPARAMS"), (TRows{"301"}));
    EXPECT_EQ(Ids(file, "FUELRATIOS"), (TRows{"401", "402"}));
    EXPECT_EQ(Ids(file, "DATASESSIONS"), (TRows{"501", "503"}));  // 501 whole, though it began before the period
    // 602 was measured exactly at 08:00, so the start of the period is inclusive. 601 is an hour
    // too early, although its series is exported, and 605 comes from the archive table.
    EXPECT_EQ(Ids(file, "DEVICEDATA"), (TRows{"602", "603", "605"}));
    // Series 501 is exported whole, but its event at 07:30 is not: events are filtered by their
    // own date.
    EXPECT_EQ(Ids(file, "CAREVENTS"), (TRows{"702"}));

    // Value by value as the main database holds them, NULLs included.
    struct Table {
        const char* Export;
        // Everything after "from", including the condition that picks the rows expected in the
        // file, since the main database also holds rows that must not be exported.
        const char* Main;
        const char* Columns;
    } tables[] = {
        {"CARS", "Cars where IDs in (101, 102, 104)", "IDs, Name, Number"},
        {"CARPARAMS", "CarParams where IDs in (1001, 1002)", "IDs, CarId, ParamIdx, ParamValue, UserId"},
        {"DEVICES", "Devices where IDs in (201, 202)", "IDs, CarId, Name, DeviceType"},
        {"DEVICEPARAMS", "DeviceParams where IDs = 301", "IDs, DeviceId, ParamIdx, ParamValue"},
        {"FUELRATIOS", "FuelRatios where IDs in (401, 402)", "IDs, DeviceId, Tank, GasLevel, Ratio"},
        {"DATASESSIONS", "DataSessions where IDs in (501, 503)",
         "IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate, LastChanged, ArcTime"},
        {"CAREVENTS", "CarEvents where IDs = 702", "IDs, CarId, EventDate, EventType, SessionId, Artificial"},
    };
    for (const Table& t : tables) {
        const std::string columns = t.Columns;
        EXPECT_EQ(FileRows(file, "select " + columns + " from " + t.Export + " order by 1"),
                  MainRows("select " + columns + " from " + t.Main + " order by 1"))
            << t.Export;
    }
    // The file has one table for points where the main database has several, so the expected side
    // joins the live points and the archived one before sorting by id.
    const std::string points = kPointColumns;
    EXPECT_EQ(FileRows(file, "select " + points + " from DEVICEDATA order by 1"),
              MainRows("select " + points + " from DeviceData_1 where IDs in (602, 603) union all select " + points +
                       " from ArcDeviceData where IDs = 605 order by 1"));
    // A car without a number keeps NULL, and LastChanged, which the comparison above leaves out
    // for CARS, is NULL in the file.
    EXPECT_EQ(FileRows(file, "select Number, LastChanged from CARS where IDS = 101"), TRows{"<null>|<null>"});
    // The milliseconds must survive, and the two NULLs must not turn into zeros.
    EXPECT_EQ(FileRows(file, "select MeasureTime, HDOP, GasLevel2, Sattelites from DEVICEDATA where IDS = 603"),
              TRows{"2020-01-01 09:30:00.123|<null>|<null>|6"});

    // Each level reports once when its table is opened and once more for each row. Bravo's three
    // "4:" are the opening plus two parameters, its three "7:" the opening plus two calibration
    // rows, and its three "10:" the opening plus points 602 and 603. A tracker's "6:" and "7:"
    // follow its own "5:", and a series' points ("10:") come before its events ("9:").
    const std::vector<std::string> steps = {
        "1:" + file, "2:",
        // Alpha (102): one tracker without parameters or calibration, one archived series.
        "3:Alpha", "4:", "5:", "5:", "6:", "7:", "8:", "8:01.01.20 12:00 - 01.01.20 13:00", "10:", "10:", "9:",
        // Bravo (101): two parameters, one tracker with one parameter and two calibration rows.
        "3:Bravo",
        "4:", "4:", "4:", "5:", "5:", "6:", "6:", "7:", "7:", "7:", "8:", "8:01.01.20 06:00 - 01.01.20 10:00",
        "10:", "10:", "10:", "9:", "9:",
        // Delta (104): nothing below the car, the tables are still opened.
        "3:Delta", "4:", "5:", "8:", "2:Завершение работы"};
    EXPECT_EQ(observer.Steps, steps);
    EXPECT_EQ(observer.Totals.back(), 2);
}

TEST_F(ExchangeDataAlgDb, AllCarsInNameOrder) {
    CObserver observer;
    const std::string file = File("all.fdb");
    // AllCars takes precedence over the 101 next to it: every car arrives, and 101 does not arrive
    // twice.
    ASSERT_EQ(Run(Params({CExchangeDataAlg::AllCars, 101}), file, observer), "");
    EXPECT_EQ(Ids(file, "CARS"), (TRows{"101", "102", "103", "104"}));
    std::vector<std::string> cars;
    // Picks the steps that begin with "3:", which carry the car's name, and cuts off that prefix.
    for (const std::string& s : observer.Steps)
        if (s.rfind("3:", 0) == 0) cars.push_back(s.substr(2));
    EXPECT_EQ(cars, (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
    // 606 belongs to Charlie and is exported here because no car is left out; the period still
    // applies to the other points.
    EXPECT_EQ(Ids(file, "DEVICEDATA"), (TRows{"602", "603", "605", "606"}));
}

// Stops the export at four depths and expects the same outcome each time: a message for the user,
// a closing error step and an empty folder.
TEST_F(ExchangeDataAlgDb, StopRollsBackAndLeavesNoFile) {
    const std::string userStop = "Экспорт прерван по команде пользователя!\r";
    // Position and Occurrence go to the observer. With cars 102 and 101, the second call at
    // position 10 is Alpha's point 605, after the opening of its table. The third call at position
    // 9 is Bravo's event 702, after one opening for Alpha and one for Bravo.
    struct Row {
        const char* Name;
        int Position;
        int Occurrence;
        std::string Message;
    } rows[] = {
        {"before the file is created", 1, 1, "Выполнение экспорта прервано по команде пользователя\r"},
        {"at the first car", 3, 1, userStop},
        {"at a point row", 10, 2, userStop},
        {"at the last event row", 9, 3, userStop},
    };
    for (const Row& row : rows) {
        CObserver observer;
        observer.StopPosition = row.Position;
        observer.StopOccurrence = row.Occurrence;
        // All rows use the same file name, so something left behind by one stop would also disturb
        // the next.
        EXPECT_EQ(Run(Params({102, 101}), File("stop.fdb"), observer), row.Message) << row.Name;
        // The last call reports the error at position 1 with a total of 1, instead of the normal
        // ending with a total of 2.
        EXPECT_EQ(observer.Steps.back(), "1:Ошибка при вставке") << row.Name;
        EXPECT_EQ(observer.Totals.back(), 1) << row.Name;
        EXPECT_TRUE(FolderIsEmpty()) << row.Name;
    }
}

TEST_F(ExchangeDataAlgDb, CreationFailuresKeepForeignFilesAndLeaveNoOwnFile) {
    // The log lies beside the test folder, not in it, and is therefore removed separately at the
    // end; the process id keeps parallel runs apart.
    const std::string logFile = m_Folder + "/../torvel-export-trace-" + std::to_string(::getpid()) + ".log";
    Log::CLogTestHooks hooks;
    hooks.logFileName = logFile;
    Log::SetTestHooks(hooks);

    const std::string existing = File("existing.fdb");
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the export looks at it.
    std::ofstream(existing) << "keep me";
    struct Row {
        const char* Name;
        std::string File;
    } rows[] = {
        {"a folder that does not exist", m_Folder + "/missing/x.fdb"},
        {"a file that exists", existing},
    };
    for (const Row& row : rows) {
        CObserver observer;
        const std::string message = Run(Params({101}), row.File, observer);
        const std::string prefix = "Ошибка при создании файла для экспорта\r";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << row.Name;
        // The fixed text alone is not enough: the database's own reason has to follow it.
        EXPECT_GT(message.size(), prefix.size()) << row.Name << ": the database's message follows";
        EXPECT_EQ(observer.Steps.back(), "1:Ошибка при вставке") << row.Name;
    }
    Log::ResetTestHooks();
    // The export must not create missing folders on the way to its target.
    EXPECT_FALSE(fs::exists(m_Folder + "/missing"));
    std::ifstream in(existing);
    // The refused export must have left the other file's content as it was, not merely the file's
    // name.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    std::ifstream logIn(logFile);
    const std::string log((std::istreambuf_iterator<char>(logIn)), {});
    EXPECT_NE(log.find("CreateExportFile error: "), std::string::npos);
    std::error_code ec;
    fs::remove(logFile, ec);
}

TEST_F(ExchangeDataAlgDb, DatabaseErrorOfANestedCopyIsReportedOnceByItsStep) {
    // A point of another series under the id of the archived point 605: the file's key refuses it.
    Series(505, 201, 101, "2020-01-01 11:00:00", "2020-01-01 11:30:00", "NULL");
    // Alpha is exported first and brings its archived point 605 into the file. When Bravo's series
    // 505 follows, the second 605 violates the primary key of DEVICEDATA.
    Point("DeviceData_1", 605, 101, 505, "2020-01-01 11:10:00");
    CObserver observer;
    const std::string message = Run(Params({102, 101}), File("clash.fdb"), observer);
    const std::string prefix = "Ошибка при экспорте списка данных \r";
    // The message must begin with the text of the step that copies points. If the enclosing steps
    // for the series or the car added their own text in front, this comparison would fail.
    EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
    // The server's message about the violated key has to be kept, since it is what tells the
    // cause.
    EXPECT_NE(message.find("PRIMARY"), std::string::npos) << message;
    EXPECT_EQ(observer.Steps.back(), "1:Ошибка при вставке");
    EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(ExchangeDataAlgDb, ThroughAServerTheAdministratorAccountIsChecked) {
    // The server gets a folder of its own, which the fixture does not know about and this test has
    // to remove.
    const std::string folder = ::Test::MakeTempFolder("torvel-export-server");
    {
        ::Test::CFirebirdServer server(folder);
        server.Start();
        const std::string file = folder + "/server.fdb";
        struct Row {
            const char* Name;
            std::string Password;
            bool Works;
        } rows[] = {
            {"a wrong password", "not-" + server.Password(), false},
            {"the server's password", server.Password(), true},
        };
        for (const Row& row : rows) {
            // Run() always logs in with the test database's account, so the export is set up here
            // by hand with the server's.
            CExchangeDataAlg alg;
            alg.SetAdminLogin(::Test::CFirebirdServer::User(), row.Password);
            alg.SetForcedWrites(false);
            CObserver observer;
            std::string message;
            try {
                alg.Export(Params({101}), server.ConnectionString(file), &observer);
            } catch (const System::Exception& e) {
                message = e.what();
            }
            if (row.Works) {
                EXPECT_EQ(message, "") << row.Name;
                // The finished file is read through the server too, with the server's password.
                EXPECT_EQ(FileRows(server.ConnectionString(file), "select IDS from CARS", server.Password()),
                          TRows{"101"})
                    << row.Name;
            } else {
                const std::string prefix = "Ошибка при создании файла для экспорта\r";
                EXPECT_EQ(message.substr(0, prefix.size()), prefix) << row.Name;
                // Looks at the plain path on disk, not at the connection string the export was
                // given.
                EXPECT_FALSE(fs::exists(file)) << row.Name;
            }
        }
    }
    // The server object has gone out of scope by now, so its folder is no longer in use when it is
    // removed.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST_F(ExchangeDataAlgDb, FinishedFileOpensInAnotherProcess) {
    const std::string isql = ExchangeTest::FindProgram("isql-fb");
    // Without the external program there is nothing to test, so the test reports itself as
    // skipped, not as passed.
    if (isql.empty()) GTEST_SKIP() << "isql-fb is not installed";
    CObserver observer;
    const std::string file = File("carry.fdb");
    ASSERT_EQ(Run(Params({101}), file, observer), "");
    const std::string script = File("count.sql");
    // Puts everything into one marked string that can be found anywhere in the program's output.
    // For car 101 that is one car, the points 602 and 603, and version 42: "ROWS:1:2:42".
    std::ofstream(script) << "set heading off;\n"
                             "select 'ROWS:' || (select count(*) from CARS) || ':' || (select count(*) from "
                             "DEVICEDATA) || ':' || gen_id(DBVersion, 0) from rdb$database;\n";
    std::string output;
    const int rc = ExchangeTest::RunProgram(
        {isql, "-q", "-ch", "UTF8", "-user", ::Test::CTestDatabase::User(), "-i", script, file}, &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("ROWS:1:2:42"), std::string::npos) << output;
}

// Tests CopyRowValues by itself, between two tables of the main database that have one column for
// each kind of value.
TEST_F(ExchangeDataAlgDb, RowCopyKeepsNullsBlobsAndExactValues) {
    const std::string columns =
        "(IDs integer, Bin blob sub_type binary, Txt blob sub_type text, Amount numeric(15, 4), Stamp timestamp, "
        "Flag boolean, Name varchar(20), Small smallint, Dbl double precision, Dt date)";
    // "recreate" drops a table of that name if there is one, so tables left by an earlier run do
    // not get in the way.
    Exec("recreate table CopySource " + columns);
    Exec("recreate table CopyTarget " + columns);
    // The values are ones that a detour through text or floating point could damage: four
    // decimals, milliseconds, a leap day, Cyrillic text, and a BLOB with zero bytes and an FF
    // byte.
    Exec(
        "insert into CopySource values (1, x'00FF0041', 'Путевой лист', 12345.6789, '2020-01-01 09:30:00.123', "
        "true, 'Камаз', -7, 0.1, '2020-02-29')");
    Exec("insert into CopySource values (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        TIBSQL source(transaction->IBTransaction());
        source.SetSQL("select * from CopySource");
        TIBSQL target(transaction->IBTransaction());
        // The parameter names have nothing in common with the column names, so the values have to
        // be matched by position: the first column goes to :a, the tenth to :j.
        target.SetSQL("insert into CopyTarget values (:a, :b, :c, :d, :e, :f, :g, :h, :i, :j)");
        for (source.ExecQuery(); !source.Eof(); source.Next()) {
            // The same target statement serves both rows, so a value still bound from the full row
            // would show up in the row of NULLs.
            CExchangeDataAlg::CopyRowValues(source, target);
            target.ExecQuery();
        }
        source.Close();
        transaction->Commit();
    }
    // The length of the BLOB is selected as well, so a copy cut off at its first zero byte is
    // noticed in the number too.
    const std::string select =
        "select IDs, Bin, Txt, Amount, Stamp, Flag, Name, Small, Dbl, Dt, octet_length(Bin) from ";
    const TRows copied = MainRows(select + "CopyTarget order by 1");
    EXPECT_EQ(copied, MainRows(select + "CopySource order by 1"));
    ASSERT_EQ(copied.size(), 2u);
    // The length 7 is given explicitly because the string contains zero bytes: "1", "|", the four
    // bytes 00 FF 00 41 and "|". Built without it, the expected string would end after "1|".
    EXPECT_EQ(copied[0].substr(0, 7), std::string("1|\0\xFF\0A|", 7)) << "the bytes of the BLOB, zeros included";
    // The ten NULLs are the nine columns after IDs and the length of the missing BLOB.
    EXPECT_EQ(copied[1], "2|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>");
}

// Run as a child of KilledExportLeavesNothingAtTheTarget only: exports into the file it is
// given and is killed by its own observer at the call it is given.
TEST_F(ExchangeDataAlgDb, DISABLED_KilledExportChild) {
    // Both values come from the parent through the environment. Someone who starts this test by
    // hand without them gets a failure here instead of an export to an unknown place.
    const char* target = std::getenv("TORVEL_KILLED_EXPORT_FILE");
    const char* call = std::getenv("TORVEL_KILLED_EXPORT_CALL");
    ASSERT_TRUE(target && call);
    CObserver observer;
    observer.KillAtCall = std::atoi(call);
    // The result is not looked at: for a call number that is reached, the process dies inside this
    // line.
    Run(Params({102, 101}), target, observer);
}

// Returns the child's wait status.
int RunKilledExportChild(const std::string& target, int call, const std::string& tmp) {
    // The link names the running test program, so the child is the same binary with a filter that
    // selects just one test.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {exe, "--gtest_filter=ExchangeDataAlgDb.DISABLED_KilledExportChild",
                                     "--gtest_also_run_disabled_tests"};
    // TMPDIR is dropped from the copied environment before the new value is added, so the child
    // does not find two entries of that name.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
    env.push_back("TORVEL_KILLED_EXPORT_FILE=" + target);
    env.push_back("TORVEL_KILLED_EXPORT_CALL=" + std::to_string(call));
    env.push_back("TMPDIR=" + tmp);  // the child's own database goes with the test's folder
    // The pointers lead into the strings of v, so the vector passed in must stay alive and
    // unchanged until the process has been spawned. The closing null pointer marks the end of the
    // list, as posix_spawn requires.
    auto pointers = [](std::vector<std::string>& v) {
        std::vector<char*> p;
        for (std::string& s : v) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    pid_t pid = 0;
    // A failed start gives -1, which the callers' check for a death by SIGKILL does not accept.
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child has ended by now, so the caller can look at the files without racing it.
    return status;
}

// Kills the export at several moments in a separate process and checks that an unfinished file
// never appears under the target's name.
TEST_F(ExchangeDataAlgDb, KilledExportLeavesNothingAtTheTarget) {
    CObserver counted;
    ASSERT_EQ(Run(Params({102, 101}), File("counted.fdb"), counted), "");
    // A complete run supplies the number of calls. With the seeded cars 102 and 101 it is 32, so
    // the kills fall on calls 1, 2, 16, 31 and 32: the creation, the start of the copy, Bravo's
    // parameters, the last event and the closing report.
    const int calls = static_cast<int>(counted.Steps.size());
    ASSERT_GT(calls, 4);
    // A killed child cannot clean up after itself; its temporary files end up in here and go with
    // the fixture's folder.
    const std::string tmp = File("child-tmp");
    fs::create_directories(tmp);
    // The last call reports the end: by then the file is complete and has its name.
    for (int call : {1, 2, calls / 2, calls - 1, calls}) {
        const std::string target = File(("killed-" + std::to_string(call) + ".fdb").c_str());
        const int status = RunKilledExportChild(target, call, tmp);
        // Without this check, a child that failed before it ever exported would also leave no
        // target and would pass for a success.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "call " << call << ", status " << status;
        if (call < calls) {
            EXPECT_FALSE(fs::exists(target)) << "killed at call " << call << " of " << calls;
        } else {
            // The file must not only exist but open and hold both cars.
            EXPECT_EQ(Ids(target, "CARS"), (TRows{"101", "102"}));
        }
    }
}

// A killed export leaves its part file at the target's name; the next export of that target
// removes such leftovers, never the part of an export still running, nor other files.
TEST_F(ExchangeDataAlgDb, NextExportOfATargetRemovesItsStaleParts) {
    const std::string target = File("again.fdb");
    // Lists the names that begin with "again.fdb." and end in "part". The shortest is
    // "again.fdb.part" with 10 + 4 = 14 characters, and the size check also keeps substr within
    // the string. The result is sorted because a directory is listed in no particular order.
    auto parts = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_Folder)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("again.fdb.", 0) == 0 && name.size() >= 14 && name.substr(name.size() - 4) == "part")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string tmp = File("child-tmp");
    fs::create_directories(tmp);
    // Call 3 is the first car's step, by which time the part file exists.
    const int status = RunKilledExportChild(target, 3, tmp);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(parts(), std::vector<std::string>{"again.fdb.part"}) << "the killed export's part is left";
    // Leftovers may carry a number before "part". The files written next resemble them, but have
    // no number, another ending or another target, and must all survive.
    fs::copy_file(File("again.fdb.part"), File("again.fdb.7.part"));  // an older leftover
    for (const char* other : {"again.fdb.notes", "again.fdb.x.part", "other.fdb.part"}) std::ofstream(File(other)) << "keep";

    CObserver first;
    ASSERT_EQ(Run(Params({102, 101}), target, first), "");
    EXPECT_EQ(Ids(target, "CARS"), (TRows{"101", "102"}));
    // The part just left behind and the numbered one are both gone, and so is the part this export
    // built in; "x" is not a number, so that file stays.
    EXPECT_EQ(parts(), std::vector<std::string>{"again.fdb.x.part"}) << "only the leftovers of killed exports go";
    for (const char* other : {"again.fdb.notes", "again.fdb.x.part", "other.fdb.part"})
        EXPECT_TRUE(fs::exists(File(other))) << other;

    // A second export of the same name while the first one runs builds beside its part.
    fs::remove(target);
    // The target was removed just before, since an existing file would make both of the following
    // exports fail.
    CObserver outer, inner;
    std::string innerResult = "not run";
    std::vector<std::string> partsAfterInner;
    // With these cars, call 4 is the opening of Alpha's parameters: the outer export has its part
    // file and is in the middle of copying.
    outer.RunAtCall = 4;
    // The inner export runs from start to finish while the outer one waits in its callback. The
    // folder is listed before returning, because the outer export removes its own part later.
    outer.Run = [&] {
        innerResult = Run(Params({101}), target, inner);
        partsAfterInner = parts();
    };
    const std::string outerResult = Run(Params({102, 101}), target, outer);
    EXPECT_EQ(innerResult, "");
    // The inner export has used up its own part and must have recognised "again.fdb.part" as still
    // in use.
    EXPECT_EQ(partsAfterInner, (std::vector<std::string>{"again.fdb.part", "again.fdb.x.part"}))
        << "the running export's part is left";
    // The outer export goes on after the callback and fails only when it wants the final name,
    // with the same message as for any existing file.
    EXPECT_EQ(outerResult.rfind("Ошибка при создании файла для экспорта\r", 0), 0u)
        << "the name is taken by then: " << outerResult;
    // Only car 101 is in the file: it is the inner export's result, which the outer one did not
    // overwrite.
    EXPECT_EQ(Ids(target, "CARS"), (TRows{"101"}));
    // The failed outer export has removed its own part as well.
    EXPECT_EQ(parts(), std::vector<std::string>{"again.fdb.x.part"});
}

}  // namespace
