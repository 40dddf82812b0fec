// LiveBoard's storage against 500 cars with a new point every 10 s per car, written by a second
// connection: the time of one pass over unchanged cars, the delay from a committed point to its
// appearance as the window sees it (polled once a second, as its timer does), and the queries
// of a pass.
//   bench_liveboard [cars [seconds]]     (defaults 500 and 30)
// Ends with "ratio NAME VALUE" lines: measured value / target (below 1 meets the target).
#include "bench/common/BenchSql.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "liveboard/storage/LastCarsDataStorage.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

using Bench::Exec;

void AddPoint(int car, double time) {
    Device::CDataSession series(car);  // series id = car id
    series.SetCarId(car);
    Device::CDeviceData p(0);
    p.SetTime(time);
    p.SetTimePeriod(10);
    p.SetLatitude(3345 + car * 0.001);
    p.SetLongitude(2256 + car * 0.001);
    series.InsertToDB(&p);
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    const int cars = argc > 1 ? std::atoi(argv[1]) : 500;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    try {
        Test::CTestDatabase database;
        {
            DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
            for (int car = 1; car <= cars; ++car) {
                Exec(*c, "insert into Cars(IDs, Name) values (" + std::to_string(car) + ", 'car " +
                             std::to_string(car) + "')");
                Exec(*c, "insert into DataSessions(IDs, DeviceId, CarId) values (" + std::to_string(car) + ", 1, " +
                             std::to_string(car) + ")");
            }
        }
        for (int car = 1; car <= cars; ++car) AddPoint(car, Helper::Now());
        std::vector<int> ids;
        for (int car = 1; car <= cars; ++car) ids.push_back(car);
        std::printf("%d cars in %s\n", cars, database.ConnectionString().c_str());

        // Passes over unchanged cars, on this thread.
        long tests = 0, loads = 0;
        std::vector<double> passes;
        {
            Car::CLastCarsDataStorage storage(1, false);
            storage.SetCarIds(ids);
            storage.RunPass();  // first reading of every car
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (int i = 0; i < 10; ++i) {
                const auto before = storage.Counters();
                const auto start = Clock::now();
                storage.RunPass();
                passes.push_back(Ms(Clock::now() - start));
                const auto after = storage.Counters();
                tests = after.ChangeTests - before.ChangeTests;
                loads = after.PointLoads - before.PointLoads;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
        const double pass = Percentile(passes, 0.5);
        std::printf("unchanged pass over %d cars: median %.1f ms, max %.1f ms\n", cars, pass,
                    *std::max_element(passes.begin(), passes.end()));
        std::printf("queries of an unchanged pass: %ld change tests, %ld point queries\n", tests, loads);

        // Live: a writer adds a point per car every 10 s; the storage thread runs; the window's
        // one-second poll measures when each point appears.
        std::mutex lock;
        std::map<std::pair<int, long long>, Clock::time_point> committed;  // (car, ms of point) -> commit
        std::atomic<bool> stop{false};
        auto key = [](double time) { return static_cast<long long>(time * 86400000.0 + 0.5); };
        Car::CLastCarsDataStorage storage(1);
        storage.SetCarIds(ids);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::thread writer([&] {
            const auto begin = Clock::now();
            long n = 0;
            while (!stop) {
                // Car k gets its point at k x (10 s / cars) within each 10 s round.
                const auto due = begin + std::chrono::microseconds(n * 10'000'000LL / cars);
                std::this_thread::sleep_until(due);
                if (stop) break;
                const int car = static_cast<int>(n % cars) + 1;
                const double time = Helper::Now();
                AddPoint(car, time);
                {
                    std::lock_guard<std::mutex> g(lock);
                    committed[{car, key(time)}] = Clock::now();
                }
                ++n;
            }
            DB::CConnectionPool::Instance().CloseThreadConnections(DB::CConnectionPool::Instance().ThreadKey());
        });
        std::vector<double> delays;
        std::map<int, long long> seen;
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            const auto now = Clock::now();
            for (const auto& entry : storage.LastCarsData()) {
                const long long k = key(entry.LastTime);
                if (seen[entry.CarId] == k) continue;
                seen[entry.CarId] = k;
                std::lock_guard<std::mutex> g(lock);
                auto found = committed.find({entry.CarId, k});
                if (found != committed.end()) delays.push_back(Ms(now - found->second));
            }
        }
        stop = true;
        writer.join();
        const auto counters = storage.Counters();
        storage.StopMonitoring(1000, 10);
        const double median = Percentile(delays, 0.5), p99 = Percentile(delays, 0.99);
        std::printf("committed point -> LastCarsData (1 s poll): median %.0f ms, 99th percentile %.0f ms, %zu points\n",
                    median, p99, delays.size());
        std::printf("live run: %ld passes, %ld change tests, %ld point queries, %ld errors\n", counters.Passes,
                    counters.ChangeTests, counters.PointLoads, counters.Errors);
        std::printf("ratio unchanged_pass_500_cars %.3f\n", pass / 250.0);
        std::printf("ratio point_delay_median %.3f\n", median / 1500.0);
        std::printf("ratio point_delay_p99 %.3f\n", p99 / 1500.0);
        std::printf("ratio point_queries_unchanged_pass %ld\n", loads);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_liveboard: %s\n", e.what());
        return 1;
    }
}
