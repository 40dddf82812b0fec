// TVK06 and TVK07 files: record layout, reading and validation, point processing and the
// joining of new records to the stored series.
#include "Fakes.h"
#include "Fixtures.h"
#include "calccore/devicefiles/PointProcessing.h"
#include "calccore/devicefiles/TvkParser.h"
#include "platform/system/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace DeviceFiles;
using Device::CCarEvent;
using Device::CDeviceData;
using Fixture::TvkRecord;
using TestSupport::T;

namespace {

// Drives the TVK06 and TVK07 parsers from file bytes to finished points and events, alone or
// against a fake store of earlier data. At builds a record, Fixture packs records into a file, and
// Parse runs a new parser that fills the lists of a ReaderRun. The store notes which old points
// and events were removed, and this quarantine notes the packets set aside. The time limit comes
// from a fixed Now in the context, so results do not depend on the day of the run. The last group
// checks the distance and gap helpers directly.
struct Quarantine : IQuarantine {
    // Only the name and size are noted, so nothing refers to the caller's bytes after the call.
    void Keep(const std::string& name, std::span<const uint8_t> bytes) override {
        Names.push_back(name);
        Sizes.push_back(bytes.size());
    }
    std::vector<std::string> Names;
    std::vector<size_t> Sizes;
};

// Records of one drive: every 10 s from 10:00:00 UTC on 15 March 2024, about 15 m apart.
TvkRecord At(int seconds, int latFrac = 0) {
    TvkRecord r;
    // Seconds carry into minutes and hours: At(600) is 10:10:00. The day does not carry, so stay
    // below 14 hours.
    r.Time = {2024, 3, 15, 10 + seconds / 3600, seconds / 60 % 60, seconds % 60};
    r.HasPos = r.HasHeight = true;
    r.Lat = {55, 45, latFrac};
    r.Lon = {37, 37, 0};
    r.HeightDm = 1500;
    r.A1 = 100;
    r.A2 = 200;
    // Tests add further bits to this one: 2 for the fuse, 4 for the antenna, 8 for local time and
    // 0x40 for the alarm.
    r.Status = 1;
    return r;
}

struct ReaderRun {
    TestSupport::FakeTracker Tracker;
    TestSupport::FakeStore Store;
    Quarantine Bad;
    std::list<CDeviceData> Points;
    std::list<CCarEvent> Events;
    // Without the store a file is processed on its own, with no joining to earlier points and no
    // stored flag state. The pointers lead into this object, which must outlive the parser.
    CReaderContext Context(bool withStore = false) {
        CReaderContext c;
        c.Tracker = &Tracker;
        c.Stored = withStore ? &Store : nullptr;
        c.Quarantine = &Bad;
        c.Now = T(2024, 3, 20, 12);
        return c;
    }
};

// The template argument alone picks the reader; the file's prefix does not. Each call makes a new
// parser, so nothing carries over between calls except what is in the run.
template <class Parser>
void Parse(ReaderRun& run, const Fixture::Bytes& file, bool withStore = false, bool shortRecords = false) {
    Parser parser(run.Context(withStore));
    parser.Process(file, run.Points, run.Events, shortRecords);
}

std::vector<int> Kinds(const std::list<CCarEvent>& events) {
    std::vector<int> k;
    for (const auto& e : events) k.push_back(e.EventType());
    return k;
}

}  // namespace

TEST(TvkRecord, FieldsDecode) {
    using P = Tvk06::CTvk06Parser;
    TvkRecord r = At(0);
    r.Time = {2014, 5, 31, 23, 59, 59};
    r.Lat = {55, 45, 1234};
    r.HeightDm = -10;
    r.Hdop = 1;
    r.Sats = 7;
    // The height bytes are still written, so RecordHeight returns -1.0 while the decoded point
    // reports no valid height.
    r.HasHeight = false;
    const Fixture::Bytes b = Fixture::TvkRecordBytes(r, false);
    int64_t utc = 0, expected = 0;
    ASSERT_TRUE(P::RecordFields(b.data(), utc));
    ASSERT_TRUE(FieldsToSeconds(2014, 5, 31, 23, 59, 59, expected));
    EXPECT_EQ(utc, expected);
    EXPECT_NEAR(P::RecordLatitude(b.data()), 3345.1234, 1e-9);
    EXPECT_NEAR(P::RecordHeight(b.data()), -1.0, 1e-9);
    EXPECT_EQ(b[6], 0xE5);
    CDeviceData p(0);
    P::DecodeRecord(b.data(), p);
    EXPECT_TRUE(p.IsValidGPS());
    EXPECT_FALSE(p.IsHeightValid());
    EXPECT_EQ(p.HDOP(), 1);
    EXPECT_EQ(p.Sattelites(), 7);
    // These two kinds leave the third sensor's value unused, so 500 must reach none of the three
    // raw slots. Kind 2, by contrast, fills slot 6.
    for (int kind : {0, 4}) {
        r.Kind3 = kind;
        r.A3 = 500;
        const Fixture::Bytes k = Fixture::TvkRecordBytes(r, false);
        CDeviceData q(0);
        P::DecodeRecord(k.data(), q);
        EXPECT_EQ(q.RawValue(5) + q.RawValue(6) + q.RawValue(7), 0) << kind;
    }
    r.Time = {2014, 2, 30, 0, 0, 0};
    // RecordFields rejects 30 February. The temporary bytes live until the end of the full
    // expression, so passing their data() is valid.
    EXPECT_FALSE(P::RecordFields(Fixture::TvkRecordBytes(r, false).data(), utc));
    uint8_t wide[25];
    P::ExpandShortRecord(wide, b.data());
    CDeviceData w(0);
    P::DecodeRecord(wide, w);
    EXPECT_TRUE(w.Engine());
    // Slot 1 normally holds A2, which At sets to 200. Expanding a short record puts 666 there
    // instead.
    EXPECT_EQ(w.RawValue(1), 666);
}

TEST(TvkReading, RecordCountsAndDamagedFiles) {
    const std::vector<TvkRecord> two = {At(0), At(10)};
    struct Row {
        const char* Name;
        Fixture::Bytes File;
        bool Tvk07;
        int Points;  // -1: damaged
        const char* Error;
    } rows[] = {
        {"two TVK06 records", Fixture::Tvk06File(1, two), false, 2, ""},
        {"two TVK07 records", Fixture::Tvk07File(1, two), true, 2, ""},
        {"TVK06 cut inside a record", Fixture::Concat({Fixture::Tvk06File(1, two), {1, 2, 3}}), false, -1,
         "CTvk06Parser::ReadData: Ошибка при загрузке файла\rФайл с данными повреждён"},
        {"50-byte body read as TVK07",
         [&] {
             auto b = Fixture::Tvk06File(1, two);
             // Only the prefix is changed, so the body keeps two 25-byte records, which do not
             // divide into whole TVK07 records.
             std::copy_n("TVK07_", 6, b.begin());
             return b;
         }(),
         true, -1, "CTvk07Parser::ReadData: Ошибка при загрузке файла\rФайл с данными повреждён"},
        {"header only", Fixture::Header("TVK06_", 1), false, 0, ""},
    };
    for (const auto& r : rows) {
        ReaderRun run;
        run.Points.emplace_back(99);  // what a damaged file must leave alone
        try {
            if (r.Tvk07)
                Parse<Tvk07::CTvk07Parser>(run, r.File);
            else
                Parse<Tvk06::CTvk06Parser>(run, r.File);
            // A good file replaces the list: two records give 2 points, not 3 with the marker.
            EXPECT_EQ(static_cast<int>(run.Points.size()), r.Points) << r.Name;
        } catch (const System::Exception& e) {
            EXPECT_EQ(r.Points, -1) << r.Name << ": " << e.Message();
            EXPECT_EQ(e.Message(), r.Error) << r.Name;
            ASSERT_EQ(run.Points.size(), 1u) << r.Name;
            EXPECT_EQ(run.Points.front().Id(), 99) << r.Name;
        }
    }
}

TEST(TvkReading, PointsOfADrive) {
    ReaderRun run;
    std::vector<TvkRecord> recs = {At(0, 0), At(10, 100), At(20, 200)};
    recs[1].Kind3 = 2;
    // Kind 2 routes this value to raw slot 6.
    recs[1].A3 = 77;
    Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs));
    ASSERT_EQ(run.Points.size(), 3u);
    auto it = run.Points.begin();
    EXPECT_NEAR(it->Time(), T(2024, 3, 15, 13, 0, 0), 1e-9);  // UTC+3
    EXPECT_EQ(it->TimePeriod(), 1);
    EXPECT_EQ(it->Path(), 0);
    EXPECT_NEAR(it->Level1(), 50, 1e-9);  // raw 100 through the tank table
    ++it;
    EXPECT_EQ(it->TimePeriod(), 10);
    EXPECT_NEAR(it->Path(), GreatCircleDistance(3345.0, 2257.0, 3345.01, 2257.0), 0.001);
    EXPECT_EQ(it->RawValue(6), 77);
    EXPECT_NEAR(it->Height(), 150.0, 1e-9);
    // Ten-second steps with unchanged status bits give no events, not even a start event for the
    // first record as the TVK03 reader does.
    EXPECT_TRUE(run.Events.empty());
}

TEST(TvkReading, PauseAndBreakMakeGapPoints) {
    {
        ReaderRun run;
        // A pause of 600 s adds two points: one a second after the first record with the engine
        // off, and one a second before the second record, still at the old position.
        Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, {At(0), At(600, 100)}));
        ASSERT_EQ(run.Points.size(), 4u);
        std::vector<CDeviceData> p(run.Points.begin(), run.Points.end());
        EXPECT_NEAR(p[1].Time(), p[0].Time().Val + kOneSecond, 1e-9);
        EXPECT_FALSE(p[1].Engine());
        EXPECT_NEAR(p[2].Time(), p[3].Time().Val - kOneSecond, 1e-9);
        EXPECT_NEAR(p[2].Latitude(), p[0].Latitude(), 1e-9);
        // The period after a pause is 60 s, neither the full 600 s nor the one second since the
        // added point.
        EXPECT_EQ(p[3].TimePeriod(), 60);
        EXPECT_EQ(Kinds(run.Events), (std::vector<int>{3, 2}));
        for (const auto& e : run.Events) EXPECT_EQ(e.Artificial(), 3);
        // Added points must not carry a stored row's Id, or saving them could overwrite that row.
        for (const auto& q : p) EXPECT_EQ(q.Id(), 0);
    }
    {
        ReaderRun run;
        // 0.3 minutes of latitude is about 556 m: 200 km/h over 10 s.
        Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, {At(0), At(10, 3000)}));
        // A jump that is too fast adds a single point without valid GPS. The next point starts
        // afresh with period 1 and path 0, so the 556 m do not enter the distance.
        ASSERT_EQ(run.Points.size(), 3u);
        std::vector<CDeviceData> p(run.Points.begin(), run.Points.end());
        EXPECT_FALSE(p[1].IsValidGPS());
        EXPECT_FALSE(p[1].IsHeightValid());
        EXPECT_EQ(p[2].TimePeriod(), 1);
        EXPECT_EQ(p[2].Path(), 0);
        EXPECT_EQ(Kinds(run.Events), (std::vector<int>{5, 13}));
        // The restoring event is dated one second before the point it belongs to, here 13:00:09.
        EXPECT_NEAR(run.Events.back().EventDate(), p[2].Time().Val - kOneSecond, 1e-9);
    }
}

TEST(TvkAssembly, FlagEvents) {
    std::vector<TvkRecord> recs = {At(0), At(10), At(20), At(30), At(40)};
    // Events come only when a bit changes. The antenna gives 8 at 10 s and 9 at 40 s, the fuse 6
    // at 20 s and 7 at 30 s, and for TVK07 the alarm gives 14 at 30 s and 15 at 40 s. Within one
    // record the antenna precedes the alarm.
    for (int i : {1, 2, 3}) recs[i].Status |= 4;  // antenna off
    recs[2].Status |= 2;                          // fuse
    recs[3].Status |= 0x40;                       // alarm (TVK07 only)
    ReaderRun six;
    Parse<Tvk06::CTvk06Parser>(six, Fixture::Tvk06File(1, recs));
    EXPECT_EQ(Kinds(six.Events), (std::vector<int>{8, 6, 7, 9}));
    ReaderRun seven;
    Parse<Tvk07::CTvk07Parser>(seven, Fixture::Tvk07File(1, recs));
    EXPECT_EQ(Kinds(seven.Events), (std::vector<int>{8, 6, 7, 14, 9, 15}));
}

TEST(TvkAssembly, StoredStateStartsTheFlags) {
    ReaderRun run;
    run.Store.AddEvent(5, T(2024, 3, 10), CCarEvent::evAntennaOff, 0);
    Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, {At(0)}), true);
    // The stored state is off and the new record's antenna bit is clear, so the first record
    // already counts as a change.
    EXPECT_EQ(Kinds(run.Events), (std::vector<int>{9}));
}

TEST(TvkAssembly, AnalogSensorCheckByFirmware) {
    // TVK06 drops the second record at firmware 45 but not at 30, 61 or 0. TVK07 drops it at 30
    // and also at 0, where the firmware is unknown, but not at 61.
    struct Row {
        int Firmware;
        bool Tvk07;
        size_t Points;
    } rows[] = {{45, false, 1}, {30, false, 2}, {30, true, 1}, {61, false, 2},
                {61, true, 2},  {0, false, 2},  {0, true, 1}};
    for (const auto& r : rows) {
        std::vector<TvkRecord> recs = {At(0), At(10)};
        for (auto& rec : recs) rec.HasPos = false;
        // A small step from 100 to 110, in records that have no position.
        recs[1].A1 = 110;
        recs[1].Status |= 4;  // a dropped record still gives its flag events
        ReaderRun run;
        run.Tracker.m_Firmware = r.Firmware;
        if (r.Tvk07)
            Parse<Tvk07::CTvk07Parser>(run, Fixture::Tvk07File(1, recs));
        else
            Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs));
        EXPECT_EQ(run.Points.size(), r.Points) << r.Firmware << (r.Tvk07 ? " TVK07" : " TVK06");
        EXPECT_EQ(Kinds(run.Events), (std::vector<int>{8})) << r.Firmware;
    }
    ReaderRun high;
    high.Tracker.m_Firmware = 45;
    std::vector<TvkRecord> recs = {At(0), At(10)};
    for (auto& rec : recs) rec.HasPos = false;
    // The step is again 10, but from a higher level, and this time the record is kept even at
    // firmware 45.
    recs[0].A1 = 300;
    recs[1].A1 = 310;
    Parse<Tvk06::CTvk06Parser>(high, Fixture::Tvk06File(1, recs));
    EXPECT_EQ(high.Points.size(), 2u);
}

TEST(TvkAssembly, LocalTimeRecordTakesThePreviousValues) {
    std::vector<TvkRecord> recs = {At(0), At(10)};
    // This bit marks the time as local already, so 13:00:20 must not be moved three hours on. The
    // record's analog value of 180 gives way to the previous 100.
    recs[1].Status |= 8;
    recs[1].Time = {2024, 3, 15, 13, 0, 20};  // local time written by the tracker
    recs[1].A1 = 180;
    ReaderRun run;
    Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs));
    ASSERT_EQ(run.Points.size(), 2u);
    EXPECT_NEAR(run.Points.back().Time(), T(2024, 3, 15, 13, 0, 20), 1e-9);
    EXPECT_EQ(run.Points.back().RawValue(0), 100);
}

TEST(TvkReading, DatesOutsideTheWindowAndBadDates) {
    {
        std::vector<TvkRecord> recs = {At(0), At(10)};
        recs[1].Time = {2024, 3, 15, 10, 0, 0};  // same time as the first: the later wins
        recs[1].A1 = 150;
        ReaderRun run;
        Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs));
        ASSERT_EQ(run.Points.size(), 1u);
        EXPECT_EQ(run.Points.front().RawValue(0), 150);
    }
    {
        std::vector<TvkRecord> recs = {At(0), At(10), At(20)};
        recs[0].Time = {2024, 2, 30, 0, 0, 0};
        recs[1].Time = {2024, 13, 1, 0, 0, 0};
        recs[2].Time = {2024, 3, 25, 0, 0, 0};  // later than now + 3 hours
        // The record is rejected for its date, yet its sensor kind must still mark the file as a
        // gas station's.
        recs[2].Kind3 = 1;
        ReaderRun run;
        // The parser is made here and not through Parse because its state is read after
        // processing.
        Tvk06::CTvk06Parser parser(run.Context());
        parser.Process(Fixture::Tvk06File(1, recs), run.Points, run.Events, false);
        EXPECT_TRUE(run.Points.empty());
        EXPECT_TRUE(parser.IsGasStation());
        EXPECT_EQ(run.Bad.Names, (std::vector<std::string>{"BadDatePacket.bad"}));
        // The whole file is set aside once, 16 header bytes and three 25-byte records, not one
        // packet for each bad record.
        EXPECT_EQ(run.Bad.Sizes, (std::vector<size_t>{16 + 75}));
        EXPECT_GE(parser.Diagnostics().Lines().size(), 5u);
    }
    {
        // A small file takes its lower bound from its own records.
        std::vector<TvkRecord> recs = {At(0), At(10)};
        recs[0].Time = {2005, 6, 1, 0, 0, 0};
        recs[1].Time = {2005, 6, 1, 0, 0, 10};
        ReaderRun run;
        Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs));
        EXPECT_EQ(run.Points.size(), 2u);
    }
}

TEST(TvkReading, RepeatedHourOfAClockChangeKeepsBothHours) {
    // Moscow left summer time at 03:00 on 31 October 2010: 22:30 and 23:30 UTC are both 02:30.
    std::vector<TvkRecord> recs = {At(0), At(0)};
    recs[0].Time = {2010, 10, 30, 22, 30, 0};
    recs[1].Time = {2010, 10, 30, 23, 30, 0};
    ReaderRun run;
    CReaderContext c = run.Context();
    c.Now = T(2010, 11, 1);
    Tvk06::CTvk06Parser parser(c);
    parser.Process(Fixture::Tvk06File(1, recs), run.Points, run.Events, false);
    // Duplicates must be told by UTC time. By local time the second record would replace the
    // first, as in the test of equal times above, and an hour of data would be lost.
    ASSERT_EQ(run.Points.size(), 2u);
    EXPECT_NEAR(run.Points.front().Time(), T(2010, 10, 31, 2, 30), 1e-9);
    EXPECT_NEAR(run.Points.back().Time(), T(2010, 10, 31, 2, 30), 1e-9);
}

TEST(TvkReading, ShortRecordsOnAFullSizeFileReadFullRecords) {
    ReaderRun run;
    std::vector<TvkRecord> recs = {At(0), At(10)};
    recs[1].A2 = 5;
    Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs), false, true);
    ASSERT_EQ(run.Points.size(), 2u);
    // Short-record expansion would have left 666 here; 5 shows that the full 25-byte records were
    // read despite the flag.
    EXPECT_EQ(run.Points.back().RawValue(1), 5);
}

TEST(TvkContinuation, FillingAStoredGapReplacesItsArtificialSeam) {
    ReaderRun run;
    // Stored: a real point, an artificial gap point 1 s later with its break event, and the
    // first point after the gap with its "GPS restored" event 1 s before it.
    run.Store.AddPoint(50, T(2024, 3, 15, 13, 0, 0)).SetLatitude(3345);
    run.Store.AddPoint(51, T(2024, 3, 15, 13, 0, 1));
    run.Store.AddEvent(90, T(2024, 3, 15, 13, 0, 1), CCarEvent::evGPSBreak, 1);
    run.Store.AddEvent(91, T(2024, 3, 15, 13, 0, 59), CCarEvent::evGPSRestored, 1);
    run.Store.AddEvent(92, T(2024, 3, 15, 13, 0, 30), CCarEvent::evPowerOn, 0);
    CDeviceData& after = run.Store.AddPoint(52, T(2024, 3, 15, 13, 1, 0));
    // The same place as the new records, so the join adds no distance.
    after.SetLatitude(3345.0);
    after.SetLongitude(2257.0);
    std::vector<TvkRecord> recs;
    for (int s = 10; s <= 50; s += 10) recs.push_back(At(s));
    Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs), true);
    EXPECT_EQ(run.Store.m_RemovedPoints, (std::vector<int>{51}));
    EXPECT_EQ(run.Store.m_RemovedEvents, (std::vector<int>{90, 91}));
    // Five new points and the stored successor. Its period shrinks to the 10 s since 13:00:50.
    ASSERT_EQ(run.Points.size(), 6u);
    EXPECT_EQ(run.Points.front().TimePeriod(), 10);  // joined to stored point 50
    EXPECT_EQ(run.Points.back().Id(), 52);           // the stored successor is rewritten
    EXPECT_EQ(run.Points.back().TimePeriod(), 10);
    EXPECT_EQ(Kinds(run.Events), (std::vector<int>{1}));  // the tracker's own event comes back
    EXPECT_EQ(run.Events.front().Id(), 92);
}

TEST(TvkContinuation, OnlyTheImportsOwnPointsGoWithTheSeam) {
    // An artificial event either came with a point of the import's own (gap and switch-off
    // points) or sits on a measured point; taking the seam back must keep measured points.
    struct Row {
        const char* Name;
        CCarEvent::enuEventType Kind;
        int Artificial;
        bool ImportsPoint;
    } rows[] = {
        {"GPS break", CCarEvent::evGPSBreak, 1, true},
        {"ignition off before a pause", CCarEvent::evIgnitionOff, 3, true},
        {"ignition on after a pause", CCarEvent::evIgnitionOn, 3, true},
        {"switch-off at the end of data", CCarEvent::evIgnitionOff, 2, true},
        {"ignition from the engine flag", CCarEvent::evIgnitionOn, 1, false},
        {"state repeated at a shift start", CCarEvent::evAntennaOff, 3, false},
        {"GPS restored", CCarEvent::evGPSRestored, 1, false},
    };
    std::vector<TvkRecord> recs;
    for (int s = 10; s <= 50; s += 10) recs.push_back(At(s));  // 13:00:10 .. 13:00:50 local
    for (const auto& r : rows) {
        {
            // Right before the new records: reached by the walk around the first record.
            ReaderRun run;
            run.Store.AddPoint(60, T(2024, 3, 15, 13, 0, 0));
            run.Store.AddEvent(95, T(2024, 3, 15, 13, 0, 0), r.Kind, r.Artificial);
            run.Store.AddPoint(61, T(2024, 3, 15, 13, 1, 0));
            Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs), true);
            EXPECT_EQ(run.Store.m_RemovedPoints, r.ImportsPoint ? std::vector<int>{60} : std::vector<int>{}) << r.Name;
            // The event goes in every case; only the fate of its point differs.
            EXPECT_EQ(run.Store.m_RemovedEvents, (std::vector<int>{95})) << r.Name;
        }
        {
            // Inside the stretch the new records re-assemble.
            ReaderRun run;
            // A plain measured point without an event. It must survive in both outcomes, so it
            // never appears among the removed points.
            run.Store.AddPoint(63, T(2024, 3, 15, 13, 0, 15));
            run.Store.AddPoint(62, T(2024, 3, 15, 13, 0, 25));
            run.Store.AddEvent(96, T(2024, 3, 15, 13, 0, 25), r.Kind, r.Artificial);
            run.Store.AddPoint(61, T(2024, 3, 15, 13, 1, 0));
            Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs), true);
            // A measured point inside the stretch comes back in the result list under its stored
            // Id, to be written again among the new records.
            const bool kept =
                std::any_of(run.Points.begin(), run.Points.end(), [](const CDeviceData& p) { return p.Id() == 62; });
            EXPECT_EQ(kept, !r.ImportsPoint) << r.Name;
            EXPECT_EQ(run.Store.m_RemovedPoints, r.ImportsPoint ? std::vector<int>{62} : std::vector<int>{}) << r.Name;
        }
    }
}

TEST(TvkContinuation, NeighboursOfNewRecords) {
    {
        ReaderRun run;  // the newest stored point is 31 days old: no neighbour
        run.Store.AddPoint(40, T(2024, 2, 13));
        Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, {At(0)}), true);
        // The same period as for a first record with no predecessor.
        EXPECT_EQ(run.Points.front().TimePeriod(), 1);
        EXPECT_TRUE(run.Store.m_RemovedPoints.empty());
    }
    {
        ReaderRun run;  // stored point 5 minutes before: period from it
        run.Store.AddPoint(41, T(2024, 3, 15, 12, 55, 0));
        Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, {At(0)}), true);
        EXPECT_EQ(run.Points.back().TimePeriod(), 300);
        // Five minutes is not yet a pause: no gap points are added, whereas 600 s adds two.
        EXPECT_EQ(run.Points.size(), 1u);
    }
}

TEST(PointProcessing, GreatCircleDistanceAgreesWithItsFormula) {
    // Short hops take series instead of sin and atan2; they must agree with the literal
    // formula on both sides of the switch and far beyond it.
    auto literal = [](double lat1, double lon1, double lat2, double lon2) {
        // Arguments are in minutes of arc, so this factor turns them into radians.
        const double k = M_PI / 180 / 60;
        const double s1 = std::sin((lat2 - lat1) * k / 2), s2 = std::sin((lon2 - lon1) * k / 2);
        const double a = s1 * s1 + std::cos(lat1 * k) * std::cos(lat2 * k) * s2 * s2;
        return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * 6372795.0;
    };
    // The switch lies near 6.88 minutes, about 0.002 radians or 12.75 km, and two rows stand just
    // on either side. Across the date line the longitudes differ by 21598 minutes, but the squared
    // sine treats that as the short 2-minute way round.
    struct Row {
        const char* Name;
        double Lat1, Lon1, Lat2, Lon2;
    } rows[] = {
        {"same place", 3345.0, 2257.0, 3345.0, 2257.0},
        {"15 m north", 3345.0, 2257.0, 3345.008, 2257.0},
        {"15 m west, southern", -2000.0, -3000.0, -2000.0, -3000.01},
        {"just under the switch", 0.0, 0.0, 6.87, 0.0},
        {"just over the switch", 0.0, 0.0, 6.89, 0.0},
        {"100 km", 3345.0, 2257.0, 3400.0, 2290.0},
        {"across the date line", 600.0, 10799.0, 600.0, -10799.0},
        {"antipodes", 0.0, 0.0, 0.0, 10800.0},
    };
    for (const auto& r : rows) {
        const double expected = literal(r.Lat1, r.Lon1, r.Lat2, r.Lon2);
        // The relative part allows for rounding at long distances; the fixed 1e-9 m keeps the
        // check usable when the expected distance is 0.
        EXPECT_NEAR(GreatCircleDistance(r.Lat1, r.Lon1, r.Lat2, r.Lon2), expected, 1e-12 * expected + 1e-9) << r.Name;
        EXPECT_NEAR(GreatCircleDistance(r.Lat2, r.Lon2, r.Lat1, r.Lon1), expected, 1e-12 * expected + 1e-9) << r.Name;
    }
}

TEST(PointProcessing, GapPointsAreNewRows) {
    TestSupport::FakeTracker tracker;
    CDeviceData prev(77);  // a stored point: its row must not be reused by a gap point
    prev.SetTime(T(2024, 3, 15, 12));
    CDeviceData p(0);
    p.SetTime(T(2024, 3, 15, 12, 10));
    std::list<CDeviceData> points;
    std::list<CCarEvent> events;
    CPointProcessing::PushPointWithGaps(tracker, prev, p, points, events, nullptr, nullptr);
    // Ten minutes give two gap points and the new point. The previous point is only read and is
    // not added again.
    ASSERT_EQ(points.size(), 3u);
    for (const auto& q : points) EXPECT_EQ(q.Id(), 0);
}

TEST(TvkReading, SmallFilesTakeTheirOwnLowerBound) {
    // 40 records make 1016 bytes (a small stream), 41 make 1041 (the bound is 1 January 2006).
    for (int n : {40, 41}) {
        std::vector<TvkRecord> recs;
        for (int i = 0; i < n; ++i) {
            TvkRecord r = At(i * 10);
            r.Time.Year = 2005;
            recs.push_back(r);
        }
        ReaderRun run;
        Parse<Tvk06::CTvk06Parser>(run, Fixture::Tvk06File(1, recs));
        // One record more moves the file to the fixed bound, and all its 2005 records are dropped.
        EXPECT_EQ(run.Points.size(), n == 40 ? 40u : 0u) << n;
    }
}

TEST(TvkReading, BatchOfFilesReportsEachFilesNewestTime) {
    ReaderRun run;
    const Fixture::Bytes a = Fixture::Tvk06File(1, {At(0), At(10)});
    // The same time as the second record of file a, so the two files compete for one point.
    TvkRecord replaced = At(10);
    replaced.A1 = 170;
    const Fixture::Bytes b = Fixture::Tvk06File(1, {replaced, At(20)});
    const Fixture::Bytes empty = Fixture::Header("TVK06_", 1);
    Tvk06::CTvk06Parser parser(run.Context());
    const auto result = parser.ProcessPackets({{"a", a}, {"b", b}, {"c", empty}}, run.Points, run.Events, false);
    ASSERT_EQ(result.size(), 3u);
    // File a still reports its own newest time, although file b's record took over that point.
    EXPECT_NEAR(result.at("a"), T(2024, 3, 15, 13, 0, 10), 1e-9);
    EXPECT_NEAR(result.at("b"), T(2024, 3, 15, 13, 0, 20), 1e-9);
    // A file without records still gets an entry, with time 0.
    EXPECT_EQ(result.at("c"), 0);
    ASSERT_EQ(run.Points.size(), 3u);
    EXPECT_EQ(std::next(run.Points.begin())->RawValue(0), 170);  // the later file's record won
}

TEST(TvkReading, MaximumDateIsInclusive) {
    ReaderRun run;
    CReaderContext c = run.Context();
    c.Now = T(2024, 3, 15, 10, 0, 0);  // the limit is now + 3 h = 13:00 local = 10:00 UTC
    Tvk06::CTvk06Parser parser(c);
    parser.Process(Fixture::Tvk06File(1, {At(0), At(1)}), run.Points, run.Events, false);
    // The record exactly on the limit stays, and the one a second later is dropped.
    ASSERT_EQ(run.Points.size(), 1u);
    EXPECT_NEAR(run.Points.front().Time(), T(2024, 3, 15, 13), 1e-9);
}
