// Days moved to the archive are a closed part of a car's history: files imported again, files
// overlapping the archived days, a time-scheme change with a recalculation leave the live and
// the archive tables as they were, and detection does not reach across the archived stretch.
#include "ImportFixture.h"
#include "calccore/algorithms/ArchivedStretches.h"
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
#include "tests/support/LogLines.h"
#include "tests/support/SqlHelpers.h"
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
// The fewest days that show the faults: a live day, two archived ones and a live day, the live
// points 10 s from the archived ones at each seam.
constexpr int kDays = 4;
constexpr int kArcFirst = 2, kArcLast = 3;  // days of November 2024 moved to the archive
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
std::vector<Found> Detected(int car, double from, double to, bool archive = false) {
    Device::CDataSession raw(from, to, car, 0);
    if (archive) raw.SetPeriodPoints(Device::EPeriodPoints::Archived);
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

struct ImportAgainRow {
    const char* Name;
    std::vector<std::string> Files;
    std::vector<int> ClosedMoments;  // each file's records that fall into the archived days
};

class ArchivedDaysClosed : public CImportDbTest {
protected:
    void SetUp() override {
        CImportDbTest::SetUp();
        // A database of each test's own: the suite's one would hand a test the archive and the
        // time scheme the one before it left.
        m_Own = std::make_unique<::Test::CTestDatabase>();
        // The days' ordinary consumption, more than a day's fill-up, lowers the level over the
        // days: across archived days the level falls as a drain would.
        m_Records = FieldDays(Day(1), kDays, kStartLitres);
        for (int d = 1; d <= kDays; ++d) m_Files.push_back(Write("day" + std::to_string(d) + ".tvk", Day(d), Day(d + 1)));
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
        return Write(name, kDevice, m_Records, from, to, corrected);
    }
    std::string Write(const std::string& name, int device, const std::vector<Fixture::TvkRecord>& records,
                      double from, double to, int corrected = 0) {
        return WriteRecords(m_Folder, name, device, records, from, to, corrected);
    }
    // The files in one batch, as the queue gives a tracker's files that wait together.
    static void Import(const std::vector<std::string>& files) {
        CInputDataAlg alg(false);
        CRecorder rec;
        for (std::size_t i = 0; i < files.size(); ++i)
            ASSERT_TRUE(alg.ReadFromFile(files[i], &rec, nullptr, nullptr, i + 1 < files.size())) << files[i];
    }
    // Each row's files imported again leave the tables as they were, and each file tells how
    // many of its moments it did not store.
    void ImportAgain(const std::vector<ImportAgainRow>& rows);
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

// Each file tells how many of its moments it did not store, in its own line.
std::vector<int> Told(const ::Test::CLogLines& log, const std::vector<std::string>& files) {
    const std::string text = log.Text();
    std::vector<int> told;
    for (const std::string& f : files) {
        const std::string lead = "Файл " + f + ": ";
        const auto at = text.find(lead);
        told.push_back(at == std::string::npos ? 0 : std::atoi(text.c_str() + at + lead.size()));
    }
    return told;
}

void ArchivedDaysClosed::ImportAgain(const std::vector<ImportAgainRow>& rows) {
    const Tables before = Read(m_Car);
    for (const ImportAgainRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const ::Test::CLogLines log;
        Import(row.Files);
        const Tables after = Read(m_Car);
        EXPECT_TRUE(after == before) << Diff(after, before);
        EXPECT_EQ(Told(log, row.Files), row.ClosedMoments) << log.Text().substr(0, 3000);
    }
}

TEST_F(ArchivedDaysClosed, WholeDaysImportedAgainLeaveTheLiveAndTheArchiveTablesAsTheyWere) {
    ASSERT_GE(ArchiveDays(kArcFirst, kArcLast), (kArcLast - kArcFirst + 1) * 8640);
    ImportAgain({
        {"the car's files again", m_Files, {0, 8640, 8640, 0}},
        {"files across both seams",
         {Write("a.tvk", Day(1) + 0.5, Day(kArcFirst) + 0.5), Write("b.tvk", Day(kArcFirst) + 0.5, Day(kDays) + 0.5)},
         {4320, 12960}},
    });
}

TEST_F(ArchivedDaysClosed, PartsImportedAgainLeaveTheLiveAndTheArchiveTablesAsTheyWere) {
    ASSERT_GE(ArchiveDays(kArcFirst, kArcLast), (kArcLast - kArcFirst + 1) * 8640);
    const double seamIn = Day(kArcFirst), seamOut = Day(kArcLast + 1), minute = 60.0 / 86400;
    ImportAgain({
        {"a file of archived moments alone", {Write("c.tvk", seamIn + 0.25, seamIn + 1.75)}, {12960}},
        // Every moment the file holds is stored already, with other values: the archive keeps
        // its own, and the log tells what was not taken.
        {"a file of corrected values for archived moments", {Write("f.tvk", seamIn + 1, seamOut, 40)}, {8640}},
        {"files of the seams' last and first minutes",
         {Write("d.tvk", seamIn - minute, seamIn + minute), Write("e.tvk", seamOut - minute, seamOut + minute)},
         {6, 6}},
        // The live days alone: their neighbours across the seam are the archive's points.
        {"the live day after the archived ones alone", {Write("g.tvk", seamOut, seamOut + 1)}, {0}},
        {"the live day before the archived ones alone", {Write("h.tvk", seamIn - 1, seamIn)}, {0}},
    });
}

// A live day beside the archived ones, written anew (its series removed, its file imported
// again), comes out as it did when its neighbours were live: the archive's points beside the
// seam are its neighbours, before and after.
TEST_F(ArchivedDaysClosed, ALiveDayWrittenAgainBesideTheArchiveComesOutAsBesideLiveDays) {
    const std::string c = std::to_string(m_Car);
    const auto within = [](int d) {
        return " between '" + Text(Day(d)) + "' and '" + Text(Day(d + 1) - 1.0 / 86400) + "'";
    };
    const auto day = [&](int d) {
        Tables t;
        t.Series = Rows("select DeviceId, CarId, FirstDate, LastDate, ArcTime from DataSessions where CarId = " + c +
                        " and FirstDate" + within(d) + " order by FirstDate");
        t.Live = Rows("select * from DeviceData_" + std::to_string(m_Car % 10) + " where CarId = " + c +
                          " and MeasureTime" + within(d) + " order by MeasureTime",
                      {0, 2, 4});
        t.Events = Rows("select * from CarEvents where CarId = " + c + " and EventDate" + within(d) +
                            " order by EventDate, EventType",
                        {0, 4});
        return t;
    };
    const auto writeAgain = [&](int d) {
        ::Test::Exec("delete from DataSessions where CarId = " + c + " and ArcTime is null and FirstDate" + within(d));
        EXPECT_TRUE(day(d).Live.empty());
        Import({m_Files[d - 1]});
        return day(d);
    };
    const int after = kArcLast + 1, before = kArcFirst - 1;
    const Tables besideLive[] = {writeAgain(after), writeAgain(before)};
    ASSERT_FALSE(besideLive[0].Live.empty());
    ASSERT_GT(ArchiveDays(kArcFirst, kArcLast), 0);
    const Tables besideArchive[] = {writeAgain(after), writeAgain(before)};
    EXPECT_TRUE(besideArchive[0] == besideLive[0]) << "the day after:\n" << Diff(besideArchive[0], besideLive[0]);
    EXPECT_TRUE(besideArchive[1] == besideLive[1]) << "the day before:\n" << Diff(besideArchive[1], besideLive[1]);
}

// The stretch closed to imports, read as the import reads it, for each kind of time scheme:
// the archived moments inside, the live moments beside each seam outside.
TEST_F(ArchivedDaysClosed, TheClosedStretchHoldsTheArchivedMomentsAndNoLiveOne) {
    ASSERT_GT(ArchiveDays(kArcFirst, kArcLast), 0);
    const double second = 1.0 / 86400, hour = 3600 * second;
    const double firstArchived = Day(kArcFirst), lastArchived = Day(kArcLast + 1) - 10 * second;
    const struct {
        const char* Name;
        std::vector<double> Starts;  // the shifts' starts (hours); none: one period of all time
        bool Scheme;
    } rows[] = {
        {"no scheme", {}, false},
        {"a scheme without shifts: a period wider than a day", {}, true},
        {"one shift a day, across midnight", {8}, true},
        {"two shifts, the night one across midnight", {8, 20}, true},
        {"a shift that begins at midnight", {0, 12}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::vector<System::TDateTime> starts;
        for (double h : row.Starts) starts.push_back(Helper::EncodeTime(static_cast<int>(h), 0, 0, 0));
        TimeScheme::CTimeScheme(m_Car).SaveScheme(starts);
        TimeScheme::CTimeScheme scheme(m_Car);
        const Alg::CArchivedStretches closed = Alg::CArchivedStretches::Load(m_Car, row.Scheme ? &scheme : nullptr);
        ASSERT_EQ(closed.Stretches().size(), 1u);
        const struct {
            const char* What;
            double At;
            bool Closed;
        } moments[] = {
            {"the last live moment before", firstArchived - 10 * second, false},
            {"the first archived moment", firstArchived, true},
            {"an archived moment at noon", firstArchived + 12 * hour, true},
            {"the last archived moment", lastArchived, true},
            {"the first live moment after", lastArchived + 10 * second, false},
            {"a live moment an hour after", lastArchived + hour, false},
        };
        for (const auto& m : moments) EXPECT_EQ(closed.Contains(m.At), m.Closed) << m.What << " " << Text(m.At);
    }
}

// A new time scheme and a recalculation of the whole period cut the live days again and touch
// neither the archive nor any live point's values; a shift inside the stretch gets no series.
TEST_F(ArchivedDaysClosed, ARecalculationWithANewSchemeLeavesTheArchiveAndThePoints) {
    ASSERT_GE(ArchiveDays(kArcFirst, kArcLast), (kArcLast - kArcFirst + 1) * 8640);
    const Tables before = Read(m_Car);
    const std::string c = std::to_string(m_Car);
    const std::string inside =
        " between '" + Text(Day(kArcFirst)) + "' and '" + Text(Day(kArcLast + 1) - 1.0 / 86400) + "'";
    // The points keep every value but the series they belong to.
    const auto points = [&] {
        return Rows("select IDs, CarId, MeasureTime, TimePeriod, Path, RawPath, GasLevel, RawLevel1, Latitude, "
                    "Longitude, Engine from DeviceData_" + std::to_string(m_Car % 10) + " where CarId = " + c +
                    " order by MeasureTime, IDs");
    };
    const std::vector<std::string> live = points();
    const struct {
        const char* Name;
        std::vector<int> Starts;  // the shifts' starts, hours
    } rows[] = {
        {"two shifts, the night one across each seam", {8, 20}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::vector<System::TDateTime> starts;
        for (int h : row.Starts) starts.push_back(Helper::EncodeTime(h, 0, 0, 0));
        TimeScheme::CTimeScheme(m_Car).SaveScheme(starts);
        CInputDataAlg alg(false);
        CRecorder rec;
        alg.ReImportFromDB(m_Car, Day(1) - 1, Day(kDays + 1), &rec);
        ASSERT_EQ(rec.Steps.back().Name, "Завершение работы");
        const Tables recut = Read(m_Car);
        EXPECT_EQ(recut.Archive, before.Archive);
        EXPECT_EQ(points(), live);
        // Nothing of the car's live history lies inside the archived stretch.
        EXPECT_EQ(Number("select count(*) from DataSessions where CarId = " + c +
                         " and ArcTime is null and (FirstDate" + inside + " or LastDate" + inside + ")"),
                  0)
            << Describe(ReadStored(m_Car));
        EXPECT_EQ(Number("select count(*) from CarEvents e join DataSessions s on s.IDs = e.SessionId where e.CarId = " +
                         c + " and s.ArcTime is null and e.EventDate" + inside),
                  0);
        // Importing the files once more changes nothing of what the recalculation left.
        Import(m_Files);
        const Tables again = Read(m_Car);
        EXPECT_TRUE(again == recut) << Diff(again, recut);
    }
}

// A tracker whose identifier is of no day-folder family gets its switch-offs from the
// recalculation. Its clock writes at :x9, so the switch-off after its last live moment before
// the archive falls one second later, on the archived shift's first moment: it is closed, and
// the shift it alone would fill gets no series. The one after the last moment of all is stored.
TEST_F(ArchivedDaysClosed, ASwitchOffTheRecalculationMakesInsideTheArchivedShiftGetsNoSeries) {
    constexpr int kOldFamily = 400101;
    const double second = 1.0 / 86400;
    std::vector<Fixture::TvkRecord> late = m_Records;
    for (Fixture::TvkRecord& r : late) SetLocalTime(r, LocalTime(r) + 9 * second);
    std::vector<std::string> files;
    for (int d = 1; d <= kDays; ++d)
        files.push_back(Write("old" + std::to_string(d) + ".tvk", kOldFamily, late, Day(d), Day(d + 1)));
    Import(files);
    const int car = CarOfAddress(std::to_string(kOldFamily));
    ASSERT_NE(car, 0);
    ASSERT_GE(Archive(car, Day(kArcFirst), Day(kArcLast + 1), kArcLast - kArcFirst + 1),
              (kArcLast - kArcFirst + 1) * 8640);
    const std::vector<std::string> archive = Read(car).Archive;
    const std::string c = std::to_string(car);
    const std::string inside =
        " between '" + Text(Day(kArcFirst)) + "' and '" + Text(Day(kArcLast + 1) - second) + "'";
    const std::string dayBefore = "2024-11-01 00:00:09.000;2024-11-01 23:59:59.000;",
                      dayAfter = "2024-11-04 00:00:00.000;2024-11-04 23:59:59.000;";
    const struct {
        const char* Name;
        double From, To;
        std::vector<std::string> Live;  // the live series after it, first and last moments
    } rows[] = {
        {"the live day before the archived ones", Day(1) - 1, Day(kArcFirst), {dayBefore, dayAfter}},
        {"the whole period", Day(1) - 1, Day(kDays + 1),
         {dayBefore, dayAfter, "2024-11-05 00:00:00.000;2024-11-05 00:00:00.000;"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        CInputDataAlg alg(false);
        CRecorder rec;
        alg.ReImportFromDB(car, row.From, row.To, &rec);
        ASSERT_EQ(rec.Steps.back().Name, "Завершение работы");
        EXPECT_EQ(Read(car).Archive, archive);
        EXPECT_EQ(Rows("select FirstDate, LastDate from DataSessions where CarId = " + c +
                       " and ArcTime is null order by FirstDate"),
                  row.Live);
        EXPECT_EQ(Number("select count(*) from CarEvents e join DataSessions s on s.IDs = e.SessionId where e.CarId = " +
                         c + " and s.ArcTime is null and e.EventDate" + inside),
                  0);
        EXPECT_EQ(Number("select count(*) from DeviceData_" + std::to_string(car % 10) + " where CarId = " + c +
                         " and MeasureTime" + inside),
                  0);
    }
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

// Fill-ups and drains of a period are found over its archived days as over live ones: the list
// over the whole period and over an archived day alone is the one found while all was live.
TEST_F(ArchivedDaysClosed, FillUpsAndDrainsOverArchivedDaysAreThoseFoundWhileTheyWereLive) {
    const double from = Day(1), to = Day(kDays + 1) - 1.0 / 86400;
    const std::vector<Found> before = Detected(m_Car, from, to);
    ASSERT_FALSE(before.empty());
    const double dayFrom = Day(kArcFirst) + 1.0 / 86400, dayTo = Day(kArcFirst + 1) - 1.0 / 86400;
    const std::vector<Found> archivedDay = Detected(m_Car, dayFrom, dayTo);
    ASSERT_FALSE(archivedDay.empty());
    ASSERT_GT(ArchiveDays(kArcFirst, kArcLast), 0);
    EXPECT_EQ(Detected(m_Car, dayFrom, dayTo, true), archivedDay) << Describe(archivedDay);
    EXPECT_EQ(Detected(m_Car, dayFrom, dayTo), archivedDay) << Describe(archivedDay);
    const std::vector<Found> after = Detected(m_Car, from, to);
    EXPECT_EQ(after, before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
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
        int Loaded, Partly, ClosedOut, Told;  // Told: the files with moments in the archived days
    } rows[] = {
        // The files lie a quarter of a day or more off the seams: the tracker's clock and the
        // zone the days are cut in may put a seam some hours from midnight.
        {"files of live days around files of archived moments alone",
         {Write("g1.tvk", Day(1) + 0.25, Day(1) + 0.75), Write("c1.tvk", Day(kArcFirst) + 0.25, Day(kArcFirst) + 0.75),
          Write("c2.tvk", Day(kArcFirst) + 0.8, Day(kArcLast) + 0.5), Write("h1.tvk", Day(kDays) + 0.25, Day(kDays) + 0.75)},
         2, 0, 2, 2},
        {"a file wholly inside the archived days between files across the seams",
         {Write("a.tvk", Day(1) + 0.5, Day(kArcFirst) + 0.5), Write("c.tvk", Day(kArcFirst) + 0.75, Day(kArcLast) + 0.5),
          Write("b.tvk", Day(kArcLast) + 0.75, Day(kDays) + 0.5)},
         0, 2, 1, 3},
        {"files of live days alone",
         {Write("g.tvk", Day(1) + 0.25, Day(1) + 0.75), Write("h.tvk", Day(kDays) + 0.25, Day(kDays) + 0.75)}, 2, 0, 0,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const ::Test::CLogLines log;
        ImportBatch(row.Files);
        std::string line = "Пакетная загрузка данных завершена успешно. Полностью загружено " +
                           std::to_string(row.Loaded) + " файлов. В буфере 0 файлов";
        if (row.Partly > 0)
            line += ". Частично загружено " + std::to_string(row.Partly) +
                    " файлов: часть их точек приходится на архивные дни";
        if (row.ClosedOut > 0)
            line += ". Не загружено " + std::to_string(row.ClosedOut) + " файлов: все их точки приходятся на архивные дни";
        if (row.Partly + row.ClosedOut > 0)
            line += "; чтобы загрузить их, перенесите эти дни из архива и загрузите файлы снова";
        EXPECT_EQ(log.Count(line), 1u) << log.Text();
        EXPECT_EQ(log.Count("Не загружено"), row.ClosedOut > 0 ? 1u : 0u);
        EXPECT_EQ(log.Count("Частично загружено"), row.Partly > 0 ? 1u : 0u);
        EXPECT_EQ(log.Count("не загружены, архив не изменён. " + hint), static_cast<size_t>(row.Told))
            << log.Text();
    }
}

}  // namespace
