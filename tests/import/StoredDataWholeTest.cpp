// An archived day stays whole whatever the operator does next: a re-import of its period and
// its device file imported again keep every archived point once.
#include "ImportFixture.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ImportTest;
using Alg::CInputDataAlg;

namespace {

class StoredDataWhole : public CImportDbTest {
protected:
    // An hour of a parked car's tracker from `hour` on: 10-second TVK06 records whose level
    // jitters by a few units around a slow fall.
    std::string HourFile(const std::string& name, int device, int day, int hour, int count = 360) {
        std::vector<Fixture::TvkRecord> records = TvkRecords({2024, 3, day, hour, 0, 0}, count, 10);
        for (std::size_t i = 0; i < records.size(); ++i)
            records[i].A1 = 160 - static_cast<int>(i / 60) + static_cast<int>((i * 7919) % 5) - 2;
        return m_Folder.Write(name, Fixture::Tvk06File(device, records));
    }
    static void Import(const std::vector<std::string>& files) {
        CInputDataAlg alg(false);
        CRecorder rec;
        for (const std::string& f : files) ASSERT_TRUE(alg.ReadFromFile(f, &rec, nullptr, nullptr, false)) << f;
    }
    // Moves the car's series that begins on the day into the archive, as the archive dialog
    // does; the number of points moved.
    static int ArchiveDay(int car, int day) {
        Device::CDataSessionsRef sessions(car, 0, At(2024, 3, day), At(2024, 3, day, 23, 59, 59));
        sessions.Refresh();
        EXPECT_EQ(sessions.Count(), 1);
        if (sessions.Count() != 1) return 0;
        Device::CDataSession series(*sessions.Begin());
        return series.MoveToArc();
    }
    // Every archived row of the car, all its values and its series.
    static std::vector<std::string> Archived(int car) {
        return ::Test::Column(
            "select IDs || ';' || SessionId || ';' || MeasureTime || ';' || coalesce(GasLevel, 0) || ';' || "
            "coalesce(RawLevel1, 0) || ';' || coalesce(Latitude, 0) || ';' || coalesce(Engine, 1) || ';' || "
            "coalesce(TimePeriod, 0) from ArcDeviceData where CarId = " +
            std::to_string(car) + " order by MeasureTime, IDs");
    }
    static std::vector<std::string> ArchivedSeries(int car) {
        return ::Test::Column("select IDs || ';' || FirstDate || ';' || LastDate from DataSessions where CarId = " +
                            std::to_string(car) + " and ArcTime is not null order by IDs");
    }
    // Moments the car holds twice: in the live table and in the archive, or twice in either.
    static long long DoubledMoments(int car) {
        const std::string c = std::to_string(car);
        const std::string live = "DeviceData_" + std::to_string(car % 10);
        return Number("select count(*) from (select MeasureTime from (select MeasureTime from " + live +
                      " where CarId = " + c + " union all select MeasureTime from ArcDeviceData where CarId = " + c +
                      ") group by MeasureTime having count(*) > 1)");
    }

    CTempFolder m_Folder;
};

TEST_F(StoredDataWhole, AReImportLeavesAnArchivedDayAsItIs) {
    Import({HourFile("a.tvk", 200711, 11, 8), HourFile("b.tvk", 200711, 12, 8)});
    const int car = CarOfAddress("200711");
    ASSERT_NE(car, 0);
    ASSERT_GE(ArchiveDay(car, 11), 360) << "the hour's records";
    const std::vector<std::string> archived = Archived(car);
    const std::vector<std::string> archivedSeries = ArchivedSeries(car);
    const Stored stored = ReadStored(car);
    ASSERT_EQ(stored.Series.size(), 2u) << Describe(stored);

    const struct {
        const char* Name;
        std::function<void()> Before;
    } rows[] = {
        {"the same shifts", [] {}},
        {"a new shift in the middle of the live hour",
         [car] {
             Device::CDataSessionsRef live(car, 0, At(2024, 3, 12), At(2024, 3, 12, 23, 59, 59));
             live.Refresh();
             ASSERT_EQ(live.Count(), 1);
             const Helper::DateTimeParts first = Helper::DecodeDateTime(live.Begin()->FromDate().Val + 1.0 / 86400);
             TimeScheme::CTimeScheme scheme(car);
             TimeScheme::CTimeItem item(Helper::EncodeTime(first.Hour, 30, 0, 0), -1);
             scheme.InsertItem(item);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Before();
        CRecorder rec;
        CInputDataAlg alg(false);
        alg.ReImportFromDB(car, At(2024, 3, 1), At(2024, 3, 31), &rec);
        EXPECT_EQ(rec.Steps.back().Name, "Завершение работы");
        EXPECT_EQ(rec.Count("Загрузка данных"), 1) << "the live series only";
        EXPECT_EQ(Archived(car), archived);
        EXPECT_EQ(ArchivedSeries(car), archivedSeries);
        EXPECT_EQ(DoubledMoments(car), 0);
    }
    // The live day was cut again, the archived one kept its series and events.
    const Stored cut = ReadStored(car);
    EXPECT_EQ(cut.Points.size(), stored.Points.size());
    EXPECT_EQ(cut.Series.size(), 3u) << Describe(cut);
    EXPECT_EQ(cut.Series.front(), stored.Series.front());
}

TEST_F(StoredDataWhole, AFileImportedAgainAfterItsDayWasArchivedMeetsItsArchivedPoints) {
    const std::string morning = HourFile("m.tvk", 200712, 11, 8);
    Import({morning});
    const int car = CarOfAddress("200712");
    ASSERT_NE(car, 0);
    ASSERT_EQ(ArchiveDay(car, 11), 360) << "the hour's records";
    const std::vector<std::string> archived = Archived(car);
    const Stored stored = ReadStored(car);

    Import({morning});
    EXPECT_EQ(Archived(car), archived);
    EXPECT_EQ(ReadStored(car), stored) << Diff(ReadStored(car), stored);
    EXPECT_EQ(DoubledMoments(car), 0);

    // A file that repeats the hour's second half and goes on within the archived day: the day is
    // a closed part of the car's history, so nothing of it is stored, live or archived.
    std::vector<Fixture::TvkRecord> records = TvkRecords({2024, 3, 11, 8, 30, 0}, 360, 10);
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].A1 = 160 - static_cast<int>((i + 180) / 60) + static_cast<int>(((i + 180) * 7919) % 5) - 2;
    Import({m_Folder.Write("l.tvk", Fixture::Tvk06File(200712, records))});
    EXPECT_EQ(Archived(car), archived);
    EXPECT_EQ(DoubledMoments(car), 0);
    const std::string live = "DeviceData_" + std::to_string(car % 10);
    EXPECT_EQ(Number("select count(*) from " + live + " where CarId = " + std::to_string(car) +
                     " and MeasureTime > (select max(MeasureTime) from ArcDeviceData where CarId = " +
                     std::to_string(car) + ")"),
              0)
        << "the half hour after the archived hour, on the archived day";
}

// Another car's tracker at the archived car's moments: the archive holds none of its points.
TEST_F(StoredDataWhole, AnotherCarsArchivedMomentsAreNotThisCarsPoints) {
    Import({HourFile("x.tvk", 200714, 11, 8)});
    const int archivedCar = CarOfAddress("200714");
    ASSERT_NE(archivedCar, 0);
    ASSERT_EQ(ArchiveDay(archivedCar, 11), 360);
    Import({HourFile("y.tvk", 200715, 11, 8)});
    const int car = CarOfAddress("200715");
    ASSERT_NE(car, 0);
    EXPECT_EQ(ReadStored(car).Points.size(), 360u);
    EXPECT_EQ(DoubledMoments(car), 0);
}

}  // namespace

namespace {

// Files of no data and files set aside, as the import's log tells them.
TEST_F(StoredDataWhole, FilesWithoutDataAndSetAsideAreToldApart) {
    CTempFolder folder;
    const Bytes header = Fixture::Header("TVK06_", 200713);
    Bytes cut(header.begin(), header.begin() + 14);
    Bytes cutToPrefix(header.begin(), header.begin() + 12);
    Bytes zeroLed = {0, 'T', 'V', 'K', '0', '6', '_', '1', '2', '3'};
    const struct {
        const char* Name;
        Bytes Block;
        const char* Logged;  // the line the import writes for it; empty: none of the two
        bool Loaded;
    } rows[] = {
        {"header only", header, "Файл без данных %s для устройства 200713", true},
        {"a header cut to 14 bytes", cut, "", false},
        {"a header cut to 12 bytes", cutToPrefix, "", false},
        {"a zero-led block", zeroLed, "Файл %s без заголовка (первый байт 0) отложен, данные не загружены", false},
        // 16 bytes of these types: the header and its filler, or the header and one date
        // record, give no point.
        {"a bare QDR02 header", Fixture::Header("QDR02_", 200713), "Файл без данных %s для устройства 200713", true},
        {"a bare TVK01 header", Fixture::Header("TVK01_", 200713), "Файл без данных %s для устройства 200713", true},
        {"a bare TVK05 header", Fixture::Header("TVK05_", 200713), "Файл без данных %s для устройства 200713", true},
        {"a QDR02 header and a lone date record",
         Fixture::Concat({Fixture::Header("QDR02_", 200713, false), Fixture::QdrDate({2024, 3, 15, 10, 0, 0}, 1, true, true)}),
         "Файл без данных %s для устройства 200713", true},
        {"a TVK01 header and a lone date record",
         Fixture::Concat({Fixture::Header("TVK01_", 200713, false), Fixture::Tvk01Date({2024, 3, 15, 10, 0, 0}, 1, true)}),
         "Файл без данных %s для устройства 200713", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string path = folder.Write(std::string("f") + std::to_string(&row - rows) + ".tvk", row.Block);
        const ::Test::CLogLines log;
        CInputDataAlg alg(false);
        CRecorder rec;
        bool read = false;
        try {
            read = alg.ReadFromFile(path, &rec, nullptr, nullptr, false);
        } catch (const std::exception&) {
            read = false;
        }
        EXPECT_EQ(read && alg.LoadedFiles().size() == 1, row.Loaded) << log.Text();
        char line[512];
        std::snprintf(line, sizeof line, row.Logged, path.c_str());
        if (*row.Logged) {
            EXPECT_EQ(log.Count(line), 1u) << log.Text();
        }
        // A file without data is never set aside.
        if (row.Loaded) {
            EXPECT_TRUE(alg.RejectedFiles().empty()) << log.Text();
            EXPECT_EQ(log.Text().find("RejectBarrenBlocks"), std::string::npos) << log.Text();
        }
        // Nothing set aside is logged as a file without data.
        if (!row.Loaded) {
            EXPECT_EQ(log.Text().find("Файл без данных " + path + "\n"), std::string::npos) << log.Text();
        }
    }
}

}  // namespace
