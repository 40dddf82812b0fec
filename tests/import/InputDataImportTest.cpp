// The import algorithm from device files to stored series, points and events.
#include "ImportFixture.h"
#include "tests/support/LogLines.h"
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/LeadingDetectAlg.h"
#include "calccore/algorithms/PointSeries.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/filter/FilterParams.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "domain/trackers/Torvel.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

using namespace ImportTest;
using Alg::CInputDataAlg;

namespace {

// Fixture for whole imports: a test builds device files, imports them and compares what the
// database then holds.
class InputDataImport : public CImportDbTest {
protected:
    // Imports each file alone, as the import dialog does.
    void Import(const std::vector<std::string>& files, CRecorder* recorder = nullptr) {
        // Used when the caller passes no recorder. It is declared before the import object and so
        // is destroyed after it. The ASSERT in the loop leaves this helper alone; the calling test
        // goes on after a failed import.
        CRecorder local;
        CInputDataAlg alg(false);
        for (const std::string& file : files)
            ASSERT_TRUE(alg.ReadFromFile(file, recorder ? recorder : &local, nullptr, nullptr, false)) << file;
    }

    CTempFolder m_Folder;
};

// Cuts each stored time to its first 19 characters, date and time to the second, so that fractions
// of a second do not spoil the comparison. Being a set, it hides duplicates; tests that care about
// those count the rows.
std::set<std::string> PointTimes(const Stored& s) {
    std::set<std::string> out;
    for (const PointRow& p : s.Points) out.insert(p.Time.substr(0, 19));
    return out;
}

// Gives an expected time in the same 19-character form as PointTimes, so both can be compared as
// text.
std::string Local(int y, int mo, int d, int h, int mi, int s) {
    return Text(At(y, mo, d, h, mi, s)).substr(0, 19);
}

// --- every file type ---

struct TypeCase {
    // One device format: a complete file and what has to be found in the database after its
    // import. The name also becomes part of the file name and of the failure trace.
    const char* Name;
    int Device;
    Bytes File;
    std::vector<std::string> Times;  // local times that must be stored points
    bool Events;                     // the format gives events
};

// Builds one small file per format. The offset moves the device numbers, so that another test gets
// devices of its own: 111 becomes 1111 and 200123 becomes 201123, which still begins with 20 and
// still exceeds 100000, the two traits on which a new car's defaults depend.
std::vector<TypeCase> EveryType(int offset = 0) {
    using Fixture::Concat;
    std::vector<TypeCase> cases;
    {
        std::vector<std::string> times;
        // One reading a minute: ten levels give the times 10:00 to 10:09. The stamps are stored
        // unchanged, unlike those of the UTC formats further down.
        for (int i = 0; i < 10; ++i) times.push_back(Local(2010, 5, 5, 10, i, 0));
        cases.push_back({"QDR02", (111 + offset),
                         QdrFile((111 + offset), At(2010, 5, 5, 10, 0, 0), std::vector<int>(10, 40)), times, true});
        cases.push_back({"TVK02", (112 + offset),
                         QdrFile((112 + offset), At(2010, 5, 5, 10, 0, 0), std::vector<int>(10, 40), true), times,
                         true});
    }
    {
        // The date is written once at the start of the file; after it each round of the loop adds
        // one minute's group of fuel, two coordinates and seconds.
        const Fixture::Stamp t{2010, 5, 5, 10, 0, 0};
        Bytes b = Concat({Fixture::Header("TVK01_", (113 + offset), false), Fixture::Tvk01Date(t, 0, false)});
        std::vector<std::string> times;
        for (int i = 0; i < 5; ++i) {
            // The file grows by appending to itself, so the order of the pieces within the braces
            // is the order of the records in the file.
            b = Concat({b, Fixture::Tvk01Fuel(10, 20, 30, true), Fixture::Tvk01Coord(true, 55, 30 + i, false),
                        Fixture::Tvk01Coord(false, 37, 30, false), Fixture::Tvk01Seconds(0, 0)});
            times.push_back(Local(2010, 5, 5, 10, i, 0));
        }
        cases.push_back({"TVK01", (113 + offset), b, times, true});
    }
    {
        std::vector<Fixture::Tvk03Record> recs;
        std::vector<std::string> times;
        for (int i = 0; i < 5; ++i) {
            Fixture::Tvk03Record r;
            r.Time = {2024, 3, 15, 10, 0, i * 10};
            r.Lat = {55, 45, i * 100};
            r.Lon = {37, 37, 0};
            recs.push_back(r);
            times.push_back(Local(2024, 3, 15, 13, 0, i * 10));  // UTC records, Moscow time
        }
        cases.push_back({"TVK03", (114 + offset), Fixture::Tvk03File((114 + offset), recs), times, false});
    }
    {
        std::vector<Fixture::Tvk04Record> recs;
        std::vector<std::string> times;
        // Here position and height are present by flag, so both flags have to be set for the
        // values that follow to count.
        for (int i = 0; i < 5; ++i) {
            Fixture::Tvk04Record r;
            r.Time = {2024, 3, 15, 10, 0, i * 10};
            r.HasPos = r.HasHeight = true;
            r.Lat = {55, 45, i * 100};
            r.Lon = {37, 37, 0};
            r.HeightDm = 1500;
            r.L1 = 100;
            recs.push_back(r);
            times.push_back(Local(2024, 3, 15, 13, 0, i * 10));
        }
        cases.push_back({"TVK04", (115 + offset), Fixture::Tvk04File((115 + offset), recs), times, false});
    }
    {
        // A text format behind the usual header: 150324 and 101530 are 15 March 2024, 10:15:30
        // UTC, which must be stored as 13:15:30.
        const std::string text = "x,y,3,150324,101530,E03712.3456,N5530.1234,152.37";
        cases.push_back({"TR-102",
                         (116 + offset),
                         Concat({Fixture::Header("TR102_", (116 + offset), false), Bytes(text.begin(), text.end())}),
                         {Local(2024, 3, 15, 13, 15, 30)},
                         false});
    }
    {
        const Fixture::Stamp t{2010, 4, 1, 6, 0, 0};
        Bytes b =
            Concat({Fixture::Header("TVK05_", (117 + offset), false), Fixture::QdrDate(t, 0, false, false, 2008)});
        std::vector<std::string> times;
        for (int i = 0; i < 5; ++i) {
            // No time is written with the data: the date stands once before the loop, and each
            // data record moves the time on by a minute, from 06:00 to 06:04.
            b = Concat({b, Fixture::Tvk05Data(0, 12, 400 + i, true)});
            times.push_back(Local(2010, 4, 1, 6, i, 0));
        }
        cases.push_back({"TVK05", (117 + offset), b, times, true});
    }
    {
        std::vector<std::string> times;
        // Both formats below are given the same six records and so share the expected times,
        // 13:00:00 to 13:00:50.
        for (int i = 0; i < 6; ++i) times.push_back(Local(2024, 3, 15, 13, 0, i * 10));
        cases.push_back({"TVK06", (200123 + offset),
                         Fixture::Tvk06File((200123 + offset), TvkRecords({2024, 3, 15, 10, 0, 0}, 6, 10)), times,
                         false});
        cases.push_back({"TVK07", (119 + offset),
                         Fixture::Tvk07File((119 + offset), TvkRecords({2024, 3, 15, 10, 0, 0}, 6, 10)), times, false});
    }
    {
        // A TVK04 file of TVK06 records (older firmware). 19 records of 25 bytes also divide
        // into 19-byte records: the dates decide.
        std::vector<std::string> times;
        // Six records fill a minute: record 7 falls on 13:01:10 and record 18, the last, on
        // 13:03:00.
        for (int i = 0; i < 19; ++i) times.push_back(Local(2024, 3, 15, 13, i / 6, i % 6 * 10));
        Bytes file = Fixture::Tvk06File((120 + offset), TvkRecords({2024, 3, 15, 10, 0, 0}, 19, 10));
        // Overwrites just the format name at the start of the header; the device number behind it
        // stays. The data are 475 bytes, which is 19 × 25 and also 25 × 19, so the length alone
        // cannot tell the record size.
        std::copy_n("TVK04_", 6, file.begin());
        cases.push_back({"TVK04_25", (120 + offset), file, times, false});
    }
    return cases;
}

// Each format creates its own car, and the test then checks both the stored data and the defaults
// that a new car is given.
TEST_F(InputDataImport, EveryFileTypeIsStoredForANewCarWithItsDefaults) {
    for (const TypeCase& c : EveryType()) {
        SCOPED_TRACE(c.Name);
        const std::string path = m_Folder.Write(std::string(c.Name) + ".tvk", c.File);
        CRecorder rec;
        CInputDataAlg alg(false);
        ASSERT_TRUE(alg.ReadFromFile(path, &rec, nullptr, nullptr, false));
        ASSERT_EQ(alg.LoadedFiles().size(), 1u);
        EXPECT_TRUE(alg.ProcessFiles().empty());

        const std::string address = std::to_string(c.Device);
        // CarOfAddress gives 0 when no car has the address, and the queries below would then look
        // for a car that does not exist, hence the ASSERT.
        const int car = CarOfAddress(address);
        ASSERT_NE(car, 0);
        // The cars-list signal leaves no car behind.
        EXPECT_EQ(Number("select count(*) from Cars where Name = 'fake'"), 0);
        EXPECT_EQ(alg.CarId(), car);
        EXPECT_NE(alg.SessionId(), 0);

        const Stored s = ReadStored(car);
        const std::set<std::string> times = PointTimes(s);
        for (const std::string& t : c.Times) EXPECT_TRUE(times.count(t)) << t << "\n" << Describe(s);
        EXPECT_EQ(s.Series.size(), 1u) << Describe(s);
        // Checked one way: formats marked false are not required to be without events.
        if (c.Events) {
            EXPECT_FALSE(s.Events.empty()) << Describe(s);
        }
        EXPECT_EQ(Number("select count(*) from DataSessions where IDs = " + std::to_string(alg.SessionId()) +
                         " and CarId = " + std::to_string(car)),
                  1);

        // The new car: its name, one tracker with the address, ratios, calibration, shifts, filter.
        char name[32];
        // Padded to six digits: 111 becomes "ID 000111", while 200123 already has six.
        std::snprintf(name, sizeof name, "ID %06d", c.Device);
        EXPECT_EQ(Scalar("select Name from Cars where IDs = " + std::to_string(car)), name);
        const std::string device = Scalar("select IDs from Devices where CarId = " + std::to_string(car));
        EXPECT_EQ(Number("select count(*) from Devices where CarId = " + std::to_string(car)), 1);
        EXPECT_EQ(Scalar("select Name from Devices where IDs = " + device), name);
        // The count is asserted before the first element is read, since Begin of an empty list may
        // not be dereferenced.
        Torvel::CTorvelsRef trackers(car);
        ASSERT_EQ(trackers.Count(), 1);
        Torvel::CTorvel tracker = *trackers.Begin();
        EXPECT_EQ(tracker.Identifier(), address);
        EXPECT_DOUBLE_EQ(tracker.PathRatio(), 1.0);
        EXPECT_DOUBLE_EQ(tracker.GasRatio(), 1.0);
        // rfind with start 0 tests for a prefix. Among the devices of this test only 200123 begins
        // with "20", so it alone must have the value 8; 120 merely contains those digits.
        EXPECT_EQ(Scalar("select ParamValue from DeviceParams where ParamIdx = 1014 and DeviceId = " + device),
                  address.rfind("20", 0) == 0 ? "8" : "");
        EXPECT_EQ(Scalar("select count(*) || ':' || min(GasLevel) || ':' || min(Ratio) from FuelRatios where Tank = 0 "
                         "and DeviceId = " +
                         device),
                  "1:999.0000000000000:999.0000000000000");
        EXPECT_EQ(Scalar("select count(*) || ' ' || extract(hour from min(BeginTime)) || ':' || extract(minute from "
                         "min(BeginTime)) from TimeSchemes where CarId = " +
                         std::to_string(car)),
                  "1 0:0");
        Device::CFilterParams filter;
        // The filter is read from the values stored for this car, which shows that they were
        // written and not merely assumed at run time.
        filter.RestoreState(Config::CConfigMgr::Instance().CarParams(car, Device::CFilterParams::BaseConfig));
        // The interval is held in days, so it is multiplied by 86400 to compare seconds: 90 s for
        // device numbers above 100000, 300 s for the others.
        const double expected = c.Device > 100000 ? 90.0 : 300.0;
        EXPECT_NEAR(filter.m_MaxTimeInterval.Val * 86400.0, expected, 1e-3);
        Device::CFilterParams defaults;
        defaults.RestoreState({});
        // The interval is the one value allowed to differ. Copied into the defaults, it lets the
        // remaining parameters be compared in one go.
        defaults.m_MaxTimeInterval = filter.m_MaxTimeInterval;
        EXPECT_EQ(filter.Params(), defaults.Params());
        // As many rows as the filter has parameters: none left unwritten and none written twice.
        EXPECT_EQ(Number("select count(*) from CarParams where ParamIdx < 100 and CarId = " + std::to_string(car)),
                  static_cast<long long>(defaults.Params().size()));
    }
}

// Imports the same bytes twice. Equal content is not enough: a row rewritten with the values it
// already had would pass that check, so updates are counted as well.
TEST_F(InputDataImport, EveryFileTypeImportedAgainAddsAndRewritesNothing) {
    InstallUpdateCounter();
    for (const TypeCase& c : EveryType(1000)) {
        SCOPED_TRACE(c.Name);
        const std::string path = m_Folder.Write(std::string("again-") + c.Name + ".tvk", c.File);
        // Kept so that the second import is given exactly the same file, whatever the first one
        // did with it.
        const Bytes bytes = Fixture::ReadFile(path);
        Import({path});
        const int car = CarOfAddress(std::to_string(c.Device));
        ASSERT_NE(car, 0);
        const Stored first = ReadStored(car);
        const RowCounts before = CountRows();
        const long long updates = PointUpdates();
        Fixture::WriteFile(path, bytes);
        Import({path});
        EXPECT_EQ(ReadStored(car), first) << Diff(ReadStored(car), first);
        EXPECT_EQ(CountRows(), before);
        EXPECT_EQ(PointUpdates(), updates);
    }
}

// --- shifts, duplicates, updates ---

TEST_F(InputDataImport, DataAcrossMidnightMakeTwoSeriesAndASecondImportAddsNothing) {
    InstallUpdateCounter();
    // 121 readings a minute apart run from 23:00 to 01:00: 60 belong to the first day and 61 to
    // the second.
    const std::string file =
        m_Folder.Write("night.tvk", QdrFile(301, At(2010, 6, 1, 23, 0, 0), std::vector<int>(121, 80)));
    Import({file});
    const int car = CarOfAddress("301");
    const Stored first = ReadStored(car);
    ASSERT_EQ(first.Series.size(), 2u) << Describe(first);
    EXPECT_EQ(first.Series[0].First, Text(At(2010, 6, 1, 23, 0, 0)));
    EXPECT_EQ(first.Series[0].Last, Text(At(2010, 6, 1, 23, 59, 0)));
    EXPECT_EQ(first.Series[1].First, Text(At(2010, 6, 2, 0, 0, 0)));
    // One second past the last reading: the switch-off point, which also makes the total 122.
    EXPECT_EQ(first.Series[1].Last, Text(At(2010, 6, 2, 1, 0, 1)));
    EXPECT_EQ(first.Points.size(), 122u);  // 121 readings and the switch-off point
    // The second day starts with the state the car was in.
    ASSERT_FALSE(first.Events.empty());
    const auto carried =
        std::find_if(first.Events.begin(), first.Events.end(), [](const EventRow& e) { return e.Artificial == 3; });
    // The iterator is used in the next line, so a missing event has to stop the test here.
    ASSERT_NE(carried, first.Events.end()) << Describe(first);
    EXPECT_EQ(carried->Time, Text(At(2010, 6, 2, 0, 0, 0)));

    const RowCounts before = CountRows();
    const long long updates = PointUpdates();
    // Points are spread over ten tables chosen by the last digit of the car's id: car 37 is in
    // DeviceData_7. The inner query sorts the ids so that the list can be compared as text.
    const std::string ids = Scalar("select list(IDs) from (select IDs from DeviceData_" + std::to_string(car % 10) +
                                   " where CarId = " + std::to_string(car) + " order by IDs)");
    Import({file});
    EXPECT_EQ(CountRows(), before);
    EXPECT_EQ(ReadStored(car), first) << Diff(ReadStored(car), first);
    EXPECT_EQ(PointUpdates(), updates) << "re-sent identical points are rewritten";
    // Equal ids show that the rows stayed in place. Deleting and inserting them again would keep
    // counts and contents but give new ids.
    EXPECT_EQ(Scalar("select list(IDs) from (select IDs from DeviceData_" + std::to_string(car % 10) +
                     " where CarId = " + std::to_string(car) + " order by IDs)"),
              ids);
}

// Both files cover the same ten minutes and differ in one level, so the second must change one
// existing row and add none.
TEST_F(InputDataImport, ANewLevelAtAStoredTimeUpdatesThatRow) {
    std::vector<int> levels(10, 50);
    Import({m_Folder.Write("a.tvk", QdrFile(302, At(2010, 7, 1, 8, 0, 0), levels))});
    const int car = CarOfAddress("302");
    const std::string table = "DeviceData_" + std::to_string(car % 10);
    // Index 4 of the levels is the reading at 08:04, four minutes after the start.
    const std::string at = " where CarId = " + std::to_string(car) + " and MeasureTime = '2010-07-01 08:04:00'";
    const long long id = Number("select IDs from " + table + at);
    const long long raw = Number("select RawLevel1 from " + table + at);
    ASSERT_NE(id, 0);
    const RowCounts before = CountRows();

    levels[4] = 90;
    Import({m_Folder.Write("b.tvk", QdrFile(302, At(2010, 7, 1, 8, 0, 0), levels))});
    EXPECT_EQ(CountRows(), before);
    // The same id with a different raw level means an update in place, not a replacement of the
    // row.
    EXPECT_EQ(Number("select IDs from " + table + at), id);
    EXPECT_NE(Number("select RawLevel1 from " + table + at), raw);
    EXPECT_EQ(Number("select count(*) from " + table + at), 1);
}

// --- abort ---

TEST_F(InputDataImport, AnAbortInsideABatchLeavesDatabaseAndFilesAndDoesNotStick) {
    Config::CBackupParams params;
    params.CopyToDB = true;
    // With removal switched on, sources that still exist after the break prove that nothing was
    // removed before a commit.
    params.RemoveAfter = true;
    Config::CConfigMgr::Instance().SetBackupParams(params);
    std::vector<std::string> files;
    for (int h = 0; h < 3; ++h)
        files.push_back(m_Folder.Write("p" + std::to_string(h) + ".tvk",
                                       Fixture::Tvk06File(303, TvkRecords({2024, 3, 16, 8 + h, 0, 0}, 5, 10))));
    const RowCounts before = CountRows();

    CInputDataAlg alg(false);
    CRecorder rec;
    int inserts = 0;
    // Only insert steps are counted, because && does not reach the counter for other names. The
    // hook answers true once, at the fourth; from there on the import itself must remember the
    // break until the call ends.
    rec.AbortWhen = [&](const CRecorder::Step& s) { return s.Name == "Вставка данных" && ++inserts == 4; };
    EXPECT_TRUE(alg.ReadFromFile(files[0], &rec, nullptr, nullptr, true));
    EXPECT_TRUE(alg.ReadFromFile(files[1], &rec, nullptr, nullptr, true));
    // A break by the user is reported as false, not as an exception.
    EXPECT_FALSE(alg.ReadFromFile(files[2], &rec, nullptr, nullptr, false));
    EXPECT_GE(inserts, 4);
    EXPECT_EQ(CountRows(), before);
    for (const std::string& f : files) EXPECT_TRUE(Exists(f)) << f;
    // The whole batch stays pending for another try, and since a break is nobody's fault no block
    // is set aside.
    EXPECT_EQ(alg.ProcessFiles().size(), 3u);
    EXPECT_TRUE(alg.LoadedFiles().empty());
    EXPECT_TRUE(alg.BadFile() == Alg::CDataBlock::Empty());

    // The next call of the same object is not stopped by the earlier abort.
    const std::string fourth =
        m_Folder.Write("p3.tvk", Fixture::Tvk06File(303, TvkRecords({2024, 3, 16, 12, 0, 0}, 5, 10)));
    CRecorder calm;
    // This flush takes the three held files together with the fourth: 4 files of 5 records, hence
    // 4 loaded and at least 20 points.
    EXPECT_TRUE(alg.ReadFromFile(fourth, &calm, nullptr, nullptr, false));
    EXPECT_EQ(alg.LoadedFiles().size(), 4u);
    EXPECT_TRUE(alg.ProcessFiles().empty());
    for (const std::string& f : files) EXPECT_FALSE(Exists(f)) << f;
    EXPECT_FALSE(Exists(fourth));
    const int car = CarOfAddress("303");
    EXPECT_EQ(ReadStored(car).Points.size() >= 20, true);
}

// A tracker's batch is written when another tracker's file comes; a break then keeps that batch
// as it is and leaves the new file out of it, so that a later write stores each where it belongs.
TEST_F(InputDataImport, AnAbortedBatchTakesNoFileOfTheNextTracker) {
    const std::string a0 =
        m_Folder.Write("a0.tvk", Fixture::Tvk06File(305, TvkRecords({2024, 3, 16, 8, 0, 0}, 30, 10)));
    const std::string a1 =
        m_Folder.Write("a1.tvk", Fixture::Tvk06File(305, TvkRecords({2024, 3, 16, 9, 0, 0}, 30, 10)));
    const std::string b0 =
        m_Folder.Write("b0.tvk", Fixture::Tvk06File(306, TvkRecords({2024, 3, 16, 8, 0, 0}, 30, 10)));
    CInputDataAlg alg(true);
    CRecorder rec;
    // Stops at the very first insert, before a row of the batch is complete.
    rec.AbortWhen = [](const CRecorder::Step& s) { return s.Name == "Вставка данных"; };
    EXPECT_TRUE(alg.ReadFromFile(a0, &rec, nullptr, nullptr, true));
    EXPECT_TRUE(alg.ReadFromFile(a1, &rec, nullptr, nullptr, true));
    // This call asks for the file to be held, but the change of tracker forces the write of the
    // earlier batch, and that write is what the hook breaks off.
    EXPECT_FALSE(alg.ReadFromFile(b0, &rec, nullptr, nullptr, true));
    std::vector<std::string> held;
    for (const Alg::CDataBlock& block : alg.ProcessFiles()) held.push_back(block.BlockName());
    EXPECT_EQ(held, (std::vector<std::string>{a0, a1}));

    CRecorder calm;
    EXPECT_TRUE(alg.FlushHeld(&calm, nullptr, nullptr));
    // The refused file was not kept anywhere, so its tracker has no car. The caller would have to
    // hand the file over again.
    EXPECT_EQ(CarOfAddress("306"), 0);
    const int a = CarOfAddress("305");
    ASSERT_NE(a, 0);
    // Two files of 30 records.
    EXPECT_GE(ReadStored(a).Points.size(), 60u);
}

// A stop that comes once the batch is committed (its write's last step) leaves the batch
// stored, its files loaded, and the log says it was stored, not that it was broken off: the
// batch written by its last file's read, and the batch held and then written alone.
TEST_F(InputDataImport, AStopAfterTheBatchCommittedIsNotToldAsBrokenOff) {
    // The two rounds take the two ways a batch can be written and use different devices, so that
    // the second does not meet data of the first.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "written alone" : "written by the last file's read");
        const int device = held ? 309 : 308;
        const std::string name = std::to_string(device);
        // Each file is a full hour, 360 records 10 s apart, and the second begins where the first
        // ends: 720 points together.
        const std::vector<std::string> files = {
            m_Folder.Write(name + "a.tvk", Fixture::Tvk06File(device, TvkRecords({2024, 3, 17, 8, 0, 0}, 360, 10))),
            m_Folder.Write(name + "b.tvk", Fixture::Tvk06File(device, TvkRecords({2024, 3, 17, 9, 0, 0}, 360, 10)))};
        CInputDataAlg alg(false);
        CRecorder rec;
        bool written = false;
        // The flag remembers that inserting has begun. Without it, a finishing step of the first,
        // merely held read could already answer true and the stop would come before any data were
        // written.
        rec.AbortWhen = [&](const CRecorder::Step& s) {
            written = written || s.Name == "Вставка данных";
            return written && s.Name == "Завершение работы";
        };
        const ::Test::CLogLines log;
        EXPECT_TRUE(alg.ReadFromFile(files[0], &rec, nullptr, nullptr, true));
        // The return value is left unchecked on purpose of this test: what counts is the stored
        // data, the list of loaded files and the log.
        alg.ReadFromFile(files[1], &rec, nullptr, nullptr, held);
        if (held) alg.FlushHeld(&rec, nullptr, nullptr);
        EXPECT_EQ(alg.LoadedFiles().size(), 2u);
        const int car = CarOfAddress(name);
        ASSERT_NE(car, 0);
        EXPECT_GE(ReadStored(car).Points.size(), 720u);
        // Each pair is a text and the number of log lines expected to hold it; an empty result
        // means that the counts agree.
        EXPECT_EQ(log.Mismatches({{"прервана пользователем", 0},
                                  {("Пакетная загрузка данных для устройства " + name + " из 2 файлов завершена успешно").c_str(), 1}}),
                  "");
    }
}

// The operator breaks off while a batch of three days is written, its first day's stretch
// written already (in a savepoint of the batch's transaction): the batch rolls back whole, and
// the log says no point of it was loaded, the stretch written told as not stored.
TEST_F(InputDataImport, ABreakAfterABatchsFirstStretchTellsNothingOfItAsLoaded) {
    std::vector<std::string> files;
    for (int d = 0; d < 3; ++d)
        files.push_back(m_Folder.Write("d" + std::to_string(d) + ".tvk",
                                       Fixture::Tvk06File(311, TvkRecords({2024, 3, 18 + d, 8, 0, 0}, 360, 10))));
    CInputDataAlg alg(false);
    CRecorder rec;
    // Pressed once the insert of the second day's points began: the first day's stretch is written.
    rec.AbortWhen = [](const CRecorder::Step& s) { return s.Name == "Вставка данных" && s.Position > 400; };
    const ::Test::CLogLines log;
    EXPECT_TRUE(alg.ReadFromFile(files[0], &rec, nullptr, nullptr, true));
    EXPECT_TRUE(alg.ReadFromFile(files[1], &rec, nullptr, nullptr, true));
    EXPECT_FALSE(alg.ReadFromFile(files[2], &rec, nullptr, nullptr, false));
    // Makes sure that writing had begun; otherwise the checks below would hold for a batch that
    // was stopped before it.
    ASSERT_GE(rec.Count("Вставка данных"), 1);
    EXPECT_TRUE(alg.LoadedFiles().empty());
    // The car itself may or may not be left after the rollback, so a missing car counts as no
    // points.
    EXPECT_EQ(CarOfAddress("311") == 0 ? 0u : ReadStored(CarOfAddress("311")).Points.size(), 0u);
    EXPECT_EQ(log.Count(": Загружено "), 0u) << "a rolled-back stretch told as loaded:\n" << log.Text();
    EXPECT_EQ(log.Count(": запись отменена, не сохранено "), 1u) << log.Text();
}

// The operator breaks off while a batch's files are read, a step that reports nothing for a
// while: the break is answered before anything of the batch is written, not once its points are
// being inserted (and rolled back again).
TEST_F(InputDataImport, ABreakWhileTheBatchIsReadWritesNothingOfIt) {
    // A fixed seed gives the same levels on every run.
    std::mt19937 noise(307);
    std::vector<std::string> files;
    for (int h = 0; h < 3; ++h) {
        // An hour of 10-second points each, the level slowly falling with the sensor's noise.
        std::vector<Fixture::TvkRecord> records = TvkRecords({2024, 3, 16, 8 + h, 0, 0}, 360, 10);
        // The level falls by one every 90 records, a quarter of an hour, and h * 360 carries the
        // fall on from file to file: from 600 at the start to 589 at the end of the third. The
        // noise adds between -3 and 3.
        for (size_t k = 0; k < records.size(); ++k)
            records[k].A1 = 600 - static_cast<int>((h * 360 + k) / 90) + static_cast<int>(noise() % 7) - 3;
        files.push_back(m_Folder.Write("h" + std::to_string(h) + ".tvk", Fixture::Tvk06File(307, records)));
    }
    const RowCounts before = CountRows();
    // Row counts cannot tell a write that was rolled back from no write at all. Sequence numbers
    // are not given back by a rollback, so an unchanged sum shows that no number was drawn from
    // these three.
    const auto generators = [] {
        return Number(
            "select gen_id(DataSessionIdGen, 0) + gen_id(DeviceDataIdGen, 0) + gen_id(CarEventIdGen, 0) "
            "from rdb$database");
    };
    const long long numbered = generators();

    CInputDataAlg alg(false);
    CRecorder rec;
    int starts = 0;
    // Doubles as the flag for the pressed button: 0 means not yet. The number of steps noted so
    // far is above 0 by the time it is set, which the test asserts afterwards.
    size_t pressedAt = 0;
    rec.AbortWhen = [&](const CRecorder::Step& s) {
        if (pressedAt) return true;
        // The last file's call and then the batch's write begin (the fourth preparation step): the
        // button is pressed right after, while the batch's files are read.
        if (s.Name == "Подготовка данных" && ++starts == 4) pressedAt = rec.Steps.size();
        // The step at which the button is pressed is itself let through; the answer is true from
        // the next step on.
        return false;
    };
    for (size_t i = 0; i + 1 < files.size(); ++i) ASSERT_TRUE(alg.ReadFromFile(files[i], &rec, nullptr, nullptr, true));
    EXPECT_FALSE(alg.ReadFromFile(files.back(), &rec, nullptr, nullptr, false));
    ASSERT_GT(pressedAt, 0u);
    std::vector<std::string> after;
    // The steps noted since the press: they show where the break was first answered and that no
    // insert followed.
    for (size_t i = pressedAt; i < rec.Steps.size(); ++i) after.push_back(rec.Steps[i].Name);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), "Подготовка данных") << "the first step after the files were read";
    EXPECT_EQ(std::count(after.begin(), after.end(), "Вставка данных"), 0) << ::testing::PrintToString(after);
    EXPECT_EQ(generators(), numbered) << "rows of the batch were written before the break was answered";
    EXPECT_EQ(CountRows(), before);
    for (const std::string& f : files) EXPECT_TRUE(Exists(f)) << f;
    EXPECT_TRUE(alg.LoadedFiles().empty());
}

// Files stored already (the same days again) are only compared with the stored data, shift by
// shift: a break there stops the batch with nothing of it written.
TEST_F(InputDataImport, AnAbortWhileStoredDaysAreComparedStopsTheBatch) {
    // Three different days, so that the comparison has three shifts to go through and can be
    // stopped between them.
    std::vector<std::string> files;
    for (int d = 0; d < 3; ++d)
        files.push_back(m_Folder.Write("d" + std::to_string(d) + ".tvk",
                                       Fixture::Tvk06File(304, TvkRecords({2024, 3, 16 + d, 8, 0, 0}, 360, 10))));
    const auto importAll = [&](CInputDataAlg& alg, CRecorder& rec) {
        bool going = true;
        // The files are held except for the last, which writes the batch. The call stands before
        // && going, so a failed read does not keep the later files from being handed over.
        for (size_t i = 0; i < files.size(); ++i)
            going = alg.ReadFromFile(files[i], &rec, nullptr, nullptr, i + 1 < files.size()) && going;
        return going;
    };
    {
        // The first import stores the days without a break; its object is gone before the second
        // begins.
        CInputDataAlg alg(true);
        CRecorder rec;
        ASSERT_TRUE(importAll(alg, rec));
    }
    const RowCounts before = CountRows();

    CInputDataAlg alg(true);
    CRecorder rec;
    int compared = 0;
    // For data already stored, the insert step is reported while a shift is compared. The break
    // comes at the second one.
    rec.AbortWhen = [&](const CRecorder::Step& s) { return s.Name == "Вставка данных" && ++compared == 2; };
    EXPECT_FALSE(importAll(alg, rec));
    // Exactly two: after the break no further shift was taken up.
    EXPECT_EQ(compared, 2);
    EXPECT_EQ(CountRows(), before);
    EXPECT_EQ(alg.ProcessFiles().size(), files.size());
    EXPECT_TRUE(alg.LoadedFiles().empty());
    EXPECT_EQ(rec.Count("Копирование файла"), 0);
}

// --- the key property: the order of arrival does not matter ---

TEST_F(InputDataImport, ARandomSplitImportedAThenBEqualsTheUnionInOrder) {
    // Imports the same files twice under two devices, once in order and once as two random halves,
    // and compares the stored result. The seed is part of the trace, so a failing split can be
    // repeated.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Eight TVK06 files of one drive, 40 s each, with pauses between some of them.
        std::vector<Bytes> files;
        int start = 0;
        for (int i = 0; i < 8; ++i) {
            // A file lasts 40 s, so a step of 50 s continues the 10 s rhythm into the next file,
            // while 600 s leaves a pause of 560 s.
            start += (random() % 3 == 0) ? 600 : 50;
            const int s = start;
            // Made for device 0; the import below puts the real device number into a copy, so both
            // devices get identical records. The seconds are split into hours, minutes and seconds
            // because the offsets can pass an hour.
            files.push_back(Fixture::Tvk06File(0, TvkRecords({2024, 3, 17, 8 + s / 3600, s / 60 % 60, s % 60}, 5, 10)));
        }
        std::vector<int> order(files.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        // A: a random half of the files, batched at random; B: the others, which then fill the
        // holes A left, one flush each.
        std::vector<int> a, b;
        for (int i : order) (random() % 2 ? a : b).push_back(i);

        // Each round is a list of file numbers given to its own import object. With lastAlone set,
        // each file of the last round is written by itself.
        auto import = [&](int device, const std::vector<std::vector<int>>& rounds, bool lastAlone) {
            for (const std::vector<int>& round : rounds) {
                // Compares addresses, not contents: two rounds with equal lists would otherwise
                // both count as the last.
                const bool alone = lastAlone && &round == &rounds.back();
                CInputDataAlg alg(false);
                CRecorder rec;
                for (size_t k = 0; k < round.size(); ++k) {
                    Bytes bytes = files[round[k]];
                    const Bytes header = Fixture::Header("TVK06_", device);
                    // Only the header is replaced, and the new one has the same length, so the
                    // records behind it stay where they are.
                    std::copy(header.begin(), header.end(), bytes.begin());
                    const std::string path =
                        m_Folder.Write("s" + std::to_string(device) + "_" + std::to_string(round[k]) + ".tvk", bytes);
                    // A file is held in about two of three cases. The last file of a round is
                    // never held, so no round ends with data waiting.
                    ASSERT_TRUE(
                        alg.ReadFromFile(path, &rec, nullptr, nullptr, !alone && k + 1 < round.size() && random() % 3));
                }
            }
        };
        // Seeds 1 to 6 give the pairs 3102/3103 to 3112/3113, so no device is used twice.
        const int whole = 3100 + static_cast<int>(seed) * 2, split = whole + 1;
        import(whole, {order}, false);
        import(split, {a, b}, true);
        const Stored expected = ReadStored(CarOfAddress(std::to_string(whole)));
        const Stored got = ReadStored(CarOfAddress(std::to_string(split)));
        EXPECT_EQ(got, expected) << Diff(got, expected);
    }
}

// --- fuel events survive the import ---

std::vector<Device::CDeviceData> WithIds(std::vector<Device::CDeviceData> points) {
    // Points built by hand all have the id 0. Numbering them from 1 gives each an id of its own,
    // as stored points have.
    for (size_t i = 0; i < points.size(); ++i) points[i].SetId(static_cast<int>(i) + 1);
    return points;
}

// A fuel event reduced to what must agree between source and import: its two times and its volume.
struct FuelEvent {
    std::string From, To;
    double Volume;
    bool operator==(const FuelEvent&) const = default;
};

std::vector<FuelEvent> Summary(const Alg::CLeadingsList& list) {
    std::vector<FuelEvent> out;
    // Times are cut to the second and volumes rounded to whole thousandths, so that exact
    // comparison does not fail on tiny differences from storage.
    for (const Alg::CLeadingInfo& e : list)
        out.push_back({Text(e.FromTime).substr(0, 19), Text(e.ToTime).substr(0, 19), std::round(e.Volume * 1000)});
    return out;
}

TEST_F(InputDataImport, FillUpsAndDrainsOfImportedDataMatchTheSource) {
    // One reading a minute: a stay at 40, a fill-up to 200, a stay, a drain to 120, a stay.
    std::vector<int> raw;
    // The five parts hold 30, 5, 30, 4 and 30 readings, 99 in all. The fill-up climbs in steps of
    // 32 from 40 to 200, the drain falls in steps of 20 from 200 to 120.
    for (int i = 0; i < 30; ++i) raw.push_back(40);
    for (int i = 1; i <= 5; ++i) raw.push_back(40 + i * 32);
    for (int i = 0; i < 30; ++i) raw.push_back(200);
    for (int i = 1; i <= 4; ++i) raw.push_back(200 - i * 20);
    for (int i = 0; i < 30; ++i) raw.push_back(120);
    const System::TDateTime start = At(2010, 8, 1, 6, 0, 0);
    Import({m_Folder.Write("fuel.tvk", QdrFile(305, start, raw))});
    const int car = CarOfAddress("305");
    Torvel::CTorvelsRef trackers(car);
    Torvel::CTorvel tracker = *trackers.Begin();

    std::vector<Device::CDeviceData> source;
    for (size_t i = 0; i < raw.size(); ++i) {
        Device::CDeviceData p(0);
        // Times are counted in days, so one minute is 1/1440.
        p.SetTime(start.Val + i / 1440.0);
        p.SetTimePeriod(60);
        p.SetEngine(true);
        // Turns the raw level into fuel with the tracker's own calibration, so the source points
        // are on the same scale as the imported ones.
        p.SetLevel1(tracker.FuelRatios(0).GasLevel(raw[i]));
        source.push_back(p);
    }
    source = WithIds(source);
    // A session of one day from the first reading, long enough for the 99 minutes.
    Device::CDataSession stored(start, start.Val + 1, car, 0);
    std::vector<Device::CDeviceData> imported(stored.Begin(), stored.End());
    // At least as many points as readings: the import may add points of its own, such as one for
    // switching off.
    ASSERT_GE(imported.size(), raw.size());

    // Runs the same detection on both sets. Fill-ups are found first because the search for drains
    // takes them as input.
    auto detect = [](const std::vector<Device::CDeviceData>& points) {
        Alg::CPointSeries series(points);
        Alg::CLeadingDetectAlg fill;
        Alg::CLeadingsList fills = fill.DetectPoints(series, series);
        Alg::CDischargeDetectAlg drain;
        drain.SetParams(Alg::CDischargeParams());
        return std::make_pair(Summary(fills), Summary(drain.DetectPoints(series, series, fills)));
    };
    const auto want = detect(source);
    const auto got = detect(imported);
    // One fill-up and one drain must be found in the source itself; otherwise two empty results
    // would agree and prove nothing.
    ASSERT_EQ(want.first.size(), 1u);
    ASSERT_EQ(want.second.size(), 1u);
    EXPECT_EQ(got.first, want.first);
    EXPECT_EQ(got.second, want.second);
}

TEST_F(InputDataImport, ANewCarListsTheRealStopsOfAWorkingDay) {
    // A TVK06 day of 10-second records from 06:00 to 20:00: parked until 07:00, driving north
    // at 36 km/h with a minute at a traffic light every quarter of an hour, a client 09:00-09:40,
    // lunch 12:00-13:00, parked from 17:00 on.
    const auto parked = [](int minute) {
        // Minutes are counted from 06:00: 180 to 220 is the client, 360 to 420 is lunch, and 660
        // is 17:00.
        return minute < 60 || (minute >= 180 && minute < 220) || (minute >= 360 && minute < 420) || minute >= 660;
    };
    std::vector<Fixture::TvkRecord> records;
    double north = 55 * 60 + 45;  // minutes of arc
    // The fixed seed makes the day the same on every run, so the number of stops does not vary.
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 4.0);
    for (int i = 0; i < 14 * 360; ++i) {
        // Six records to a minute; the loop covers 14 hours with 5040 records.
        const int minute = i / 6;
        const bool light = minute % 15 == 7;
        const bool moving = !parked(minute) && !light;
        // A minute of latitude is taken as 1852 m. 100 m per 10 s record is 10 m/s, which is 36
        // km/h.
        if (moving) north += 100.0 / 1852.0;
        Fixture::TvkRecord r;
        const int seconds = 6 * 3600 + i * 10;
        r.Time = {2024, 3, 15, seconds / 3600, seconds / 60 % 60, seconds % 60};
        r.HasPos = r.HasHeight = true;
        r.Hdop = 1;
        r.Sats = 7;
        // The latitude in ten-thousandths of a minute. The start, 3345 minutes, becomes
        // 33,450,000: divided by 600,000 it gives 55 degrees, then 45 minutes and a fraction of 0.
        // Working in whole numbers keeps the three parts consistent when a fraction runs over into
        // the next minute.
        const long long frac = std::llround(north * 10000);
        r.Lat = {static_cast<int>(frac / 600000), static_cast<int>(frac / 10000 % 60), static_cast<int>(frac % 10000)};
        r.Lon = {37, 37, 0};
        r.HeightDm = 1500;
        r.A1 = 300 + static_cast<int>(std::lround(noise(rng)));
        r.A2 = 200;
        r.Status = moving ? 1 : 0;
        records.push_back(r);
    }
    Import({m_Folder.Write("day.tvk", Fixture::Tvk06File(4711, records))});
    const int car = CarOfAddress("4711");
    ASSERT_NE(car, 0);
    // Stops of more than 5 minutes within 100 m, in the stored form.
    EXPECT_EQ(Config::CConfigMgr::Instance().CarParams(car, Alg::CStopoverParams::BaseConfig),
              (Config::CStoredParams{{2, "00:05:00"}, {3, "100.000000"}}));

    // The records run from 06:00 to just before 20:00 UTC, which is 09:00 to 23:00 local time, so
    // one local day holds them all.
    Device::CDataSession raw(At(2024, 3, 15), At(2024, 3, 16), car, 0);
    Device::CFilteredDataSession filtered(&raw);
    Alg::CCalcStopoversAlg alg;
    // The null last argument leaves the parameters to the values stored for the car; the last
    // check of this test passes its own instead.
    const std::list<Alg::CStopover> stops = alg.Execute(&filtered, 0, 0, nullptr);
    std::string listed;
    for (const Alg::CStopover& s : stops) listed += Text(s.FromTime) + " - " + Text(s.ToTime) + "\n";
    // The morning, the client, lunch and the evening: the traffic lights are no stops.
    ASSERT_EQ(stops.size(), 4u) << listed;
    // Minutes after the first record (the records carry UTC: the stored times are local).
    const int starts[] = {0, 3 * 60, 6 * 60, 11 * 60};
    const double first = raw.Begin()->Time().Val;
    int k = 0;
    for (const Alg::CStopover& s : stops) {
        const double minute = (s.FromTime.Val - first) * 1440.0;
        // A minute of tolerance either way. The index cannot pass the end of the array, since
        // exactly four stops were asserted above.
        EXPECT_NEAR(minute, starts[k++], 1.0) << listed;
        // The shortest stay, at the client, lasts 40 minutes, so 30 leaves room for the edges and
        // still rules out a stay broken into pieces.
        EXPECT_GT((s.ToTime.Val - s.FromTime.Val) * 1440.0, 30.0) << listed;
    }
    // The class defaults that a car without stored values gets: a stop per point on the road.
    Alg::CStopoverParams none;
    Alg::CCalcStopoversAlg defaults;
    EXPECT_GT(defaults.Execute(&filtered, 0, 0, &none).size(), 1000u);
}

}  // namespace
