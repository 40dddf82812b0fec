// Late TVK06 files on a database: a file that fills the pause between two imported files
// takes back the seam that the earlier import left (gap points and events) and leaves one
// point per record.
#include "Fixtures.h"
#include "calccore/devicefiles/FlashImport.h"
#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/measurement/DataSession.h"
#include "foundation/SystemHelper/ExePath.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct Quiet : Alg::IImportObserver {
    void OnStep(const int, const std::string&, const int, bool*) override {}
};

// Records every 10 s from hh:mm:00 UTC for `count` records.
std::vector<Fixture::TvkRecord> Records(int hour, int minute, int count) {
    std::vector<Fixture::TvkRecord> out;
    for (int i = 0; i < count; ++i) {
        Fixture::TvkRecord r;
        const int s = minute * 60 + i * 10;
        r.Time = {2024, 3, 15, hour + s / 3600, s / 60 % 60, s % 60};
        r.HasPos = true;
        r.Lat = {55, 45, 0};
        r.Lon = {37, 37, 0};
        r.A1 = 100;
        r.Status = 1;
        out.push_back(r);
    }
    return out;
}

class SeamDb : public ::Test::CDatabaseTest {
protected:
    // Imports a file of `count` records every 10 s from hh:mm:00 UTC, TVK06 or TVK04.
    void Import(const std::string& name, bool tvk04, int hour, int minute, int count) {
        std::vector<Fixture::TvkRecord> records = Records(hour, minute, count);
        std::vector<Fixture::Tvk04Record> records04;
        for (const auto& r : records) {
            Fixture::Tvk04Record q;
            q.Time = r.Time;
            q.HasPos = true;
            q.Lat = r.Lat;
            q.Lon = r.Lon;
            q.L1 = 100;
            records04.push_back(q);
        }
        const std::string path = m_Dir + "/" + name;
        Fixture::WriteFile(path,
                           tvk04 ? Fixture::Tvk04File(m_Device, records04) : Fixture::Tvk06File(m_Device, records));
        Quiet quiet;
        Alg::CInputDataAlg import(false);
        import.ReadFromFile(path, &quiet, nullptr, nullptr, false);
        import.ForgetObserver();
        ASSERT_EQ(import.BadFile(), Alg::CDataBlock()) << name;
    }
    // Times of the car's points from..to (inclusive), in whole seconds of the day.
    static std::vector<long> PointSeconds(int car, const System::TDateTime& from, const System::TDateTime& to) {
        std::vector<long> out;
        Device::CDataSession points(from, to, car, 0);
        for (auto it = points.Begin(); it != points.End(); ++it) out.push_back(SecondOfDay(it->Time()));
        return out;
    }
    // "seconds kind artificial" of the car's events strictly between the times.
    static std::vector<std::string> EventsBetween(int car, const char* from, const char* to) {
        return ::Test::Column(
            "select (extract(hour from EventDate) * 3600 + extract(minute from EventDate) * 60 + "
            "cast(extract(second from EventDate) as integer)) || ' ' || EventType || ' ' || "
            "Artificial from CarEvents where CarId = " +
            std::to_string(car) + " and EventDate > '" + from + "' and EventDate < '" + to +
            "' order by EventDate, EventType");
    }
    static long SecondOfDay(const System::TDateTime& t) { return std::lround((t.Val - std::floor(t.Val)) * 86400); }
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        m_Dir = ::Test::MakeTempFolder("seam");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    std::string m_Dir;
    int m_Device = 700101;
};

TEST_F(SeamDb, FileFillingAPauseTakesBackTheSeam) {
    // Moscow time is 3 hours ahead: the records lie from 13:00:00 to 13:34:50 local.
    const System::TDateTime from = 45366.0 + 13.0 / 24, to = 45366.0 + (13 * 3600 + 34 * 60 + 50) / 86400.0;
    const long kA = 13 * 3600, kB = kA + 5 * 60, kC = kA + 30 * 60;
    Import("a.tvk", false, 10, 0, 30);   // 10:00:00 .. 10:04:50 UTC
    Import("c.tvk", false, 10, 30, 30);  // 10:30:00 .. 10:34:50
    const int car = Alg::CFlashCardStore::CarOfTracker(std::to_string(m_Device));
    ASSERT_GT(car, 0);
    // The pause is closed by an ignition-off point a second after the first run and an
    // ignition-on point a second before the second.
    std::vector<long> seam;
    for (long s : PointSeconds(car, from, to))
        if (s > kB - 10 && s < kC) seam.push_back(s);
    EXPECT_EQ(seam, (std::vector<long>{kB - 9, kC - 1}));
    EXPECT_EQ(EventsBetween(car, "2024-03-15 13:00:00", "2024-03-15 13:34:50"),
              (std::vector<std::string>{std::to_string(kB - 9) + " 3 3", std::to_string(kC - 1) + " 2 3"}));

    Import("b.tvk", false, 10, 5, 150);  // 10:05:00 .. 10:29:50 fills the pause
    std::vector<long> expected;
    for (long s = kA; s < kC + 300; s += 10) expected.push_back(s);
    EXPECT_EQ(PointSeconds(car, from, to), expected) << "one point per record, no seam left";
    EXPECT_TRUE(EventsBetween(car, "2024-03-15 13:00:00", "2024-03-15 13:34:50").empty());
}

}  // namespace

TEST_F(SeamDb, LateFilesKeepEveryRecord) {
    // Three files of one tracker in any order: one point per record at the end, and no seam
    // event left inside the data. A file that starts later than the stored data marks its
    // first measured point with an ignition event, which must not take the point with it.
    struct Row {
        const char* Name;
        bool Tvk04;
        const char* Order;
    } rows[] = {
        {"TVK06, later file first", false, "cab"},
        {"TVK04 in time order of the gaps", true, "acb"},
        {"TVK04, later file first", true, "cab"},
    };
    const System::TDateTime from = 45366.0 + 13.0 / 24, to = 45366.0 + (13 * 3600 + 34 * 60 + 50) / 86400.0;
    for (const auto& r : rows) {
        ++m_Device;
        for (const char* f = r.Order; *f; ++f) {
            if (*f == 'a') Import("a.tvk", r.Tvk04, 10, 0, 30);
            if (*f == 'b') Import("b.tvk", r.Tvk04, 10, 5, 150);
            if (*f == 'c') Import("c.tvk", r.Tvk04, 10, 30, 30);
        }
        const int car = Alg::CFlashCardStore::CarOfTracker(std::to_string(m_Device));
        ASSERT_GT(car, 0) << r.Name;
        std::vector<long> expected;
        for (long s = 13 * 3600; s <= 13 * 3600 + 34 * 60 + 50; s += 10) expected.push_back(s);
        EXPECT_EQ(PointSeconds(car, from, to), expected) << r.Name;
        EXPECT_TRUE(EventsBetween(car, "2024-03-15 13:00:00", "2024-03-15 13:34:50").empty()) << r.Name;
    }
}

TEST_F(SeamDb, PacketWithAnImpossibleDateIsKeptLocally) {
    // The import keeps the whole packet in the quarantine folder beside the program; the
    // readable records are imported.
    m_Device = 700301;
    std::vector<Fixture::TvkRecord> records = Records(10, 0, 3);
    records[1].Time.Month = 13;
    const Fixture::Bytes packet = Fixture::Tvk06File(m_Device, records);
    const fs::path folder = fs::path(SystemHelper::ExecutableFolder()) / "BadPackets";
    auto kept = [&] {
        std::vector<fs::path> out;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder))
                if (Fixture::ReadFile(e.path().string()) == packet) out.push_back(e.path());
        return out;
    };
    for (const auto& p : kept()) fs::remove(p);
    const std::string path = m_Dir + "/bad.tvk";
    Fixture::WriteFile(path, packet);
    Quiet quiet;
    Alg::CInputDataAlg import(false);
    import.ReadFromFile(path, &quiet, nullptr, nullptr, false);
    import.ForgetObserver();
    const auto files = kept();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("BadDatePacket.bad"), std::string::npos);
    for (const auto& p : files) fs::remove(p);
    std::error_code ec;
    fs::remove(folder, ec);  // only when nothing else is kept there
    const int car = Alg::CFlashCardStore::CarOfTracker(std::to_string(m_Device));
    ASSERT_GT(car, 0);
    EXPECT_EQ(PointSeconds(car, 45366.0, 45367.0), (std::vector<long>{13 * 3600, 13 * 3600 + 20}));
}
