#pragma once
// Peak resident memory of one phase of a benchmark, found by sampling the resident size on a
// thread of its own while the phase runs. Nothing process-wide is reset (the kernel's high-water
// mark stays as it is, so /usr/bin/time still reports the true peak of the whole run).
//
//   Bench::CPeakSampler peak;          // starts sampling; the level now is the base
//   ... the phase ...
//   const double grown = peak.Stop();  // bytes: highest resident size seen minus the base
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace Bench {

// Resident size of this process in bytes (second field of /proc/self/statm, in pages).
inline long ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long size = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * ::sysconf(_SC_PAGESIZE) : 0;
}

class CPeakSampler {
public:
    CPeakSampler() : m_Base(ResidentBytes()), m_Peak(m_Base) {
        m_Thread = std::thread([this] {
            while (!m_Stop.load(std::memory_order_relaxed)) {
                const long now = ResidentBytes();
                long seen = m_Peak.load(std::memory_order_relaxed);
                if (now > seen) m_Peak.store(now, std::memory_order_relaxed);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~CPeakSampler() { Stop(); }
    CPeakSampler(const CPeakSampler&) = delete;
    CPeakSampler& operator=(const CPeakSampler&) = delete;

    // Ends the sampling (once) and returns the growth of the peak over the base, in bytes.
    double Stop() {
        if (m_Thread.joinable()) {
            m_Stop = true;
            m_Thread.join();
            const long now = ResidentBytes();
            if (now > m_Peak) m_Peak = now;
        }
        return static_cast<double>(std::max(0L, m_Peak.load() - m_Base));
    }
    long Base() const { return m_Base; }

private:
    long m_Base;
    std::atomic<long> m_Peak;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

}  // namespace Bench
