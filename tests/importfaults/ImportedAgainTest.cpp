// A file imported a second time (an operator importing a stored file again, a file put back
// after its queue was killed between the commit and the removal): its raw bytes stay stored
// once, and the car does not show new data, as nothing was added.
#include "QueueRig.h"
#include "calccore/import/InputDataAlg.h"
#include "tests/devicefiles/Fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

class ImportedAgain : public CImportDbTest {
protected:
    ImportedAgain() : CImportDbTest(false, true) {}

    CTempFolder m_Folder;
};

TEST_F(ImportedAgain, KeepsOneBackupAndMarksNoNewData) {
    struct Row {
        const char* Name;
        int Device;
        bool Queue;  // through the import queue, or straight through the import as the dialog does
    };
    const Row rows[] = {{"the import dialog's way", 721, false}, {"the import queue", 722, true}};
    for (const Row& row : rows) {
        // Three hours of 10-second points, the level with noise and a slow drain.
        auto records = TvkRecords({2024, 12, 2, 5, 0, 0}, 1080, 10);
        std::mt19937 noise(static_cast<unsigned>(row.Device));
        for (size_t k = 0; k < records.size(); ++k)
            records[k].A1 = 450 - static_cast<int>(k / 90) + static_cast<int>(noise() % 5) - 2;
        const Bytes bytes = Fixture::Tvk06File(row.Device, records);
        const std::string path = m_Folder.Write(std::to_string(row.Device) + ".tvk", bytes);
        CQueueRig rig(m_Folder.Path() + "/" + std::to_string(row.Device));
        auto import = [&] {
            if (row.Queue) return rig.Run({path});
            Alg::CInputDataAlg alg(true);
            CRecorder recorder;
            return alg.ReadFromFile(path, &recorder, nullptr, nullptr, false);
        };

        ASSERT_TRUE(import()) << row.Name;
        const int car = CarOfAddress(std::to_string(row.Device));
        ASSERT_NE(car, 0) << row.Name;
        const std::string ofCar = " where CarId = " + std::to_string(car);
        const std::vector<std::string> stored = ContentRows(car);
        const std::string changed = Scalar("select max(LastChanged) from DataSessions" + ofCar);
        EXPECT_EQ(Number("select count(*) from FilesBackup" + ofCar), 1) << row.Name;

        // A later stamp would show, at the stamp's millisecond resolution.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Exists(path)) Fixture::WriteFile(path, bytes);
        ASSERT_TRUE(import()) << row.Name;
        EXPECT_EQ(Number("select count(*) from FilesBackup" + ofCar), 1) << row.Name << ": stored twice";
        EXPECT_EQ(Scalar("select max(LastChanged) from DataSessions" + ofCar), changed)
            << row.Name << ": the car shows new data";
        EXPECT_EQ(ContentRows(car), stored) << row.Name;
    }
}

}  // namespace
