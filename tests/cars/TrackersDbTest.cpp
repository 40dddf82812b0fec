// The tracker list on the database: loading, parameter write-back of exactly the changed and
// removed parameters, link statistics, firmware, filters and deletion without orphans.
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/cars/DbHelpers.h"
#include "tests/support/TestDatabase.h"

#include "platform/system/Exception.h"

#include <gtest/gtest.h>

using Torvel::CTorvel;
using Torvel::CTorvelsRef;

namespace {

class TrackersDb : public ::Test::CDatabaseTest {
protected:
    static int MakeCar()
    {
        // The counter outlives a single test, so each call in one run gets a new car id, beginning
        // with 201.
        static int next = 200;
        const int id = ++next;
        CarsTest::Exec("insert into Cars(IDs, Name) values (" + std::to_string(id) + ", 'car " + std::to_string(id) + "')");
        return id;
    }

    // Inserts a tracker through the list and returns it as inserted.
    static CTorvel Insert(int carId, const std::string& name, const std::map<int, std::string>& params)
    {
        // The tracker starts with id 0, and InsertItem puts the new id into t itself. The
        // parameters are set with recording on, because only recorded changes are written.
        CTorvel t(0);
        t.SetCarId(carId);
        t.SetName(name);
        for (const auto& [i, v] : params)
            t.SetParam(i, v, false);
        CTorvelsRef list(carId);
        list.InsertItem(t);
        return t;
    }

    static std::string ParamRow(int dev, int idx)
    {
        // A missing row and an empty value look the same here, so callers that must tell them
        // apart also count the rows.
        return CarsTest::Scalar("select ParamValue from DeviceParams where DeviceId = " + std::to_string(dev) +
                                " and ParamIdx = " + std::to_string(idx));
    }
};

TEST_F(TrackersDb, InsertThenLoadGivesQuietTrackerWithStatistics)
{
    const int car = MakeCar();
    CTorvel t = Insert(car, "Т1", {{1000, "771"}, {1001, "0.5"}, {1013, "2"}, {1005, "1234.000000"}});
    ASSERT_GT(t.Id(), 0);
    EXPECT_EQ(t.FuelRatios(0).DeviceId(), t.Id());
    // Three, not four: 1005 is a statistics parameter and goes to the RecvBytes column of
    // DeviceNetStats, which holds 1234 without the decimals.
    EXPECT_EQ(CarsTest::Count("from DeviceParams where DeviceId = " + std::to_string(t.Id())), 3);
    EXPECT_EQ(CarsTest::Scalar("select RecvBytes from DeviceNetStats where DeviceId = " + std::to_string(t.Id())), "1234");

    CTorvelsRef list(car);
    ASSERT_EQ(list.Count(), 1);
    const CTorvel loaded = list.ById(t.Id());
    EXPECT_EQ(loaded.Name(), "Т1");
    EXPECT_EQ(loaded.CarId(), car);
    EXPECT_EQ(loaded.Identifier(), "771");
    EXPECT_EQ(loaded.Param(1005, ""), "1234");
    // Three parameter rows and one filled statistics column; empty columns add no parameter.
    EXPECT_EQ(loaded.ParamCount(), 4u);
    EXPECT_TRUE(loaded.ChangedParams().empty());
    EXPECT_TRUE(loaded.RemovedParams().empty());
}

TEST_F(TrackersDb, TrackerWithoutRowsGetsParameterZero)
{
    const int car = MakeCar();
    const CTorvel t = Insert(car, "bare", {});
    CTorvelsRef list(car);
    const CTorvel loaded = list.ById(t.Id());
    ASSERT_EQ(loaded.ParamCount(), 1u);
    // A loaded tracker is not empty even when nothing is stored for it: it holds index 0 with
    // empty text, which code that counts parameters must expect.
    EXPECT_EQ(loaded.ParamAt(0), (std::pair<int, std::string>{0, ""}));
}

// The change set {1000, 1005, 1010} with 1020 removed: one parameter row written, one
// statistics row with two columns, one parameter row deleted, and nothing else touched.
TEST_F(TrackersDb, WriteParamsIssuesExactlyTheNeededStatements)
{
    const int car = MakeCar();
    const CTorvel inserted = Insert(car, "w", {{1000, "1"}, {1020, "1"}, {1013, "7"}});
    CTorvelsRef list(car);
    CTorvel t = list.ById(inserted.Id());
    const std::string dev = std::to_string(t.Id());
    // A stored value the tracker does not change must stay as stored even if the object differs.
    CarsTest::Exec("update DeviceParams set ParamValue = 'db' where DeviceId = " + dev + " and ParamIdx = 1013");

    t.SetIdentifier("999");
    t.SetParam(1005, "1234.000000", false);
    t.SetParamAsTime(1010, Helper::EncodeDate(2014, 3, 5) + Helper::EncodeTime(17, 2, 9, 0), false);
    t.SetParams(1020, {}, 1);
    ASSERT_EQ(t.ChangedParams(), (std::set<int>{1000, 1005, 1010}));
    ASSERT_EQ(t.RemovedParams(), (std::set<int>{1020}));

    list.UpdateItem(t);
    EXPECT_EQ(ParamRow(t.Id(), 1000), "999");
    EXPECT_EQ(ParamRow(t.Id(), 1013), "db");
    EXPECT_EQ(ParamRow(t.Id(), 1020), "");
    // Rows 1000 and 1013 remain; 1005 and 1010 went to the statistics table instead.
    EXPECT_EQ(CarsTest::Count("from DeviceParams where DeviceId = " + dev), 2);
    EXPECT_EQ(CarsTest::Count("from DeviceParams where ParamIdx in (1005, 1010)"), 0);
    EXPECT_EQ(CarsTest::Scalar("select RecvBytes from DeviceNetStats where DeviceId = " + dev), "1234");
    EXPECT_EQ(CarsTest::Scalar("select LastData from DeviceNetStats where DeviceId = " + dev), "2014-03-05 17:02:09.000");
    EXPECT_EQ(CarsTest::Count("from DeviceNetStats where DeviceId = " + dev + " and LastConnect is null and Firmware is null"), 1);
    // The change sets describe the object, not the database, and stay.
    EXPECT_EQ(t.ChangedParams().size(), 3u);
}

TEST_F(TrackersDb, StatisticsTextForms)
{
    const int car = MakeCar();
    const CTorvel inserted = Insert(car, "s", {{1011, "баланс"}});
    CTorvelsRef list(car);
    CTorvel t = list.ById(inserted.Id());
    // Empty texts written over earlier values.
    for (int index : {1009, 1003, 1004}) {
        // The quiet write comes first because empty text into an absent index records no change,
        // and then nothing would be written for it.
        t.SetParam(index, "1", true);
        t.SetParam(index, "", false);
    }
    list.UpdateItem(t);
    const std::string dev = std::to_string(t.Id());
    // Empty text is stored differently by type: a time becomes day 0, 30 December 1899, while the
    // number and the flag become null. After a reload the time is therefore present as 30.12.1899
    // and 1003 is absent.
    EXPECT_EQ(CarsTest::Scalar("select LastConnect from DeviceNetStats where DeviceId = " + dev), "1899-12-30 00:00:00.000");
    EXPECT_EQ(CarsTest::Count("from DeviceNetStats where DeviceId = " + dev + " and Firmware is null and IsOnline is null"), 1);
    EXPECT_EQ(CarsTest::Scalar("select Balance from DeviceNetStats where DeviceId = " + dev), "баланс");

    CTorvelsRef again(car);
    const CTorvel loaded = again.ById(t.Id());
    EXPECT_EQ(loaded.Param(1009, "?"), "30.12.1899");
    EXPECT_EQ(loaded.Param(1003, "absent"), "absent");
}

// An unreadable time is refused rather than stored as day 0, and nothing of the write is kept.
TEST_F(TrackersDb, UnreadableTimeIsRefusedAndNothingCommitted)
{
    const int car = MakeCar();
    CTorvel t(0);
    t.SetCarId(car);
    t.SetName("bad");
    // A valid parameter beside the bad one: had the work been committed step by step, it or the
    // device row could remain.
    t.SetParam(1000, "5", false);
    t.SetParam(1012, "вчера", false);
    CTorvelsRef list(car);
    try {
        list.InsertItem(t);
        FAIL() << "no error";
    } catch (const System::Exception& e) {
        // Searching backwards from position 0 can match only at the start, so this checks the
        // beginning of the message and leaves the rest open.
        EXPECT_EQ(std::string(e.what()).rfind("Ошибка при сохранении списка параметров устройства bad\r", 0), 0u) << e.what();
    }
    EXPECT_EQ(CarsTest::Count("from Devices where CarId = " + std::to_string(car)), 0);
    EXPECT_EQ(CarsTest::Count("from DeviceNetStats where DeviceId = " + std::to_string(t.Id())), 0);
}

TEST_F(TrackersDb, Filters)
{
    const int car = MakeCar();
    // Identifiers unique to this test: the suite shares one database.
    const std::string prefix = std::to_string(car);
    const CTorvel a = Insert(car, "a", {{1000, prefix + "7701"}, {1020, "1"}});
    const CTorvel b = Insert(car, "b", {{1000, prefix + "7702"}, {1020, "0"}, {1028, "1"}});
    const CTorvel c = Insert(car, "c", {{1000, prefix + "8801"}});

    CTorvelsRef all(-1);
    // Passing -1 lists the trackers of every car, and other tests may have left some, so only a
    // lower bound holds.
    EXPECT_GE(all.Count(), 3);

    CTorvelsRef byId(-1);
    // The percent sign matches any ending, so 7701 and 7702 fit and 8801 does not. Setting the
    // filter loads nothing; Count does.
    byId.SetIdentifierFilter(prefix + "77%");
    EXPECT_FALSE(byId.IsLoaded());
    EXPECT_EQ(byId.Count(), 2);
    EXPECT_EQ(byId.Find(c.Id()), byId.End());

    CTorvelsRef tr102(car);
    tr102.m_TR102Filter = 1;
    ASSERT_EQ(tr102.Count(), 1);
    EXPECT_EQ(tr102.Begin()->Id(), a.Id());
    CTorvelsRef notTr102(car);
    // Value 2 keeps trackers whose 1020 is stored as off. Tracker c has no such parameter and
    // matches neither 1 nor 2.
    notTr102.m_TR102Filter = 2;
    ASSERT_EQ(notTr102.Count(), 1);
    EXPECT_EQ(notTr102.Begin()->Id(), b.Id());

    CTorvelsRef drop(car);
    drop.m_DropConnectionFilter = 1;
    EXPECT_EQ(drop.Count(), 1);

    CTorvelsRef one(-1);
    one.SetTorvelIdFilter(c.Id());
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.Begin()->Name(), "c");
}

TEST_F(TrackersDb, FirmwareAndRemovalLeaveNoOrphans)
{
    const int car = MakeCar();
    CTorvel t = Insert(car, "f", {{1000, "1"}, {1004, "1"}});
    const std::string dev = std::to_string(t.Id());

    CTorvel noImage(t);
    CTorvelsRef::WriteFirmware(noImage);
    EXPECT_EQ(CarsTest::Count("from Firmwares where TorvelId = " + dev), 0);

    t.SetFirmwareImage({0, 1, 2, 255});
    CTorvelsRef::WriteFirmware(t);
    // The image holds a 0 and a 255, so a length of 4 shows that it is stored as bytes and does
    // not end at the zero.
    EXPECT_EQ(CarsTest::Scalar("select octet_length(FwData) from Firmwares where TorvelId = " + dev), "4");
    t.FuelRatios(0).SaveToDB({Device::CFuelRatio(0, 1, 2), Device::CFuelRatio(0, 3, 4)});

    CTorvelsRef list(car);
    // Loads the list first, so that the removal works on a filled list and the last count shows
    // the tracker gone from it.
    list.Count();
    list.RemoveItem(t);
    // Each entry joins a table with its key column, giving for example from Devices where IDs =
    // 12. The steps above put a row into each of the five tables.
    for (const char* table : {"Devices where IDs", "DeviceParams where DeviceId", "DeviceNetStats where DeviceId",
                              "Firmwares where TorvelId", "FuelRatios where DeviceId"})
        EXPECT_EQ(CarsTest::Count(std::string("from ") + table + " = " + dev), 0) << table;
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(TrackersDb, EqualityIgnoresFirmwareAndChangeSets)
{
    const int car = MakeCar();
    const CTorvel inserted = Insert(car, "e", {{1000, "1"}});
    CTorvelsRef list(car);
    CTorvel a = list.ById(inserted.Id());
    CTorvel b = a;
    b.SetFirmwareImage({1});
    b.SetParam(1000, "1", false);
    EXPECT_EQ(a, b);
    b.SetCarId(car + 1000);
    EXPECT_NE(a, b);
    a.FuelRatios(1).Refresh();  // a holds the empty table as loaded
    // The copy has its own calibration tables, unlike the shared firmware image, so saving through
    // c leaves a as it was. Both have the same device id: had a read its table after the save, it
    // would find the new row too and the two could compare equal.
    CTorvel c = a;
    c.FuelRatios(1).SaveToDB({Device::CFuelRatio(0, 1, 1)});
    EXPECT_NE(a, c);
}

}  // namespace
