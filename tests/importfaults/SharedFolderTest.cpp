// Two import queues on one folder: the second holds files in its batch that the first imports
// and removes meanwhile. The files it held were taken by the other: it lets them go, nothing
// stays in process, and each file is stored once.
#include "QueueRig.h"
#include "calccore/import/FileLoaderImport.h"
#include "calccore/import/InputDataAlg.h"
#include "tests/devicefiles/Fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <utility>

using namespace ImportTest;
using namespace ImportFaults;
namespace fs = std::filesystem;

namespace {

// The production import that, once it holds `holdCount` blocks, runs another queue over the
// whole folder to its end before it goes on. It batches as the receiving service's import does,
// whose worker starts before any file arrives.
class CImportBesideAnother : public FileLoader::CInputDataImport {
public:
    CImportBesideAnother(size_t holdCount, std::function<void()> other)
        : m_HoldCount(holdCount), m_Other(std::move(other)) {}
    void SetWaitChangeAddressForPackets(bool) override { CInputDataImport::SetWaitChangeAddressForPackets(false); }
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override {
        const bool ok = CInputDataImport::ReadFromBlock(block, observer, mayHold);
        if (m_Other && ProcessFiles().size() == m_HoldCount) std::exchange(m_Other, nullptr)();
        return ok;
    }

private:
    size_t m_HoldCount;
    std::function<void()> m_Other;
};

class SharedFolder : public CImportDbTest {
protected:
    SharedFolder() : CImportDbTest(false, true) {}

    CTempFolder m_Folder;
    CTempFolder m_Clean;
};

TEST_F(SharedFolder, TwoQueuesBothGoIdleAndStoreEachFileOnce) {
    // Eight files of one tracker, two hours of 10-second points each, fuel with noise; and what
    // one clean import of them in time order stores (under a tracker of its own).
    std::vector<std::string> files;
    std::mt19937 noise(11);
    Alg::CInputDataAlg clean(true);
    CRecorder recorder;
    for (int i = 0; i < 8; ++i) {
        auto records = TvkRecords({2024, 11, 4, 6 + 2 * i, 0, 0}, 720, 10);
        for (size_t k = 0; k < records.size(); ++k)
            records[k].A1 = 380 - static_cast<int>((i * 720 + k) / 200) + static_cast<int>(noise() % 5) - 2;
        files.push_back(m_Folder.Write("f" + std::to_string(i) + ".tvk", Fixture::Tvk06File(701, records)));
        const std::string own = m_Clean.Write("c" + std::to_string(i) + ".tvk", Fixture::Tvk06File(702, records));
        ASSERT_TRUE(clean.ReadFromFile(own, &recorder, nullptr, nullptr, i < 7));
    }
    const std::vector<std::string> expected = ContentRows(CarOfAddress("702"));
    ASSERT_FALSE(expected.empty());
    CQueueRig first(m_Folder.Path() + "/first");
    bool firstIdle = false;
    FileLoader::CLoaderSetup setup;
    setup.Reporter = std::make_shared<CKeptReports>();
    setup.SpoolFolder = m_Folder.Path() + "/first/spool";  // made by the first rig, empty
    setup.SearchLimit = 100;
    // The second holds five files when the first takes the whole folder.
    setup.MakeImport = [&] {
        return std::unique_ptr<FileLoader::IBlockImport>(
            new CImportBesideAnother(5, [&] { firstIdle = first.Run(files); }));
    };
    FileLoader::CFileLoader second(false, setup);
    for (const std::string& f : files) second.InsertFile(f, true, 0);
    ASSERT_TRUE(second.StartThread());
    WaitFor(second, [&second] { return second.QueueSize() == 0 && second.StatInfo().InProcess == 0; });
    const FileLoader::CStatInfo stats = second.StatInfo();
    second.StopThread(20000, 1, false, false);
    EXPECT_TRUE(firstIdle);
    EXPECT_EQ(stats.Queued, 0);
    EXPECT_EQ(stats.InProcess, 0) << "files taken by the other queue stay in process";
    EXPECT_EQ(stats.Errors, 0) << "the files the other queue took were read and failed";
    EXPECT_EQ(FilesIn(m_Folder.Path()), std::vector<std::string>{}) << "all imported, none quarantined";
    const int car = CarOfAddress("701");
    ASSERT_NE(car, 0);
    EXPECT_EQ(static_cast<size_t>(Number("select count(*) from FilesBackup where CarId = " + std::to_string(car))),
              files.size());
    EXPECT_EQ(ContentRows(car), expected);
}

}  // namespace
