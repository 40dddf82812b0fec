// A measurement series on the database: which table it uses, the selection, the newest points
// before a moment, writes refused without a car, batch mode in an outer transaction, and the
// archive moves.
#include "domain/measurement/DataSession.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/measurement/MeasurementDb.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Device::CDataSession;
using Device::CDeviceData;
using System::TDateTime;
using namespace MeasurementTest;

const TDateTime kDay = 43831.0;  // 2020-01-01
// Moments are counted in days, so a minute is 1/1440. Readers get minutes back with (Time - kDay)
// / kMinute and round the result, because such fractions are not exact in a double.
const double kMinute = 1.0 / 1440;

// The level goes to tank 1 only. Its default of 10 lets tests recognise points they have given
// another level, and a test that wants an empty tank has to put 0 back itself.
CDeviceData Point(double minute, double level = 10) {
    CDeviceData p(0);
    p.SetTime(kDay + minute * kMinute);
    p.SetLevel1(level);
    return p;
}

// The point with every column an update may write set to v.
CDeviceData WithEveryColumn(CDeviceData p, double v) {
    p.SetPath(v);
    p.SetLevel1(v);
    p.SetLevel2(v);
    p.SetTemperature(v);
    p.SetLatitude(v);
    p.SetGasLeading(v);
    p.SetTachograph(v);
    p.SetFuelRate(v);
    // Kinds 3 and 4 are left out. The seven set here are the raw values that
    // UpdateWritesOnlyTheMaskGroups reads back, so a kind added to its column table has to be
    // added here too.
    for (unsigned kind : {0u, 1u, 2u, 5u, 6u, 7u, 8u}) p.SetRawValue(kind, v);
    return p;
}

// The text starts at "from" and ends inside a where clause: Count takes it as it stands, Scalar
// callers put "select ..." in front, and further conditions are joined with " and ...".
std::string Table(const std::string& table, int session) {
    return "from " + table + " where SessionId = " + std::to_string(session);
}

// Messages of the errors a call raises ("" when it raises none).
template <class F>
std::string ErrorOf(F&& f) {
    // Only System::Exception is turned into text; anything else leaves the function and fails the
    // test. Callers test the start of the text with rfind(text, 0) == 0, which also fails on "",
    // so a call that wrongly succeeds is noticed.
    try {
        f();
    } catch (const System::Exception& e) {
        return e.what();
    }
    return {};
}

// The last digit of the car number decides the DeviceData_N table throughout these tests: 51
// writes to DeviceData_1, 59 and 69 to DeviceData_9. Changing a test's car therefore means
// changing the table names in its queries and triggers as well.
class SeriesDb : public ::Test::CDatabaseTest {};

TEST_F(SeriesDb, CarChoosesTable) {
    // The table follows the last digit with the sign dropped: 13 and -13 both give 3. A plain -13
    // % 10 is -3 in C++, which would name no table, hence the negative car. 20 covers digit 0 and
    // 7 a one-digit number.
    struct Row {
        int Car;
        const char* Table;
    } rows[] = {{13, "DeviceData_3"}, {20, "DeviceData_0"}, {-13, "DeviceData_3"}, {7, "DeviceData_7"}};
    for (const auto& r : rows) {
        const int session = NewSeries(r.Car);
        CDataSession series(session);
        series.SetCarId(r.Car);
        EXPECT_EQ(series.TableName(), r.Table) << r.Car;
        CDeviceData p = Point(1);
        series.InsertToDB(&p);
        // The row keeps the signed car number, so 13 and -13 share a table without sharing rows.
        EXPECT_EQ(Count(Table(r.Table, session) + " and CarId = " + std::to_string(r.Car)), 1) << r.Car;

        // No series id is given, so the car alone selects. When -13 is read, the row of 13 already
        // lies in the same table, and the count must still be 1.
        CDataSession reader(0, 0, r.Car, 0);
        ASSERT_EQ(reader.Count(), 1) << r.Car;
        EXPECT_EQ(reader.Begin()->Id(), p.Id());
    }
}

TEST_F(SeriesDb, SeriesWithoutCarRefusesEveryWrite) {
    const int session = NewSeries(51);
    // A series that has its car stores one real row, so that the refused update and removals below
    // have something they could have changed.
    CDataSession owner(session);
    owner.SetCarId(51);
    CDeviceData p = Point(1);
    owner.InsertToDB(&p);

    // Built from the series id alone: no car, so no table of its own.
    CDataSession series(session);
    // -1 is how a series without a car reports it; a series id alone does not make it look the car
    // up.
    ASSERT_EQ(series.CarId(), -1);
    CDeviceData q = Point(2);
    // The calls capture by reference and run only in the loop below, all on the same carless
    // series, so each one must refuse without leaving the series in a state that lets the next one
    // through.
    const struct {
        const char* Name;
        std::function<void()> Call;
        const char* Text;
    } rows[] = {
        {"insert", [&] { series.InsertToDB(&q); }, "Ошибка при добавлении измерения"},
        {"update", [&] { series.UpdateDB(p); }, "Ошибка при изменении измерения"},
        {"remove", [&] { series.RemoveFromDB(p); }, "Ошибка при удалении измерения"},
        {"remove period", [&] { series.RemovePeriodFromDB(0, kDay + 1); }, "Ошибка при удалении периода измерений"},
        {"to archive", [&] { series.MoveToArc(); }, "Ошибка при переносе сессии в архив"},
        {"from archive", [&] { series.MoveFromArc(); }, "Ошибка при переносе сессии из архива"},
    };
    for (const auto& r : rows) EXPECT_EQ(ErrorOf(r.Call).rfind(r.Text, 0), 0u) << r.Name;
    // Raising an error is not enough: the owner's row must still be in its table, nothing may have
    // reached the archive, and the series must carry no archive stamp.
    EXPECT_EQ(Count(Table("DeviceData_1", session)), 1);
    EXPECT_EQ(Count(Table("ArcDeviceData", session)), 0);
    EXPECT_EQ(Scalar("select ArcTime from DataSessions where IDs = " + std::to_string(session)), "<null>");
}

TEST_F(SeriesDb, PeriodAndSeriesSelectRows) {
    const int car = 52;
    const int a = NewSeries(car), b = NewSeries(car);
    for (int session : {a, b}) {
        CDataSession s(session);
        s.SetCarId(car);
        for (double m : {0.0, 10.0, 20.0, 30.0}) {
            // Points of series b lie one minute after those of a. The expected lists can then show
            // which series a row came from, and the mixed list 0, 1, 10, 11, ... proves order by
            // time across both series.
            CDeviceData p = Point(m + (session == b ? 1 : 0));
            s.InsertToDB(&p);
        }
    }
    // A bound of 0 leaves that side open and session 0 means any series. With bounds at minutes 10
    // and 20, both ends count: a gives 10 and 20, b gives only 11, as its next point is at 21. 0.3
    // / 86400 is 0.3 seconds in days, close enough to the empty date to count as open.
    struct Row {
        const char* Name;
        TDateTime From, To;
        int Session;
        std::vector<double> Minutes;
    } rows[] = {
        {"every point of the car", 0, 0, 0, {0, 1, 10, 11, 20, 21, 30, 31}},
        {"bounds inclusive", kDay + 10 * kMinute, kDay + 20 * kMinute, 0, {10, 11, 20}},
        {"a bound 0.3 s after the empty date is open", 0.3 / 86400, kDay + 10 * kMinute, 0, {0, 1, 10}},
        {"one series", 0, 0, b, {1, 11, 21, 31}},
        {"one series in a period", kDay + 5 * kMinute, 0, a, {10, 20, 30}},
    };
    for (const auto& r : rows) {
        // Begin() loads the list by itself here; no separate load call is needed before walking
        // the series.
        CDataSession s(r.From, r.To, car, 0);
        s.SetId(r.Session);
        std::vector<double> got;
        for (auto it = s.Begin(); it != s.End(); ++it) got.push_back(std::round((it->Time() - kDay) / kMinute));
        EXPECT_EQ(got, r.Minutes) << r.Name;

        // The bulk read selects the same rows in the same order and leaves the list unloaded.
        CDataSession bulk(r.From, r.To, car, 0);
        // A second series object is needed, since the first one has loaded its list and could not
        // show that SelectPoints leaves it alone.
        bulk.SetId(r.Session);
        std::vector<CDeviceData> points;
        bulk.SelectPoints(points);
        std::vector<double> selected;
        for (const CDeviceData& p : points) selected.push_back(std::round((p.Time() - kDay) / kMinute));
        EXPECT_EQ(selected, r.Minutes) << r.Name;
        EXPECT_FALSE(bulk.IsLoaded()) << r.Name;
    }
}

TEST_F(SeriesDb, PartialMaskReadsOnlyItsColumns) {
    const int car = 53;
    CDataSession writer(NewSeries(car));
    writer.SetCarId(car);
    CDeviceData p = Point(1, 25);
    // Temperature and raw value 2 get values unlike those a point shows when their columns are not
    // read, so a column read by mistake is noticed below.
    p.SetTemperature(-5);
    p.SetHeight(150);
    p.SetLatitude(3000);
    p.SetRawValue(2, 777);
    writer.InsertToDB(&p);

    CDataSession s(0, 0, car, 0);
    // 9 is 1 | 8, the bits for tank 1 and GPS. Temperature has bit 4 and stays out, and so does
    // raw value 2.
    s.SetPins(9);
    // The column text is compared to the letter, spaces and order included, so any change in how
    // the list is put together shows here.
    EXPECT_EQ(
        s.SelectColumns(),
        " IDs, MeasureTime, RecvDate, TimePeriod, Path, Engine , GasLevel, RawLevel1, Latitude, Longitude, Height, "
        "HDOP, Sattelites");
    ASSERT_EQ(s.Count(), 1);
    const CDeviceData& back = *s.Begin();
    EXPECT_DOUBLE_EQ(back.Level1(), 25);
    EXPECT_DOUBLE_EQ(back.Height(), 150);
    EXPECT_DOUBLE_EQ(back.Latitude(), 3000);
    // The row holds -5 and 777. Getting 300 and 0 back proves that the points were built without
    // these columns.
    EXPECT_DOUBLE_EQ(back.Temperature(), 300);  // not selected
    EXPECT_DOUBLE_EQ(back.RawValue(2), 0);      // not selected
}

TEST_F(SeriesDb, UpdateWritesOnlyTheMaskGroups) {
    const int car = 65;
    const int session = NewSeries(car);
    // Lambdas without captures convert to plain function pointers. The order of the entries is
    // also the order of the names in the text collected below, so the Changed strings must follow
    // it.
    const struct {
        const char* Name;
        double (*Get)(const CDeviceData&);
    } columns[] = {
        {"Path", [](const CDeviceData& p) { return p.Path(); }},
        {"GasLevel", [](const CDeviceData& p) { return p.Level1(); }},
        {"RawLevel1", [](const CDeviceData& p) { return p.RawValue(0); }},
        {"GasLevel2", [](const CDeviceData& p) { return p.Level2(); }},
        {"RawLevel2", [](const CDeviceData& p) { return p.RawValue(1); }},
        {"Temperature", [](const CDeviceData& p) { return p.Temperature(); }},
        {"Latitude", [](const CDeviceData& p) { return p.Latitude(); }},
        {"GasLeading", [](const CDeviceData& p) { return p.GasLeading(); }},
        {"Tachograph", [](const CDeviceData& p) { return p.Tachograph(); }},
        {"FuelRate", [](const CDeviceData& p) { return p.FuelRate(); }},
        {"RawPath", [](const CDeviceData& p) { return p.RawValue(2); }},
        {"RawGasLeading", [](const CDeviceData& p) { return p.RawValue(5); }},
        {"RawTachPulses", [](const CDeviceData& p) { return p.RawValue(6); }},
        {"RawFuelRate", [](const CDeviceData& p) { return p.RawValue(7); }},
        {"RawAInput1", [](const CDeviceData& p) { return p.RawValue(8); }},
    };
    // Path and RawAInput1 appear in all four rows although masks 1, 12 and 112 have no bit in
    // common: an update writes them whatever the mask. RawPath, RawGasLeading, RawTachPulses and
    // RawFuelRate change only under the full mask -1, even when the counters' own bits are set.
    struct Row {
        const char* Name;
        int Pins;
        std::string Changed;  // the columns that took the new value, in the order above
    } rows[] = {
        {"tank 1 only", 1, "Path GasLevel RawLevel1 RawAInput1"},
        {"temperature and GPS", 4 | 8, "Path Temperature Latitude RawAInput1"},
        {"counters", 16 | 32 | 64, "Path GasLeading Tachograph FuelRate RawAInput1"},
        {"every column", -1,
         "Path GasLevel RawLevel1 GasLevel2 RawLevel2 Temperature Latitude GasLeading Tachograph FuelRate RawPath "
         "RawGasLeading RawTachPulses RawFuelRate RawAInput1"},
    };
    for (const auto& r : rows) {
        CDataSession s(session);
        s.SetCarId(car);
        // The insert comes before the mask is narrowed, so every checked column is stored as 1 and
        // a later 2 can only come from the update.
        CDeviceData p = WithEveryColumn(Point(1), 1);
        s.InsertToDB(&p);
        s.SetPins(r.Pins);
        // WithEveryColumn works on a copy that keeps the id given by the insert, and this id is
        // how the update finds its row.
        s.UpdateDB(WithEveryColumn(p, 2));
        CDataSession reader(0, 0, car, 0);
        // Each round adds another point for the same car at the same minute. Without the point's
        // id the count would be 2 in the second round, then 3 and 4.
        reader.SetDataId(p.Id());
        ASSERT_EQ(reader.Count(), 1) << r.Name;
        std::string changed;
        for (const auto& c : columns) {
            const double v = c.Get(*reader.Begin());
            // A column that came back as neither the old nor the new value would be missing from
            // the text and look merely unchanged; this check tells the two cases apart.
            EXPECT_TRUE(v == 1 || v == 2) << r.Name << " " << c.Name << " " << v;
            if (v == 2) changed += (changed.empty() ? "" : " ") + std::string(c.Name);
        }
        EXPECT_EQ(changed, r.Changed) << r.Name;
    }
}

// One series updating point after point keeps to its present mask when the mask changes between
// two points (the update text of the last point must not be reused).
TEST_F(SeriesDb, UpdateFollowsAMaskChangedBetweenPoints) {
    const int car = 66;
    const int session = NewSeries(car);
    CDataSession s(session);
    s.SetCarId(car);
    // Mask 1 comes back after 4 | 8, so the switch is tested in both directions. Under 4 | 8 the
    // level stays at 1 while temperature and latitude become 2; under 1 it is the other way round.
    const struct {
        int Pins;
        double Level, Temperature, Latitude;  // read back after the update to 2
    } rows[] = {{1, 2, 1, 1}, {4 | 8, 1, 2, 2}, {1, 2, 1, 1}, {-1, 2, 2, 2}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        CDeviceData p = WithEveryColumn(Point(static_cast<double>(i)), 1);
        s.InsertToDB(&p);
        s.SetPins(rows[i].Pins);
        s.UpdateDB(WithEveryColumn(p, 2));
        // The reader has a mask of its own. Reading through s would leave out the very columns
        // that its narrowed mask did not write.
        CDataSession reader(0, 0, car, 0);
        reader.SetDataId(p.Id());
        ASSERT_EQ(reader.Count(), 1) << i;
        const CDeviceData& back = *reader.Begin();
        // Path takes the new value under each of these masks, which also proves that the update
        // reached this row.
        EXPECT_EQ(back.Path(), 2) << i;
        EXPECT_EQ(back.Level1(), rows[i].Level) << i;
        EXPECT_EQ(back.Temperature(), rows[i].Temperature) << i;
        EXPECT_EQ(back.Latitude(), rows[i].Latitude) << i;
    }
}

TEST_F(SeriesDb, PrevPointsAreNewestBeforeMoment) {
    const int car = 54;
    CDataSession writer(NewSeries(car));
    writer.SetCarId(car);
    for (double m : {0.0, 10.0, 20.0, 30.0, 40.0}) {
        CDeviceData p = Point(m);
        writer.InsertToDB(&p);
    }
    // Another car of the same table must not show up.
    CDataSession other(NewSeries(64));
    other.SetCarId(64);
    CDeviceData foreign = Point(25);
    other.InsertToDB(&foreign);

    // Results come newest first. Before minute 25 the newest two are 20 and 10. With the end bound
    // at 15 and the moment at 45, the earlier limit wins, so 20 is out and only 10 and 0 are left
    // although three were asked for. A point exactly at the moment, as at 20, does not count.
    struct Row {
        const char* Name;
        TDateTime To;
        double Moment;
        int Count;
        std::vector<double> Minutes;
    } rows[] = {
        {"moment inside the period", kDay + 35 * kMinute, 25, 2, {20, 10}},
        {"moment after the period keeps the end bound", kDay + 15 * kMinute, 45, 3, {10, 0}},
        {"strictly before", 0, 20, 1, {10}},
        {"nothing before", 0, 0, 5, {}},
    };
    for (const auto& r : rows) {
        CDataSession s(0, r.To, car, 0);
        s.LoadPrevPoints(kDay + r.Moment * kMinute, r.Count);
        // An empty result counts as loaded too. Otherwise Begin() would load the whole open period
        // in the "nothing before" row and bring all five points instead of none.
        EXPECT_TRUE(s.IsLoaded()) << r.Name;
        std::vector<double> got;
        for (auto it = s.Begin(); it != s.End(); ++it) got.push_back(std::round((it->Time() - kDay) / kMinute));
        EXPECT_EQ(got, r.Minutes) << r.Name;
        // The moment limits this one load only; the end bound the series was given has to be the
        // same afterwards.
        EXPECT_DOUBLE_EQ(s.ToDate(), r.To) << r.Name;
    }

    // A failing load leaves the end bound as it was and the series unloaded.
    CDataSession s(0, kDay + 35 * kMinute, car, 0);
    // A count of -1 makes the load fail. The message must open with the series' own text, and the
    // "\r" marks where that text ends.
    const std::string error = ErrorOf([&] { s.LoadPrevPoints(kDay + 25 * kMinute, -1); });
    EXPECT_EQ(error.rfind("Ошибка при получении серии предыдущих измерений\r", 0), 0u) << error;
    EXPECT_DOUBLE_EQ(s.ToDate(), kDay + 35 * kMinute);
    EXPECT_FALSE(s.IsLoaded());
}

TEST_F(SeriesDb, RemovePeriodKeepsRowsOutsideBothPeriods) {
    const int car = 55;
    const int session = NewSeries(car);
    // The period limits what the series reads and removes, not what it inserts: the points at 0
    // and 50 are stored all the same.
    CDataSession s(kDay + 10 * kMinute, kDay + 40 * kMinute, car, 0);
    s.SetId(session);
    for (double m : {0.0, 10.0, 20.0, 30.0, 40.0, 50.0}) {
        CDeviceData p = Point(m);
        s.InsertToDB(&p);
    }
    // Minutes 10, 20, 30 and 40 lie in the period, both ends included. Counting also loads the
    // list, which gives the removal below something to drop.
    ASSERT_EQ(s.Count(), 4);
    s.RemovePeriodFromDB(kDay + 25 * kMinute, kDay + 60 * kMinute);
    EXPECT_FALSE(s.IsLoaded());
    // Inside both periods: 30 and 40; 50 lies outside the series' own period.
    EXPECT_EQ(Count(Table("DeviceData_5", session)), 4);
    // The list is read afresh: of the rows 0, 10, 20 and 50 left in the table, only 10 and 20 lie
    // in the series' period.
    EXPECT_EQ(s.Count(), 2);
}

TEST_F(SeriesDb, BatchWritesAllAtCommitAndStampsOnce) {
    const int car = 56;
    const int session = NewSeries(car);
    // 200 points first, to be updated inside the batch.
    std::vector<CDeviceData> stored;
    {
        CDataSession s(session);
        s.SetCarId(car);
        for (int i = 0; i < 200; ++i) {
            // These points are inserted without a transaction bound, so each gets its id at once;
            // the updates in the batch need these ids.
            CDeviceData p = Point(i);
            s.InsertToDB(&p);
            stored.push_back(p);
        }
    }
    const std::string stampQuery = "select LastChanged from DataSessions where IDs = " + std::to_string(session);
    // The rolled back round goes first. It must leave no rows, so the committed round can expect
    // exactly 400 and 200 instead of sums over both.
    for (const bool commit : {false, true}) {
        const long long versionBefore = SessionsVersion();
        const std::string stampBefore = Scalar(stampQuery);
        {
            DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
            // Declaration order matters: the series goes first, then the transaction, then the
            // connection it runs on. In the first round it is this end of scope that rolls
            // everything back.
            DB::CTransactionPtr t = c->WriteTransaction();
            CDataSession s(session);
            s.SetCarId(car);
            s.SetTransaction(t.get());
            for (int i = 0; i < 400; ++i) {
                // Levels serve as markers and are stored times 1000: 50 becomes 50000 for the new
                // rows, 99 becomes 99000 for the updated ones, and the 10 of the first 200 matches
                // neither query.
                CDeviceData p = Point(1000 + i, 50);
                s.InsertToDB(&p);
                // A queued insert has not run yet, so there is no id to hand back.
                EXPECT_EQ(p.Id(), 0);
            }
            // Each point is taken by value, so the stored list keeps its level of 10 for the next
            // round.
            for (CDeviceData p : stored) {
                p.SetLevel1(99);
                s.UpdateDB(p);
            }
            // Nothing of the batch is visible outside the transaction yet.
            s.SetTransaction(nullptr);
            if (commit) t->Commit();
        }
        const long long inserted = Count(Table("DeviceData_6", session) + " and GasLevel = 50000");
        const long long updated = Count(Table("DeviceData_6", session) + " and GasLevel = 99000");
        EXPECT_EQ(inserted, commit ? 400 : 0) << commit;
        EXPECT_EQ(updated, commit ? 200 : 0) << commit;
        // One stamp for the whole batch (generators move even when the stamp is rolled back).
        EXPECT_EQ(SessionsVersion() - versionBefore, 1) << commit;
        if (!commit) {
            EXPECT_EQ(Scalar(stampQuery), stampBefore);
        }
    }
}

// Consecutive points with different sets of non-default values, queued and written one by
// one, and the same series moved to another car (table): each stored row holds its own
// point's values.
TEST_F(SeriesDb, EveryPointIsStoredWithItsOwnColumns) {
    // The shapes differ in which columns hold something other than the default, since an insert
    // text kept from the point before would put values in the wrong columns or leave some out.
    // Point() has set level 1 to 10, so shapes that want it at its default put 0 back.
    const std::vector<std::function<void(CDeviceData&)>> shapes = {
        [](CDeviceData& p) { p.SetLevel1(12.5); },
        [](CDeviceData& p) {  // as many values as the shape before, in other columns
            p.SetLevel1(0);
            p.SetLevel2(7.25);
        },
        [](CDeviceData& p) { p.SetLevel1(0); },  // nothing but the defaults
        [](CDeviceData& p) {
            p.SetLatitude(55.75);
            p.SetLongitude(37.5);
            p.SetHeight(150);
            p.SetSattelites(9);
            p.SetEngine(false);
            p.SetPath(1.5);
        },
        [](CDeviceData& p) {
            p.SetLevel2(3);
            p.SetRawValue(0, 1000);
            p.SetTimePeriod(10);
        },
    };
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "one by one");
        // Both modes use the tables ending in 1 and 2, but with other cars and series, so the rows
        // of one mode cannot be taken for those of the other.
        const int cars[] = {batch ? 31 : 41, batch ? 32 : 42};
        const int sessions[] = {NewSeries(cars[0]), NewSeries(cars[1])};
        std::vector<CDeviceData> written[2];
        CDataSession s(sessions[0]);
        s.SetCarId(cars[0]);
        for (int k = 0; k < 2; ++k) {
            if (k == 1) {
                // The same object goes on with another series and another table; anything it
                // remembered about the first table must not be used again.
                s.SetId(sessions[1]);
                s.SetCarId(cars[1]);
            }
            DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
            DB::CTransactionPtr t = c->WriteTransaction();
            if (batch) s.SetTransaction(t.get());
            // With five shapes, the last point on the first car has shape 19 % 5 = 4, and the
            // first on the second car has (0 + 4) % 5 = 4. Only the table differs between these
            // two neighbours.
            for (int i = 0; i < 20; ++i) {
                CDeviceData p = Point(i);
                // The first point on the second car has the shape of the last on the first.
                shapes[static_cast<size_t>(i + 4 * k) % shapes.size()](p);
                s.InsertToDB(&p);
                written[k].push_back(p);
            }
            // Ending batch mode writes what is still queued, so it comes before the commit.
            s.SetTransaction(nullptr);
            t->Commit();
        }
        for (int k = 0; k < 2; ++k) {
            CDataSession stored(sessions[k]);
            stored.SetCarId(cars[k]);
            ASSERT_EQ(stored.Count(), static_cast<int>(written[k].size())) << k;
            // Rows and written points are walked in step. This works because the series reads in
            // order of time and the points were made one minute apart in the order of writing.
            auto row = stored.Begin();
            for (CDeviceData p : written[k]) {
                // The receive date is taken from the stored row, which leaves it out of the
                // comparison.
                p.SetRecvDate(row->RecvDate());
                EXPECT_TRUE(row->IsEqualValues(p)) << k << ": " << row->ToString() << " for " << p.ToString();
                ++row;
            }
        }
    }
}

TEST_F(SeriesDb, QueuedPointsAreNeverLostSilently) {
    const int car = 57;
    const int session = NewSeries(car);
    // End runs while the series is still bound and holds three queued points. Written is what each
    // round must add to the table.
    struct Row {
        const char* Name;
        std::function<void(CDataSession&, DB::CTransactionPtr&)> End;
        long long Written;
    } rows[] = {
        // The series goes while still bound: its destructor writes the queue.
        {"series destroyed in batch mode", [](CDataSession&, DB::CTransactionPtr&) {}, 3},
        // The caller commits without ending batch mode: the queue goes in before the commit.
        {"commit while bound", [](CDataSession&, DB::CTransactionPtr& t) { t->Commit(); }, 3},
        // A copy made in batch mode has no queue of its own and is not bound.
        {"copy and original",
         [](CDataSession& s, DB::CTransactionPtr&) {
             // The copy dies at the end of this lambda. Had it taken the queue along, the points
             // would be written twice, 6 rows instead of 3.
             CDataSession copy(s);
             EXPECT_FALSE(copy.IsBatchMode());
         },
         3},
    };
    // All rounds write to one series and nothing is removed in between, so the expected count runs
    // 3, 6, 9.
    long long expected = 0;
    for (const auto& r : rows) {
        {
            DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
            DB::CTransactionPtr t = c->WriteTransaction();
            {
                // The inner block ends the series before the transaction, so its destructor still
                // has an open transaction to write the queue into.
                CDataSession s(session);
                s.SetCarId(car);
                s.SetTransaction(t.get());
                for (int i = 0; i < 3; ++i) {
                    CDeviceData p = Point(i);
                    s.InsertToDB(&p);
                }
                r.End(s, t);
            }
            // One round has committed already, and its transaction is no longer active. The others
            // need the commit here to make their rows visible to the count.
            if (t->IBTransaction()->InTransaction()) t->Commit();
        }
        expected += r.Written;
        EXPECT_EQ(Count(Table("DeviceData_7", session)), expected) << r.Name;
    }
}

TEST_F(SeriesDb, TransactionEndingFirstEndsBatchMode) {
    const int car = 67;
    const int session = NewSeries(car);
    // Held by pointer so that the series outlives the transaction and can still be destroyed
    // before the rows are counted.
    auto series = std::make_unique<CDataSession>(session);
    series->SetCarId(car);
    {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr t = c->WriteTransaction();
        series->SetTransaction(t.get());
        for (int i = 0; i < 3; ++i) {
            CDeviceData p = Point(i);
            series->InsertToDB(&p);
        }
    }  // released without a commit: rolled back, and the series is no longer bound to it
    EXPECT_FALSE(series->IsBatchMode());
    CDeviceData p = Point(10);
    series->InsertToDB(&p);
    // An id given at once shows that this insert went straight to the table and was not queued.
    EXPECT_GT(p.Id(), 0);
    // The destructor must not bring back the three points queued for the lost transaction; only
    // the one written afterwards may be found.
    series.reset();
    EXPECT_EQ(Count(Table("DeviceData_7", session)), 1);
}

TEST_F(SeriesDb, FailedBatchRaisesAtFlushAndCommitsNothing) {
    const int car = 58;
    const int session = NewSeries(car);
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->WriteTransaction();
    // Two series share one transaction and take turns at inserting, yet each answers for its own
    // rows: the good one ends batch mode without an error and only the orphan raises.
    CDataSession good(session);
    good.SetCarId(car);
    good.SetTransaction(t.get());
    CDataSession orphan(999999);  // no such series: its rows break the foreign key
    orphan.SetCarId(car);
    orphan.SetTransaction(t.get());
    for (int i = 0; i < 3; ++i) {
        CDeviceData p = Point(i);
        good.InsertToDB(&p);
        CDeviceData q = Point(i);
        orphan.InsertToDB(&q);
    }
    good.SetTransaction(nullptr);
    EXPECT_THROW(orphan.SetTransaction(nullptr), System::Exception);
    // The transaction is ended before counting. The good series had written its three rows without
    // trouble, and they have to go as well.
    t.reset();  // rolled back
    // The whole table is counted, not one series, because the two series write under different
    // ids.
    EXPECT_EQ(Count("from DeviceData_8"), 0);
}

TEST_F(SeriesDb, AFailedAutomaticFlushIsRaisedAgainWhenBatchModeEnds) {
    // The queue runs by itself at its weight limit. When that run fails and the caller goes on,
    // the rows it lost must not pass for written when batch mode ends with later, good rows.
    const int car = 56;
    const int session = NewSeries(car);
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->WriteTransaction();
    CDataSession s(999998);  // no such series: its rows break the foreign key
    s.SetCarId(car);
    s.SetTransaction(t.get());
    int queued = 0;
    bool failed = false;
    // The number of points that fills the queue is not fixed here; 10000 only keeps the loop from
    // running on if no automatic flush comes.
    for (; queued < 10000 && !failed; ++queued) {
        CDeviceData p = Point(queued);
        try {
            s.InsertToDB(&p);
        } catch (const System::Exception&) {
            failed = true;
        }
    }
    ASSERT_TRUE(failed) << "no automatic flush after " << queued << " points";
    // From here on the rows belong to an existing series and would go in without error, so an
    // error at the end can only stem from the run that failed earlier.
    s.SetId(session);
    for (int i = 0; i < 3; ++i) {
        CDeviceData p = Point(100000 + i);
        s.InsertToDB(&p);
    }
    const std::string error = ErrorOf([&] { s.SetTransaction(nullptr); });
    EXPECT_EQ(error.rfind("Ошибка при выполнении пакетной вставки", 0), 0u) << error;
}

TEST_F(SeriesDb, ArchiveRoundTrip) {
    const int car = 59;
    const int session = NewSeries(car);
    CDataSession s(session);
    s.SetCarId(car);
    for (int i = 0; i < 5; ++i) {
        // The level equals the minute, so a point read back from the archive can be recognised by
        // its level.
        CDeviceData p = Point(i, i);
        s.InsertToDB(&p);
    }
    // Joins the rows of one series into a text such as "7:0,8:1000", an id and a stored level per
    // point in order of id. Comparing it before and after the round trip proves that ids and
    // levels survive, not just the number of rows.
    const auto rows = [&](const char* table) {
        return Scalar("select list(x, ',') from (select IDs || ':' || GasLevel as x " + Table(table, session) +
                      " order by IDs)");
    };
    const std::string before = rows("DeviceData_9");

    EXPECT_EQ(s.MoveToArc(), 5);
    EXPECT_TRUE(s.IsArc());
    EXPECT_EQ(Count(Table("DeviceData_9", session)), 0);
    EXPECT_EQ(Count(Table("ArcDeviceData", session)), 5);
    EXPECT_NE(Scalar("select ArcTime from DataSessions where IDs = " + std::to_string(session)), "<null>");
    // An archived series reads its points from the archive.
    CDataSession archived(session);
    archived.SetCarId(car);
    // The second argument marks the series as archived, which sends its reads to ArcDeviceData.
    archived.SetId(session, true);
    EXPECT_EQ(archived.Count(), 5);
    // Of the points before minute 3 the newest two are 2 and 1, so the first one has level 2: the
    // search for previous points works on the archive as well.
    archived.LoadPrevPoints(kDay + 3 * kMinute, 2);
    ASSERT_EQ(archived.Count(), 2);
    EXPECT_DOUBLE_EQ(archived.Begin()->Level1(), 2);

    // A second move finds nothing to move and leaves the stamp alone.
    const std::string stamp = Scalar("select ArcTime from DataSessions where IDs = " + std::to_string(session));
    EXPECT_EQ(s.MoveToArc(), 0);
    EXPECT_EQ(Scalar("select ArcTime from DataSessions where IDs = " + std::to_string(session)), stamp);

    EXPECT_EQ(s.MoveFromArc(), 5);
    EXPECT_FALSE(s.IsArc());
    EXPECT_EQ(rows("DeviceData_9"), before);
    EXPECT_EQ(Count(Table("ArcDeviceData", session)), 0);
    EXPECT_EQ(Scalar("select ArcTime from DataSessions where IDs = " + std::to_string(session)), "<null>");
}

TEST_F(SeriesDb, FailedArchiveMoveLeavesNothingHalfMoved) {
    const int car = 69;
    // The move is broken at two different steps, and each time the rows, the archive, the stamp
    // and the series object must all be as they were before.
    struct Row {
        const char* Name;
        const char* Trigger;
    } rows[] = {
        {"delete of the copied rows fails",
         "create trigger T_Fail for DeviceData_9 before delete as begin exception E_Injected; end"},
        {"stamp of the series fails",
         "create trigger T_Fail for DataSessions before update as begin exception E_Injected; end"},
    };
    // Both triggers raise this exception and share the name T_Fail, so each is dropped before the
    // next round creates its own.
    Exec("create exception E_Injected 'injected failure'");
    for (const auto& r : rows) {
        const int session = NewSeries(car);
        CDataSession s(session);
        s.SetCarId(car);
        for (int i = 0; i < 4; ++i) {
            CDeviceData p = Point(i);
            s.InsertToDB(&p);
        }
        // Created only after the inserts: writing points stamps the series in DataSessions too,
        // and the second trigger would refuse that.
        Exec(r.Trigger);
        const std::string error = ErrorOf([&] { s.MoveToArc(); });
        // Dropped before any check, whatever the move did; ErrorOf has already caught the error.
        Exec("drop trigger T_Fail");
        EXPECT_EQ(error.rfind("Ошибка при переносе сессии в архив\r", 0), 0u) << r.Name << ": " << error;
        EXPECT_FALSE(s.IsArc()) << r.Name;
        EXPECT_EQ(Count(Table("DeviceData_9", session)), 4) << r.Name;
        EXPECT_EQ(Count(Table("ArcDeviceData", session)), 0) << r.Name;
        EXPECT_EQ(Scalar("select ArcTime from DataSessions where IDs = " + std::to_string(session)), "<null>")
            << r.Name;
    }
}

TEST_F(SeriesDb, GpsSearchesSkipPointsWithoutPosition) {
    const int car = 60;
    CDataSession writer(NewSeries(car));
    writer.SetCarId(car);
    // The pairs are latitude and longitude, and 0, 0 stands for no position. The search from the
    // front must pass over the first point, the one from the back over the last.
    const double positions[][2] = {{0, 0}, {3000, 2000}, {0.5, 2000}, {3001, 2001}, {0, 0}};
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i) {
        CDeviceData p = Point(i);
        p.SetLatitude(positions[i][0]);
        p.SetLongitude(positions[i][1]);
        writer.InsertToDB(&p);
        ids.push_back(p.Id());
    }
    CDataSession s(0, 0, car, 0);
    EXPECT_EQ(Device::FindFirstGPS(s)->Id(), ids[1]);
    EXPECT_EQ(Device::FindLastGPS(s)->Id(), ids[3]);
    // From minute 4 on there is only the last point, without a position, so both searches have to
    // return End() even though the series is not empty.
    CDataSession none(kDay + 4 * kMinute, 0, car, 0);
    EXPECT_TRUE(Device::FindFirstGPS(none) == none.End());
    EXPECT_TRUE(Device::FindLastGPS(none) == none.End());
}

}  // namespace
