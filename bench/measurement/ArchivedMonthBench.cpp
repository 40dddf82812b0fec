// A month of one car read as a period (Device::CDataSession over car and dates, as the reports
// and the document read it), the same month stored three ways in one database:
//   live          every day in the car's DeviceData_<n>, nothing archived
//   half-archived days 1-15 moved to the archive, days 16-30 live
//   every-other   every odd day moved to the archive (the reading switches table each day)
// Each car's month is the same field month (Test::FieldDay: 10-second points, ~259 000 of them),
// one stored series a day as the import stores them. The archive also holds the archived half
// months of six other cars, moved day by day for the whole fleet as an operator moves old days,
// so that the car's archived rows lie among other cars' rows as they do in the field.
// Read with every column (the reports) and with the document's columns (fuel, position,
// revolutions). Prints the engine's plans of the live and the archive statements and, after the
// runs, the ratios of the medians (or of the means without repetitions) to the live month.
//
//   bench_measurement_archived_month [--benchmark_repetitions=5] [--keep-database=FILE]
//                                    [--database=FILE]
// A fresh embedded database (forced writes off) is made in a temporary folder; --keep-database
// copies it to FILE after the runs, for a look with isql-fb; --database reads a copy of one
// kept before instead of writing the month again (a minute of set-up saved, and the same rows
// for builds of different versions). Under callgrind (--instr-atstart=no, and
// --benchmark_min_time=0 for one read) only the reads are counted.
#include "bench/common/BenchSql.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceDataTable.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/FieldDay.h"
#include "tests/support/StoredFieldPoint.h"
#include "tests/support/TestDatabase.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Bench::Exec;

constexpr int kDays = 30;
constexpr int kLiveCar = 1, kHalfCar = 2, kOtherDaysCar = 3;
constexpr int kFirstOtherCar = 4, kOtherCars = 6;
// The document's columns of a tracker with fuel, position and revolutions (inputs 0x29).
constexpr int kDocumentPins = 0x29;

// The month: first midnight to the last point (FieldDay's 23:59:50 of the last day).
const double g_From = Helper::EncodeDate(2026, 10, 1).Val;
const double g_To = g_From + kDays - 10.0 / 86400;
std::string g_Skip;           // set when the three months do not read the same

bool Archived(int car, int day) {
    if (car == kLiveCar) return false;
    if (car == kOtherDaysCar) return day % 2 == 0;
    return day < kDays / 2;
}

// One day of the car as one stored series, written as the import writes it (batch mode, one
// transaction); the point conversion is the station fixture's.
int WriteDay(DB::CDatabase& c, int car, int seriesId, const std::vector<Test::CFieldPoint>& points) {
    const auto text = [](double t) { return "'" + Helper::DateTimeToText(System::TDateTime(t)) + "'"; };
    Exec(c, "insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate, LastChanged) values (" +
                std::to_string(seriesId) + ", " + std::to_string(car * 10) + ", " + std::to_string(car) + ", " +
                text(points.front().Time) + ", " + text(points.back().Time) + ", " + text(points.back().Time) + ", " +
                text(points.back().Time) + ")");
    auto t = c.WriteTransaction();
    Device::CDataSession series(seriesId);
    series.SetCarId(car);
    series.SetTransaction(t.get());
    for (size_t i = 0; i < points.size(); ++i) {
        Device::CDeviceData point = Test::StoredFieldPoint(points, i);
        series.InsertToDB(&point);
    }
    series.SetTransaction(nullptr);
    t->Commit();
    return static_cast<int>(points.size());
}

std::vector<int> AllCars() {
    std::vector<int> cars{kLiveCar, kHalfCar, kOtherDaysCar};
    for (int i = 0; i < kOtherCars; ++i) cars.push_back(kFirstOtherCar + i);
    return cars;
}

long long Count(DB::CDatabase& c, const std::string& fromWhere) {
    auto t = c.ReadTransaction();
    TIBSQL q(t->IBTransaction());
    q.SetSQL("select count(*) " + fromWhere);
    q.ExecQuery();
    const long long n = q.Fields(0).AsInt64();
    q.Close();
    t->Commit();
    return n;
}

void Build(DB::CDatabase& c) {
    const std::vector<int> cars = AllCars();
    for (int car : cars)
        Exec(c, "insert into Cars(IDs, Name) values (" + std::to_string(car) + ", 'car " + std::to_string(car) + "')");
    // Day by day for the whole fleet, as the imports come in; series id = day * 100 + car.
    long points = 0;
    for (int day = 0; day < kDays; ++day) {
        const std::vector<Test::CFieldPoint> field = Test::FieldDay(g_From + day);
        for (int car : cars) points += WriteDay(c, car, day * 100 + car, field);
    }
    // The old days moved day by day for the fleet, as the archive dialog moves them.
    for (int day = 0; day < kDays; ++day)
        for (int car : cars) {
            if (!Archived(car, day)) continue;
            Device::CDataSession series(day * 100 + car);
            series.SetCarId(car);
            series.MoveToArc();
        }
    std::printf("%ld points written: %d cars x %d days; ArcDeviceData holds %lld rows (%lld of car %d, %lld of car %d)\n",
                points, static_cast<int>(cars.size()), kDays, Count(c, "from ArcDeviceData"),
                Count(c, "from ArcDeviceData where CarId = " + std::to_string(kHalfCar)), kHalfCar,
                Count(c, "from ArcDeviceData where CarId = " + std::to_string(kOtherDaysCar)), kOtherDaysCar);
}

// The period statement as the series builds it (every column), over one table.
std::string PeriodText(const std::string& table) {
    return " select * from " + table +
           " where 1 = 1      and CarId = :CarId  and MeasureTime >= :FromDate  and MeasureTime <= :ToDate  "
           "order by CarId, MeasureTime";
}

void PrintPlans(DB::CDatabase& c) {
    auto t = c.ReadTransaction();
    for (const std::string& table : {Device::DeviceDataTableName(kHalfCar), std::string("ArcDeviceData")}) {
        TIBSQL q(t->IBTransaction());
        q.SetSQL(PeriodText(table));
        q.Prepare();
        std::printf("plan of the period read of %s:%s\n", table.c_str(), q.Plan().c_str());
    }
    t->Commit();
}

bool SamePoints(const std::vector<Device::CDeviceData>& a, const std::vector<Device::CDeviceData>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Time().Val != b[i].Time().Val || a[i].Level1() != b[i].Level1() || a[i].Path() != b[i].Path() ||
            a[i].Latitude() != b[i].Latitude() || a[i].Engine() != b[i].Engine())
            return false;
    return true;
}

std::vector<Device::CDeviceData> Month(int car) {
    Device::CDataSession month(g_From, g_To, car, car * 10);
    std::vector<Device::CDeviceData> points;
    month.SelectPoints(points);
    return points;
}

// Every case must read the live month point for point, or its time means nothing.
void CheckSame() {
    const std::vector<Device::CDeviceData> live = Month(kLiveCar);
    for (int car : {kHalfCar, kOtherDaysCar}) {
        const std::vector<Device::CDeviceData> other = Month(car);
        if (!SamePoints(live, other))
            g_Skip += "car " + std::to_string(car) + " reads " + std::to_string(other.size()) + " points, the live month " +
                      std::to_string(live.size()) + "; ";
    }
    std::printf("the live month: %zu points%s%s\n", live.size(), g_Skip.empty() ? ", every case the same" : "; ",
                g_Skip.c_str());
}

void ReadMonth(benchmark::State& state, int car, int pins) {
    if (car != kLiveCar && !g_Skip.empty()) {
        state.SkipWithError(g_Skip.c_str());
        return;
    }
    int points = 0;
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        Device::CDataSession month(g_From, g_To, car, car * 10);
        month.SetPins(pins);
        points = month.Refresh();
        benchmark::DoNotOptimize(points);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    state.counters["points"] = points;
    state.SetItemsProcessed(state.iterations() * points);
}

BENCHMARK_CAPTURE(ReadMonth, live, kLiveCar, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMonth, half_archived, kHalfCar, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMonth, every_other_day_archived, kOtherDaysCar, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMonth, live_document_columns, kLiveCar, kDocumentPins)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMonth, half_archived_document_columns, kHalfCar, kDocumentPins)->Unit(benchmark::kMillisecond);

// The console's lines, and each case's median (or mean) real time kept for the ratios.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_Median[r.run_name.str()] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration)
                m_Mean[r.run_name.str()] = r.GetAdjustedRealTime();
        }
    }

    void PrintRatios() const {
        const auto& times = m_Median.empty() ? m_Mean : m_Median;
        const char* of = m_Median.empty() ? "mean" : "median";
        auto ratio = [&](const char* name, const char* base) {
            const auto a = times.find(std::string("ReadMonth/") + name), b = times.find(std::string("ReadMonth/") + base);
            if (a == times.end() || b == times.end() || b->second <= 0) return;
            std::printf("ratio %s_vs_%s_time %.3f (%s %.1f ms against %.1f ms)\n", name, base, a->second / b->second, of,
                        a->second, b->second);
        };
        ratio("half_archived", "live");
        ratio("every_other_day_archived", "live");
        ratio("half_archived_document_columns", "live_document_columns");
    }

private:
    std::map<std::string, double> m_Median, m_Mean;
};

}  // namespace

int main(int argc, char** argv) {
    std::string keep, given;
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--keep-database=", 16) == 0)
            keep = argv[i] + 16;
        else if (std::strncmp(argv[i], "--database=", 11) == 0)
            given = argv[i] + 11;
        else {
            ++i;
            continue;
        }
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        Test::CTestDatabase database;
        if (!given.empty()) {
            DB::CConnectionPool::Instance().CloseAll();
            std::filesystem::copy_file(given, database.ConnectionString(),
                                       std::filesystem::copy_options::overwrite_existing);
            database.SetUpPool();
            std::printf("reading a copy of %s\n", given.c_str());
        }
        {
            DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
            if (given.empty()) Build(*connection);
            PrintPlans(*connection);
        }
        CheckSame();
        CRatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatios();
        if (!keep.empty()) {
            DB::CConnectionPool::Instance().CloseAll();
            std::filesystem::copy_file(database.ConnectionString(), keep,
                                       std::filesystem::copy_options::overwrite_existing);
            std::printf("database kept as %s\n", keep.c_str());
        }
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_measurement_archived_month: %s\n", e.what());
        return 1;
    }
}
