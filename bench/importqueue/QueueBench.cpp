// Throughput of the import queue around an import that does nothing: producers on several
// threads queue memory blocks while the worker takes, "reads" and settles them, so the figures
// are the queue's own cost (lock, picker, sets, statistics). A timed program: each figure is the
// best of three runs. Every queued block writes its trace-log line (and waits on the queue's
// lock write theirs), so the log's bytes per block and the kernel's share of the time are shown.
//
//   bench_importqueue [blocks] [producers] [search-limit]   (default: 200000 4 100)
// Ends with "ratio NAME VALUE" lines: blocks per second, log bytes per block, system time over
// user time of the whole run.
#include "calccore/import/FileLoader.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/Event.h"
#include "platform/servicectl/ServiceControl.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes every block at once.
class CNoImport : public FileLoader::IBlockImport {
public:
    void SetWaitChangeAddressForPackets(bool) override {}
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver*, bool) override {
        m_Loaded.assign(1, block);
        return true;
    }
    bool FlushHeld(Alg::IImportObserver*) override {
        m_Loaded.clear();
        return true;
    }
    std::list<Alg::CDataBlock> LoadedFiles() override { return m_Loaded; }
    std::list<Alg::CDataBlock> ProcessFiles() override { return {}; }
    void ForgetHeld(const Alg::CDataBlock&) override {}
    Alg::CDataBlock BadFile() override { return {}; }
    void ResetTracker() override {}
    int OpenMetaTransactions() override { return 0; }
    bool CancelDatabaseWork() override { return false; }

private:
    std::list<Alg::CDataBlock> m_Loaded;
};

class CNoReporter : public FileLoader::IFaultReporter {
public:
    void SendFile(const std::string&) override {}
    void SendText(const std::string&, const std::string&) override {}
};

class CNoServices : public ServiceCtl::IServiceControl {
public:
    bool Stop(const std::string&) override { return true; }
    bool Start(const std::string&) override { return true; }
};

double Run(int blocks, int producers, int searchLimit) {
    FileLoader::CLoaderSetup setup;
    setup.MakeImport = [] { return std::unique_ptr<FileLoader::IBlockImport>(new CNoImport()); };
    setup.Reporter = std::make_shared<CNoReporter>();
    setup.Services = std::make_shared<CNoServices>();
    setup.SearchLimit = searchLimit;
    setup.SpoolFolder = "/nonexistent";
    FileLoader::CFileLoader loader(false, setup);
    loader.StartThread();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    const std::vector<unsigned char> bytes(512, 0x5a);
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = p; i < blocks; i += producers) {
                Alg::CDataBlock block;
                block.SetBlockData(bytes, "block-" + std::to_string(i));
                loader.InsertBlock(block, false, i % 3);
            }
        });
    for (std::thread& t : threads) t.join();
    while (loader.StatInfo().Loaded < blocks) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    loader.StopThread(5000, 1, false, false);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int blocks = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int producers = argc > 2 ? std::atoi(argv[2]) : 4;
    const int limit = argc > 3 ? std::atoi(argv[3]) : 100;
    auto logSize = [] {
        struct stat st {};
        return ::stat(Log::LogFileName().c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
    };
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    double best = 1e300;
    double logBytes = 0;
    for (int i = 0; i < 3; ++i) {
        const double before = logSize();
        best = std::min(best, Run(blocks, producers, limit));
        const double grown = logSize() - before;
        if (grown > 0) logBytes = grown;  // a roll-over in between leaves the previous figure
    }
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const double user = seconds(usage.ru_utime), system = seconds(usage.ru_stime);
    std::printf("import queue: %d blocks of 512 bytes, %d producers, search limit %d: %.3f s, %.0f blocks/s\n", blocks,
                producers, limit, best, blocks / best);
    std::printf("trace log: %.0f bytes per block; whole run: %.1f s user, %.1f s system\n", logBytes / blocks, user,
                system);
    std::printf("ratio queue_blocks_per_s %.0f\n", blocks / best);
    std::printf("ratio queue_log_bytes_per_block %.0f\n", logBytes / blocks);
    std::printf("ratio queue_system_vs_user_time %.2f\n", user > 0 ? system / user : 0.0);
    return 0;
}
