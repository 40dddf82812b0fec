// What the queue sets aside: a bad file's packets are kept once in the packet store however
// often its bytes come, and a quarantined file's reason stands beside it under the same free
// name, never an older one; a 16-byte file that yields no point is not set aside but removed.
#include "QueueRig.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ImportTest;
using namespace ImportFaults;
namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Quarantine : public CImportDbTest {
protected:
    // An hour of 10-second records; `damaged`: its last record cut short.
    std::string TrackerFile(const std::string& name, int device, bool damaged) {
        Bytes bytes = Fixture::Tvk06File(device, TvkRecords({2024, 11, 4, 8, 0, 0}, 360, 10));
        if (damaged) bytes.resize(bytes.size() - 7);
        return m_Folder.Write(name, bytes);
    }

    CTempFolder m_Folder;
    CNewPackets m_Packets;
};

TEST_F(Quarantine, ABadFilesPacketsAreKeptOnceHoweverOftenTheyCome) {
    // A valid header and zeros: every record has an impossible date, and a broken last record
    // makes the reader call the file damaged.
    Bytes zeros = Fixture::Header("TVK06_", 871);
    zeros.resize(zeros.size() + 25 * 4096 + 11, 0);
    m_Packets.Own(zeros);
    const std::string path = m_Folder.Write("zeros.tvk", zeros);
    CQueueRig rig(m_Folder.Path());
    ASSERT_TRUE(rig.Run({path}));
    EXPECT_EQ(rig.Loader->StatInfo().Taken, 1) << "a damaged file is read once, never retried";
    EXPECT_TRUE(Exists(path + ".bad"));
    EXPECT_EQ(m_Packets.Holding(zeros).size(), 1u) << "one copy, kept whole";

    // The same bytes from another file later on: already kept.
    ASSERT_TRUE(rig.Run({m_Folder.Write("zeros_again.tvk", zeros)}));
    EXPECT_EQ(m_Packets.Holding(zeros).size(), 1u);
}

TEST_F(Quarantine, TheReasonStandsBesideItsFileUnderTheSameFreeName) {
    struct Row {
        const char* Name;
        bool Damaged;      // a record cut short; else no record with a possible date (both set aside at once)
        bool OldFile;      // "<file>.bad" left from earlier
        bool OldReason;    // "<file>.bad.reason" left from earlier
        const char* Kept;  // where the file goes
    };
    const Row rows[] = {
        {"an old reason alone, damaged file", true, false, true, ".1.bad"},
        {"an old reason alone, barren file", false, false, true, ".1.bad"},
        {"an old file and its reason", true, true, true, ".1.bad"},
        {"an old file without a reason", false, true, false, ".1.bad"},
        {"nothing left from earlier", true, false, false, ".bad"},
    };
    int device = 880;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string name = "x" + std::to_string(device) + ".tvk";
        std::string path;
        if (row.Damaged) {
            path = TrackerFile(name, device, true);
        } else {
            auto records = TvkRecords({2024, 11, 4, 8, 0, 0}, 30, 10);
            for (auto& r : records) r.Time.Year = 2091;
            path = m_Folder.Write(name, Fixture::Tvk06File(device, records));
        }
        if (row.OldFile) m_Folder.Write(name + ".bad", {'o', 'l', 'd'});
        if (row.OldReason) m_Folder.Write(name + ".bad.reason", {'o', 'l', 'd'});
        CQueueRig rig(m_Folder.Path());
        ASSERT_TRUE(rig.Run({path}));
        const std::string kept = path.substr(0, path.size()) + row.Kept;
        EXPECT_EQ(fs::path(kept).filename().string(), name + row.Kept);
        ASSERT_TRUE(Exists(kept));
        const std::string reason = ReadText(kept + ".reason");
        EXPECT_NE(reason, "");
        EXPECT_NE(reason, "old");
        if (row.OldFile) {
            EXPECT_EQ(ReadText(path + ".bad"), "old");
        }
        if (row.OldReason) {
            EXPECT_EQ(ReadText(path + ".bad.reason"), "old") << "an older reason is left as it was";
        }
        EXPECT_EQ(rig.Reports->Sent(), std::vector<std::string>{kept});
        ++device;
    }
}

}  // namespace

namespace {

// A 16-byte file of the types with a 12-byte header that yields no point (the header and its
// filler, or the header and a lone date record) is a file without data: the queue removes it
// and sets nothing aside.
TEST_F(Quarantine, ABareSixteenByteFileIsWithoutDataAndRemoved) {
    const Fixture::Stamp at{2024, 11, 4, 8, 0, 0};
    const struct {
        const char* Name;
        Bytes Block;
    } rows[] = {
        {"QDR02, header and filler", Fixture::Header("QDR02_", 700201)},
        {"TVK01, header and filler", Fixture::Header("TVK01_", 700201)},
        {"TVK02, header and filler", Fixture::Header("TVK02_", 700201)},
        {"TVK05, header and filler", Fixture::Header("TVK05_", 700201)},
        {"QDR02, a lone date record",
         Fixture::Concat({Fixture::Header("QDR02_", 700201, false), Fixture::QdrDate(at, 0, false, true)})},
        {"TVK01, a lone date record",
         Fixture::Concat({Fixture::Header("TVK01_", 700201, false), Fixture::Tvk01Date(at, 0, true)})},
    };
    CQueueRig rig(m_Folder.Path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_EQ(row.Block.size(), 16u);
        const std::string path = m_Folder.Write("bare" + std::to_string(&row - rows) + ".dat", row.Block);
        const ::Test::CLogLines log;
        ASSERT_TRUE(rig.Run({path}));
        EXPECT_FALSE(Exists(path));
        EXPECT_FALSE(Exists(path + ".bad"));
        EXPECT_EQ(log.Count("Файл без данных " + path + " для устройства 700201"), 1u) << log.Text();
    }
    EXPECT_TRUE(rig.Reports->Sent().empty());
}

}  // namespace
