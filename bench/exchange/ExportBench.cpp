// Export of one car with one series of many points into a new file, against the raw client
// path on the same rows in the same run:
//   raw-insert   one prepared INSERT per point into the main database (how the rows are made)
//   raw-select   one SELECT of the points, every exported column read
//   export       Alg::CExchangeDataAlg::Export of the car (schema, then every row), forced
//                writes off and on
//
//   bench_exchange_export [points]
// A fresh embedded database (forced writes off) is made in a temporary folder.
#include "calccore/import/ExchangeDataAlg.h"
#include "calccore/import/ImportObserver.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Wall time on the monotonic clock from the given moment to now, so a system clock change cannot
// bend a result. It is read once right after each phase, before any printing.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

using Test::Exec;

class CQuietObserver : public Alg::IImportObserver {
public:
    // Only counts the call. The bool pointer is left untouched, and the total is printed beside
    // each export's speed.
    void OnStep(const int, const std::string&, const int, bool*) override { ++Calls; }
    long Calls = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The count must be positive, because the ratios at the end divide by rates computed from it.
    // Text that atol cannot read gives 0.
    const long points = argc > 1 ? std::atol(argv[1]) : 200000;
    Test::CTestDatabase database;
    Exec("insert into Cars(IDs, Name) values (1, 'bench')");
    Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (1, 1, 'tracker', 1)");
    Exec(
        "insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (1, 1, 1, '2020-01-01', "
        "'2020-12-31')");

    // The insert time covers getting the connection, preparing the statement, all rows and the
    // commit.
    auto start = std::chrono::steady_clock::now();
    {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        auto t = c->WriteTransaction();
        TIBSQL q(t->IBTransaction());
        q.SetSQL(
            "insert into DeviceData_1(IDs, CarId, SessionId, MeasureTime, TimePeriod, Path, GasLevel, Engine, "
            "Latitude, Longitude, Height, HDOP, Sattelites) values (:Id, 1, 1, :T, 3, :Path, :Gas, 1, :Lat, "
            ":Lon, 150, NULL, 7)");
        // One statement and one transaction serve all the rows; only the parameter values change
        // from row to row.
        for (long n = 0; n < points; ++n) {
            q.ParamByName("Id").SetAsInteger(static_cast<int>(n + 1));
            // Dates count in days and 43831.0 is 2020-01-01, so points lie 3 s apart: n = 28800
            // adds 28800 * 3 / 86400 = 1 and gives 2020-01-02 00:00.
            q.ParamByName("T").SetAsDateTime(43831.0 + n * 3.0 / 86400);
            q.ParamByName("Path").SetAsDouble(n % 40);
            q.ParamByName("Gas").SetAsInteger(static_cast<int>(10000 + n % 500));
            q.ParamByName("Lat").SetAsInteger(static_cast<int>(3345000 + n));
            q.ParamByName("Lon").SetAsInteger(static_cast<int>(2256000 + n));
            q.ExecQuery();
        }
        t->Commit();
    }
    const double insertSeconds = Seconds(start);

    start = std::chrono::steady_clock::now();
    long read = 0;
    {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        auto t = c->ReadTransaction();
        TIBSQL q(t->IBTransaction());
        q.SetSQL(
            "select IDs, CarId, SessionId, MeasureTime, TimePeriod, Path, GasLevel, Engine, Longitude, Latitude, "
            "Height, Temperature, GasLeading, GasLevel2, Tachograph, RawTachPulses, RawLevel1, RawLevel2, "
            "RawPath, RawGasLeading, FuelRate, RawFuelRate, HDOP, Sattelites from DeviceData_1");
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            // Turning each non-null value into text makes the client fetch and convert it, though
            // the result is dropped. Without this the loop would time little more than row
            // stepping.
            for (int i = 0; i < q.FieldCount(); ++i)
                if (!q.Fields(i).IsNull()) q.Fields(i).AsString();
            ++read;
        }
        t->Commit();
    }
    const double selectSeconds = Seconds(start);

    std::printf("points: %ld\n", points);
    std::printf("raw-insert: %.2f s, %.0f rows/s\n", insertSeconds, points / insertSeconds);
    std::printf("raw-select: %.2f s, %.0f rows/s\n", selectSeconds, read / selectSeconds);
    std::vector<double> exportRates;
    // The order matters: the ratio lines take exportRates[0] as forced writes off and [1] as on.
    // Each pass has its own exporter and target file.
    for (bool forced : {false, true}) {
        const std::string file = database.Folder() + (forced ? "/export-forced.fdb" : "/export.fdb");
        Alg::CExchangeDataAlg alg;
        alg.SetAdminLogin(Test::CTestDatabase::User(), Test::CTestDatabase::Password());
        alg.SetForcedWrites(forced);
        Alg::CExchangeDataAlg::CExportParams params;
        params.Cars = {1};
        // The period runs from 2020-01-01 to 2020-12-31, 365 days, which holds about 10.5 million
        // points at 3 s. A larger series would run past its end, while the speed below still
        // divides the full count.
        params.From = 43831.0;
        params.To = 44196.0;
        CQuietObserver observer;
        start = std::chrono::steady_clock::now();
        alg.Export(params, file, &observer);
        const double seconds = Seconds(start);
        std::printf("export (forced writes %s): %.2f s, %.0f points/s, %ld observer calls, file %.1f MB\n",
                    forced ? "on" : "off", seconds, points / seconds, observer.Calls,
                    std::filesystem::file_size(file) / 1048576.0);
        exportRates.push_back(points / seconds);
    }
    // Export speed over insert speed, so above 1 the export is faster. With 200000 points, 4 s of
    // inserts (50000/s) and a 5 s export (40000/s) print 0.80.
    std::printf("ratio export_vs_raw_insert_fw_off %.2f\n", exportRates[0] / (points / insertSeconds));
    std::printf("ratio export_vs_raw_insert_fw_on %.2f\n", exportRates[1] / (points / insertSeconds));
    return 0;
}
