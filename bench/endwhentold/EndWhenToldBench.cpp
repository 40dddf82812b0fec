// The time from a quit signal (SIGTERM) to the program's end. Programs of the build waiting on a
// database server that accepts and never answers end at the end's bound; the small queue program
// at work on an embedded database ends in its own order, well before it.
//   bench_endwhentold [--benchmark_filter=...]
#include "ImportFixture.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct CProgram {
    const char* Path;
    bool IniByArgument;
    std::vector<std::string> Args;
};

const CProgram kPortwarden{PORTWARDEN_PATH, false, {}};
const CProgram kPlugDeploy{PLUGDEPLOY_PATH, false, {"-u", "Путевой лист"}};
const CProgram kDbInit{DBINIT_PATH, true, {}};

// SIGTERM to the program, and the time to its end as the iteration's; false (the run skipped)
// when it is still running well past the bound.
bool TimeTheEnd(benchmark::State& state, ::Test::CProgramRun& run) {
    const auto told = Clock::now();
    ::kill(run.Pid(), SIGTERM);
    if (run.WaitForExit(SystemHelper::kEndBoundMs + 30000) == -1) {
        state.SkipWithError("still running 30 s past the bound");
        return false;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - told).count());
    return true;
}

void SilentServerCase(benchmark::State& state, const CProgram& program) {
    for (auto _ : state) {
        ::Test::CSilentServer server;
        ::Test::CTempFolder folder("torvel-endbench");
        const fs::path exe = ::Test::CopyProgram(program.Path, folder.Path());
        const fs::path ini = folder.Path() / "Torvel.ini";
        std::ofstream(ini) << "[DB]\nServer=127.0.0.1/" << server.Port()
                           << "\nAlias=/srv/torvel/torvel.fdb\nLogin=SYSDBA\nPassword=masterkey\n";
        std::vector<std::string> args = program.Args;
        if (program.IniByArgument) args.insert(args.begin(), {"--ini", ini.string()});
        ::Test::CProgramRun run(exe, args, folder.Path() / "home", folder.Path() / "output.txt");
        if (!run.WaitUntil([&] { return server.Accepted() > 0; }, 120000)) {
            state.SkipWithError("the program never asked the server");
            return;
        }
        if (!TimeTheEnd(state, run)) return;
    }
}

// The lines the queue program has written to its reads file: one per end of a read.
int ReadsEnded(const fs::path& file) {
    const std::string text = ::Test::ReadAll(file.string());
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The queue of the small program at work on the files of a car; signalled once it holds the
// database open and has ended a number of reads drawn at random up to `reads` (the queue's own
// progress, not a time: a fast machine would have read every file by a moment in ms), with the
// loader's search limit as the tests set it or as the programs have it ("none:0:TERM:default").
// Counts the ends that the end's bound cut, and prints each end's time.
void QueueAtWork(benchmark::State& state, const std::string& kill, int files, int reads) {
    ::Test::CTestDatabase database;
    std::mt19937 random(std::random_device{}());
    int forced = 0, run = 0;
    for (auto _ : state) {
        ::Test::CTempFolder folder("torvel-endbench");
        // A copy of its own: what it keeps beside itself goes to its folder, not to the build's.
        const fs::path exe = ::Test::CopyProgram(IMPORTFAULTS_CHILD, folder.Path());
        std::vector<std::string> args = {IMPORTFAULTS_CHILD, database.ConnectionString(), folder.Path().string(), kill};
        for (int i = 0; i < files; ++i) {
            const std::string file = (folder.Path() / ("f" + std::to_string(i) + ".tvk")).string();
            const Fixture::Stamp start{2024, 9, 1 + i / 2, i % 2 == 0 ? 9 : 20, 0, 0};
            Fixture::WriteFile(file, Fixture::Tvk06File(597, ImportTest::TvkRecords(start, 400, 10)));
            args.push_back(file);
        }
        ::Test::CProgramRun child(exe, {args.begin() + 1, args.end()}, folder.Path() / "home",
                                  folder.Path() / "output.txt");
        if (!child.WaitUntil([&] { return ::Test::HoldsOpen(child.Pid(), database.ConnectionString()); }, 60000)) {
            state.SkipWithError("the queue never opened the database");
            return;
        }
        const int after = reads > 0 ? std::uniform_int_distribution<int>(0, reads)(random) : 0;
        const fs::path readsFile = folder.Path() / "reads.txt";
        child.WaitUntil([&] { return ReadsEnded(readsFile) >= after || child.WaitForExit(0) != -1; }, 120000);
        if (child.WaitForExit(0) != -1) {
            state.SkipWithError("the queue ran empty before the signal: give it more files");
            return;
        }
        const int ended = ReadsEnded(readsFile);
        const auto told = Clock::now();
        if (!TimeTheEnd(state, child)) return;
        const bool cut = ::Test::ReadAll((folder.Path() / "importfaults_child.log").string())
                             .find("Программа не завершилась") != std::string::npos;
        forced += cut ? 1 : 0;
        std::fprintf(stderr, "%s run %d: SIGTERM after %d of %d reads, ended in %lld ms%s\n", kill.c_str(), ++run,
                     ended, files,
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - told)
                                                .count()),
                     cut ? " (cut at the bound)" : "");
    }
    state.counters["forced"] = forced;
}

}  // namespace

BENCHMARK_CAPTURE(SilentServerCase, Portwarden_silent_server, kPortwarden)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SilentServerCase, PlugDeploy_silent_server, kPlugDeploy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SilentServerCase, TorvelDbInit_silent_server, kDbInit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueueAtWork, search_limit_100, std::string("none"), 6, 0)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueueAtWork, default_search_limit, std::string("none:0:TERM:default"), 60, 30)->UseManualTime()->Iterations(13)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
