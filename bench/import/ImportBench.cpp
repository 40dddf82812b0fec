// End-to-end import speed: TVK06 day files of many cars imported into a fresh embedded
// database by Alg::CInputDataAlg, then the same files once more (every point already stored),
// against one prepared INSERT per row into a table of the DeviceData shape in the same run.
//
//   bench_import [files [records-per-file [cars]]]      defaults: 500 8640 50 (4.3M points)
//   BENCH_IMPORT_SIZE=small                             20 files of 8640 records, 5 cars
// Prints points per second of each pass and the ratios the import is judged by: first import
// at least half the raw insert rate, the repeated import at least 3 times faster than the first.
#include "Fixtures.h"
#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/DB/ConnectionPool.h"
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
#include <string>
#include <vector>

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

// One prepared INSERT per row into a table of the DeviceData shape; returns rows per second.
double RawInsertRate(long rows) {
    auto connection = DB::CConnectionPool::Instance().Connection();
    TIBDatabase* db = connection->Database();
    {
        TIBTransaction t(db);
        t.StartTransaction();
        t.ExecuteImmediate(
            "create table BenchDeviceData (IDs INTEGER NOT NULL PRIMARY KEY, CarId INTEGER, "
            "SessionId INTEGER, MeasureTime TIMESTAMP, Path DOUBLE PRECISION, TimePeriod INTEGER, "
            "Level1 DOUBLE PRECISION, Level2 DOUBLE PRECISION, Engine SMALLINT, Latitude DOUBLE "
            "PRECISION, Longitude DOUBLE PRECISION, Height DOUBLE PRECISION, Speed DOUBLE PRECISION, "
            "RawLevel1 DOUBLE PRECISION, RawLevel2 DOUBLE PRECISION, Sattelites SMALLINT)");
        t.ExecuteImmediate("create sequence BenchIdGen");
        t.Commit();
    }
    auto t = connection->WriteTransaction(false);
    TIBSQL q(t->IBTransaction());
    q.SetSQL(
        "insert into BenchDeviceData (IDs, CarId, SessionId, MeasureTime, Path, TimePeriod, Level1, Level2, "
        "Engine, Latitude, Longitude, Height, Speed, RawLevel1, RawLevel2, Sattelites) values (gen_id(BenchIdGen, "
        "1), :CarId, :SessionId, :MeasureTime, :Path, :TimePeriod, :Level1, :Level2, :Engine, :Latitude, "
        ":Longitude, :Height, :Speed, :RawLevel1, :RawLevel2, :Sattelites)");
    q.Prepare();
    const auto t0 = Clock::now();
    for (long n = 0; n < rows; ++n) {
        const double time = 45292.0 + n / 8640.0;
        q.Params(0).SetAsInteger(static_cast<int>(n % 50));
        q.Params(1).SetAsInteger(static_cast<int>(n / 8640));
        q.Params(2).SetAsDateTime(time);
        q.Params(3).SetAsDouble(12.5 + n % 7);
        q.Params(4).SetAsInteger(10);
        q.Params(5).SetAsDouble(100.0 + (n % 50) * 0.5);
        q.Params(6).SetAsDouble(80.0);
        q.Params(7).SetAsInteger(1);
        q.Params(8).SetAsDouble(3345.5 + n * 1e-5);
        q.Params(9).SetAsDouble(2250.25 + n * 1e-5);
        q.Params(10).SetAsDouble(150.0);
        q.Params(11).SetAsDouble(4.5);
        q.Params(12).SetAsDouble(1000.0 + n % 50);
        q.Params(13).SetAsDouble(2000.0);
        q.Params(14).SetAsInteger(7);
        q.ExecQuery();
    }
    t->Commit();
    return rows / Since(t0);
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
    try {
        const std::string folder = Test::MakeTempFolder("torvel-bench-import");
        struct CRemove {
            std::string Folder;
            ~CRemove() {
                std::error_code ec;
                fs::remove_all(Folder, ec);
            }
        } remove{folder};

        // Files of one car follow each other, as a tracker's queue delivers them.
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
        std::printf("%d TVK06 files of %d records, %d cars: %lld points (generated in %.1f s)\n", o.Files, o.Records,
                    o.Cars, points, Since(g0));

        Test::CTestDatabase database;
        const double raw = RawInsertRate(static_cast<long>(std::min<long long>(points, 1000000)));
        std::printf("raw prepared insert:   %10.0f rows/s\n", raw);

        const double first = ImportAll(files);
        const long long stored = StoredPoints();
        std::printf("first import:          %10.0f points/s  (%.1f s, %lld points stored)\n", points / first, first,
                    stored);
        const double second = ImportAll(files);
        const long long again = StoredPoints();
        std::printf("repeated import:       %10.0f points/s  (%.1f s, %lld points stored)\n", points / second, second,
                    again);
        std::printf("first import / raw insert: %.2f (target >= 0.5)\n", points / first / raw);
        std::printf("repeated / first speed:    %.2f (target >= 3)\n", first / second);
        if (again != stored) std::printf("WARNING: the repeated import changed the stored point count\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import: %s\n", e.what());
        return 1;
    }
    return 0;
}
