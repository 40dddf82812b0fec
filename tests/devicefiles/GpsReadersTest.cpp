// TVK03, TVK04 and TR-102 readers.
#include "calccore/devicefiles/PointProcessing.h"
#include "calccore/devicefiles/Tr102.h"
#include "calccore/devicefiles/Tvk03Parser.h"
#include "calccore/devicefiles/Tvk04Parser.h"
#include "Fakes.h"
#include "Fixtures.h"
#include "platform/system/Exception.h"

#include <gtest/gtest.h>

using namespace DeviceFiles;
using Device::CCarEvent;
using Device::CDeviceData;
using Fixture::Bytes;
using TestSupport::T;

namespace {

// Feeds small TVK03, TVK04 and TR-102 inputs built in memory to the readers and checks the points
// and events that come out. A parsing test makes its own ReaderRun, which owns the fake tracker,
// the fake store and the two result lists. R3 and R4 build records, Fixture packs them into file
// bytes, the parser fills the lists through the context, and Kinds turns the events into
// comparable numbers. Record times are UTC and expected times are Moscow time, so 10:00 in a
// record is 13:00 in a point.
struct ReaderRun {
    TestSupport::FakeTracker Tracker;
    TestSupport::FakeStore Store;
    std::list<CDeviceData> Points;
    std::list<CCarEvent> Events;
    // The context holds plain pointers into this object, so the ReaderRun must outlive the parser
    // built from it.
    CReaderContext Context()
    {
        CReaderContext c;
        c.Tracker = &Tracker;
        c.Stored = &Store;
        return c;
    }
};

// The argument counts from 10:00:00 and carries only into minutes, so keep it below 3600: R3(60)
// is 10:01:00. latFrac is in ten-thousandths of a minute: 100 gives 55°45.01', which a point holds
// as 55 * 60 + 45.01 = 3345.01 minutes.
Fixture::Tvk03Record R3(int seconds, int latFrac = 0)
{
    Fixture::Tvk03Record r;
    r.Time = {2024, 3, 15, 10, seconds / 60, seconds % 60};
    r.Lat = {55, 45, latFrac};
    r.Lon = {37, 37, 0};
    return r;
}

Fixture::Tvk04Record R4(int seconds, int latFrac = 0)
{
    Fixture::Tvk04Record r;
    r.Time = {2024, 3, 15, 10, seconds / 60, seconds % 60};
    r.HasPos = true;
    r.Lat = {55, 45, latFrac};
    r.Lon = {37, 37, 0};
    r.L1 = 80;
    r.L2 = 40;
    return r;
}

// List order is kept, so comparing the result checks the order of events as well as their kinds.
std::vector<int> Kinds(const std::list<CCarEvent>& events)
{
    std::vector<int> k;
    for (const auto& e : events) k.push_back(e.EventType());
    return k;
}

}  // namespace

// A break starts at exactly 60 s. Two records that far apart become five points: the first record,
// two points just after it, one just before the second record, and the second record itself.
TEST(Tvk03, StartAndStopPointsAtBreaks)
{
    struct Row {
        const char* Name;
        std::vector<Fixture::Tvk03Record> Records;
        size_t Points;
        std::vector<int> Kinds;
    } rows[] = {
        {"59 s apart: distance only", {R3(0), R3(59, 100)}, 2, {2}},
        {"60 s apart: stop and start", {R3(0), R3(60, 100)}, 5, {2, 3, 2}},
        {"out of order by 60 s", {R3(60), R3(0)}, 5, {2, 3, 2}},
    };
    for (const auto& r : rows) {
        ReaderRun run;
        Tvk03::CTvk03Parser parser(run.Context());
        parser.Process(Fixture::Tvk03File(1, r.Records), run.Points, run.Events);
        EXPECT_EQ(run.Points.size(), r.Points) << r.Name;
        EXPECT_EQ(Kinds(run.Events), r.Kinds) << r.Name;
    }
    ReaderRun run;
    Tvk03::CTvk03Parser parser(run.Context());
    parser.Process(Fixture::Tvk03File(1, {R3(0), R3(60, 100)}), run.Points, run.Events);
    std::vector<CDeviceData> p(run.Points.begin(), run.Points.end());
    const double d = GreatCircleDistance(3345.0, 2257.0, 3345.01, 2257.0);
    EXPECT_EQ(p[0].TimePeriod(), 1);
    // Times are in days, so the 1e-9 tolerance is about 0.09 ms.
    EXPECT_NEAR(p[1].Time(), p[0].Time().Val + kOneSecond, 1e-9);
    // The distance across the break, about 18.5 m for 0.01 minute of latitude, is booked on this
    // added point. The second record's own point then has path 0, or the distance would count
    // twice.
    EXPECT_NEAR(p[1].Path(), d, 0.001);
    EXPECT_FALSE(p[1].Engine());
    EXPECT_NEAR(p[1].Latitude(), 3345.01, 1e-9);  // at the second record's position
    EXPECT_NEAR(p[2].Time(), p[0].Time().Val + 2 * kOneSecond, 1e-9);
    EXPECT_NEAR(p[3].Time(), p[4].Time().Val - kOneSecond, 1e-9);
    EXPECT_FALSE(p[3].Engine());
    EXPECT_EQ(p[4].Path(), 0);
    EXPECT_TRUE(p[4].Engine());
    EXPECT_FALSE(p[4].IsHeightValid());
}

TEST(Tvk03, JoinsTheNewestStoredPoint)
{
    ReaderRun run;
    CDeviceData& stored = run.Store.AddPoint(20, T(2024, 3, 15, 12, 59, 50));
    stored.SetLatitude(3345.0);
    stored.SetLongitude(2257.0);
    Tvk03::CTvk03Parser parser(run.Context());
    parser.Process(Fixture::Tvk03File(1, {R3(0, 100)}), run.Points, run.Events);
    ASSERT_EQ(run.Points.size(), 1u);
    // From the stored 12:59:50 to 13:00:00 local time. The stored point itself is not put in the
    // list.
    EXPECT_EQ(run.Points.front().TimePeriod(), 10);
    EXPECT_GT(run.Points.front().Path(), 18);
    EXPECT_EQ(Kinds(run.Events), (std::vector<int>{2}));  // added at the front for the first point
}

TEST(Tvk03, DamagedAndInvalidRecords)
{
    ReaderRun run;
    // A marker that shows whether a failed read touched the caller's list.
    run.Points.emplace_back(99);
    Tvk03::CTvk03Parser parser(run.Context());
    try {
        // Three spare bytes leave a body that is not a whole number of records.
        parser.Process(Fixture::Concat({Fixture::Tvk03File(1, {R3(0), R3(10)}), {1, 2, 3}}), run.Points, run.Events);
        ADD_FAILURE();
    } catch (const System::Exception& e) {
        EXPECT_EQ(e.Message(), "Ошибка при загрузке файла\rФайл с данными повреждён");
    }
    ASSERT_EQ(run.Points.size(), 1u);
    EXPECT_TRUE(run.Events.empty());
    auto bad = R3(0);
    bad.Time.Month = 0;
    auto noFix = R3(10);
    noFix.Fix = false;
    // The same parser must work again after its exception. A successful read replaces the list, so
    // point 99 goes and only the record without a fix remains.
    parser.Process(Fixture::Tvk03File(1, {bad, noFix}), run.Points, run.Events);
    ASSERT_EQ(run.Points.size(), 1u);  // the invalid date makes no point at 30.12.1899
    EXPECT_FALSE(run.Points.front().IsValidGPS());
    EXPECT_GT(run.Points.front().Time(), T(2024, 1, 1));
}

TEST(Tvk04, RecordsAndJoiningTheFollowingStoredPoint)
{
    {
        ReaderRun run;
        Tvk04::CTvk04Parser parser(run.Context());
        parser.Process(Fixture::Header("TVK04_", 1), run.Points, run.Events);
        EXPECT_TRUE(run.Points.empty());
        EXPECT_TRUE(run.Events.empty());
    }
    {
        ReaderRun run;
        auto r = R4(0);
        r.HasHeight = true;
        // In decimetres: 10000 is read back as 1000.0 m.
        r.HeightDm = 10000;
        Tvk04::CTvk04Parser parser(run.Context());
        parser.Process(Fixture::Tvk04File(1, {r, R4(10, 50)}), run.Points, run.Events);
        ASSERT_EQ(run.Points.size(), 2u);
        EXPECT_NEAR(run.Points.front().Height(), 1000.0, 1e-9);
        EXPECT_NEAR(run.Points.front().Level1(), 40, 1e-9);
        EXPECT_FALSE(run.Points.back().IsHeightValid());
        EXPECT_EQ(run.Points.back().TimePeriod(), 10);
        EXPECT_EQ(Kinds(run.Events), (std::vector<int>{2}));
    }
    struct Row {
        const char* Name;
        double DaysAfter;
        bool Joined;
    } rows[] = {{"29.9 days later", 29.9, true}, {"30 days later", 30.001, false}};
    for (const auto& row : rows) {
        ReaderRun run;
        // Local time of the last new record, R4(10). The 30-day window for a following stored
        // point is measured from here.
        const double last = T(2024, 3, 15, 13, 0, 10);
        run.Store.AddPoint(60, last + row.DaysAfter);
        Tvk04::CTvk04Parser parser(run.Context());
        parser.Process(Fixture::Tvk04File(1, {R4(0), R4(10)}), run.Points, run.Events);
        // A joined stored point is added to the end of the list under its own Id; otherwise the
        // last point is the new record.
        EXPECT_EQ(run.Points.back().Id() == 60, row.Joined) << row.Name;
    }
}

TEST(Tvk04, RemovesTheArtificialSeamOfAFilledHole)
{
    ReaderRun run;
    run.Store.AddPoint(10, T(2024, 3, 15, 12, 0, 0));
    run.Store.AddPoint(11, T(2024, 3, 15, 12, 0, 1));
    // The event shares its time with point 11 and carries a non-zero artificial mark. The new
    // records, 13:00:00 and 13:00:10 local, fall into the hole after it, so both go while points
    // 10 and 12 stay.
    run.Store.AddEvent(70, T(2024, 3, 15, 12, 0, 1), CCarEvent::evIgnitionOff, 2);
    run.Store.AddPoint(12, T(2024, 3, 15, 14, 0, 0));
    Tvk04::CTvk04Parser parser(run.Context());
    parser.Process(Fixture::Tvk04File(1, {R4(0), R4(10)}), run.Points, run.Events);
    EXPECT_EQ(run.Store.m_RemovedPoints, (std::vector<int>{11}));
    EXPECT_EQ(run.Store.m_RemovedEvents, (std::vector<int>{70}));
}

TEST(Tvk04, DamagedFileLeavesTheListsAlone)
{
    ReaderRun run;
    run.Points.emplace_back(99);
    Tvk04::CTvk04Parser parser(run.Context());
    EXPECT_THROW(parser.Process(Fixture::Concat({Fixture::Tvk04File(1, {R4(0)}), {1}}), run.Points, run.Events),
                 System::Exception);
    ASSERT_EQ(run.Points.size(), 1u);
    EXPECT_EQ(run.Points.front().Id(), 99);
}

TEST(Tr102, ConvertedRecords)
{
    const std::string text = "x,y,3,150324,101530,E03712.3456,N5530.1234,152.37";
    const std::vector<uint8_t> rec = Tr102::ConvertTR102Record(text, false);
    // Latitude comes before longitude here, unlike in the text. Fractions are little-endian: 0xD2,
    // 0x04 is 0x04D2 = 1234, and 0x80, 0x0D is 3456. Height is in decimetres with the rest cut
    // off: 152.37 becomes 1523, or 0x05F3.
    const std::vector<uint8_t> expected = {24, 3, 15, 10, 15, 30, 3, 55, 30, 0xD2, 0x04, 37, 12, 0x80, 0x0D, 0xF3, 0x05, 0, 0};
    EXPECT_EQ(rec, expected);
    EXPECT_EQ(Tr102::ConvertTR102Record(text, true).size(), 23u);
    EXPECT_EQ(Tr102::TR102Field(text, 5, 4), "E037");
    // Fields count from 0 and the last one here is 7, so a missing field reads as an empty string.
    EXPECT_EQ(Tr102::TR102Field(text, 9, 0), "");
}

TEST(Tr102, PointsFromTexts)
{
    // Coordinates are signed minutes: S3330.1234 is -(33 * 60 + 30.1234) = -2010.1234. In the last
    // row the junk starts at byte 109, beyond the cut.
    struct Row {
        const char* Name;
        std::string Text;
        size_t Points;
        double Lat, Lon;
        bool Height;
    } rows[] = {
        {"3D fix", "x,y,3,150324,101530,E03712.3456,N5530.1234,152.37", 1, 3330.1234, 2232.3456, true},
        {"no fix", "x,y,1,150324,101530,E03712.3456,N5530.1234,152.37", 1, 0, 0, false},
        {"2D fix", "x,y,2,150324,101530,E03712.3456,N5530.1234,152.37", 1, 3330.1234, 2232.3456, false},
        {"south and west keep their sign", "x,y,2,150324,101530,W07012.3456,S3330.1234,0", 1, -2010.1234, -4212.3456,
         false},
        {"no date fields", "x,y,3", 0, 0, 0, false},
        {"cut at 101 bytes", "x,y,3,150324,101530,E03712.3456,N5530.1234,152.37" + std::string(60, ' ') + ",junk", 1,
         3330.1234, 2232.3456, true},
    };
    for (const auto& r : rows) {
        ReaderRun run;
        const Bytes data(r.Text.begin(), r.Text.end());
        Tr102::ParseTR102Text(data, run.Context(), run.Points, run.Events);
        ASSERT_EQ(run.Points.size(), r.Points) << r.Name;
        // A text without a date gives no point, and front() on an empty list is undefined.
        if (!r.Points) continue;
        const CDeviceData& p = run.Points.front();
        EXPECT_NEAR(p.Latitude(), r.Lat, 1e-9) << r.Name;
        EXPECT_NEAR(p.Longitude(), r.Lon, 1e-9) << r.Name;
        EXPECT_EQ(p.IsHeightValid(), r.Height) << r.Name;
        if (r.Height) {
            EXPECT_NEAR(p.Height(), 152.3, 1e-9) << r.Name;
        }
        EXPECT_NEAR(p.Time(), T(2024, 3, 15, 13, 15, 30), 1e-9) << r.Name;
    }
}
