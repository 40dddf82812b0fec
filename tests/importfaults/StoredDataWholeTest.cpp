// A worker stopped while the import holds a batch for the file waiting behind it: the batch is
// not written at the stop but waits in the queue, and is written once at the next run, after
// which none of its files is left.
#include "QueueRig.h"
#include "calccore/import/FileLoaderImport.h"
#include "tests/devicefiles/Fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

// The production import that, once it holds a batch after a read, waits there until the
// worker is asked to stop: the stop finds the batch held, whatever the machine's pace.
class CHoldUntilStop : public FileLoader::CInputDataImport {
public:
    explicit CHoldUntilStop(std::atomic<bool>* holding) : m_Holding(holding) {}
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override {
        const bool ok = CInputDataImport::ReadFromBlock(block, observer, mayHold);
        if (ok && !ProcessFiles().empty() && !m_Holding->exchange(true)) {
            // The loader tells a stop through the progress report's abort flag.
            for (bool abort = false; !abort; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
                observer->OnStep(0, {}, 0, &abort);
        }
        return ok;
    }

private:
    std::atomic<bool>* m_Holding;
};

class StoredDataWhole : public CImportDbTest {
protected:
    // An hour of 10-second records with a level that jitters while it falls slowly.
    std::string HourFile(const std::string& name, int device, int hour) {
        auto records = TvkRecords({2024, 10, 7, hour, 0, 0}, 360, 10);
        for (size_t i = 0; i < records.size(); ++i)
            records[i].A1 = 420 - static_cast<int>(i / 30) + static_cast<int>((i * 7919) % 5) - 2;
        return m_Folder.Write(name, Fixture::Tvk06File(device, records));
    }
    CTempFolder m_Folder;
};

TEST_F(StoredDataWhole, AWorkerStoppedWithAHeldBatchWritesItOnceAndLeavesNoFile) {
    // The two hours imported together: what the queue must store in the end.
    std::vector<std::string> together;
    {
        CQueueRig rig(m_Folder.Path());
        ASSERT_TRUE(rig.Run({HourFile("a6.tvk", 871, 6), HourFile("a7.tvk", 871, 7)}));
        together = ContentRows(CarOfAddress("871"));
        ASSERT_GE(together.size(), 720u);
    }
    const struct {
        const char* Name;
        int Device;
        bool Clear;  // the queue cleared after the stop, as the replication dialog does on closing
    } rows[] = {{"run again", 872, false}, {"queue cleared", 873, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string address = std::to_string(row.Device);
        const std::string first = HourFile("first" + address + ".tvk", row.Device, 6);
        const std::string second = HourFile("second" + address + ".tvk", row.Device, 7);
        std::atomic<bool> holding{false};
        CQueueRig rig(m_Folder.Path());
        FileLoader::CLoaderSetup setup;
        setup.Reporter = rig.Reports;
        setup.SpoolFolder = m_Folder.Path() + "/spool";
        setup.SearchLimit = 100;
        setup.MakeImport = [&holding] {
            return std::unique_ptr<FileLoader::IBlockImport>(new CHoldUntilStop(&holding));
        };
        rig.Loader = std::make_unique<FileLoader::CFileLoader>(false, setup);
        // Queued together: the first file is kept back for the second, of the same tracker.
        rig.Loader->InsertFile(first, true, 0);
        rig.Loader->InsertFile(second, true, 0);
        ASSERT_TRUE(rig.Loader->StartThread());
        for (int i = 0; i < 60000 && !holding; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(holding) << "the import held the first file";
        ASSERT_TRUE(rig.Loader->StopThread(20000, 1, false, false));

        // Not written at the stop: both files wait, whole, for the next run.
        const int car = CarOfAddress(address);
        EXPECT_EQ(Number("select count(*) from DataSessions where CarId = " + std::to_string(car)), 0);
        EXPECT_EQ(rig.Loader->StatInfo().InProcess, 0);
        EXPECT_EQ(rig.Loader->QueueSize(), 2);
        if (row.Clear) {
            rig.Loader->ClearQueue();
            // Nothing of them is stored: they stay their owner's, to be queued again.
            EXPECT_TRUE(Exists(first));
            EXPECT_TRUE(Exists(second));
            rig.Loader->InsertFile(first, true, 0);
            rig.Loader->InsertFile(second, true, 0);
        }
        ASSERT_TRUE(rig.Loader->StartThread());
        ASSERT_TRUE(rig.Idle());
        EXPECT_EQ(ContentRows(CarOfAddress(address)), together);
        EXPECT_EQ(rig.Loader->StatInfo().Loaded, 2) << "each file written once";
        EXPECT_FALSE(Exists(first));
        EXPECT_FALSE(Exists(second));
    }
}

}  // namespace
