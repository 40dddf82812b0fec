// Days moved to the archive are a closed part of a car's history: files imported again, files
// overlapping the archived days, a time-scheme change with a recalculation leave the live and
// the archive tables as they were, and detection does not reach across the archived stretch.
#include "ImportFixture.h"
#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/LeadingDetectAlg.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/ibx/IBSQL.h"
#include "tests/mainwindow/FieldDayTracker.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>

using namespace ImportTest;
using Alg::CInputDataAlg;

namespace {

constexpr int kDevice = 100101;
constexpr int kDays = 7;
constexpr int kArcFirst = 3, kArcLast = 5;  // days of November 2024 moved to the archive
constexpr int kStartLitres = 400;            // in the tank at the first midnight

// Every column of every row but the skipped ones, NULL told apart from a value.
std::vector<std::string> Rows(const std::string& sql, const std::set<int>& skip = {}) {
    std::vector<std::string> rows;
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->ReadTransaction();
    TIBSQL q(t->IBTransaction());
    q.SetSQL(sql);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i)
            if (!skip.count(i)) row += (q.Fields(i).IsNull() ? std::string("null") : q.Fields(i).AsString()) + ";";
        rows.push_back(row);
    }
    q.Close();
    t->Commit();
    return rows;
}

struct Tables {
    std::vector<std::string> Series, Live, Archive, Events;
    bool operator==(const Tables&) const = default;
};

// What the car holds. A row the import made again at the same place with the same values (a
// seam's gap point after a re-read) counts as the same row: the live tables are compared
// without row ids and receive times, the archive as it is stored.
Tables Read(int car) {
    const std::string c = std::to_string(car);
    return {Rows("select * from DataSessions where CarId = " + c + " order by FirstDate, IDs", {5, 6}),
            Rows("select * from DeviceData_" + std::to_string(car % 10) + " where CarId = " + c +
                     " order by MeasureTime, IDs",
                 {0, 4}),
            Rows("select * from ArcDeviceData where CarId = " + c + " order by MeasureTime, IDs"),
            Rows("select * from CarEvents where CarId = " + c + " order by EventDate, EventType, IDs", {0})};
}

// The rows one list has and the other lacks, for a failure message.
std::string Lacks(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
    std::multiset<std::string> a(got.begin(), got.end()), b(expected.begin(), expected.end());
    std::vector<std::string> plus, minus;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(plus));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(minus));
    std::string out;
    for (std::size_t i = 0; i < plus.size() && i < 12; ++i) out += "  + " + plus[i] + "\n";
    for (std::size_t i = 0; i < minus.size() && i < 12; ++i) out += "  - " + minus[i] + "\n";
    return out + "  (" + std::to_string(plus.size()) + " more, " + std::to_string(minus.size()) + " fewer)\n";
}

std::string Diff(const Tables& got, const Tables& expected) {
    return "series:\n" + Lacks(got.Series, expected.Series) + "live:\n" + Lacks(got.Live, expected.Live) +
           "archive:\n" + Lacks(got.Archive, expected.Archive) + "events:\n" + Lacks(got.Events, expected.Events);
}

double Day(int d) {
    return At(2024, 11, d).Val;
}

struct Found {
    std::string Kind, From, To;
    double Volume;
    bool operator==(const Found&) const = default;
};

// The fill-ups and drains the fuel view lists for the car over the period.
std::vector<Found> Detected(int car, double from, double to) {
    Device::CDataSession raw(from, to, car, 0);
    Device::CFilteredDataSession filtered(&raw);
    std::vector<Found> found;
    Alg::CLeadingDetectAlg leadings;
    for (const Alg::CLeadingInfo& e : leadings.Detect(&raw, &filtered))
        found.push_back({"fill", Text(e.FromTime), Text(e.ToTime), e.Volume});
    Alg::CDischargeDetectAlg drains;
    for (const Alg::CLeadingInfo& e : drains.Detect(&raw, &filtered))
        found.push_back({"drain", Text(e.FromTime), Text(e.ToTime), e.Volume});
    return found;
}

std::string Describe(const std::vector<Found>& list) {
    std::string out;
    for (const Found& f : list) out += f.Kind + " " + f.From + " - " + f.To + " " + std::to_string(f.Volume) + "\n";
    return out;
}

class ArchivedDaysClosed : public CImportDbTest {
protected:
    void SetUp() override {
        CImportDbTest::SetUp();
        // A database of each test's own: the suite's one would hand a test the archive and the
        // time scheme the one before it left.
        m_Own = std::make_unique<::Test::CTestDatabase>();
        // The tank holds from one day to the next what it held at the end of the day before, so
        // the days' ordinary consumption, more than a day's fill-up, lowers the level over
        // the days: across archived days the level falls as a drain would.
        int shift = kStartLitres * 4 - MainTest::FieldDayRecords(Day(1)).front().A1;
        for (int d = 1; d <= kDays; ++d) {
            std::vector<Fixture::TvkRecord> day = MainTest::FieldDayRecords(Day(d));
            if (d > 1) shift = m_Records.back().A1 - day.front().A1;
            for (Fixture::TvkRecord& r : day) r.A1 += shift;
            m_Records.insert(m_Records.end(), day.begin(), day.end());
            m_Files.push_back(Write("day" + std::to_string(d) + ".tvk", Day(d), Day(d + 1)));
        }
        Import(m_Files);
        m_Car = CarOfAddress(std::to_string(kDevice));
        ASSERT_NE(m_Car, 0);
    }
    void TearDown() override {
        m_Own.reset();
        Database().SetUpPool();
        CImportDbTest::TearDown();
    }
    // A file of the tracker's records from..to (the records the days hold there).
    // With a level shifted by `corrected`: new values for the moments a file held before.
    std::string Write(const std::string& name, double from, double to, int corrected = 0) {
        std::vector<Fixture::TvkRecord> part;
        for (const Fixture::TvkRecord& r : m_Records) {
            const double t = At(r.Time.Year, r.Time.Month, r.Time.Day, r.Time.Hour, r.Time.Minute, r.Time.Second).Val;
            if (t >= from - 1e-7 && t < to - 1e-7) part.push_back(r);
        }
        for (Fixture::TvkRecord& r : part) r.A1 += corrected;
        return m_Folder.Write(name, Fixture::Tvk06File(kDevice, part));
    }
    static void Import(const std::vector<std::string>& files) {
        CInputDataAlg alg(false);
        CRecorder rec;
        for (const std::string& f : files) ASSERT_TRUE(alg.ReadFromFile(f, &rec, nullptr, nullptr, false)) << f;
    }
    // The archive dialog's move of every series that begins within the days.
    int ArchiveDays(int first, int last) { return Archive(m_Car, Day(first), Day(last + 1), last - first + 1); }
    int Archive(int car, double from, double to, int days) {
        Device::CDataSessionsRef sessions(car, 0, from, to - 1.0 / 86400);
        sessions.Refresh();
        EXPECT_GE(sessions.Count(), days) << Describe(ReadStored(car));
        int moved = 0;
        for (auto it = sessions.Begin(); it != sessions.End(); ++it) {
            Device::CDataSession series(*it);
            moved += series.MoveToArc();
        }
        return moved;
    }

    std::unique_ptr<::Test::CTestDatabase> m_Own;
    CTempFolder m_Folder;
    std::vector<Fixture::TvkRecord> m_Records;
    std::vector<std::string> m_Files;
    int m_Car = 0;
};

TEST_F(ArchivedDaysClosed, ImportsAgainLeaveTheLiveAndTheArchiveTablesAsTheyWere) {
    ASSERT_GE(ArchiveDays(kArcFirst, kArcLast), (kArcLast - kArcFirst + 1) * 8640);
    const Tables before = Read(m_Car);

    const struct {
        const char* Name;
        std::vector<std::string> Files;
        int ClosedMoments;  // the records of the files that fall into the archived days
    } rows[] = {
        {"the car's files again", m_Files, 3 * 8640},
        {"files across both seams",
         {Write("a.tvk", Day(2) + 0.5, Day(4) + 0.5), Write("b.tvk", Day(4) + 0.5, Day(7) + 0.5)},
         3 * 8640},
        {"a file of archived moments alone", {Write("c.tvk", Day(3) + 0.25, Day(4) + 0.75)}, 12960},
        // Every moment the file holds is stored already, with other values: the archive keeps
        // its own, and the log tells what was not taken.
        {"a file of corrected values for archived moments", {Write("f.tvk", Day(4), Day(5), 40)}, 8640},
        {"files of the seams' last and first minutes",
         {Write("d.tvk", Day(3) - 60.0 / 86400, Day(3) + 60.0 / 86400),
          Write("e.tvk", Day(6) - 60.0 / 86400, Day(6) + 60.0 / 86400)},
         12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const ::Test::CLogLines log;
        Import(row.Files);
        const Tables after = Read(m_Car);
        EXPECT_TRUE(after == before) << Diff(after, before);
        // Each file tells how many of its moments it did not store.
        int told = 0;
        for (const std::string& f : row.Files) {
            const std::string text = log.Text();
            const std::string lead = "Файл " + f + ": ";
            const auto at = text.find(lead);
            if (at != std::string::npos) told += std::atoi(text.c_str() + at + lead.size());
        }
        EXPECT_EQ(told, row.ClosedMoments) << log.Text().substr(0, 3000);
    }

    // A new time scheme and a recalculation of the whole period cut the live days again and
    // touch neither the archive nor any live point's values.
    {
        TimeScheme::CTimeScheme scheme(m_Car);
        TimeScheme::CTimeItem morning(Helper::EncodeTime(8, 0, 0, 0), -1);
        TimeScheme::CTimeItem evening(Helper::EncodeTime(20, 0, 0, 0), -1);
        scheme.InsertItem(morning);
        scheme.InsertItem(evening);
    }
    CInputDataAlg alg(false);
    CRecorder rec;
    alg.ReImportFromDB(m_Car, Day(1) - 1, Day(kDays + 1), &rec);
    ASSERT_EQ(rec.Steps.back().Name, "Завершение работы");
    const Tables recut = Read(m_Car);
    EXPECT_EQ(recut.Archive, before.Archive);
    // The points keep every value but the series they belong to.
    const auto withoutSeries = [this](const std::string& table) {
        return Rows("select IDs, CarId, MeasureTime, TimePeriod, Path, RawPath, GasLevel, RawLevel1, Latitude, "
                    "Longitude, Engine from " + table + " where CarId = " + std::to_string(m_Car) +
                    " order by MeasureTime, IDs");
    };
    const std::vector<std::string> live = withoutSeries("DeviceData_" + std::to_string(m_Car % 10));
    EXPECT_EQ(live.size(), before.Live.size());
    // Nothing of the car's live history lies inside the archived stretch.
    const std::string c = std::to_string(m_Car);
    const std::string inside = " between '2024-11-03 00:00:00' and '2024-11-05 23:59:59.999'";
    EXPECT_EQ(Number("select count(*) from DataSessions where CarId = " + c +
                     " and ArcTime is null and (FirstDate" + inside + " or LastDate" + inside + ")"),
              0);
    EXPECT_EQ(Number("select count(*) from CarEvents e join DataSessions s on s.IDs = e.SessionId where e.CarId = " +
                     c + " and s.ArcTime is null and e.EventDate" + inside),
              0);
    // Importing the files once more changes nothing of what the recalculation left.
    Import(m_Files);
    const Tables again = Read(m_Car);
    EXPECT_TRUE(again == recut) << Diff(again, recut);
}

// A file of another type, one file to a batch: its moments are counted as it is read. All of
// them are stored already, in the archive, with other values. (The type's dates count years
// from 2005 in three bits: 2008.)
TEST_F(ArchivedDaysClosed, AFileOfCorrectedValuesForArchivedMomentsIsToldInTheLog) {
    constexpr int kQdr = 100102;
    const auto levels = [](int shift) {
        std::vector<int> v;
        for (int i = 0; i < 90; ++i) v.push_back(120 + shift + (i * 7) % 5);
        return v;
    };
    for (int d = 1; d <= 3; ++d)
        Import({m_Folder.Write("q" + std::to_string(d) + ".qdr", QdrFile(kQdr, At(2008, 11, d, 10, 0, 0), levels(0)))});
    const int car = CarOfAddress(std::to_string(kQdr));
    ASSERT_NE(car, 0);
    const int archived = Archive(car, At(2008, 11, 2).Val, At(2008, 11, 3).Val, 1);
    ASSERT_GT(archived, 0);
    const Tables before = Read(car);
    const ::Test::CLogLines log;
    const std::string file = m_Folder.Write("q2again.qdr", QdrFile(kQdr, At(2008, 11, 2, 10, 0, 0), levels(9)));
    Import({file});
    const Tables after = Read(car);
    EXPECT_TRUE(after == before) << Diff(after, before);
    char line[512];
    std::snprintf(line, sizeof line, "Файл %s: %d точек данных приходятся на архивные дни и не загружены, архив не изменён",
                  file.c_str(), static_cast<int>(levels(9).size()));
    EXPECT_EQ(log.Count(line), 1u) << log.Text();
}

TEST_F(ArchivedDaysClosed, NoFillUpOrDrainSpansTheArchivedStretch) {
    const double from = Day(1), to = Day(kDays + 1) - 1.0 / 86400;
    const std::vector<Found> before = Detected(m_Car, from, to);
    ASSERT_FALSE(before.empty());
    ASSERT_GT(ArchiveDays(kArcFirst, kArcLast), 0);
    const std::string closedFrom = Text(Day(kArcFirst)), closedTo = Text(Day(kArcLast + 1));
    std::vector<Found> outside;
    for (const Found& f : before)
        if (f.To < closedFrom || f.From >= closedTo) outside.push_back(f);
    const std::vector<Found> after = Detected(m_Car, from, to);
    EXPECT_EQ(after, outside) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
}

}  // namespace

namespace {

// The operator's import of a batch after days were moved to the archive: the closing line counts
// the files that stored nothing because every moment of theirs fell into the archived days apart
// from the files loaded, and each such file's line says how to bring its moments in.
class OperatorMeets : public ArchivedDaysClosed {
protected:
    // One batch, as the import dialog hands over the files of a folder.
    static void ImportBatch(const std::vector<std::string>& files) {
        CInputDataAlg alg(false);
        CRecorder rec;
        for (std::size_t i = 0; i < files.size(); ++i)
            ASSERT_TRUE(alg.ReadFromFile(files[i], &rec, nullptr, nullptr, i + 1 < files.size())) << files[i];
    }
};

TEST_F(OperatorMeets, TheImportsClosingLineCountsTheFilesClosedOutApartFromThoseLoaded) {
    ASSERT_GT(ArchiveDays(kArcFirst, kArcLast), 0);
    const std::string hint = "Чтобы загрузить их, перенесите эти дни из архива и загрузите файл снова";
    const struct {
        const char* Name;
        std::vector<std::string> Files;
        int Loaded, ClosedOut, Told;  // Told: the files with moments in the archived days
    } rows[] = {
        // The files lie a quarter of a day or more off the seams: the tracker's clock and the
        // zone the days are cut in may put a seam some hours from midnight.
        {"files of live days around files of archived moments alone",
         {Write("g1.tvk", Day(1), Day(2)), Write("c1.tvk", Day(3) + 0.25, Day(3) + 0.75),
          Write("c2.tvk", Day(4) + 0.25, Day(5) + 0.5), Write("h1.tvk", Day(6) + 0.5, Day(7))},
         2, 2, 2},
        {"a file wholly inside the archived days between files across the seams",
         {Write("a.tvk", Day(2) + 0.5, Day(3) + 0.5), Write("c.tvk", Day(3) + 0.25, Day(4) + 0.75),
          Write("b.tvk", Day(5) + 0.5, Day(7) + 0.5)},
         2, 1, 3},
        {"files of live days alone", {Write("g.tvk", Day(1), Day(2)), Write("h.tvk", Day(6), Day(7))}, 2, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const ::Test::CLogLines log;
        ImportBatch(row.Files);
        char line[512];
        std::snprintf(line, sizeof line,
                      "Пакетная загрузка данных завершена успешно. Полностью загружено %d файлов. В буфере 0 файлов",
                      row.Loaded);
        EXPECT_EQ(log.Count(line), 1u) << log.Text();
        std::snprintf(line, sizeof line,
                      "Не загружено %d файлов: все их точки приходятся на архивные дни; чтобы загрузить их, перенесите "
                      "эти дни из архива и загрузите файлы снова",
                      row.ClosedOut);
        EXPECT_EQ(log.Count(line), row.ClosedOut > 0 ? 1u : 0u) << log.Text();
        EXPECT_EQ(log.Count("Не загружено"), row.ClosedOut > 0 ? 1u : 0u);
        EXPECT_EQ(log.Count("не загружены, архив не изменён. " + hint), static_cast<size_t>(row.Told))
            << log.Text();
    }
}

}  // namespace
