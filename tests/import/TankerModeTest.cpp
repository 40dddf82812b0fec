// The tracker's fuel-tanker mode (parameter 1002) follows the last imported file of every format
// that tells it.
#include "ImportFixture.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/trackers/Torvel.h"
#include "domain/trackers/TorvelsRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ImportTest;

namespace {

// Each case builds a file's bytes in memory, writes them to the temporary folder, imports them and
// then reads the mode back from the database, so what is checked is the stored value and not the
// importer's own state.
class TankerMode : public CImportDbTest {
protected:
    // The mode stored for the tracker with that address (read back from the database).
    bool StoredMode(int device) {
        const int car = CarOfAddress(std::to_string(device));
        EXPECT_NE(car, 0);
        Torvel::CTorvelsRef trackers(car);
        EXPECT_EQ(trackers.Count(), 1);
        // The expectations above don't stop the function, so the count is tested again before
        // Begin() is dereferenced. Without exactly one tracker the result is false, and the test
        // has already failed by then.
        return trackers.Count() == 1 && trackers.Begin()->IsGasStation();
    }

    CTempFolder m_Folder;
};

// The records are taken by value, so the caller's stay unchanged. All of them get the same kind,
// so the outcome can't depend on which record of the file decides.
std::vector<Fixture::TvkRecord> Kind3(std::vector<Fixture::TvkRecord> records, int kind) {
    for (auto& r : records) r.Kind3 = kind;
    return records;
}

Bytes Tvk05File(int device, int hour, int subtype) {
    using Fixture::Concat;
    Bytes b = Concat({Fixture::Header("TVK05_", device, false),
                      Fixture::QdrDate({2010, 4, 1, hour, 0, 0}, 0, false, false, 2008)});
    // The subtype is repeated in all three data records, whose values run 400, 401, 402.
    for (int i = 0; i < 3; ++i) b = Concat({b, Fixture::Tvk05Data(subtype, 12, 400 + i, true)});
    return b;
}

Bytes Tvk04Of06(int device, const std::vector<Fixture::TvkRecord>& records) {
    Bytes file = Fixture::Tvk06File(device, records);
    // Only the six signature bytes are overwritten, without a terminator. The length and the
    // records stay as Tvk06File built them.
    std::copy_n("TVK04_", 6, file.begin());
    return file;
}

struct Step {
    Bytes File;
    bool Tanker;  // the mode after the file
};

}  // namespace

TEST_F(TankerMode, EveryFormatThatCarriesItSwitchesTheTracker) {
    // Each row: one tracker, files imported one after another, the mode expected after each.
    struct Row {
        const char* Name;
        int Device;
        std::vector<Step> Steps;
    };
    // Each row has a device of its own, so no mode carries over between rows. Switching on first
    // and off with a later file means that a mode never written, or written only once, fails one
    // of the two steps.
    const std::vector<Row> rows = {
        {"TVK02 on, QDR02 off", 301,
         {{QdrFile(301, At(2010, 5, 5, 10), std::vector<int>(5, 40), true), true},
          {QdrFile(301, At(2010, 5, 5, 11), std::vector<int>(5, 40)), false}}},
        {"TVK05 subtype 1 on, subtype 0 off", 302, {{Tvk05File(302, 6, 1), true}, {Tvk05File(302, 8, 0), false}}},
        {"TVK06 sensor kind 1 on, other kinds off", 200303,
         {{Fixture::Tvk06File(200303, Kind3(TvkRecords({2024, 3, 15, 10, 0, 0}, 6, 10), 1)), true},
          {Fixture::Tvk06File(200303, Kind3(TvkRecords({2024, 3, 15, 11, 0, 0}, 6, 10), 2)), false}}},
        {"TVK07 sensor kind 1 on, other kinds off", 304,
         {{Fixture::Tvk07File(304, Kind3(TvkRecords({2024, 3, 15, 10, 0, 0}, 6, 10), 1)), true},
          {Fixture::Tvk07File(304, Kind3(TvkRecords({2024, 3, 15, 11, 0, 0}, 6, 10), 0)), false}}},
        {"TVK04 file of TVK06 records", 305,
         {{Tvk04Of06(305, Kind3(TvkRecords({2024, 3, 15, 10, 0, 0}, 19, 10), 1)), true},
          {Tvk04Of06(305, Kind3(TvkRecords({2024, 3, 15, 11, 0, 0}, 19, 10), 3)), false}}},
    };
    // Counts across all rows, giving f1.tvk to f10.tvk, so no file overwrites an earlier one.
    int n = 0;
    for (const Row& row : rows) {
        for (size_t i = 0; i < row.Steps.size(); ++i) {
            SCOPED_TRACE(std::string(row.Name) + ", file " + std::to_string(i + 1));
            const std::string path = m_Folder.Write("f" + std::to_string(++n) + ".tvk", row.Steps[i].File);
            CRecorder rec;
            Alg::CInputDataAlg alg(false);
            // The last argument is false because no further file of the batch follows, so the data
            // are stored before the mode is read.
            ASSERT_TRUE(alg.ReadFromFile(path, &rec, nullptr, nullptr, false));
            ASSERT_EQ(alg.LoadedFiles().size(), 1u);
            EXPECT_EQ(StoredMode(row.Device), row.Steps[i].Tanker);
        }
    }
}
