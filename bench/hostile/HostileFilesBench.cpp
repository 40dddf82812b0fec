// bench_hostile_files [MiB]: imports hostile files of the given size (default 1024) into a
// fresh database, one at a time, and prints for each the time and the growth of the process's
// anonymous resident set and of its whole resident set (a mapped file's pages count there)
// while it was read. The target: anonymous memory of one file's import at most 64 MiB.
// Ends with "ratio hostile_<file>_anon_vs_64MiB VALUE" lines (below 1 meets the target).
#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/SystemHelper/ExePath.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Finds the line whose name is exactly key, since the colon joins the match; stol then skips the
// blanks before the number and stops at the unit. A name that isn't found gives 0, not an error.
long StatusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(key) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// At most n bytes, never ending inside a UTF-8 character.
std::string Cut(std::string text, size_t n) {
    // Past this check text[n] exists and is the first byte to drop. If it continues a character, n
    // backs up to that character's lead byte: "aé" cut at 2 becomes "a".
    if (text.size() <= n) return text;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text;
}

class CQuiet : public Alg::IImportObserver {
public:
    void OnStep(const int, const std::string&, const int, bool*) override {}
};

struct CResult {
    double Seconds;
    long AnonMiB, RssMiB;
    std::string Error;
};

// Measures peak growth, not what is left at the end: a second thread samples memory while this one
// imports. Peaks that fit between two samples go unseen.
CResult Import(const std::string& path) {
    const long anon0 = StatusKiB("RssAnon"), rss0 = StatusKiB("VmRSS");
    // Starting from the baselines keeps the growth from going negative when memory shrinks during
    // the import.
    std::atomic<long> anon{anon0}, rss{rss0};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            // Load, max and store are separate steps, which is enough because only the sampler
            // writes these values once it runs.
            anon = std::max(anon.load(), StatusKiB("RssAnon"));
            rss = std::max(rss.load(), StatusKiB("VmRSS"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    CResult r{};
    const auto t0 = std::chrono::steady_clock::now();
    // An exception must end here: leaving with the sampler still joinable would terminate the
    // process.
    try {
        Alg::CInputDataAlg alg(true);
        CQuiet quiet;
        alg.ReadFromFile(path, &quiet, nullptr, nullptr, false);
        if (!alg.RejectedFiles().empty()) r.Error = "rejected: " + alg.RejectedFiles().front().second;
    } catch (const std::exception& e) {
        r.Error = e.what();
    }
    // Taken after the try block, so destroying the importer counts in the time.
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Must precede join, as the sampler loops until it sees this flag.
    done = true;
    sampler.join();
    // Whole MiB, rounded toward zero: a growth of 1023 KiB shows as 0.
    r.AnonMiB = (anon - anon0) / 1024;
    r.RssMiB = (rss - rss0) / 1024;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
    const off_t size = static_cast<off_t>(mib) << 20;
    ::Test::CTestDatabase database;
    Customs::CCustoms::Instance().SetFileName(database.Folder() + "/Torvel.ini");
    Config::CConfigMgr::Instance().SetCacheEnabled(false);
    Config::CBackupParams params;
    params.CopyToDB = false;
    Config::CConfigMgr::Instance().SetBackupParams(params);
    ::Test::CTempFolder folder("torvel-hostile");

    struct CFile {
        const char* Name;
        std::string Path;
    };
    std::vector<CFile> files;
    auto sparse = [&](const char* name, const Fixture::Bytes& head) {
        const std::string path = folder / name;
        Fixture::WriteFile(path, head);
        // Growing the file this way adds zero bytes without writing them, so a large size needs
        // little disk where the file system supports holes.
        if (::truncate(path.c_str(), size) != 0) std::perror("truncate");
        files.push_back({name, path});
    };
    sparse("zeros", {});
    sparse("zero_body", Fixture::Header("TVK06_", 701));
    {
        // Built in memory, hence the 64 MiB cap: the default of 1024 still gives 64. The buffer is
        // freed before the first import takes its baseline.
        Fixture::Bytes random(std::min<size_t>(static_cast<size_t>(size), size_t{64} << 20));
        // The fixed seed gives the same bytes on every run.
        std::mt19937 gen(7);
        for (auto& b : random) b = static_cast<uint8_t>(gen());
        const Fixture::Bytes head = Fixture::Header("TVK06_", 702);
        std::copy(head.begin(), head.end(), random.begin());
        const std::string path = folder / "random_body";
        Fixture::WriteFile(path, random);
        files.push_back({"random_body", path});
    }
    {
        std::vector<Fixture::TvkRecord> records(200000);
        // Days cycle through 1 to 28, so only the year is out of the ordinary.
        for (size_t i = 0; i < records.size(); ++i) records[i].Time = {2093, 1, 1 + static_cast<int>(i % 28), 10, 0, 0};
        const std::string path = folder / "impossible_dates";
        Fixture::WriteFile(path, Fixture::Tvk06File(703, records));
        files.push_back({"impossible_dates", path});
    }
    // Uses the file clock so that it compares directly with last_write_time below; packets kept by
    // earlier runs stay.
    const auto startedAt = std::filesystem::file_time_type::clock::now();
    std::vector<std::pair<std::string, double>> ratios;
    for (const CFile& f : files) {
        const CResult r = Import(f.Path);
        std::printf("%-18s %8.2f s  anonymous +%ld MiB  resident +%ld MiB  %s\n", f.Name, r.Seconds, r.AnonMiB,
                    r.RssMiB, Cut(r.Error, 100).c_str());
        // A growth of 32 MiB gives 0.5.
        ratios.emplace_back(f.Name, static_cast<double>(r.AnonMiB) / 64.0);
    }
    // The readers keep a copy of each bad-date packet beside the executable: this run's go.
    std::error_code ec;
    const std::string kept = SystemHelper::ExecutableFolder() + "BadPackets";
    if (std::filesystem::exists(kept, ec))
        for (const auto& e : std::filesystem::directory_iterator(kept, ec))
            if (e.last_write_time(ec) >= startedAt) std::filesystem::remove(e.path(), ec);
    for (const auto& [name, ratio] : ratios) std::printf("ratio hostile_%s_anon_vs_64MiB %.3f\n", name.c_str(), ratio);
    return 0;
}
