// A good file that the import keeps back for the files after it is written when those never
// come (their path is gone) or fail: it never stays "in process", and the queue goes idle.
#include "QueueRig.h"
#include "tests/devicefiles/Fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

bool WaitUntilTaken(FileLoader::CFileLoader& loader) {
    return WaitFor(loader, [&loader] { return loader.StatInfo().Taken > 0; });
}

class HeldBatch : public CImportDbTest {
protected:
    // An hour of 10-second records with a noisy level that falls slowly.
    std::string GoodFile(const std::string& name, int device) {
        auto records = TvkRecords({2024, 10, 7, 6, 0, 0}, 360, 10);
        std::mt19937 noise(5);
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].A1 = 420 - static_cast<int>(i / 30) + static_cast<int>(noise() % 5) - 2;
            records[i].Lat = {55, 45 + static_cast<int>(i / 60), static_cast<int>(i % 60)};
        }
        return m_Folder.Write(name, Fixture::Tvk06File(device, records));
    }
    // The tracker's header followed by random bytes (a broken last record among them).
    std::string RandomFile(const std::string& name, int device) {
        Bytes bytes = Fixture::Header("TVK06_", device);
        std::mt19937 random(static_cast<unsigned>(device) * 7);
        for (int i = 0; i < 25 * 400 + 11; ++i) bytes.push_back(static_cast<uint8_t>(random()));
        m_Packets.Own(bytes);
        return m_Folder.Write(name, bytes);
    }

    CTempFolder m_Folder;
    CNewPackets m_Packets;  // the random files' packets with impossible dates
};

TEST_F(HeldBatch, IsWrittenWhenWhatFollowsItIsDroppedOrFails) {
    struct Row {
        const char* Name;
        bool RandomNext;      // the next file: random bytes of the same tracker, or a path that is gone
        // The files arrive while the worker runs, reading a file of another tracker: the good
        // one is taken with the next one waiting, and batching follows the tracker's address.
        bool WorkerRunning;
    };
    const Row rows[] = {
        {"random bytes of the same tracker", true, false},
        {"random bytes of the same tracker, worker already running", true, true},
        {"a queued path that no longer exists", false, false},
    };
    // The good file alone: what each row must store.
    std::vector<std::string> alone;
    {
        CQueueRig rig(m_Folder.Path());
        ASSERT_TRUE(rig.Run({GoodFile("alone.tvk", 860)}));
        alone = ContentRows(CarOfAddress("860"));
        ASSERT_GE(alone.size(), 360u);
    }
    int device = 861;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string good = GoodFile("good" + std::to_string(device) + ".tvk", device);
        const std::string next = row.RandomNext ? RandomFile("random" + std::to_string(device) + ".tvk", device)
                                                : m_Folder.Path() + "/gone" + std::to_string(device) + ".tvk";
        CQueueRig rig(m_Folder.Path());
        if (row.WorkerRunning) {
            ASSERT_TRUE(rig.Loader->StartThread());
            rig.Loader->InsertFile(GoodFile("other" + std::to_string(device) + ".tvk", device + 100), true, 0);
            ASSERT_TRUE(WaitUntilTaken(*rig.Loader));
        }
        // Queued together, so that the import may keep the good file for the next one.
        ASSERT_TRUE(rig.Run({good, next}));
        EXPECT_EQ(rig.Loader->StatInfo().InProcess, 0);
        EXPECT_EQ(ContentRows(CarOfAddress(std::to_string(device))), alone) << "the good file is stored";
        EXPECT_FALSE(Exists(good)) << "and removed";
        if (row.RandomNext) { EXPECT_TRUE(Exists(next + ".bad")) << "the random one is quarantined"; }
        ++device;
    }
}

}  // namespace
