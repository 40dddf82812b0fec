#pragma once
// Timing of ways to do one job, compared over rounds. On a shared machine the CPU's speed drifts
// by half within seconds (CPU time rises with the wall clock, so it is the speed, not waiting),
// and whichever path runs first meets a colder cache and a database file still to grow: each
// round runs the paths in the other order than the round before. Two paths are compared by the
// median of their per-round ratios, where both ran at nearly one speed, and by the ratio of their
// best runs; a path's own figure is its median. Each run is timed by the wall clock and by the
// process's CPU time (all threads, the embedded engine's included).
//
//   Bench::CRounds rounds;
//   for (int r = 0; r < 9; ++r)
//       for (int p : Bench::CRounds::Order(2, r)) rounds.Add(names[p], Bench::Measure(run[p]));
//   rounds.Ratio("recalc", "raw").Wall ...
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

    // Fastest run of the path, wall and CPU time each on its own.
    STimes Best(const std::string& path) const {
        const auto found = m_Runs.find(path);
        if (found == m_Runs.end() || found->second.empty()) return {};
        STimes best = found->second.front();
        for (const STimes& t : found->second) {
            best.Wall = std::min(best.Wall, t.Wall);
            best.Cpu = std::min(best.Cpu, t.Cpu);
        }
        return best;
    }

    // The median over the rounds of path's time divided by base's time in the same round.
    STimes Ratio(const std::string& path, const std::string& base) const {
        const auto a = m_Runs.find(path), b = m_Runs.find(base);
        if (a == m_Runs.end() || b == m_Runs.end()) return {};
        std::vector<double> wall, cpu;
        for (size_t r = 0; r < std::min(a->second.size(), b->second.size()); ++r) {
            wall.push_back(a->second[r].Wall / b->second[r].Wall);
            cpu.push_back(a->second[r].Cpu / b->second[r].Cpu);
        }
        if (wall.empty()) return {};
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
