// Hostile files: bounded memory while they are read, nothing stored, each quarantined with its
// reason. Memory is the process's anonymous resident set sampled while the queue works (a large
// file's mapped pages belong to the page cache).
#include "QueueRig.h"
#include "calccore/devicefiles/DamagedFile.h"
#include "calccore/devicefiles/QuarantineFolder.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Trap/Trap.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/LogLines.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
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

// Bytes the files below folder take on disk (allocated blocks), and their apparent sizes.
struct DiskUse {
    long long Allocated = 0, Apparent = 0;
};
DiskUse DiskUseOf(const std::vector<std::string>& paths) {
    DiskUse use;
    for (const std::string& p : paths) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        use.Allocated += static_cast<long long>(st.st_blocks) * 512;
        use.Apparent += st.st_size;
    }
    return use;
}

// Trap files of the program (any place): removed, counted.
int TakeAllTraps() {
    return Test::TakeTraps("");
}

// After the announced errors of an import, an error nobody announced still leaves its trap file:
// no announcement was left pending.
void ExpectARealFaultTrapped(const char* row) {
    try {
        throw std::runtime_error("a fault nobody announced");
    } catch (...) {
        EXPECT_TRUE(SystemHelper::WriteTrap("ImportFaults::RealFault")) << row;
    }
    EXPECT_EQ(Test::TakeTraps("ImportFaults::RealFault"), 1) << row;
}

TEST_F(HostileFiles, SparseFileOfAGibibyteIsTriedOnceAndLeavesLittleOnDisk) {
    // A valid header, then a hole: 1 GiB of zeros that take no disk, the last record cut short.
    const Bytes header = Fixture::Header("TVK06_", 563);
    const std::string path = SparseFile(m_Folder.Path() + "/sparse.tvk", header, off_t{1} << 30);
    CNewPackets packets;
    Bytes kept = header;  // the packet copy the reader keeps: its first mebibytes
    kept.resize(DeviceFiles::CQuarantineFolder::kKeepLimit);
    packets.Own(kept);
    TakeAllTraps();
    const DiskUse before = DiskUseOf({path});
    {
        CQueueRig rig(m_Folder.Path() + "/rig");
        ASSERT_TRUE(rig.Run({path}));
        const FileLoader::CStatInfo stats = rig.Loader->StatInfo();
        EXPECT_EQ(stats.Taken, 1) << "a file its reader called damaged is read again";
        EXPECT_EQ(stats.Errors, 1);
        EXPECT_EQ(rig.Reports->Sent(), std::vector<std::string>{path + ".bad"});
    }
    EXPECT_FALSE(Exists(path));
    const Bytes reason = Fixture::ReadFile(path + ".bad.reason");
    EXPECT_EQ(std::string(reason.begin(), reason.end()), "Файл с данными повреждён\n");
    std::vector<std::string> left = packets.Paths();
    for (const std::string& f : FilesIn(m_Folder.Path())) left.push_back(m_Folder.Path() + "/" + f);
    const DiskUse after = DiskUseOf(left);
    std::printf(
        "sparse file: %lld KiB on disk (%lld MiB apparent) before, %lld KiB on disk (%lld MiB apparent) "
        "left after, in %zu files\n",
        before.Allocated >> 10, before.Apparent >> 20, after.Allocated >> 10, after.Apparent >> 20, left.size());
    EXPECT_LE(after.Allocated, 70ll << 20);
    EXPECT_EQ(TakeAllTraps(), 0) << "a handled error left trap files";
    ExpectARealFaultTrapped("sparse file");
}

// A file whose header no reader knows fails the same way at every attempt: it is read once and
// set aside with its reason, as a damaged one is.
TEST_F(HostileFiles, FileOfAnUnknownFormatIsSetAsideAtOnce) {
    Bytes bytes = Fixture::Tvk06File(566, TvkRecords({2024, 8, 13, 7, 0, 0}, 60, 10));
    std::copy_n("XXXXXX", 6, bytes.begin());
    const std::string path = m_Folder.Write("a03_wrongheader_100102.tvk", bytes);
    TakeAllTraps();
    const ::Test::CLogLines lines;
    {
        CQueueRig rig(m_Folder.Path() + "/rig566");
        ASSERT_TRUE(rig.Run({path}));
        EXPECT_EQ(rig.Loader->StatInfo().Taken, 1) << "a file of an unknown format is read again";
        EXPECT_EQ(rig.Reports->Sent(), std::vector<std::string>{path + ".bad"});
    }
    EXPECT_EQ(lines.Count("Повторная попытка"), 0u);
    EXPECT_EQ(Fixture::ReadFile(path + ".bad"), bytes);
    const Bytes reason = Fixture::ReadFile(path + ".bad.reason");
    EXPECT_EQ(std::string(reason.begin(), reason.end()), "Неизвестный формат файла\n");
    EXPECT_EQ(TakeAllTraps(), 0) << "a handled error left trap files";
    ExpectARealFaultTrapped("unknown format");
}

// A damaged file among good ones of the same tracker, read as one batch: the good ones are
// stored, the damaged one is named and set aside once, and no trap file is written.
TEST_F(HostileFiles, DamagedFileOfABatchLeavesNoTrapFile) {
    struct Row {
        const char* Name;
        int Device;
        bool Queue;  // through the import queue, or as the import dialog reads and then flushes
    };
    const Row rows[] = {{"the import dialog's way", 564, false}, {"the import queue", 565, true}};
    for (const Row& row : rows) {
        std::vector<std::string> files;
        for (int i = 0; i < 3; ++i) {
            auto records = TvkRecords({2024, 8, 12, 7 + i, 0, 0}, 360, 10, 300 - 10 * i);
            Bytes bytes = Fixture::Tvk06File(row.Device, records);
            if (i == 1) bytes.insert(bytes.end(), 11, 0x5A);  // the last record cut short
            files.push_back(m_Folder.Write(std::to_string(row.Device) + "_" + std::to_string(i) + ".tvk", bytes));
        }
        TakeAllTraps();
        if (row.Queue) {
            const ::Test::CLogLines lines;
            CQueueRig rig(m_Folder.Path() + "/rig" + std::to_string(row.Device));
            ASSERT_TRUE(rig.Run(files)) << row.Name;
            // The failure is the held damaged file's, though the read of the file after it met it.
            EXPECT_EQ(lines.Mismatches(
                          {{("[CFileLoader::WorkThread,401][E]: Ошибка при загрузке файла " + files[1]).c_str(), 1},
                           {("[CFileLoader::WorkThread,401][E]: Ошибка при загрузке файла " + files[2]).c_str(), 0},
                           {("[E]: Файл " + files[1] + " не загружен").c_str(), 1}}),
                      "")
                << row.Name;
            // One failed read: the damaged file's (the file read after it, whose read wrote the
            // batch, goes back to the queue unharmed).
            EXPECT_EQ(rig.Loader->StatInfo().Errors, 1) << row.Name << ": the damaged file is read again";
            EXPECT_EQ(rig.Reports->Sent(), std::vector<std::string>{files[1] + ".bad"}) << row.Name;
            EXPECT_FALSE(Exists(files[0])) << row.Name;
            EXPECT_FALSE(Exists(files[2])) << row.Name;
            EXPECT_TRUE(Exists(files[1] + ".bad")) << row.Name;
        } else {
            Alg::CInputDataAlg alg(true);
            CRecorder recorder;
            for (const std::string& f : files)
                ASSERT_TRUE(alg.ReadFromFile(f, &recorder, nullptr, nullptr, true)) << row.Name;
            EXPECT_THROW(alg.FlushPackets(&recorder, nullptr, nullptr, true), DeviceFiles::EDamagedFile) << row.Name;
            ASSERT_EQ(alg.RejectedFiles().size(), 1u) << row.Name;
            EXPECT_EQ(alg.RejectedFiles().front().first.BlockName(), files[1]) << row.Name;
            EXPECT_EQ(alg.RejectedFiles().front().second, "Файл с данными повреждён") << row.Name;
        }
        EXPECT_EQ(TakeAllTraps(), 0) << row.Name << ": a handled error left trap files";
        ExpectARealFaultTrapped(row.Name);
    }
}

}  // namespace
