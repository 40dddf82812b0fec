// Writing and loading one measurement series of many points, against the raw client path on
// the same table shape in the same run:
//   raw-insert    one prepared INSERT per row with every column, one transaction
//   series-write  Device::CDataSession in batch mode inside one outer transaction
//   raw-select    one SELECT of the rows, every column read
//   series-load   Device::CDataSession loading the stored series (points, id index)
// and the memory the loaded series holds (resident set before and after the load).
//
//   bench_measurement_series [points]
// A fresh embedded database (forced writes off) is made in a temporary folder.
#include "bench/common/BenchSql.h"
#include "domain/measurement/DataSession.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/TestDatabase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Four timed phases run one after another in main, and the raw and the series path store the same
// values because both take their points from MakePoint, a function of the row number alone. The
// raw rows go under car 2 and session 2, the series under car 1 and session 1, so neither read
// picks up the other's rows. The order of the phases matters: each read phase loads what its write
// phase has committed. Each phase leaves a time in seconds, from which the rates and ratios are
// printed, and the row counts read back decide the exit code.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon makes the match end with the key, so a longer name that merely starts with it is
    // passed over.
    const std::string prefix = std::string(key) + ":";
    // The first matching line ends the scan. atol skips the blanks after the colon and stops at
    // the unit, so "VmRSS:   5120 kB" gives 5120.
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
    // Reached when the file could not be opened or holds no such line.
    return -1;
}

using Bench::Exec;

Device::CDeviceData MakePoint(long n) {
    Device::CDeviceData p(0);
    // Times are in days, so each point lies 3/86400 of a day after the last: n = 28800 falls
    // exactly one day after n = 0. The step agrees with the period of 3 set below.
    p.SetTime(43831.0 + n * 3.0 / 86400);
    p.SetTimePeriod(3);
    p.SetPath(n % 40);
    p.SetEngine(n % 5 != 0);
    // The first level cycles through 100 to 124.5 and the second through 80 to 87.25, so
    // neighbouring rows differ but stay in a narrow range.
    p.SetLevel1(100 + (n % 50) * 0.5);
    p.SetLevel2(80 + (n % 30) * 0.25);
    p.SetLatitude(3345.0 + n * 1e-4);
    p.SetLongitude(2256.0 + n * 1e-4);
    p.SetHeight(150 + n % 7);
    p.SetTemperature(21.5);
    p.SetHDOP(1.2);
    p.SetSattelites(9);
    p.SetRawValue(0, 1000 + n % 7);
    p.SetRawValue(1, 900);
    p.SetRawValue(2, n * 10.0);
    return p;
}

// The order is a contract with the raw insert: the first three columns get the generator value and
// the two constants, the other 16 are bound by position. A column added here needs a placeholder
// and a bind at the same place.
const char* const kColumns =
    "IDs, CarId, SessionId, MeasureTime, RecvDate, Path, Engine, TimePeriod, GasLevel, RawLevel1, GasLevel2, "
    "RawLevel2, Temperature, Latitude, Longitude, Height, HDOP, Sattelites, RawPath";

}  // namespace

int main(int argc, char** argv) {
    const long points = argc > 1 ? std::atol(argv[1]) : 1000000;
    try {
        // Declared before the connection, so it is destroyed after it.
        Test::CTestDatabase database;
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        Exec(*connection, "insert into Cars(IDs, Name) values (1, 'series')");
        Exec(*connection, "insert into Cars(IDs, Name) values (2, 'raw')");
        Exec(*connection, "insert into DataSessions(IDs, DeviceId, CarId) values (1, 1, 1)");
        Exec(*connection, "insert into DataSessions(IDs, DeviceId, CarId) values (2, 1, 2)");
        std::printf("%ld points into %s\n", points, database.ConnectionString().c_str());

        // Raw: the columns a point of MakePoint writes, one prepared insert per row.
        auto start = std::chrono::steady_clock::now();
        {
            // The inner block ends the query and the transaction before the clock is read, so the
            // measured time covers preparing, binding, executing and committing.
            auto t = connection->WriteTransaction();
            TIBSQL q(t->IBTransaction());
            q.SetSQL(std::string("insert into DeviceData_2(") + kColumns +
                     ") values (gen_id(DeviceDataIdGen, 1), 2, 2, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            // Prepared once outside the loop, so that the loop only binds and executes.
            q.Prepare();
            for (long n = 0; n < points; ++n) {
                // The point is built inside the timed loop here and in the series phase, so both
                // bear the cost of making it.
                const Device::CDeviceData p = MakePoint(n);
                int i = 0;
                q.Params(i++).SetAsDateTime(p.Time());
                q.Params(i++).SetAsDateTime(p.Time());
                q.Params(i++).SetAsDouble(p.Path());
                q.Params(i++).SetAsInteger(p.Engine() ? 1 : 0);
                q.Params(i++).SetAsInteger(p.TimePeriod());
                // Scaled integers: levels in thousandths, coordinates times 100000, height in
                // hundredths. A level of 100.5 is stored as 100500. The cast drops a remaining
                // fraction, it does not round.
                q.Params(i++).SetAsInteger(static_cast<int>(p.Level1() * 1000));
                q.Params(i++).SetAsInteger(static_cast<int>(p.RawValue(0)));
                q.Params(i++).SetAsInteger(static_cast<int>(p.Level2() * 1000));
                q.Params(i++).SetAsInteger(static_cast<int>(p.RawValue(1)));
                // The constant 21.5 of MakePoint in thousandths; the 12 below is its 1.2 in
                // tenths. Changing either there means changing it here.
                q.Params(i++).SetAsInteger(21500);
                q.Params(i++).SetAsInteger(static_cast<int>(p.Latitude() * 100000));
                q.Params(i++).SetAsInteger(static_cast<int>(p.Longitude() * 100000));
                q.Params(i++).SetAsInteger(static_cast<int>(p.Height() * 100));
                q.Params(i++).SetAsInteger(12);
                q.Params(i++).SetAsInteger(9);
                q.Params(i++).SetAsDouble(p.RawValue(2));
                q.ExecQuery();
            }
            t->Commit();
        }
        const double rawInsert = Seconds(start);

        start = std::chrono::steady_clock::now();
        {
            auto t = connection->WriteTransaction();
            Device::CDataSession series(1);
            series.SetCarId(1);
            // The series borrows the transaction, which t still owns.
            series.SetTransaction(t.get());
            for (long n = 0; n < points; ++n) {
                Device::CDeviceData p = MakePoint(n);
                series.InsertToDB(&p);
            }
            // The borrowed pointer is taken back before the commit, so the series does not keep a
            // transaction that has ended.
            series.SetTransaction(nullptr);
            t->Commit();
        }
        const double seriesWrite = Seconds(start);

        start = std::chrono::steady_clock::now();
        long read = 0;
        // Adding up every non-null value forces each column to be fetched and converted, and
        // printing the sum keeps that work from being optimised away.
        double checksum = 0;
        {
            auto t = connection->ReadTransaction();
            TIBSQL q(t->IBTransaction());
            q.SetSQL("select * from DeviceData_2 where CarId = 2 and SessionId = 2 order by SessionId, MeasureTime");
            q.ExecQuery();
            const int fields = q.FieldCount();
            for (; !q.Eof(); q.Next()) {
                for (int i = 0; i < fields; ++i) {
                    TIBXSQLVAR& f = q.Fields(i);
                    if (!f.IsNull()) checksum += f.AsDouble();
                }
                ++read;
            }
            q.Close();
            t->Commit();
        }
        const double rawSelect = Seconds(start);

        // Taken just before the series is built and again while it is still alive. The difference
        // is the growth of the whole process during the load, not a count of the points' own
        // bytes.
        const long rssBefore = StatusKb("VmRSS");
        start = std::chrono::steady_clock::now();
        Device::CDataSession loaded(1);
        loaded.SetCarId(1);
        const int count = loaded.Refresh();
        const double seriesLoad = Seconds(start);
        const long rssAfter = StatusKb("VmRSS");

        std::printf("%-13s %10.0f rows/s   (%ld rows, %.2f s)\n", "raw-insert", points / rawInsert, points, rawInsert);
        std::printf("%-13s %10.0f points/s (%ld points, %.2f s)  time ratio to raw-insert %.2f\n", "series-write",
                    points / seriesWrite, points, seriesWrite, seriesWrite / rawInsert);
        std::printf("%-13s %10.0f rows/s   (%ld rows, %.2f s, checksum %.0f)\n", "raw-select", read / rawSelect, read,
                    rawSelect, checksum);
        std::printf("%-13s %10.0f points/s (%d points, %.2f s)  time ratio to raw-select %.2f\n", "series-load",
                    count / seriesLoad, count, seriesLoad, seriesLoad / rawSelect);
        // Kilobytes times 1024 over the points: a growth of 102400 kB for 1000000 points prints
        // 100.0 MiB and 105 bytes a point. With no points loaded the quotient is replaced by 0.
        std::printf("loaded series: %.1f MiB resident (%.0f bytes a point); process peak %.1f MiB\n",
                    (rssAfter - rssBefore) / 1024.0, count ? (rssAfter - rssBefore) * 1024.0 / count : 0.0,
                    StatusKb("VmHWM") / 1024.0);
        std::printf("ratio series_write_vs_raw_insert_time %.2f\n", seriesWrite / rawInsert);
        std::printf("ratio series_load_vs_raw_select_time %.2f\n", seriesLoad / rawSelect);
        std::printf("ratio loaded_series_bytes_per_point %.0f\n",
                    count ? (rssAfter - rssBefore) * 1024.0 / count : 0.0);
        // Success needs both reads to return exactly the requested number of points, so lost or
        // extra rows fail the run.
        return count == points && read == points ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_measurement_series: %s\n", e.what());
        return 1;
    }
}
