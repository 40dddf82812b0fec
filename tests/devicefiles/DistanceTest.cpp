// Distances between measurement points: the great circle near the antipodes, the height in the
// path of one step, and the readers that place points with it (TVK04, TVK06, TVK07).
#include "Fakes.h"
#include "Fixtures.h"
#include "calccore/algorithms/GeoPoint.h"
#include "calccore/devicefiles/PointProcessing.h"
#include "calccore/devicefiles/Tvk04Parser.h"
#include "calccore/devicefiles/TvkParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using Device::CCarEvent;
using Device::CDeviceData;
using TestSupport::T;

namespace {

constexpr double kRadius = 6372795.0;
// Length of one minute of arc along a meridian, about 1853.77 m.
constexpr double kMetresPerMinute = kRadius * 0.0002908882086657216;

// The haversine term as both implementations compute it, without their guard.
double HaversineTerm(double lat1, double lon1, double lat2, double lon2) {
    // Radians in one minute of arc, pi / 10800: all coordinates here are in minutes, not degrees.
    constexpr double k = 0.0002908882086657216;
    // Each coordinate is turned into radians before the subtraction. Written as (lat2 - lat1) * k,
    // the term could round differently and no longer exceed 1 for the rows below.
    const double s1 = std::sin((lat2 * k - lat1 * k) / 2), s2 = std::sin((lon2 * k - lon1 * k) / 2);
    return s1 * s1 + std::cos(lat1 * k) * std::cos(lat2 * k) * s2 * s2;
}

}  // namespace

// A term above 1 puts the arcsine or square root of the haversine formula outside its domain and
// yields NaN, so it has to be capped first.
TEST(Distance, NearAntipodesTheTermAboveOneIsCappedInBothImplementations) {
    // Found by search: pairs a hair off the antipodes whose term rounds above 1 in doubles.
    const struct {
        const char* Name;
        // Latitudes are opposite and longitudes differ by almost 10800 minutes, half a turn. The
        // digits must stay complete: a shortened value may round to a term of 1 or less.
        double Lat1, Lon1, Lat2, Lon2;
    } rows[] = {
        {"north-east of the date line", 72.232141057530498, 10776.678620418752, -72.232140840122241,
         -23.321378720571374},
        {"67 N, 121 W", 4021.0830498242631, -7299.3247790233863, -4021.0830492328469, 3500.6752209652363},
        {"51 N, 71 E", 3074.4003081914234, 4292.8479119035546, -3074.4003078068527, -6507.1520876697323},
        {"47 N, 66 E", 2838.770429034681, 4000.4572917258702, -2838.7704291244659, -6799.5427088546221},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        // Checked at run time because sine and cosine may round differently with another math
        // library.
        ASSERT_GT(HaversineTerm(r.Lat1, r.Lon1, r.Lat2, r.Lon2), 1.0) << "the row does not test the guard";
        // Antipodes lie half a circumference apart, about 20,020,726 m.
        const double half = kRadius * M_PI;
        const double viaReaders = DeviceFiles::GreatCircleDistance(r.Lat1, r.Lon1, r.Lat2, r.Lon2);
        const double viaSites = Alg::GreatCircleDistance(r.Lat1, r.Lon1, r.Lat2, r.Lon2);
        EXPECT_TRUE(std::isfinite(viaReaders));
        EXPECT_TRUE(std::isfinite(viaSites));
        EXPECT_NEAR(viaReaders, half, 1.0);
        EXPECT_NEAR(viaSites, half, 1.0);
    }
}

// The height difference joins the ground distance as the second leg of a right triangle: 200 m
// north and 150 m up give 250 m. If either height is unknown, only the ground distance counts.
TEST(Distance, OneStepCountsTheHeightWhenBothPointsHaveIt) {
    // Without a fix the position stays unset while the height is still given. The last row uses
    // this: a height difference of 100 m must count as 0 when one point has no position.
    auto at = [](double lat, std::optional<double> height, bool fix = true) {
        CDeviceData p;
        if (fix) {
            p.SetLatitude(lat);
            p.SetLongitude(2257.0);
        }
        if (height)
            p.SetHeight(*height);
        else
            p.ResetHeight();
        return p;
    };
    // About 0.1079 minutes, the same step as the 1079 ten-thousandths in the reader test below.
    const double north = 200.0 / kMetresPerMinute;  // minutes of arc for 200 m along a meridian
    const struct {
        const char* Name;
        CDeviceData A, B;
        double Want;
    } rows[] = {
        {"climb in place", at(3345, 0.0), at(3345, 100.0), 100},
        {"descent in place", at(3345, 100.0), at(3345, 0.0), 100},
        {"standing still", at(3345, 150.0), at(3345, 150.0), 0},
        {"200 m north, level", at(3345, 150.0), at(3345 + north, 150.0), 200},
        {"200 m north, 150 m up", at(3345, 0.0), at(3345 + north, 150.0), 250},
        {"one height unknown", at(3345, 0.0), at(3345 + north, std::nullopt), 200},
        {"in place, one height unknown", at(3345, std::nullopt), at(3345, 100.0), 0},
        {"no fix", at(3345, 0.0, false), at(3345, 100.0), 0},
    };
    for (const auto& r : rows) {
        // Positions are stored in single precision: a few millimetres over 200 m.
        EXPECT_NEAR(Alg::PointDistance(r.A, r.B), r.Want, 0.01) << r.Name;
        // The distance must not depend on the order of the points, so a descent is as long as the
        // climb.
        EXPECT_NEAR(Alg::PointDistance(r.B, r.A), r.Want, 0.01) << r.Name;
    }
}

namespace {

// Holds all that one reader run needs. The context points at the Tracker and Store inside this
// object, so the run must outlive the parser and stay where it is.
struct ReaderRun {
    TestSupport::FakeTracker Tracker;
    TestSupport::FakeStore Store;
    std::list<CDeviceData> Points;
    std::list<CCarEvent> Events;
    DeviceFiles::CReaderContext Context() {
        DeviceFiles::CReaderContext c;
        c.Tracker = &Tracker;
        c.Stored = &Store;
        // Five days after the records of 15 March 2024, so they lie in the past for the reader.
        c.Now = T(2024, 3, 20, 12);
        return c;
    }
};

// Two records `seconds` apart, the second `northFrac` ten-thousandths of a minute further north.
using Reader = std::function<void(ReaderRun&, int seconds, int northFrac, int heightDm1, int heightDm2)>;

// Lat and Lon are degrees, minutes and ten-thousandths: 55 and 45 make 3345 minutes, 37 and 37
// make 2257, the place used in the test above. Height is in decimetres, so 1000 is 100 m.
Fixture::TvkRecord Tvk(int seconds, int frac, int heightDm) {
    Fixture::TvkRecord r;
    r.Time = {2024, 3, 15, 10, 0, seconds};
    r.HasPos = r.HasHeight = true;
    r.Hdop = 1;
    r.Sats = 7;
    r.Lat = {55, 45, frac};
    r.Lon = {37, 37, 0};
    r.HeightDm = heightDm;
    r.A1 = 100;
    r.A2 = 200;
    r.Status = 1;
    return r;
}

Fixture::Tvk04Record Tvk04(int seconds, int frac, int heightDm) {
    Fixture::Tvk04Record r;
    r.Time = {2024, 3, 15, 10, 0, seconds};
    r.HasPos = r.HasHeight = true;
    r.Lat = {55, 45, frac};
    r.Lon = {37, 37, 0};
    r.HeightDm = heightDm;
    r.L1 = 80;
    return r;
}

// Hides the different record types and Process signatures behind one call, so the same rows run
// through each format. The first record is always at second 0 and offset 0; only the second one
// moves. A further reader needs just another entry.
const struct {
    const char* Name;
    Reader Read;
} kReaders[] = {
    {"TVK04",
     [](ReaderRun& run, int seconds, int frac, int h1, int h2) {
         Tvk04::CTvk04Parser(run.Context())
             .Process(Fixture::Tvk04File(1, {Tvk04(0, 0, h1), Tvk04(seconds, frac, h2)}), run.Points, run.Events);
     }},
    {"TVK06",
     [](ReaderRun& run, int seconds, int frac, int h1, int h2) {
         Tvk06::CTvk06Parser(run.Context())
             .Process(Fixture::Tvk06File(1, {Tvk(0, 0, h1), Tvk(seconds, frac, h2)}), run.Points, run.Events, false);
     }},
    {"TVK07",
     [](ReaderRun& run, int seconds, int frac, int h1, int h2) {
         Tvk07::CTvk07Parser(run.Context())
             .Process(Fixture::Tvk07File(1, {Tvk(0, 0, h1), Tvk(seconds, frac, h2)}), run.Points, run.Events, false);
     }},
};

}  // namespace

// A break needs both limits exceeded. In 10 s, 150 km/h covers 416.7 m, so 400 m passes and 440 m
// breaks. In 1 s it covers only 41.7 m, yet 200 m passes because it is within 250 m.
TEST(Distance, EveryGpsReaderCountsTheClimbInThePathAndTheBreakRule) {
    // 200 m north: 1079 ten-thousandths of a minute, 200.02 m between the stored positions.
    const struct {
        const char* Name;
        int Seconds, Frac, Height1Dm, Height2Dm;
        // With a climb this is the slanted length: 200.02 m north and 200 m up give 282.86.
        double Path;   // the second record's path when no break
        bool Break;    // more than 250 m and than 150 km/h covers in the interval: gap point, events 5 and 13, path 0
    } rows[] = {
        {"one position, heights 0 and 100 m", 10, 0, 0, 1000, 100, false},
        {"200 m north, level", 10, 1079, 1500, 1500, 200.02, false},
        {"200 m north and 200 m up: 102 km/h", 10, 1079, 0, 2000, 282.86, false},
        {"400 m north: 144 km/h", 10, 2158, 1500, 1500, 400.04, false},
        {"440 m north: 158 km/h", 10, 2374, 1500, 1500, 0, true},
        {"200 m north and 500 m up: 194 km/h", 10, 1079, 0, 5000, 0, true},
        {"1 s: 200 m north, level: within 250 m", 1, 1079, 1500, 1500, 200.02, false},
        {"1 s: 200 m north and 200 m up: beyond 250 m", 1, 1079, 0, 2000, 0, true},
    };
    for (const auto& reader : kReaders) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(reader.Name) + ": " + r.Name);
            ReaderRun run;
            reader.Read(run, r.Seconds, r.Frac, r.Height1Dm, r.Height2Dm);
            // Has to stop the test here, because back() on an empty list is undefined.
            ASSERT_FALSE(run.Points.empty());
            const CDeviceData& last = run.Points.back();
            if (r.Break) {
                // The two records and the gap point put in between them.
                EXPECT_EQ(run.Points.size(), 3u);
                EXPECT_EQ(last.Path(), 0);
                // Collected in the order the reader left them, so the comparison below checks the
                // sequence as well as the kinds.
                std::vector<int> kinds;
                std::vector<double> times;
                for (const auto& e : run.Events)
                    if (e.EventType() != CCarEvent::evIgnitionOn) {  // TVK04's start
                        kinds.push_back(e.EventType());
                        times.push_back(e.EventDate().Val);
                    }
                // In time order, records a second apart too: the data is restored after it broke.
                EXPECT_EQ(kinds, (std::vector<int>{CCarEvent::evGPSBreak, CCarEvent::evGPSRestored}));
                // EXPECT_EQ does not end the test, so the size is checked before both entries are
                // read.
                if (times.size() == 2) {
                    EXPECT_LE(times[0], times[1]) << "restored before the break";
                }
            } else {
                EXPECT_EQ(run.Points.size(), 2u);
                EXPECT_NEAR(last.Path(), r.Path, 0.01);
            }
        }
    }
}
