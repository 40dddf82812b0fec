#pragma once
// Timing of ways to do one job, compared over rounds. On a shared machine a single run of one
// path varies by a third, and whichever path runs first meets a colder cache and a database file
// still to grow: each round runs the paths in the other order than the round before, and a
// path's figure is its median over the rounds. Each run is timed by the wall clock and by the
// process's CPU time (all threads, the embedded engine's included), which other tenants of the
// machine do not inflate.
//
//   Bench::CRounds rounds;
//   for (int r = 0; r < 3; ++r)
//       for (int p : Bench::CRounds::Order(2, r)) rounds.Add(names[p], Bench::Measure(run[p]));
//   rounds.Median("batch").Wall ...
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace Bench {

struct STimes {
    double Wall = 0;  // seconds
    double Cpu = 0;   // seconds of user and system time of the whole process
};

inline double ProcessCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

inline STimes Measure(const std::function<void()>& run) {
    const double cpu = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    run();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ProcessCpuSeconds() - cpu};
}

class CRounds {
public:
    // The order of `count` paths in round `round`: forward in even rounds, backward in odd ones.
    static std::vector<int> Order(int count, int round) {
        std::vector<int> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        if (round % 2) std::reverse(order.begin(), order.end());
        return order;
    }

    void Add(const std::string& path, const STimes& times) { m_Runs[path].push_back(times); }

    // The median of the path's runs, wall and CPU time each on its own.
    STimes Median(const std::string& path) const {
        const auto found = m_Runs.find(path);
        if (found == m_Runs.end() || found->second.empty()) return {};
        std::vector<double> wall, cpu;
        for (const STimes& t : found->second) {
            wall.push_back(t.Wall);
            cpu.push_back(t.Cpu);
        }
        return {MedianOf(wall), MedianOf(cpu)};
    }

    const std::vector<STimes>& Runs(const std::string& path) const { return m_Runs.at(path); }

private:
    static double MedianOf(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::map<std::string, std::vector<STimes>> m_Runs;
};

}  // namespace Bench
