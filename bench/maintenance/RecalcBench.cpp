// Recalculation of stored points against a raw batched update of the same rows:
//   raw-update  one SELECT of the rows' raw inputs, then one prepared UPDATE per row with the
//               converted values, in one transaction (the client path without domain objects)
//   recalc      Alg::CRecalcDataAlg::Execute over the same points (journal entry, series load,
//               conversion, batched updates, commit)
// for each count given (default 100000 and 1000000), each run on a fresh car of one embedded
// database (forced writes off), in rounds (5 unless --rounds says) that alternate which of the
// two runs first. Prints points/s of every run and ends with the ratio lines:
//   ratio recalc_to_raw_<n> <median over the rounds of recalc time / raw time>
//         (_cpu: of CPU time; _best: of the best runs)
//   ratio recalc_10x_time <time of the largest count / time of the smallest, scaled to 10x>
//
//   bench_recalc [--rounds <n>] [points...]
#include "domain/measurement/DataSession.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcDataAlg.h"
#include "bench/common/Rounds.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Exec(DB::CDatabase& c, const std::string& sql) {
    auto t = c.WriteTransaction();
    TIBSQL q(t->IBTransaction());
    q.SetSQL(sql);
    q.ExecQuery();
    t->Commit();
}

constexpr double kStart = 45292.0;  // 1 January 2024

// A car with a tracker (ratios set, one calibration point per tank) and `points` points of 3 s.
void MakeCar(DB::CDatabase& c, int car, long points) {
    const std::string id = std::to_string(car);
    Exec(c, "insert into Cars(IDs, Name) values (" + id + ", 'recalc " + id + "')");
    Exec(c, "insert into Devices(IDs, CarId, Name, DeviceType) values (" + id + ", " + id + ", 'T" + id + "', 1)");
    const char* params[][2] = {{"1000", "0"}, {"1001", "2"}, {"1013", "3"}, {"1015", "4"}, {"1016", "20"}};
    for (auto& p : params)
        Exec(c, std::string("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
                            "DeviceParamsIdGen, ") +
                    id + ", " + p[0] + ", '" + (std::string(p[0]) == "1000" ? id : p[1]) + "')");
    for (int tank = 0; tank < 2; ++tank)
        Exec(c,
             "insert into FuelRatios(IDs, DeviceId, Tank, GasLevel, Ratio) values (next value for FuelRatiosIdGen, " +
                 id + ", " + std::to_string(tank) + ", 500, 4000)");
    Exec(c, "insert into DataSessions(IDs, DeviceId, CarId) values (" + id + ", " + id + ", " + id + ")");
    auto t = c.WriteTransaction();
    Device::CDataSession series(car);
    series.SetCarId(car);
    series.SetTransaction(t.get());
    for (long n = 0; n < points; ++n) {
        Device::CDeviceData p(0);
        p.SetTime(kStart + n * 3.0 / 86400);
        p.SetTimePeriod(3);
        p.SetEngine(true);
        p.SetRawValue(0, 1000 + n % 700);
        p.SetRawValue(1, 900 + n % 300);
        p.SetRawValue(2, n % 40);
        p.SetRawValue(5, n % 3);
        p.SetRawValue(6, n % 11);
        p.SetRawValue(7, n % 17);
        series.InsertToDB(&p);
    }
    series.SetTransaction(nullptr);
    t->Commit();
}

std::string Table(int car) {
    return "DeviceData_" + std::to_string(car % 10 == 0 ? 10 : car % 10);
}

double RawUpdate(DB::CDatabase& c, int car) {
    const auto start = std::chrono::steady_clock::now();
    auto t = c.WriteTransaction();
    struct Row {
        int Id;
        double L1, L2, Path, Gas, Tach, Rate;
    };
    std::vector<Row> rows;
    {
        TIBSQL q(t->IBTransaction());
        q.SetSQL("select IDs, RawLevel1, RawLevel2, RawPath, RawGasLeading, RawTachPulses, RawFuelRate from " +
                 Table(car) + " where CarId = " + std::to_string(car) + " order by MeasureTime");
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            rows.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsDouble(), q.Fields(2).AsDouble(),
                            q.Fields(3).AsDouble(), q.Fields(4).AsDouble(), q.Fields(5).AsDouble(),
                            q.Fields(6).AsDouble()});
        q.Close();
    }
    TIBSQL u(t->IBTransaction());
    u.SetSQL("update " + Table(car) +
             " set Path = ?, GasLevel = ?, GasLevel2 = ?, GasLeading = ?, Tachograph = ?, FuelRate = ? where IDs = ?");
    u.Prepare();
    for (const Row& r : rows) {
        u.Params(0).SetAsDouble(r.Path * 2);
        u.Params(1).SetAsInteger(static_cast<int>(std::lround(r.L1 * 0.125 * 1000)));
        u.Params(2).SetAsInteger(static_cast<int>(std::lround(r.L2 * 0.125 * 1000)));
        u.Params(3).SetAsDouble(r.Gas * 3);
        u.Params(4).SetAsDouble(r.Tach * 4);
        u.Params(5).SetAsDouble(r.Rate / 20);
        u.Params(6).SetAsInteger(r.Id);
        u.ExecQuery();
    }
    t->Commit();
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<long> counts;
    int roundCount = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            roundCount = std::max(1, std::atoi(argv[++i]));
        else
            counts.push_back(std::atol(argv[i]));
    }
    if (counts.empty()) counts = {100000, 1000000};
    try {
        Test::CTestDatabase database;
        Config::CConfigMgr::Instance().SetCacheEnabled(false);
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        Torvel::CTorvelDoc doc;
        std::vector<double> recalcTimes;
        int car = 0;
        for (long points : counts) {
            Bench::CRounds rounds;
            const std::string raw = "raw-" + std::to_string(points), recalc = "recalc-" + std::to_string(points);
            for (int r = 0; r < roundCount; ++r) {
                const int rawCar = ++car, recalcCar = ++car;
                MakeCar(*connection, rawCar, points);
                MakeCar(*connection, recalcCar, points);
                for (int path : Bench::CRounds::Order(2, r)) {
                    const Bench::STimes t = path == 0 ? Bench::Measure([&] { RawUpdate(*connection, rawCar); })
                                                      : Bench::Measure([&] {
                                                            Alg::CRecalcDataAlg().Execute(
                                                                recalcCar, kStart, kStart + points * 3.0 / 86400 + 1,
                                                                nullptr, &doc);
                                                        });
                    rounds.Add(path == 0 ? raw : recalc, t);
                    std::printf("round %d %8ld points: %-10s %10.0f points/s (%.2f s, cpu %.2f s)\n", r + 1, points,
                                path == 0 ? "raw-update" : "recalc", points / t.Wall, t.Wall, t.Cpu);
                    std::fflush(stdout);
                }
            }
            const Bench::STimes rawTime = rounds.Median(raw), recalcTime = rounds.Median(recalc);
            recalcTimes.push_back(recalcTime.Wall);
            std::printf("median %8ld points: raw-update %10.0f points/s (%.2f s), recalc %10.0f points/s (%.2f s)\n",
                        points, points / rawTime.Wall, rawTime.Wall, points / recalcTime.Wall, recalcTime.Wall);
            const Bench::STimes ratio = rounds.Ratio(recalc, raw);
            std::printf("ratio recalc_to_raw_%ld %.3f\n", points, ratio.Wall);
            std::printf("ratio recalc_to_raw_%ld_cpu %.3f\n", points, ratio.Cpu);
            std::printf("ratio recalc_to_raw_%ld_best %.3f\n", points, rounds.Best(recalc).Wall / rounds.Best(raw).Wall);
        }
        if (counts.size() >= 2) {
            const double scale = 10.0 * counts.front() / counts.back();
            std::printf("ratio recalc_10x_time %.3f\n", recalcTimes.back() / recalcTimes.front() * scale);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_recalc: %s\n", e.what());
        return 1;
    }
}
