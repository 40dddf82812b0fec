// The 4-byte record formats: TVK01, QDR02/TVK02 (record sink) and TVK05.
#include "calccore/devicefiles/PointProcessing.h"
#include "calccore/devicefiles/RecordSink.h"
#include "calccore/devicefiles/Tvk01Reader.h"
#include "calccore/devicefiles/Tvk05Parser.h"
#include "Fakes.h"
#include "Fixtures.h"
#include "platform/system/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DeviceFiles;
using Device::CCarEvent;
using Device::CDeviceData;
using Fixture::Bytes;
using Fixture::Concat;
using TestSupport::T;

namespace {

// The tests expect this time back unchanged: no UTC offset is applied to these records, unlike
// those of the flash card.
const Fixture::Stamp kTen{2012, 5, 6, 10, 0, 0};

// Keeps the order of the events, so comparisons check the sequence as well as the kinds.
std::vector<int> Kinds(const std::list<CCarEvent>& events)
{
    std::vector<int> k;
    for (const auto& e : events) k.push_back(e.EventType());
    return k;
}

// A TVK01 point: fuel record, latitude, longitude, fractions. No fix: all zeros.
Bytes Tvk01Point(int latMin, int latFrac, int pulses = 0, bool engine = true)
{
    // A negative latMin asks for a point without a fix. The fuel record stays valid, so the point
    // itself must still be produced.
    if (latMin < 0)
        return Concat({Fixture::Tvk01Fuel(10, 20, pulses, engine), Fixture::Tvk01Coord(true, 0, 0, false),
                       Fixture::Tvk01Coord(false, 0, 0, false), Fixture::Tvk01Seconds(0, 0)});
    // With a fix the place is 55 degrees latMin and 37 degrees 30 minutes. Latitude 30 becomes 55
    // * 60 + 30 = 3330 in minutes, and a fraction of 1000 adds 0.1.
    return Concat({Fixture::Tvk01Fuel(10, 20, pulses, engine), Fixture::Tvk01Coord(true, 55, latMin, false),
                   Fixture::Tvk01Coord(false, 37, 30, false), Fixture::Tvk01Seconds(latFrac, 0)});
}

}  // namespace

// Three points without a fix lie between two with one. The distance between the fixes is divided
// by four, over those three and the closing point; the first point has no predecessor and gets 0.
TEST(Tvk01, GpsDistanceIsSpreadOverPointsWithoutFix)
{
    TestSupport::FakeTracker tracker;
    CRecordSink sink(&tracker);
    Tvk01::CTvk01Reader reader(sink);
    const Bytes data = Concat({Fixture::Tvk01Date(kTen, 0, false), Tvk01Point(30, 0), Tvk01Point(-1, 0),
                               Tvk01Point(-1, 0), Tvk01Point(-1, 0), Tvk01Point(30, 1000)});
    reader.ProcessTVK01(data);
    ASSERT_EQ(sink.m_Data.size(), 5u);
    const double d = GreatCircleDistance(3330.0, 2250.0, 3330.1, 2250.0) / 4;
    std::vector<double> paths;
    for (const auto& p : sink.m_Data) paths.push_back(p.Path());
    EXPECT_EQ(paths[0], 0);
    for (int i = 1; i < 5; ++i) EXPECT_NEAR(paths[i], d, 0.001) << i;
    // The closing point holds its share in raw value 2 as well, not the whole distance.
    EXPECT_NEAR(sink.m_Data.back().RawValue(2), d, 1e-9);
    EXPECT_EQ(Kinds(sink.m_Events), (std::vector<int>{2}));
}

TEST(Tvk01, ImplausibleGpsSpeedLeavesEarlierPointsAlone)
{
    TestSupport::FakeTracker tracker;
    CRecordSink sink(&tracker);
    Tvk01::CTvk01Reader reader(sink);
    // One degree of latitude north of the first point, about 111 km, covered in two recording
    // steps.
    const Bytes far = Concat({Fixture::Tvk01Fuel(10, 20, 0, true), Fixture::Tvk01Coord(true, 56, 30, false),
                              Fixture::Tvk01Coord(false, 37, 30, false), Fixture::Tvk01Seconds(0, 0)});
    reader.ProcessTVK01(Concat({Fixture::Tvk01Date(kTen, 0, false), Tvk01Point(30, 0), Tvk01Point(-1, 0), far}));
    ASSERT_EQ(sink.m_Data.size(), 3u);
    // The rejected jump must not be shared out either: the point without a fix in between stays at
    // 0 too.
    for (const auto& p : sink.m_Data) EXPECT_EQ(p.Path(), 0);
}

// Reading stops at the first record that does not fit, and what was collected up to there is kept.
// Filler and fuel before any date therefore end the file with nothing, even though good records
// follow.
TEST(Tvk01, RecordsThatEndTheFile)
{
    struct Row {
        const char* Name;
        Bytes Data;
        size_t Points;
        std::vector<int> Kinds;
    } rows[] = {
        {"filler first", Concat({{'_', '_', '_', '_'}, Fixture::Tvk01Date(kTen, 0, false), Tvk01Point(30, 0)}), 0, {}},
        {"fuel before any date", Concat({Tvk01Point(30, 0), Fixture::Tvk01Date(kTen, 0, false)}), 0, {}},
        {"latitude check bits", Concat({Fixture::Tvk01Date(kTen, 0, false), Fixture::Tvk01Fuel(1, 1, 0, true),
                                        Bytes{0x12, 55, 30, 0}, Fixture::Tvk01Seconds(0, 0)}),
         0, {2}},
        {"short last record", Concat({Fixture::Tvk01Date(kTen, 0, false), Tvk01Point(30, 0), Bytes{1, 2}}), 1, {2}},
        {"power-on date then engine", Concat({Fixture::Tvk01Date(kTen, 0, true), Tvk01Point(30, 0)}), 1, {1, 2}},
    };
    for (const auto& r : rows) {
        TestSupport::FakeTracker tracker;
        CRecordSink sink(&tracker);
        Tvk01::CTvk01Reader reader(sink);
        reader.ProcessTVK01(r.Data);
        EXPECT_EQ(sink.m_Data.size(), r.Points) << r.Name;
        EXPECT_EQ(Kinds(sink.m_Events), r.Kinds) << r.Name;
    }
}

// The date record has no seconds, so the extended record supplies them: 10:15 plus 30 puts the
// point at 10:15:30. The power-on event ignores them and lies one second before the full minute,
// at 10:14:59.
TEST(Tvk01, DateRecordsAndExtendedSeconds)
{
    TestSupport::FakeTracker tracker;
    CRecordSink sink(&tracker);
    Tvk01::CTvk01Reader reader(sink);
    Fixture::Stamp t = kTen;
    t.Minute = 15;
    reader.ProcessTVK01(Concat({Fixture::Tvk01Date(t, 0, true), Fixture::Tvk01Extended(30), Tvk01Point(30, 0)}));
    ASSERT_EQ(sink.m_Events.size(), 2u);
    EXPECT_NEAR(sink.m_Events.front().EventDate(), T(2012, 5, 6, 10, 14, 59), 1e-9);
    EXPECT_EQ(sink.m_Events.back().Artificial(), 1);  // ignition on seen by the engine flag
    ASSERT_EQ(sink.m_Data.size(), 1u);
    EXPECT_NEAR(sink.m_Data.front().Time(), T(2012, 5, 6, 10, 15, 30), 1e-9);
    EXPECT_EQ(sink.m_IntervalSecs, 1);
}

// The valid point ahead of the bad date must not reach the sink, so a caller that catches the
// exception finds no half-read file.
TEST(Tvk01, ImpossibleDateFailsTheFileWithoutPartialPoints)
{
    TestSupport::FakeTracker tracker;
    CRecordSink sink(&tracker);
    Tvk01::CTvk01Reader reader(sink);
    Fixture::Stamp feb30 = kTen;
    feb30.Month = 2;
    // Day 30 fits the five day bits and month 2 the four month bits, so only a calendar check can
    // catch this date.
    feb30.Day = 30;
    const Bytes data = Concat({Fixture::Tvk01Date(kTen, 0, false), Tvk01Point(30, 0), Fixture::Tvk01Date(feb30, 0, false)});
    EXPECT_THROW(reader.ProcessTVK01(data), System::Exception);
    EXPECT_TRUE(sink.m_Data.empty());
    EXPECT_TRUE(sink.m_Events.empty());
}

TEST(Tvk01, SouthernCoordinatesKeepTheirFraction)
{
    TestSupport::FakeTracker tracker;
    CRecordSink sink(&tracker);
    Tvk01::CTvk01Reader reader(sink);
    reader.ProcessTVK01(Concat({Fixture::Tvk01Date(kTen, 0, false), Fixture::Tvk01Fuel(1, 1, 0, true),
                                Fixture::Tvk01Coord(true, 33, 30, true), Fixture::Tvk01Coord(false, 70, 0, true),
                                Fixture::Tvk01Seconds(1234, 5678)}));
    ASSERT_EQ(sink.m_Data.size(), 1u);
    // The sign comes with the degrees and the fraction in a later record, so the fraction has to
    // move the value away from zero. 33 * 60 + 30 = 2010 becomes -2010.1234; plain addition would
    // give -2009.8766.
    EXPECT_NEAR(sink.m_Data.front().Latitude(), -2010.1234, 1e-9);
    EXPECT_NEAR(sink.m_Data.front().Longitude(), -4200.5678, 1e-9);
}

// This reader is more lenient than the TVK01 one: filler, data ahead of the first date and records
// marked invalid are passed over, and reading goes on.
TEST(Qdr02, RecordsOfFuelDevicesAndTankers)
{
    Fixture::Stamp eight{2009, 7, 1, 8, 0, 0};
    Fixture::Stamp late = eight;
    // QdrDate stores the seconds divided by ten, so 70 is the way to get a 7 into a field that
    // normally ends at 5.
    late.Second = 70;  // seconds field 7
    struct Row {
        const char* Name;
        Bytes Data;
        bool Tanker;
        std::vector<double> Times;  // point times after 08:00, in seconds
        std::vector<int> Kinds;
    } rows[] = {
        {"filler skipped", Concat({{'_', '_', '_', '_'}, Fixture::QdrDate(eight, 0, false, false), Fixture::QdrData(1, 2, 3, true)}),
         false, {0}, {2}},
        {"data before any date dropped", Concat({Fixture::QdrData(1, 2, 3, true), Fixture::QdrDate(eight, 0, false, false),
                                                 Fixture::QdrData(1, 2, 3, true)}),
         false, {0}, {2}},
        {"seconds field 7 is 59", Concat({Fixture::QdrDate(late, 0, false, false), Fixture::QdrData(1, 2, 3, true)}), false,
         {59}, {2}},
        {"30-second interval", Concat({Fixture::QdrDate(eight, 2, true, false), Fixture::QdrData(1, 2, 3, true),
                                       Fixture::QdrData(1, 2, 3, true)}),
         false, {0, 30}, {2}},
        {"same date twice gives one event", Concat({Fixture::QdrDate(eight, 0, false, false),
                                                    Fixture::QdrDate(eight, 0, false, false)}),
         false, {}, {2}},
        {"power-on date", Concat({Fixture::QdrDate(eight, 0, false, true), Fixture::QdrData(1, 2, 3, false)}), false, {0}, {1}},
        {"tanker counter", Concat({Fixture::QdrDate(eight, 0, false, false), Fixture::QdrData(1, 700, 1500, true)}), true,
         {0}, {2}},
        {"invalid data record", Concat({Fixture::QdrDate(eight, 0, false, false), Fixture::QdrData(1, 2, 3, true, true)}),
         false, {}, {2}},
    };
    for (const auto& r : rows) {
        TestSupport::FakeTracker tracker;
        CRecordSink sink(&tracker);
        ProcessQDR02(sink, r.Data, r.Tanker);
        std::vector<double> times;
        // Times are fractions of a day, so the difference is rounded to whole seconds to allow an
        // exact comparison.
        for (const auto& p : sink.m_Data) times.push_back(std::round((p.Time() - T(2009, 7, 1, 8)) * 86400));
        EXPECT_EQ(times, r.Times) << r.Name;
        EXPECT_EQ(Kinds(sink.m_Events), r.Kinds) << r.Name;
        if (r.Tanker) {
            ASSERT_EQ(sink.m_Data.size(), 1u);
            // For a tanker the counter goes to raw value 5 and raw value 2 stays 0. Both numbers
            // need more than eight bits, so their high bits are checked too.
            EXPECT_EQ(sink.m_Data.front().RawValue(5), 1500);
            EXPECT_EQ(sink.m_Data.front().RawValue(2), 0);
            EXPECT_EQ(sink.m_Data.front().RawValue(1), 700);
        }
    }
    TestSupport::FakeTracker tracker;
    CRecordSink sink(&tracker);
    ProcessQDR02(sink, Concat({Fixture::QdrDate(eight, 0, false, true)}), false);
    // As with TVK01, the power-on event is set one second before the date.
    EXPECT_NEAR(sink.m_Events.front().EventDate(), T(2009, 7, 1, 7, 59, 59), 1e-9);
}

// With no earlier point there is nothing to copy, so the first call adds none. Later the copy
// keeps the level but clears the id, the engine flag, the path and raw value 2, so that the
// distance is not counted twice.
TEST(Qdr02, AddEventWithPointCopiesTheLastPoint)
{
    TestSupport::FakeTracker tracker;
    CRecordSink sink(&tracker);
    sink.AddEvent(CCarEvent::evIgnitionOff, T(2020, 1, 1), true, true);
    EXPECT_TRUE(sink.m_Data.empty());
    CDeviceData p(12);
    p.SetEngine(true);
    p.SetPath(5);
    p.SetLevel1(40);
    p.SetRawValue(2, 5);
    sink.m_Data.push_back(p);
    sink.AddEvent(CCarEvent::evIgnitionOff, T(2020, 1, 2), true, true);
    ASSERT_EQ(sink.m_Data.size(), 2u);
    const CDeviceData& c = sink.m_Data.back();
    EXPECT_EQ(c.Id(), 0);
    EXPECT_FALSE(c.Engine());
    EXPECT_EQ(c.Path(), 0);
    EXPECT_EQ(c.RawValue(2), 0);
    EXPECT_EQ(c.Level1(), 40);
}

// Subtype 2 amends the point before it, subtype 1 is a tanker record, and subtype 3 is refused
// with an exception.
TEST(Tvk05, AmendmentsTankerAndEndOfData)
{
    Fixture::Stamp t{2010, 4, 1, 6, 0, 0};
    // The year base has to be 2008 here: 2010 is stored as 2, which the default base would turn
    // into 5.
    const Bytes date = Fixture::QdrDate(t, 0, false, false, 2008);
    TestSupport::FakeTracker tracker;
    {
        Tvk05::CTvk05Parser parser;
        std::list<CDeviceData> points;
        std::list<CCarEvent> events;
        parser.Process(Concat({{'_', '_', '_', '_'}, date, Fixture::Tvk05Data(0, 12, 400, true),
                               Fixture::Tvk05Data(2, 0x7F6, 300, true), Fixture::Tvk05Data(0, 5, 401, true),
                               {0xFF, 0xFF, 0xFF, 0xFF}, Fixture::Tvk05Data(0, 5, 402, true)}),
                       tracker, points, events);
        // Four bytes of FF end the data, so the record with 402 is not read. The amendment makes
        // no point of its own.
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points.front().RawValue(1), 300);
        // 0x7F6 is 2038, which as an 11-bit signed number is 2038 - 2048 = -10.
        EXPECT_EQ(points.front().Temperature(), -10);
        EXPECT_NEAR(points.front().Time(), T(2010, 4, 1, 6), 1e-9);
        // One minute after the first point: the amendment in between does not use up an interval.
        EXPECT_NEAR(points.back().Time(), T(2010, 4, 1, 6, 1), 1e-9);
        EXPECT_FALSE(parser.IsGasStation());
    }
    {
        Tvk05::CTvk05Parser parser;
        std::list<CDeviceData> points;
        std::list<CCarEvent> events;
        parser.Process(Concat({date, Fixture::Tvk05Data(2, 1, 300, true), Fixture::Tvk05Data(1, 9, 400, false)}), tracker,
                       points, events);
        ASSERT_EQ(points.size(), 1u);  // the amendment has nothing to amend: no dateless point
        EXPECT_EQ(points.front().RawValue(5), 9);
        EXPECT_TRUE(parser.IsGasStation());
        EXPECT_EQ(Kinds(events), (std::vector<int>{2, 3}));
    }
    {
        Tvk05::CTvk05Parser parser;
        // A point already in the caller's list shows that a failed call leaves the list alone: it
        // is neither cleared nor extended by the good record read before the error.
        std::list<CDeviceData> points(1, CDeviceData(99));
        std::list<CCarEvent> events;
        EXPECT_THROW(parser.Process(Concat({date, Fixture::Tvk05Data(0, 1, 2, true), Fixture::Tvk05Data(3, 0, 0, true)}),
                                    tracker, points, events),
                     System::Exception);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points.front().Id(), 99);
    }
}
