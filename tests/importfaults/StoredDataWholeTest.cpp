// A worker stopped while the import holds a batch for the file waiting behind it: the batch is
// not written at the stop but waits in the queue, and is written once at the next run, after
// which none of its files is left.
#include "QueueRig.h"
#include "calccore/import/FileLoaderImport.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

// The production import that, once it holds a batch of `files` files after a read, waits there
// until the worker is asked to stop: the stop finds the batch held, whatever the machine's pace.
class CHoldUntilStop : public FileLoader::CInputDataImport {
public:
    CHoldUntilStop(std::atomic<bool>* holding, size_t files) : m_Holding(holding), m_Files(files) {}
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override {
        const bool ok = CInputDataImport::ReadFromBlock(block, observer, mayHold);
        if (ok && ProcessFiles().size() >= m_Files && !m_Holding->exchange(true)) {
            // The loader tells a stop through the progress report's abort flag.
            for (bool abort = false; !abort; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
                observer->OnStep(0, {}, 0, &abort);
        }
        return ok;
    }

private:
    std::atomic<bool>* m_Holding;
    const size_t m_Files;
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
    // The hours imported together: what the queue must store in the end.
    std::map<int, std::vector<std::string>> together;
    for (const int hours : {2, 3}) {
        const int device = 868 + hours;
        CQueueRig rig(m_Folder.Path());
        std::vector<std::string> files;
        for (int h = 6; h < 6 + hours; ++h)
            files.push_back(HourFile("a" + std::to_string(device) + "_" + std::to_string(h) + ".tvk", device, h));
        ASSERT_TRUE(rig.Run(files));
        together[hours] = ContentRows(CarOfAddress(std::to_string(device)));
        ASSERT_GE(together[hours].size(), 360u * hours);
    }
    const struct {
        const char* Name;
        int Device;
        bool Clear;  // the queue cleared after the stop, as the replication dialog does on closing
        int Files;   // queued together, all but the last held at the stop
        // Another tracker's file queued first: after it, the car's files make one batch
        // (otherwise each is written alone until the queue has gone past another address).
        bool Lead;
    } rows[] = {{"run again", 872, false, 2, false},
                {"queue cleared", 873, true, 2, false},
                {"two files held", 874, false, 3, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string address = std::to_string(row.Device);
        std::vector<std::string> files;
        for (int h = 6; h < 6 + row.Files; ++h)
            files.push_back(HourFile("f" + address + "_" + std::to_string(h) + ".tvk", row.Device, h));
        std::atomic<bool> holding{false};
        CQueueRig rig(m_Folder.Path());
        FileLoader::CLoaderSetup setup;
        setup.Reporter = rig.Reports;
        setup.SpoolFolder = m_Folder.Path() + "/spool";
        setup.SearchLimit = 100;
        const size_t held = files.size() - 1;
        setup.MakeImport = [&holding, held] {
            return std::unique_ptr<FileLoader::IBlockImport>(new CHoldUntilStop(&holding, held));
        };
        rig.Loader = std::make_unique<FileLoader::CFileLoader>(false, setup);
        // Queued together: each file is kept back for the next, of the same tracker.
        if (row.Lead) rig.Loader->InsertFile(HourFile("lead" + address + ".tvk", row.Device + 100, 5), true, 0);
        for (const std::string& f : files) rig.Loader->InsertFile(f, true, 0);
        ASSERT_TRUE(rig.Loader->StartThread());
        WaitFor(*rig.Loader, [&holding] { return holding.load(); });
        ASSERT_TRUE(holding) << "the import held all files but the last";
        ASSERT_TRUE(rig.Loader->StopThread(20000, 1, false, false));

        // Not written at the stop: every file waits, whole, for the next run.
        const int car = CarOfAddress(address);
        EXPECT_EQ(Number("select count(*) from DataSessions where CarId = " + std::to_string(car)), 0);
        EXPECT_EQ(rig.Loader->StatInfo().InProcess, 0);
        EXPECT_EQ(rig.Loader->QueueSize(), row.Files);
        if (row.Clear) {
            rig.Loader->ClearQueue();
            // Nothing of them is stored: they stay their owner's, to be queued again.
            for (const std::string& f : files) EXPECT_TRUE(Exists(f)) << f;
            for (const std::string& f : files) rig.Loader->InsertFile(f, true, 0);
        }
        ASSERT_TRUE(rig.Loader->StartThread());
        ASSERT_TRUE(rig.Idle());
        EXPECT_EQ(ContentRows(CarOfAddress(address)), together[row.Files]);
        EXPECT_EQ(rig.Loader->StatInfo().Loaded, row.Files + (row.Lead ? 1 : 0)) << "each file written once";
        for (const std::string& f : files) EXPECT_FALSE(Exists(f)) << f;
    }
}

// A batch of a tracker's two files (after another tracker's file, so that they make one batch),
// the second cut inside its last record: the batch's parse
// fails, and each file is read alone to find the damaged one, by readers that know their date
// bounds as the batch's reader did (no point of the good file is judged against a bound of 0).
TEST_F(StoredDataWhole, TheSearchForTheDamagedFileOfABatchReadsWithTheDateBounds) {
    const std::string lead = HourFile("lead875.tvk", 975, 5);
    const std::string good = HourFile("good875.tvk", 875, 6);
    Fixture::Bytes cut = Fixture::Tvk06File(875, TvkRecords({2024, 10, 7, 7, 0, 0}, 360, 10));
    cut.resize(cut.size() - 7);
    const std::string damaged = m_Folder.Write("damaged875.tvk", cut);
    const ::Test::CLogLines log;
    CQueueRig rig(m_Folder.Path());
    ASSERT_TRUE(rig.Run({lead, good, damaged}));
    ASSERT_EQ(log.Count("Добавление файла " + damaged + " к пакетной обработке. В буфере 2 пакетов"), 1u) << log.Text();
    EXPECT_EQ(log.Count("возможной даты 30.12.1899"), 0u) << "points judged against a bound of 0";
    EXPECT_FALSE(Exists(good));
}

}  // namespace
