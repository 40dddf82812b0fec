// Every file taken from the queue ends imported, retried or quarantined: the failure of the
// batch held for one tracker never drops the file of the next one.
#include "QueueRig.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

class DroppedFiles : public CImportDbTest {
protected:
    std::string Tvk06(const std::string& name, int device, const Fixture::Stamp& start, int count = 6) {
        return m_Folder.Write(name, Fixture::Tvk06File(device, TvkRecords(start, count, 10)));
    }
    CTempFolder m_Folder;
};

TEST_F(DroppedFiles, ADamagedFileFollowedByAGoodOneOfAnotherTracker) {
    Bytes damaged = Fixture::Tvk06File(501, TvkRecords({2024, 4, 1, 10, 0, 0}, 5, 10));
    damaged.resize(damaged.size() - 7);
    const std::string bad = m_Folder.Write("a_damaged.tvk", damaged);
    const std::string good = Tvk06("b_good.tvk", 502, {2024, 4, 1, 10, 0, 0});
    CQueueRig rig(m_Folder.Path());
    ASSERT_TRUE(rig.Run({bad, good}));
    EXPECT_EQ(ReadStored(CarOfAddress("502")).Points.size(), 6u) << "the good file is imported";
    EXPECT_FALSE(Exists(good));
    EXPECT_FALSE(Exists(bad));
    EXPECT_TRUE(Exists(bad + ".bad")) << "the damaged one is quarantined";
    EXPECT_EQ(CarOfAddress("501"), 0);
}

TEST_F(DroppedFiles, InjectedBatchWriteFailuresLeaveEveryFileImported) {
    ::Test::TakeTraps("injected write failure");  // of an earlier run
    // The first two series inserts fail, whoever makes them; later ones pass.
    Exec("create exception InjectedFault 'injected write failure'");
    Exec("create sequence InjectedFaults");
    Exec(
        "create trigger InjectFault for DataSessions before insert as begin "
        "if (gen_id(InjectedFaults, 1) <= 2) then exception InjectedFault; end");
    std::vector<std::string> files;
    for (int device : {511, 512, 513})
        for (int day : {2, 3})
            files.push_back(Tvk06("f" + std::to_string(device) + "_" + std::to_string(day) + ".tvk", device,
                                  {2024, 4, day, 10, 0, 0}));
    CQueueRig rig(m_Folder.Path());
    const bool idle = rig.Run(files);
    Exec("drop trigger InjectFault");
    // An error the database was not expected to give is a fault: each leaves its trap file.
    EXPECT_EQ(::Test::TakeTraps("injected write failure"), 2);
    ASSERT_TRUE(idle);
    EXPECT_EQ(FilesIn(m_Folder.Path()), std::vector<std::string>{}) << "all imported and removed";
    EXPECT_TRUE(rig.Reports->Sent().empty());
    // The same files of a tracker imported without faults.
    ASSERT_TRUE(rig.Run(
        {Tvk06("clean_2.tvk", 519, {2024, 4, 2, 10, 0, 0}), Tvk06("clean_3.tvk", 519, {2024, 4, 3, 10, 0, 0})}));
    const Stored clean = ReadStored(CarOfAddress("519"));
    ASSERT_GE(clean.Points.size(), 12u);
    for (int device : {511, 512, 513})
        EXPECT_EQ(ReadStored(CarOfAddress(std::to_string(device))), clean)
            << device << "\n"
            << Diff(ReadStored(CarOfAddress(std::to_string(device))), clean);
}

}  // namespace
