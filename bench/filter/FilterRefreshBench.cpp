// Refresh of a filtered series from the database with the default cleaning parameters, for
// series of 250,000 and 1,000,000 points (10-second points of a car with fills, spikes, engine
// runs and GPS drift). For each size it prints:
//   load      reading the raw points alone (a plain series' refresh)
//   filtered  the filtered series' refresh from the database (load + cleaning)
//   cleaning  the cleaning steps alone, timed one by one on a copy of the raw points (the
//             difference of the two refreshes above is within the load's own variation)
//   source    a filtered series made from an already loaded raw series (copy + cleaning)
// and the peak resident memory above the level before each step, per point (sampled while the
// step runs; nothing process-wide is reset). "pair" is a loaded raw series together with the
// filtered series made from it, above the level before the raw series was loaded.
//
//   bench_filter_refresh [points ...]
// Ends with "ratio NAME VALUE" lines for the largest size: filtered refresh over plain load
// (target <= 1.2), the copy's share of a refresh from a loaded series, bytes per point.
// A fresh embedded database (forced writes off) is made in a temporary folder.
#include "PeakSampler.h"
#include "domain/filter/CleaningSteps.h"
#include "domain/filter/FilterParams.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <fmt/format.h>

#include <malloc.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

const double kStart = 46000.0;
const double kStep = 10.0 / 86400;

using Test::Exec;

struct SMeasure {
    double Seconds;
    double BytesPerPoint;  // peak resident growth over the step's start
};

template <class F>
SMeasure Measure(long points, F&& step) {
    malloc_trim(0);  // freed heap of earlier steps back to the system, so it does not hide growth
    Bench::CPeakSampler peak;
    const auto t0 = std::chrono::steady_clock::now();
    step();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return {s, peak.Stop() / points};
}

void StoreSeries(int car, int session, long points) {
    Exec("insert into Cars(IDs, Name) values (" + std::to_string(car) + ", 'bench " + std::to_string(car) + "')");
    Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (" + std::to_string(session) +
         ", 1, " + std::to_string(car) + ", '2025-12-09 00:00:00', '2027-01-01 00:00:00')");
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->WriteTransaction();
    TIBSQL q(t->IBTransaction());
    q.SetSQL("insert into DeviceData_" + std::to_string(car % 10) +
             " (IDs, CarId, SessionId, MeasureTime, Path, Engine, TimePeriod, GasLevel, GasLevel2, Latitude, Longitude,"
             " RawLevel2, FuelRate)"
             " values (:IDs, :CarId, :SessionId, :MeasureTime, :Path, :Engine, :TimePeriod, :GasLevel, :GasLevel2,"
             " :Latitude, :Longitude, :RawLevel2, :FuelRate)");
    q.Prepare();
    std::mt19937 rng(static_cast<unsigned>(car));
    std::normal_distribution<double> noise(0, 0.8);
    std::uniform_real_distribution<double> unit(0, 1);
    double level = 300, lat = 3300, lon = 2200;
    bool engine = false;
    using Device::EScaledColumn;
    for (long i = 0; i < points; ++i) {
        if (unit(rng) < 0.01) engine = !engine;
        const double path = engine ? 80 + 60 * unit(rng) : (unit(rng) < 0.05 ? 15 : 0);  // drift while standing
        level -= engine ? 0.004 : 0;
        if (unit(rng) < 0.0005) level += 150;  // a fill-up
        double reading = level + noise(rng);
        if (unit(rng) < 0.002) reading += 80;  // a spike
        // Round trips, so that the position stays within the columns' range.
        lat = std::fmod(lat - 3000 + path / 1852, 600) + 3000;
        lon = std::fmod(lon - 2000 + path / 3000, 600) + 2000;
        q.Params(0).SetAsInteger(static_cast<int>(i + 1));
        q.Params(1).SetAsInteger(car);
        q.Params(2).SetAsInteger(session);
        q.Params(3).SetAsDateTime(kStart + i * kStep);
        q.Params(4).SetAsDouble(path);
        q.Params(5).SetAsInteger(engine ? 1 : 0);
        q.Params(6).SetAsInteger(10);
        q.Params(7).SetAsInteger(Device::ToStoredInt(EScaledColumn::GasLevel, reading));
        q.Params(8).SetAsInteger(Device::ToStoredInt(EScaledColumn::GasLevel2, 0));
        q.Params(9).SetAsInteger(Device::ToStoredInt(EScaledColumn::Latitude, lat));
        q.Params(10).SetAsInteger(Device::ToStoredInt(EScaledColumn::Longitude, lon));
        q.Params(11).SetAsInteger(Device::ToStoredInt(EScaledColumn::RawLevel2, engine ? 30 : 5));
        q.Params(12).SetAsInteger(Device::ToStoredInt(EScaledColumn::FuelRate, engine ? 0.01 : 0));
        q.ExecQuery();
    }
    t->Commit();
}

// Time of each cleaning step on a copy of the raw points, in the filtering's order.
double StepBreakdown(Device::CDataSession& raw) {
    Filter::TPoints points(raw.Begin(), raw.End());
    const Device::CFilterParams params;
    std::string line;
    double total = 0;
    auto step = [&](const char* name, auto&& f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += s;
        line += fmt::format(" {} {:.3f}", name, s);
    };
    step("spikes", [&] { Filter::RemoveLevelSpikes(points.begin(), points.end(), params.m_SpikePoints); });
    step("smooth", [&] { Filter::SmoothLevels(points.begin(), points.end(), params.m_MaxTimeInterval); });
    step("engine", [&] { Filter::CalcEngineState(points.begin(), points.end(), params); });
    step("drift", [&] { Filter::FilterCoordChanges(points.begin(), points.end(), params); });
    step("accel", [&] { Filter::LimitAcceleration(points.begin(), points.end(), params); });
    step("fuel", [&] { Filter::AccumulateFuelRate(points.begin(), points.end()); });
    std::fprintf(stderr, "steps (s):%s\n", line.c_str());
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {250000, 1000000};
    try {
        Test::CTestDatabase database;
        int car = 100;
        std::printf("%10s %9s %10s %9s %9s | %12s %12s %12s %9s\n", "points", "load s", "filtered s", "clean s",
                    "source s", "load B/pt", "filter B/pt", "source B/pt", "pair B/pt");
        struct {
            double Load, Filtered, Cleaning, Source, FilteredBytes, PairBytes;
        } last{};
        for (long n : sizes) {
            ++car;
            const auto s0 = std::chrono::steady_clock::now();
            StoreSeries(car, car, n);
            std::fprintf(stderr, "stored %ld points in %.1f s\n", n,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count());
            const double to = kStart + n * kStep + 1;
            int loaded = 0, filteredCount = 0;
            // A first read warms the engine's page cache, so each step below starts alike.
            {
                Device::CDataSession warm(kStart - 1, to, car, 0);
                warm.Refresh();
            }
            const SMeasure load = Measure(n, [&] {
                Device::CDataSession raw(kStart - 1, to, car, 0);
                loaded = raw.Refresh();
            });
            const SMeasure filtered = Measure(n, [&] {
                Device::CFilteredDataSession f(0);
                f.SetPeriod(kStart - 1, to);
                f.SetCarId(car);
                filteredCount = f.Refresh();
            });
            malloc_trim(0);
            Bench::CPeakSampler pairPeak;
            Device::CDataSession raw(kStart - 1, to, car, 0);
            raw.Refresh();
            const SMeasure source = Measure(n, [&] {
                Device::CFilteredDataSession f(&raw);
                f.Refresh();
                pairPeak.Stop();
            });
            const double pair = pairPeak.Stop() / n;
            const double cleaning = StepBreakdown(raw);
            if (loaded != n || filteredCount != n)
                std::fprintf(stderr, "unexpected counts: %d raw, %d filtered\n", loaded, filteredCount);
            std::printf("%10ld %9.2f %10.2f %9.2f %9.2f | %12.0f %12.0f %12.0f %9.0f\n", n, load.Seconds,
                        filtered.Seconds, cleaning, source.Seconds, load.BytesPerPoint, filtered.BytesPerPoint,
                        source.BytesPerPoint, pair);
            std::fflush(stdout);
            last = {load.Seconds, filtered.Seconds, cleaning, source.Seconds, filtered.BytesPerPoint, pair};
        }
        std::printf("ratio filtered_vs_plain_load %.2f\n", last.Filtered / last.Load);
        std::printf("ratio source_refresh_vs_cleaning %.2f\n", last.Source / last.Cleaning);
        std::printf("ratio filtered_peak_bytes_per_point %.0f\n", last.FilteredBytes);
        std::printf("ratio pair_peak_bytes_per_point %.0f\n", last.PairBytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
