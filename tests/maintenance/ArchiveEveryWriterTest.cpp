// The writers of a car's points read the archive through the one read and its one rule: the
// archived points are stored neighbours and stored moments, never rows to write or to take
// over, and a run over a period with archived days in two separate stretches leaves both. Unlike
// the readers (ArchiveEveryReader), a writer over archived days does not do what it does over
// live ones: each row checks what it must leave. Five field days of a TVK06 tracker, the second
// and the last two archived.
#include "ImportFixture.h"
#include "MaintFixture.h"
#include "calccore/algorithms/ArchivedStretches.h"
#include "calccore/import/InputDataAlg.h"
#include "calccore/import/StoredSeries.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/trackers/TorvelsRef.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcDataAlg.h"
#include "tests/support/SqlHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ImportTest::At;

constexpr int kDevice = 100109, kDays = 5;
constexpr double kSecond = 1.0 / 86400;

double Day(int d) {
    return At(2024, 11, d).Val;
}

class ArchiveEveryWriter : public MaintTest::CMaintTest {
protected:
    void SetUp() override {
        MaintTest::CMaintTest::SetUp();
        const std::vector<Fixture::TvkRecord> records = ImportTest::FieldDays(Day(1), kDays, 380);
        Alg::CInputDataAlg alg(false);
        ImportTest::CRecorder rec;
        for (int d = 1; d <= kDays; ++d)
            ASSERT_TRUE(alg.ReadFromFile(ImportTest::WriteRecords(m_Folder, "day" + std::to_string(d) + ".tvk", kDevice,
                                                                  records, Day(d), Day(d + 1)),
                                         &rec, nullptr, nullptr, d < kDays));
        m_Car = ImportTest::CarOfAddress(std::to_string(kDevice));
        ASSERT_NE(m_Car, 0);
        Torvel::CTorvelsRef trackers(m_Car);
        ASSERT_EQ(trackers.Count(), 1);
        m_Tracker = *trackers.Begin();
        for (int d : {2, 4, 5}) {
            Device::CDataSessionsRef day(m_Car, 0, Day(d), Day(d + 1) - kSecond);
            day.Refresh();
            ASSERT_EQ(day.Count(), 1);
            ASSERT_GT(Device::CDataSession(*day.Begin()).MoveToArc(), 0);
        }
        ASSERT_EQ(Alg::CArchivedStretches::Load(m_Car, nullptr).Stretches().size(), 2u);
    }
    // The archive's rows of the car, short: how many, their ids' and levels' sums.
    std::string Archive() const {
        return ::Test::Scalar("select count(*) || ':' || sum(IDs) || ':' || sum(coalesce(GasLevel, 0)) from "
                              "ArcDeviceData where CarId = " + std::to_string(m_Car));
    }
    // The car's stored point nearest after t, as the one read gives it.
    Device::CDeviceData PointAfter(double t) const {
        Device::CDataSession s(t, t + 60 * kSecond, m_Car, 0);
        return s.Begin() != s.End() ? *s.Begin() : Device::CDeviceData(0);
    }

    ImportTest::CTempFolder m_Folder;
    int m_Car = 0;
    Torvel::CTorvel m_Tracker;
};

TEST_F(ArchiveEveryWriter, TheWritersReadTheArchiveAsStoredAndLeaveItAsItIs) {
    const std::string archive = Archive();
    const struct {
        const char* Name;
        std::function<void()> Check;
    } rows[] = {
        {"the import's span kept for writing holds the archived rows, marked",
         [&] {
             Alg::CStoredSeries stored(Alg::CArchivedStretches::Load(m_Car, nullptr));
             std::list<Device::CDeviceData> points, kept;
             std::list<Device::CCarEvent> events;
             stored.LoadSpan(m_Car, m_Tracker.Id(), Day(1) + 0.5, Day(3) + 0.5, points, events);
             // As many as the one read gives there.
             const auto read = [&](double from, double to) {
                 return static_cast<std::size_t>(Device::CDataSession(from, to, m_Car, 0).Count());
             };
             ASSERT_GT(read(Day(2) + 0.25, Day(2) + 0.26), 0u);
             ASSERT_TRUE(stored.LoadedPoints(m_Car, Day(2) + 0.25, Day(2) + 0.26, kept));
             EXPECT_EQ(kept.size(), read(Day(2) + 0.25, Day(2) + 0.26));
             EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](const auto& p) { return p.IsArchived(); }));
             ASSERT_TRUE(stored.LoadedPoints(m_Car, Day(1) + 0.75, Day(1) + 0.76, kept));
             EXPECT_EQ(kept.size(), read(Day(1) + 0.75, Day(1) + 0.76));
             EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [](const auto& p) { return p.IsArchived(); }));
         }},
        {"the import's take-over of stored rows: an archived moment is stored, a live one taken over",
         [&] {
             Alg::CInputDataAlg alg(false);
             alg.SetDevice(m_Tracker);
             const Device::CDeviceData archived = PointAfter(Day(4) + 0.5), live = PointAfter(Day(3) + 0.5);
             ASSERT_TRUE(archived.IsArchived());
             ASSERT_FALSE(live.IsArchived());
             Alg::CInputDataAlg::TPoints points;
             for (const Device::CDeviceData& p : {live, archived}) {
                 Device::CDeviceData corrected = p.CopyAsNew();
                 corrected.SetLevel1(p.Level1() + 40);
                 points.push_back(corrected);
             }
             points.sort();
             alg.RemoveDupsData(&points);
             ASSERT_EQ(points.size(), 1u);
             EXPECT_EQ(points.front().Id(), live.Id());
         }},
        {"the import's last-point lookup names the newest live series",
         [&] {
             Device::CDataSessionsRef third(m_Car, 0, Day(3), Day(4) - kSecond);
             third.Refresh();
             ASSERT_EQ(third.Count(), 1);
             EXPECT_EQ(Alg::CInputDataAlg::LastLiveSession(m_Car, Day(kDays + 1)), third.Begin()->Id());
         }},
        {"a re-import over two separate archived stretches leaves both and counts them",
         [&] {
             Alg::CInputDataAlg alg(false);
             ImportTest::CRecorder rec;
             ASSERT_NO_THROW(alg.ReImportFromDB(m_Car, Day(1), Day(kDays + 1) - kSecond, &rec));
             EXPECT_EQ(rec.Steps.back().Name, "Завершение работы");
             EXPECT_EQ(std::to_string(alg.ArchivedLeft()), archive.substr(0, archive.find(':')));
         }},
        {"a recalculation over two separate archived stretches leaves both and says so",
         [&] {
             Torvel::CTorvelDoc doc;
             Alg::CRecalcDataAlg recalc;
             ASSERT_NO_THROW(recalc.Execute(m_Tracker.Id(), Day(1), Day(kDays + 1) - kSecond, nullptr, &doc));
             EXPECT_EQ(std::to_string(recalc.ArchivedLeft()), archive.substr(0, archive.find(':')));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Check();
        EXPECT_EQ(Archive(), archive);
    }
}

}  // namespace
