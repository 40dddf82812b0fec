// A source whose bytes are neither stored nor backed up is never deleted: bytes without a
// header and files whose records all carry impossible dates are quarantined with their reason.
#include "QueueRig.h"
#include "tests/devicefiles/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

// Runs files that yield no storable points through the import queue and checks what is left on
// disk and in the database. Each test writes its files to the temporary folder, runs a queue rig
// on them to the end, then looks for the original, its .bad copy and the stored rows. One test
// takes barren files alone, the other puts one between two good files.
class UnstoredSources : public CImportDbTest {
protected:
    CTempFolder m_Folder;
};

// A file that can't be opened gives an empty string, so a caller comparing with "" catches a
// missing file as well as an empty one.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the records by value, so the caller's set stays unchanged and can be reused for another
// row; day and time of day are kept.
std::vector<Fixture::TvkRecord> WithYear(std::vector<Fixture::TvkRecord> records, int year, int month) {
    for (auto& r : records) {
        r.Time.Year = year;
        r.Time.Month = month;
    }
    return records;
}

TEST_F(UnstoredSources, BarrenFilesAreQuarantinedWithTheirReason) {
    struct Row {
        const char* Name;
        Bytes Content;
        bool Quarantined;
    };
    const auto records = TvkRecords({2024, 5, 1, 10, 0, 0}, 5, 10);
    const std::vector<Row> rows = {
        {"empty.tvk", {}, false},  // nothing to lose
        {"zero_first.tvk", Fixture::Concat({{0}, Fixture::Tvk06File(521, records)}), true},
        {"zeros.tvk", Bytes(4096, 0), true},
        {"future.tvk", Fixture::Tvk06File(522, WithYear(records, 2090, 5)), true},
        {"month13.tvk", Fixture::Tvk06File(523, WithYear(records, 2024, 13)), true},
    };
    std::vector<std::string> files;
    // Keeps files[i] paired with rows[i], which the checks below rely on.
    for (const Row& r : rows) files.push_back(m_Folder.Write(r.Name, r.Content));
    const RowCounts before = CountRows();
    CQueueRig rig(m_Folder.Path());
    ASSERT_TRUE(rig.Run(files));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].Name);
        EXPECT_FALSE(Exists(files[i]));
        // Checks both ways: the empty file must vanish without leaving a .bad copy.
        EXPECT_EQ(Exists(files[i] + ".bad"), rows[i].Quarantined);
        if (rows[i].Quarantined) {
            EXPECT_EQ(Fixture::ReadFile(files[i] + ".bad"), rows[i].Content) << "kept byte for byte";
            EXPECT_NE(ReadText(files[i] + ".bad.reason"), "");
        }
    }
    EXPECT_EQ(CountRows().Points, before.Points);
    EXPECT_EQ(CountRows().Series, before.Series);
    EXPECT_EQ(rig.Loader->StatInfo().InProcess, 0);
}

TEST_F(UnstoredSources, ABarrenFileInABatchIsSetAsideAndTheOthersAreStored) {
    const std::string a = m_Folder.Write("a.tvk", Fixture::Tvk06File(531, TvkRecords({2024, 5, 2, 10, 0, 0}, 5, 10)));
    const std::string b =
        m_Folder.Write("b.tvk", Fixture::Tvk06File(531, WithYear(TvkRecords({2024, 5, 2, 11, 0, 0}, 5, 10), 2090, 5)));
    const std::string c = m_Folder.Write("c.tvk", Fixture::Tvk06File(531, TvkRecords({2024, 5, 2, 12, 0, 0}, 5, 10)));
    CQueueRig rig(m_Folder.Path());
    ASSERT_TRUE(rig.Run({a, b, c}));
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(c));
    EXPECT_TRUE(Exists(b + ".bad"));
    const Stored stored = ReadStored(CarOfAddress("531"));
    // Stops here when nothing was stored, since front() and back() on an empty vector are
    // undefined.
    ASSERT_FALSE(stored.Points.empty());
    EXPECT_EQ(stored.Points.front().Time, "2024-05-02 13:00:00.000");
    // Times are stored three hours ahead: c starts at 12:00:00, and its fifth record, 4 x 10
    // seconds later, becomes 15:00:40.
    EXPECT_EQ(stored.Points.back().Time, "2024-05-02 15:00:40.000");
}

}  // namespace
