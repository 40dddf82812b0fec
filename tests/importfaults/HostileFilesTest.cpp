// Hostile files: bounded memory while they are read, nothing stored, each quarantined with its
// reason. Memory is the process's anonymous resident set sampled while the queue works (a large
// file's mapped pages belong to the page cache).
#include "QueueRig.h"
#include "foundation/SystemHelper/ExePath.h"
#include "tests/devicefiles/Fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

long RssAnonKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
    return 0;
}

// A file of `size` bytes beginning with head, the rest a hole (zeros).
std::string SparseFile(const std::string& path, const Bytes& head, off_t size) {
    Fixture::WriteFile(path, head);
    EXPECT_EQ(::truncate(path.c_str(), size), 0);
    return path;
}

class HostileFiles : public CImportDbTest {
protected:
    CTempFolder m_Folder;
};

TEST_F(HostileFiles, AreQuarantinedWithBoundedMemoryAndStoreNothing) {
    const Bytes header = Fixture::Header("TVK06_", 561);
    Bytes random(8 << 20);
    std::mt19937 gen(5);
    for (auto& b : random) b = static_cast<uint8_t>(gen());
    random[0] = 'R';  // no known prefix
    auto impossible = TvkRecords({2024, 7, 1, 10, 0, 0}, 20000, 10);
    for (auto& r : impossible) r.Time.Year = 2091;
    struct Row {
        const char* Name;
        std::string Path;
    };
    const std::vector<Row> rows = {
        {"1 GiB of zeros", SparseFile(m_Folder.Path() + "/zeros.tvk", {}, off_t{1} << 30)},
        {"a valid header and 48 MiB of zeros", SparseFile(m_Folder.Path() + "/zero_body.tvk", header, off_t{48} << 20)},
        {"a valid header and 12 MiB of zeros", SparseFile(m_Folder.Path() + "/small_zero_body.tvk", header, 12 << 20)},
        {"random bytes", m_Folder.Write("random.tvk", random)},
        {"impossible dates", m_Folder.Write("impossible.tvk", Fixture::Tvk06File(562, impossible))},
    };
    const RowCounts before = CountRows();
    const auto startedAt = std::filesystem::file_time_type::clock::now();
    CQueueRig rig(m_Folder.Path());
    for (const Row& row : rows) {
        const long base = RssAnonKiB();
        std::atomic<long> peak{base};
        std::atomic<bool> done{false};
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak.load(), RssAnonKiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const bool idle = rig.Run({row.Path});
        done = true;
        sampler.join();
        ASSERT_TRUE(idle) << row.Name;
        const long grownMiB = (peak - base) / 1024;
        std::printf("%s: anonymous memory grew by %ld MiB\n", row.Name, grownMiB);
        EXPECT_LT(grownMiB, 64) << row.Name;
        EXPECT_FALSE(Exists(row.Path)) << row.Name;
        EXPECT_TRUE(Exists(row.Path + ".bad")) << row.Name;
        EXPECT_TRUE(Exists(row.Path + ".bad.reason")) << row.Name;
    }
    EXPECT_EQ(CountRows().Points, before.Points);
    EXPECT_EQ(CountRows().Events, before.Events);
    // The readers keep a copy of a packet with bad dates beside the executable: this test's go.
    const std::string kept = SystemHelper::ExecutableFolder() + "BadPackets";
    std::error_code ec;
    if (std::filesystem::exists(kept, ec))
        for (const auto& e : std::filesystem::directory_iterator(kept, ec))
            if (e.last_write_time(ec) >= startedAt) std::filesystem::remove(e.path(), ec);
}

}  // namespace
