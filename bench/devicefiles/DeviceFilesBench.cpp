// Parsing speed of TVK06 files (500 files of one day at 10 s) and the scan and conversion of a
// 2 GiB flash-card image, with the peak memory each adds (sampled while it runs; nothing
// process-wide is reset).
// Run: bench_devicefiles [--benchmark_filter=Tvk06|Card] (Tvk06Batch: the import's batches of 50 files); BENCH_CARD_DIR
// picks the image folder. Ends with "ratio NAME VALUE" lines: full processing in millions of
// records per second (target 5), the batch path's speed over single files' (target >= 0.67).
#include "Fixtures.h"
#include "PeakSampler.h"
#include "calccore/devicefiles/ImageToFileAlg.h"
#include "calccore/devicefiles/TvkParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace DeviceFiles;

namespace {

constexpr int kRecordsPerFile = 8640;
constexpr int kFiles = 500;

struct Tracker : ITracker {
    double PathRatio() const override { return 1; }
    double GasRatio() const override { return 1; }
    double TachRatio() const override { return 1; }
    double FuelRateRatio() const override { return 1; }
    double Level(int, double raw) const override { return raw * 0.1; }
    int Id() const override { return 1; }
    int CarId() const override { return 1; }
    std::string Identifier() const override { return "1"; }
    int FirmwareVersion() const override { return 70; }
    bool IsGasStation() const override { return false; }
};

// Records per second of each benchmark, for the ratio lines at the end.
std::map<std::string, double> g_Rates;

Fixture::Bytes DayFile(int day) {
    std::vector<Fixture::TvkRecord> recs(kRecordsPerFile);
    for (int i = 0; i < kRecordsPerFile; ++i) {
        auto& r = recs[i];
        const int s = i * 10;
        r.Time = {2023, 1 + day / 28 % 12, 1 + day % 28, s / 3600, s / 60 % 60, s % 60};
        r.HasPos = r.HasHeight = true;
        r.Lat = {55, 45 + i / 2000, (i * 7) % 10000};
        r.Lon = {37, 37, (i * 5) % 10000};
        r.HeightDm = 1500;
        r.A1 = 1000 + i % 50;
        r.A2 = 2000;
        r.Status = 1;
    }
    return Fixture::Tvk06File(1, recs);
}

// A tracker's day files and the reader context the TVK06 runs share.
struct CTvk06Setup {
    explicit CTvk06Setup(int days) {
        for (int d = 0; d < days; ++d) Files.push_back(DayFile(d));
        Context.Tracker = &TrackerView;
        Context.Now = 45300;  // 2024
    }
    CTvk06Setup(const CTvk06Setup&) = delete;
    CTvk06Setup& operator=(const CTvk06Setup&) = delete;

    std::vector<Fixture::Bytes> Files;
    Tracker TrackerView;
    CReaderContext Context;
};

// Started before a benchmark's loop: its peak memory and its own clock for the ratio lines.
struct CRun {
    Bench::CPeakSampler Peak;
    std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
};

void Report(benchmark::State& state, int64_t records, CRun& run, const char* name) {
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = run.Peak.Stop() / (1 << 20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.Start).count();
    if (seconds > 0) g_Rates[name] = records / seconds;
}

// Reading only: decode, validate, convert times, cache.
void Tvk06Read(benchmark::State& state) {
    CTvk06Setup run(10);
    int64_t records = 0;
    CRun measure;
    for (auto _ : state) {
        for (int f = 0; f < kFiles; ++f) {
            Tvk06::CTvk06Parser parser(run.Context);
            parser.Init();
            parser.ReadFromFile(run.Files[f % run.Files.size()], "f", false);
            records += static_cast<int64_t>(parser.Cache().size());
        }
    }
    Report(state, records, measure, "read");
}

// The whole run: reading, then points and events (period, distance, calibration, gaps).
void Tvk06Process(benchmark::State& state) {
    CTvk06Setup run(10);
    int64_t records = 0;
    CRun measure;
    for (auto _ : state) {
        for (int f = 0; f < kFiles; ++f) {
            std::list<Device::CDeviceData> points;
            std::list<Device::CCarEvent> events;
            Tvk06::CTvk06Parser parser(run.Context);
            parser.Process(run.Files[f % run.Files.size()], points, events, false);
            records += static_cast<int64_t>(points.size());
        }
    }
    Report(state, records, measure, "process");
}

// The import's batch path: one parser over a tracker's 50 files at a time.
void Tvk06Batch(benchmark::State& state) {
    CTvk06Setup run(50);
    std::vector<CNamedBlock> blocks;
    for (size_t i = 0; i < run.Files.size(); ++i) blocks.push_back({"f" + std::to_string(i), run.Files[i]});
    int64_t records = 0;
    CRun measure;
    for (auto _ : state) {
        for (int batch = 0; batch < kFiles / 50; ++batch) {
            std::list<Device::CDeviceData> points;
            std::list<Device::CCarEvent> events;
            Tvk06::CTvk06Parser parser(run.Context);
            parser.ProcessPackets(blocks, points, events, false);
            records += static_cast<int64_t>(points.size());
        }
    }
    Report(state, records, measure, "batch");
}

std::string CardImage() {
    const char* env = std::getenv("BENCH_CARD_DIR");
    const std::string dir = env && *env ? env : "/tmp";
    const std::string path = dir + "/bench_card_2g.img";
    const int64_t size = int64_t(2) << 30;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        std::fseek(f, 0, SEEK_END);
        const bool ok = std::ftell(f) == size;
        std::fclose(f);
        if (ok) return path;
    }
    Fixture::Card card;
    card.SlotCount = 1;
    Fixture::Bytes head = Fixture::CardImage(card);
    head.resize(512);
    f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fwrite(head.data(), 1, head.size(), f);
    const int64_t slots = (size - 512) / 32;
    std::vector<uint8_t> chunk;
    Fixture::TvkRecord r;
    r.HasPos = true;
    r.Lat = {55, 45, 0};
    r.Lon = {37, 37, 0};
    int64_t t = 0;
    for (int64_t i = 0; i < slots; ++i, t += 10) {
        const int64_t day = t / 86400, s = t % 86400;
        r.Time = {2003 + static_cast<int>(day / 336), 1 + static_cast<int>(day / 28 % 12),
                  1 + static_cast<int>(day % 28),     static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60),      static_cast<int>(s % 60)};
        uint8_t slot[32] = {};
        const Fixture::Bytes rec = Fixture::TvkRecordBytes(r, false);
        std::memcpy(slot + 1, rec.data(), rec.size());
        chunk.insert(chunk.end(), slot, slot + 32);
        if (chunk.size() >= (1u << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    return path;
}

// The whole conversion of a full 2 GiB card: scan, merge by time, write the data file.
void CardConvert(benchmark::State& state) {
    const std::string image = CardImage();
    if (image.empty()) {
        state.SkipWithError("cannot make the card image");
        return;
    }
    int64_t records = 0;
    CRun measure;
    for (auto _ : state) {
        Alg::CImageToFileAlg reader(nullptr);
        const std::string name = reader.ConvertToData(image);
        FILE* f = std::fopen(name.c_str(), "rb");
        if (f) {
            std::fseek(f, 0, SEEK_END);
            records += (std::ftell(f) - 16) / 25;
            std::fclose(f);
        }
        std::remove(name.c_str());
    }
    Report(state, records, measure, "card");
}

}  // namespace

BENCHMARK(Tvk06Read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Tvk06Process)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Tvk06Batch)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(CardConvert)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto rate = [](const char* name) { return g_Rates.count(name) ? g_Rates[name] : 0.0; };
    if (rate("process") > 0) std::printf("ratio tvk06_process_mrecords_per_s %.2f\n", rate("process") / 1e6);
    if (rate("process") > 0 && rate("batch") > 0)
        std::printf("ratio tvk06_batch_vs_single_files %.2f\n", rate("batch") / rate("process"));
    if (rate("card") > 0) std::printf("ratio card_convert_mrecords_per_s %.2f\n", rate("card") / 1e6);
    return 0;
}
