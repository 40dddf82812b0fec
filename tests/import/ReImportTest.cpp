// Re-import of stored series: the same data again, a new cut after a change of shifts, and an
// abort that leaves everything as it was.
#include "ImportFixture.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/Torvel.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace ImportTest;
using Alg::CInputDataAlg;

namespace {

// The tests build device files, import them and work on the rows this leaves in the database.
// Several take a snapshot with ReadStored right after the first import and compare later states
// with it, so the snapshot must be read before the step under test.
class ReImport : public CImportDbTest {
protected:
    // Two evenings across midnight from QDR02 files; returns the car.
    int ImportNights(int device) {
        // One importer reads both files. Each file holds 121 points a minute apart, so the night
        // that starts at 23:00 on the 1st ends at 01:00 on the 2nd, and the night of the 3rd ends
        // on the 4th.
        CInputDataAlg alg(false);
        CRecorder rec;
        for (int day : {1, 3}) {
            std::vector<int> levels;
            for (int i = 0; i < 121; ++i) levels.push_back(60 + i % 7);
            // Device and day are both part of the name, so the second night does not overwrite the
            // first night's file.
            const std::string f = m_Folder.Write("n" + std::to_string(device) + "_" + std::to_string(day) + ".tvk",
                                                 QdrFile(device, At(2010, 9, day, 23, 0, 0), levels));
            EXPECT_TRUE(alg.ReadFromFile(f, &rec, nullptr, nullptr, false));
        }
        return CarOfAddress(std::to_string(device));
    }

    // The period from 1 to 10 September covers both nights of ImportNights; nights moved outside
    // it would not be re-imported. A caller passes its own recorder when it wants to count steps
    // or abort, otherwise a local one takes the steps.
    void Run(int car, CRecorder* rec = nullptr) {
        CRecorder local;
        CInputDataAlg alg(false);
        alg.ReImportFromDB(car, At(2010, 9, 1), At(2010, 9, 10), rec ? rec : &local);
    }

    // GoogleTest builds a new fixture object for each test, so file names need to be unique only
    // within one test.
    CTempFolder m_Folder;
};

TEST_F(ReImport, ReImportGivesTheSameStoredDataAgain) {
    const int car = ImportNights(501);
    const Stored imported = ReadStored(car);
    // Two nights, each cut at midnight, give 2 × 2 = 4 series.
    ASSERT_EQ(imported.Series.size(), 4u) << Describe(imported);
    const RowCounts before = CountRows();
    CRecorder rec;
    Run(car, &rec);
    EXPECT_EQ(ReadStored(car), imported) << Diff(ReadStored(car), imported);
    EXPECT_EQ(CountRows(), before);
    // One load step for each of the four stored series.
    EXPECT_EQ(rec.Count("Загрузка данных"), 4);
    EXPECT_EQ(rec.Steps.back().Name, "Завершение работы");
    // The second run starts from rows the first one wrote, so a change that only shows up when
    // re-imports are repeated is caught too.
    Run(car);
    EXPECT_EQ(ReadStored(car), imported) << Diff(ReadStored(car), imported);
}

TEST_F(ReImport, ANewShiftCutsTheSeriesAgain) {
    const int car = ImportNights(502);
    const Stored imported = ReadStored(car);
    TimeScheme::CTimeScheme scheme(car);
    // The new shift starts at 00:30, inside the hour after midnight that both nights have.
    TimeScheme::CTimeItem item(Helper::EncodeTime(0, 30, 0, 0), -1);
    scheme.InsertItem(item);
    Run(car);
    const Stored cut = ReadStored(car);
    // Each night now falls into three parts, 23:00 to 23:59, 00:00 to 00:29 and 00:30 to 01:00,
    // which makes 2 × 3 = 6 series. Indexes 1 and 2 below are the second and third parts of the
    // first night.
    ASSERT_EQ(cut.Series.size(), 6u) << Describe(cut);
    EXPECT_EQ(cut.Series[1].First, Text(At(2010, 9, 2, 0, 0, 0)));
    EXPECT_EQ(cut.Series[1].Last, Text(At(2010, 9, 2, 0, 29, 0)));
    EXPECT_EQ(cut.Series[2].First, Text(At(2010, 9, 2, 0, 30, 0)));
    // The cut may move points to other series but must not add or drop any. This has to stop the
    // test on failure, because the loop indexes both lists by the same i.
    ASSERT_EQ(cut.Points.size(), imported.Points.size());
    for (size_t i = 0; i < cut.Points.size(); ++i) {
        EXPECT_EQ(cut.Points[i].Time, imported.Points[i].Time);
        EXPECT_EQ(cut.Points[i].Level, imported.Points[i].Level);
        EXPECT_LE(cut.Points[i].SeriesFirst, cut.Points[i].Time);
    }
    // Every new shift starts with the state the car was in.
    EXPECT_EQ(std::count_if(cut.Events.begin(), cut.Events.end(), [](const EventRow& e) { return e.Artificial == 3; }),
              4);
}

TEST_F(ReImport, AnAbortLeavesTheDatabaseAsItWas) {
    const int car = ImportNights(503);
    const Stored imported = ReadStored(car);
    const RowCounts before = CountRows();
    // The abort comes at the first insert step, an early one and a late one. The rounds share one
    // car, so each also relies on the previous abort having left the rows intact.
    for (int at : {1, 3, 200}) {
        SCOPED_TRACE(at);
        CRecorder rec;
        int inserts = 0;
        // The counter grows only on insert steps, because && skips the increment for a step of
        // another name. The condition is true once, when the count equals `at`.
        rec.AbortWhen = [&](const CRecorder::Step& s) { return s.Name == "Вставка данных" && ++inserts == at; };
        Run(car, &rec);
        // Shows that the abort point was reached. Without it, a run with fewer insert steps would
        // finish normally and still pass the comparisons below.
        EXPECT_GE(inserts, at);
        EXPECT_EQ(ReadStored(car), imported) << Diff(ReadStored(car), imported);
        EXPECT_EQ(CountRows(), before);
    }
}

// A file sent again renews the receive time of each of its series, the next day's too, and the
// stored rows stay as they were; a file with points of the first day alone stamps that day's
// series alone.
TEST_F(ReImport, AFileSentAgainRenewsTheReceiveTimeOfItsSeries) {
    const auto file = [&](const char* name, const System::TDateTime& start, int minutes) {
        std::vector<int> levels;
        for (int i = 0; i < minutes; ++i) levels.push_back(60 + i % 7);
        return m_Folder.Write(name, QdrFile(505, start, levels));
    };
    const std::string night = file("night.tvk", At(2010, 9, 1, 23, 0, 0), 121);  // into the 2nd
    CRecorder rec;
    ASSERT_TRUE(CInputDataAlg(false).ReadFromFile(night, &rec, nullptr, nullptr, false));
    const int car = CarOfAddress("505");
    // Shared tail of both queries. Stamps are read in order of FirstDate, so index 0 is the series
    // of the 1st and index 1 that of the 2nd.
    const std::string series = "from DataSessions where CarId = " + std::to_string(car);
    ASSERT_EQ(Number("select count(*) " + series), 2);
    const auto stamps = [&] { return ::Test::Column("select RecvDate " + series + " order by FirstDate"); };
    // Sets a fixed past time first, so that a renewed stamp differs however quickly the imports
    // follow each other. The value is read back, so both sides of the comparison are text as the
    // database returns it.
    const auto makeOld = [&] {
        Exec("update DataSessions set RecvDate = '2010-09-03 07:00:00' where CarId = " + std::to_string(car));
        return stamps();
    };
    const Stored imported = ReadStored(car);
    const RowCounts rows = CountRows();

    std::vector<std::string> old = makeOld();
    ASSERT_TRUE(CInputDataAlg(false).ReadFromFile(night, &rec, nullptr, nullptr, false));
    std::vector<std::string> now = stamps();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_NE(now[0], old[0]) << "the first day's series renewed";
    EXPECT_NE(now[1], old[1]) << "the second day's series renewed";
    // This holds although both receive times have just changed, so a Stored snapshot does not
    // cover them; that is why the stamps are checked separately.
    EXPECT_EQ(ReadStored(car), imported) << Diff(ReadStored(car), imported);
    EXPECT_EQ(CountRows(), rows);

    // The import above renewed both series, so they are made old again before the next file.
    old = makeOld();
    // Sixty points from 21:00 to 21:59 lie before the stored night but on the same day. They join
    // the first day's series, so the count stays at two.
    const std::string evening = file("evening.tvk", At(2010, 9, 1, 21, 0, 0), 60);
    ASSERT_TRUE(CInputDataAlg(false).ReadFromFile(evening, &rec, nullptr, nullptr, false));
    now = stamps();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_NE(now[0], old[0]);
    EXPECT_EQ(now[1], old[1]) << "a series that got no point keeps its receive time";
}

// Whole field days of a tracker that takes stored neighbours into its run: a file sent again
// renews the receive time of the series its own points fall in, and of no other, not of the
// series of the stored point that follows it, nor of a live day after archived ones.
TEST_F(ReImport, TheReceiveTimeIsRenewedForTheSeriesOfTheFilesOwnPointsAlone) {
    constexpr int kDevice = 100105, kDays = 4;
    // Dates are used as numbers in which 1 is a day, so hours and seconds can be added as
    // fractions.
    const auto day = [](int d) { return At(2024, 11, d).Val; };
    const std::vector<Fixture::TvkRecord> records = FieldDays(day(1), kDays, 380);
    const auto write = [&](const std::string& name, double from, double to) {
        return WriteRecords(m_Folder, name, kDevice, records, from, to);
    };
    std::vector<std::string> days;
    for (int d = 1; d <= kDays; ++d) days.push_back(write("day" + std::to_string(d) + ".tvk", day(d), day(d + 1)));
    // All files of a call go through one importer, and the last argument is true while more files
    // follow. A failed ASSERT leaves only this lambda, not the test.
    const auto import = [](const std::vector<std::string>& files) {
        CInputDataAlg alg(false);
        CRecorder rec;
        for (std::size_t i = 0; i < files.size(); ++i)
            ASSERT_TRUE(alg.ReadFromFile(files[i], &rec, nullptr, nullptr, i + 1 < files.size())) << files[i];
    };
    import(days);
    const int car = CarOfAddress(std::to_string(kDevice));
    ASSERT_NE(car, 0);
    const std::string c = std::to_string(car);
    // One series a day is what lets `renewed` tell the days apart by FirstDate.
    ASSERT_EQ(Number("select count(*) from DataSessions where CarId = " + c), kDays);
    // The queries compare this text exactly with the stored value, so the update and the check
    // must use the same string.
    const std::string old = "2024-11-20 07:00:00.000";
    // The days whose series got a receive time other than the old one.
    const auto renewed = [&] {
        std::vector<int> list;
        for (int d = 1; d <= kDays; ++d)
            if (Number("select count(*) from DataSessions where CarId = " + c + " and FirstDate >= '" + Text(day(d)) +
                       "' and FirstDate < '" + Text(day(d + 1)) + "' and RecvDate <> '" + old + "'") > 0)
                list.push_back(d);
        return list;
    };
    // An hour as a fraction of a day: day(1) + 18 * hour is 18:00 on the 1st.
    const double hour = 1.0 / 24;
    const struct {
        const char* Name;
        std::function<void()> Before;
        std::vector<std::string> Files;
        std::vector<int> Renewed;
    } rows[] = {
        {"a day's file whose points are all stored already", [] {}, {days[0]}, {1}},
        {"a file of a day's evening whose next stored point lies in the next day's series",
         [&] {
             // Removes the evening of the 1st from the live table, which is chosen by the last
             // digit of the car's id. The file's points are then new again, and the next stored
             // point after them belongs to the 2nd.
             Exec("delete from DeviceData_" + std::to_string(car % 10) + " where CarId = " + c +
                  " and MeasureTime >= '" + Text(day(1) + 18 * hour) + "' and MeasureTime < '" + Text(day(2)) + "'");
         },
         {write("evening1.tvk", day(1) + 18 * hour, day(2))},
         {1}},
        {"archived days' files sent again, a live day after them",
         [&] {
             // The period ends one second before the 4th, so it takes in the series of the 2nd and
             // 3rd and leaves the 4th live.
             Device::CDataSessionsRef sessions(car, 0, day(2), day(4) - 1.0 / 86400);
             sessions.Refresh();
             ASSERT_EQ(sessions.Count(), 2);
             for (auto it = sessions.Begin(); it != sessions.End(); ++it) ASSERT_GT(Device::CDataSession(*it).MoveToArc(), 0);
         },
         {days[1], days[2]},
         {}},
    };
    // The rows run in order on the same data. The archiving row comes last because its change
    // stays in the database.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Before();
        // Stamps are reset after Before, so whatever the preparation did to them cannot count as a
        // renewal.
        Exec("update DataSessions set RecvDate = '" + old + "' where CarId = " + c);
        ASSERT_EQ(renewed(), std::vector<int>{});
        import(row.Files);
        EXPECT_EQ(renewed(), row.Renewed);
    }
}

TEST_F(ReImport, EachTrackerOfTheCarKeepsItsOwnFormatFlag) {
    // The first tracker (lower id) has a tracker-format identifier, the second does not.
    CInputDataAlg::AddCar("205001", "");
    // Both trackers hang on this one car, while the file below comes from the second, 3117.
    const int car = CarOfAddress("205001");
    Torvel::CTorvel second(0);
    second.SetName("second");
    second.SetCarId(car);
    second.SetIdentifier("3117");
    Torvel::CTorvelsRef trackers(car);
    trackers.InsertItem(second);
    {
        CInputDataAlg alg(false);
        CRecorder rec;
        std::vector<int> levels(20, 70);
        ASSERT_TRUE(alg.ReadFromFile(m_Folder.Write("f.tvk", QdrFile(3117, At(2010, 9, 5, 10, 0, 0), levels)), &rec,
                                     nullptr, nullptr, false));
    }
    const Stored imported = ReadStored(car);
    // Makes sure there is exactly one such event before the re-import, so the comparison below has
    // it to lose or double.
    ASSERT_EQ(std::count_if(imported.Events.begin(), imported.Events.end(),
                            [](const EventRow& e) { return e.Artificial == 2; }),
              1);
    Run(car);
    EXPECT_EQ(ReadStored(car), imported) << Diff(ReadStored(car), imported);
}

}  // namespace
