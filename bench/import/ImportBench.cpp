// End-to-end import speed: TVK06 day files of many cars imported into a fresh embedded
// database by Alg::CInputDataAlg, then the same files once more (every point already stored),
// against raw prepared INSERTs of the same rows in the same run: into a table with the columns,
// keys and indexes of DeviceData (the honest baseline: the engine's index work is in both), and
// into a table with a primary key only (for reference). Both with forced writes off (as the
// tests create databases) and on (as TorvelDbInit does), each mode in a process of its own.
//
//   bench_import [files [records-per-file [cars]]]      defaults: 500 8640 50 (4.3M points)
//   BENCH_IMPORT_SIZE=small                             20 files of 8640 records, 5 cars
//   BENCH_IMPORT_FW_ON_SHARE=10                         forced writes on: 1/10 of the files
// Targets: first import >= 0.8 of the indexed raw insert in both modes, the repeated import
// >= 3 times faster than the first. Ends with "ratio NAME VALUE" lines.
#include "Fixtures.h"
#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Options {
    int Files = 500;
    int Records = 8640;
    int Cars = 50;
};

// One car's day at 10 s: a slow drive around a point, engine on, no gaps.
Fixture::Bytes DayFile(int device, int day, int records) {
    std::vector<Fixture::TvkRecord> recs(static_cast<size_t>(records));
    struct tm base = {};
    base.tm_year = 2024 - 1900;
    base.tm_mon = 0;
    base.tm_mday = 1 + day;
    base.tm_isdst = 0;
    const time_t start = timegm(&base);
    for (int i = 0; i < records; ++i) {
        const time_t t = start + static_cast<time_t>(i) * 10;
        struct tm u;
        gmtime_r(&t, &u);
        auto& r = recs[static_cast<size_t>(i)];
        r.Time = {u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec};
        r.HasPos = r.HasHeight = true;
        r.Sats = 7;
        r.Lat = {55, 40 + device % 10, (i * 7) % 10000};
        r.Lon = {37, 30 + device % 20, (i * 5) % 10000};
        r.HeightDm = 1500;
        r.A1 = 1000 + i % 50;
        r.A2 = 2000;
        r.Status = 1;
    }
    return Fixture::Tvk06File(device, recs);
}

struct SchemaObserver : DB::IDBUpdaterObserver {
    void OnExecute(const std::string&) override {}
    void OnError(const std::string& message, bool* stop) override {
        std::fprintf(stderr, "schema: %s\n", message.c_str());
        *stop = true;
    }
};

struct QuietObserver : Alg::IImportObserver {
    void OnStep(const int, const std::string&, const int, bool*) override {}
};

long long StoredPoints() {
    long long n = 0;
    for (int i = 0; i < 10; ++i) n += Test::Count("from DeviceData_" + std::to_string(i));
    return n;
}

// Imports the files tracker by tracker, batching as the import queue does; returns seconds.
double ImportAll(const std::vector<std::string>& files) {
    QuietObserver observer;
    const auto t0 = Clock::now();
    Alg::CInputDataAlg import(true);
    for (size_t i = 0; i < files.size(); ++i) {
        const bool more = i + 1 < files.size();
        import.ReadFromFile(files[i], &observer, nullptr, nullptr, more);
        if (import.BadFile() != Alg::CDataBlock())
            std::fprintf(stderr, "failed: %s\n", import.BadFile().BlockName().c_str());
    }
    import.FlushPackets(&observer, nullptr, nullptr, true);
    import.ForgetObserver();
    return Since(t0);
}

// The rows as the import writes them: files of one car after each other, each file a day of
// records every 10 s; committed after each car's files, as the import commits a batch.
struct RowPlan {
    int Files, Records, DaysPerCar;
};

// One prepared INSERT per row; returns rows per second. indexed: the columns, primary key,
// foreign key and both (CarId, MeasureTime) indexes of a DeviceData table; otherwise a table of
// a few columns with a primary key only.
double RawInsertRate(const RowPlan& plan, bool indexed) {
    auto connection = DB::CConnectionPool::Instance().Connection();
    TIBDatabase* db = connection->Database();
    const std::string table = indexed ? "BenchDeviceData" : "BenchPlainData";
    {
        TIBTransaction t(db);
        t.StartTransaction();
        if (indexed) {
            t.ExecuteImmediate("create table BenchSessions (IDs INTEGER NOT NULL PRIMARY KEY)");
            t.ExecuteImmediate(
                "create table BenchDeviceData (IDs INTEGER NOT NULL, CarId INTEGER NOT NULL, SessionId INTEGER NOT "
                "NULL, MeasureTime TIMESTAMP NOT NULL, RecvDate TIMESTAMP, Path DOUBLE PRECISION, Engine SMALLINT, "
                "TimePeriod INTEGER, GasLevel INTEGER, RawLevel1 INTEGER, GasLevel2 INTEGER, RawLevel2 INTEGER, "
                "Temperature INTEGER, Latitude INTEGER, Longitude INTEGER, Height INTEGER, HDOP INTEGER, Sattelites "
                "INTEGER, GasLeading INTEGER, Tachograph INTEGER, FuelRate INTEGER, RawPath DOUBLE PRECISION, "
                "RawGasLeading INTEGER, RawTachPulses INTEGER, RawFuelRate INTEGER, RawAInput1 INTEGER, "
                "CONSTRAINT PK_BenchDeviceData PRIMARY KEY (IDs), CONSTRAINT FK_BenchDeviceData_Session FOREIGN KEY "
                "(SessionId) REFERENCES BenchSessions (IDs) ON DELETE CASCADE)");
            t.ExecuteImmediate("create index IX_BenchDeviceData_CarTime on BenchDeviceData (CarId, MeasureTime)");
            t.ExecuteImmediate(
                "create descending index IX_BenchDeviceData_CarTimeDesc on BenchDeviceData (CarId, MeasureTime)");
        } else {
            t.ExecuteImmediate(
                "create table BenchPlainData (IDs INTEGER NOT NULL PRIMARY KEY, CarId INTEGER, SessionId INTEGER, "
                "MeasureTime TIMESTAMP, Path DOUBLE PRECISION, TimePeriod INTEGER, Level1 DOUBLE PRECISION, "
                "Level2 DOUBLE PRECISION, Engine SMALLINT, Latitude DOUBLE PRECISION, Longitude DOUBLE PRECISION, "
                "Height DOUBLE PRECISION, Speed DOUBLE PRECISION, RawLevel1 DOUBLE PRECISION, RawLevel2 DOUBLE "
                "PRECISION, Sattelites SMALLINT)");
        }
        t.ExecuteImmediate("create sequence " + table + "Gen");
        t.Commit();
    }
    if (indexed) {
        TIBTransaction t(db);
        t.StartTransaction();
        for (int f = 0; f < plan.Files; ++f)
            t.ExecuteImmediate("insert into BenchSessions (IDs) values (" + std::to_string(f + 1) + ")");
        t.Commit();
    }
    const std::string sql =
        indexed ? "insert into BenchDeviceData (IDs, CarId, MeasureTime, RecvDate, SessionId, Path, Engine, "
                  "TimePeriod, GasLevel, RawLevel1, GasLevel2, RawLevel2, Latitude, Longitude, Height, HDOP, "
                  "Sattelites, RawPath, RawAInput1) values (gen_id(BenchDeviceDataGen, 1), :CarId, :MeasureTime, "
                  ":RecvDate, :SessionId, :Path, :Engine, :TimePeriod, :GasLevel, :RawLevel1, :GasLevel2, "
                  ":RawLevel2, :Latitude, :Longitude, :Height, :HDOP, :Sattelites, :RawPath, :RawAInput1)"
                : "insert into BenchPlainData (IDs, CarId, SessionId, MeasureTime, Path, TimePeriod, Level1, Level2, "
                  "Engine, Latitude, Longitude, Height, Speed, RawLevel1, RawLevel2, Sattelites) values "
                  "(gen_id(BenchPlainDataGen, 1), :CarId, :SessionId, :MeasureTime, :Path, :TimePeriod, :Level1, "
                  ":Level2, :Engine, :Latitude, :Longitude, :Height, :Speed, :RawLevel1, :RawLevel2, :Sattelites)";
    const auto t0 = Clock::now();
    long rows = 0;
    const int cars = (plan.Files + plan.DaysPerCar - 1) / plan.DaysPerCar;
    for (int car = 0; car < cars; ++car) {
        auto t = connection->WriteTransaction(false);
        TIBSQL q(t->IBTransaction());
        q.SetSQL(sql);
        q.Prepare();
        for (int day = 0; day < plan.DaysPerCar && car * plan.DaysPerCar + day < plan.Files; ++day) {
            const int session = car * plan.DaysPerCar + day + 1;
            for (int i = 0; i < plan.Records; ++i, ++rows) {
                const double time = 45292.0 + day + i * 10 / 86400.0;
                int k = 0;
                q.Params(k++).SetAsInteger(car + 1);
                if (indexed) {
                    q.Params(k++).SetAsDateTime(time);
                    q.Params(k++).SetAsDateTime(45600.5);
                    q.Params(k++).SetAsInteger(session);
                    q.Params(k++).SetAsDouble(12.5 + i % 7);
                    q.Params(k++).SetAsInteger(1);
                    q.Params(k++).SetAsInteger(10);
                    q.Params(k++).SetAsInteger(100 + i % 50);
                    q.Params(k++).SetAsInteger(1000 + i % 50);
                    q.Params(k++).SetAsInteger(80);
                    q.Params(k++).SetAsInteger(2000);
                    q.Params(k++).SetAsInteger(3345500 + i);
                    q.Params(k++).SetAsInteger(2250250 + i);
                    q.Params(k++).SetAsInteger(15000);
                    q.Params(k++).SetAsInteger(0);
                    q.Params(k++).SetAsInteger(7);
                    q.Params(k++).SetAsDouble(12.5 + i % 7);
                    q.Params(k++).SetAsInteger(0);
                } else {
                    q.Params(k++).SetAsInteger(session);
                    q.Params(k++).SetAsDateTime(time);
                    q.Params(k++).SetAsDouble(12.5 + i % 7);
                    q.Params(k++).SetAsInteger(10);
                    q.Params(k++).SetAsDouble(100.0 + (i % 50) * 0.5);
                    q.Params(k++).SetAsDouble(80.0);
                    q.Params(k++).SetAsInteger(1);
                    q.Params(k++).SetAsDouble(3345.5 + i * 1e-5);
                    q.Params(k++).SetAsDouble(2250.25 + i * 1e-5);
                    q.Params(k++).SetAsDouble(150.0);
                    q.Params(k++).SetAsDouble(4.5);
                    q.Params(k++).SetAsDouble(1000.0 + i % 50);
                    q.Params(k++).SetAsDouble(2000.0);
                    q.Params(k++).SetAsInteger(7);
                }
                q.ExecQuery();
            }
        }
        q.Close();
        t->Commit();
    }
    return rows / Since(t0);
}

// Everything of one mode, on a database of its own; prints the figures and the ratio lines.
int RunMode(const Options& o, bool forcedWrites, const std::string& folder) {
    const char* mode = forcedWrites ? "fw_on" : "fw_off";
    const auto g0 = Clock::now();
    std::vector<std::string> files;
    const int daysPerCar = (o.Files + o.Cars - 1) / o.Cars;
    for (int f = 0; f < o.Files; ++f) {
        const int car = f / daysPerCar, day = f % daysPerCar;
        const int device = 100001 + car;
        char name[64];
        std::snprintf(name, sizeof name, "/%06d_%03d.tvk", device, day);
        files.push_back(folder + name);
        Fixture::WriteFile(files.back(), DayFile(device, day, o.Records));
    }
    const long long points = static_cast<long long>(o.Files) * o.Records;
    std::printf("[%s] %d TVK06 files of %d records, %d cars: %lld points (generated in %.1f s)\n", mode, o.Files,
                o.Records, o.Cars, points, Since(g0));

    // Fresh database through the schema scripts, the pool pointed at it.
    const std::string path = folder + "/bench.fdb";
    SchemaObserver schema;
    if (!DB::CDBUpdater::CreateDatabase(path, Test::CTestDatabase::User(), Test::CTestDatabase::Password(),
                                        forcedWrites, &schema))
        throw std::runtime_error("schema scripts failed");
    auto& pool = DB::CConnectionPool::Instance();
    pool.CloseAll();
    pool.SetDatabaseName(path);
    pool.SetLogin(Test::CTestDatabase::User(), Test::CTestDatabase::Password());
    pool.SetMode(0);
    pool.SetRestoreConnection(true);

    const RowPlan plan{o.Files, o.Records, daysPerCar};
    const double indexed = RawInsertRate(plan, true);
    std::printf("[%s] raw insert, DeviceData keys and indexes: %10.0f rows/s\n", mode, indexed);
    const double plain = RawInsertRate(plan, false);
    std::printf("[%s] raw insert, primary key only:            %10.0f rows/s\n", mode, plain);

    const double first = ImportAll(files);
    const long long stored = StoredPoints();
    std::printf("[%s] first import:    %10.0f points/s  (%.1f s, %lld points stored)\n", mode, points / first, first,
                stored);
    const double second = ImportAll(files);
    const long long again = StoredPoints();
    std::printf("[%s] repeated import: %10.0f points/s  (%.1f s, %lld points stored)\n", mode, points / second,
                second, again);
    if (again != stored) std::printf("WARNING: the repeated import changed the stored point count\n");
    std::printf("ratio import_vs_indexed_insert_%s %.2f\n", mode, points / first / indexed);
    std::printf("ratio import_vs_pk_only_insert_%s %.2f\n", mode, points / first / plain);
    std::printf("ratio repeated_vs_first_import_%s %.2f\n", mode, first / second);
    std::fflush(stdout);
    pool.CloseAll();
    return again == stored ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const char* size = std::getenv("BENCH_IMPORT_SIZE");
    if (size && std::strcmp(size, "small") == 0) o = {20, 8640, 5};
    if (argc > 1) o.Files = std::max(1, std::atoi(argv[1]));
    if (argc > 2) o.Records = std::max(1, std::atoi(argv[2]));
    if (argc > 3) o.Cars = std::max(1, std::atoi(argv[3]));
    o.Cars = std::min(o.Cars, o.Files);
    setenv("TZ", "UTC", 1);
    tzset();
    const char* shareText = std::getenv("BENCH_IMPORT_FW_ON_SHARE");
    const int share = std::max(1, shareText ? std::atoi(shareText) : 10);
    Options withForcedWrites = o;
    withForcedWrites.Files = std::max(1, o.Files / share);
    withForcedWrites.Cars = std::max(1, std::min(withForcedWrites.Files, o.Cars / share));
    int failed = 0;
    // Each mode in a child process: no cache or engine state carries over from the other.
    for (const bool forcedWrites : {false, true}) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid < 0) return 1;
        if (pid == 0) {
            int rc = 1;
            try {
                const std::string folder = Test::MakeTempFolder("torvel-bench-import");
                rc = RunMode(forcedWrites ? withForcedWrites : o, forcedWrites, folder);
                std::error_code ec;
                fs::remove_all(folder, ec);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bench_import: %s\n", e.what());
            }
            std::fflush(stdout);
            ::_exit(rc);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
    }
    return failed;
}
