// Speed-limit lines: the points text (round trip, malformed texts, the length the table
// holds), the bounding box, and the lines on the database.
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "tests/refdata/RefDbHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using SpeedLimit::CSpeedLimitLine;
using SpeedLimit::CSpeedLimitsRef;

namespace {

std::list<GPS::PT> Points(std::initializer_list<std::pair<double, double>> coords) {
    std::list<GPS::PT> points;
    for (const auto& [lat, lon] : coords) points.emplace_back(lat, lon);
    return points;
}

// Plain pairs let the tests compare all points of a line at once, order included.
std::vector<std::pair<double, double>> Coords(const CSpeedLimitLine& line) {
    std::vector<std::pair<double, double>> coords;
    for (const GPS::PT& p : line.Points()) coords.emplace_back(p.Latitude(), p.Longitude());
    return coords;
}

TEST(SpeedLimitText, WritesTheDocumentedForm) {
    CSpeedLimitLine line;
    line.SetPoints(Points({{3015.2879, 7653.8777}, {3015.7719, 7654.0065}}));
    // The text holds the width, the number of points, then latitude and longitude of each point,
    // all with six decimals. The width of 10 is the default of a new line.
    EXPECT_EQ(CSpeedLimitsRef::PointsToText(line),
              "10.000000,2.000000,3015.287900,7653.877700,3015.771900,7654.006500");
}

TEST(SpeedLimitText, RoundTripsToSixDecimals) {
    CSpeedLimitLine line;
    line.SetWidth(37.25);
    // Coordinates are in minutes of arc, so 5400 and -10800 are 90 and -180 degrees, and -0.000001
    // is the smallest step that six decimals can hold.
    line.SetPoints(Points({{-3015.1234567, 7653.5}, {0, -0.000001}, {5400, -10800}}));
    CSpeedLimitLine back;
    CSpeedLimitsRef::PointsFromText(back, CSpeedLimitsRef::PointsToText(line));
    EXPECT_DOUBLE_EQ(back.Width(), 37.25);
    const auto coords = Coords(back);
    ASSERT_EQ(coords.size(), 3u);
    // The seventh decimal is lost by rounding, not by cutting: -3015.1234567 comes back as
    // -3015.123457.
    EXPECT_NEAR(coords[0].first, -3015.123457, 1e-9);
    EXPECT_NEAR(coords[0].second, 7653.5, 1e-9);
    EXPECT_NEAR(coords[1].second, -0.000001, 1e-12);
    EXPECT_NEAR(coords[2].second, -10800, 1e-9);
}

struct TextRow {
    const char* label;
    const char* text;
    double width;
    std::vector<std::pair<double, double>> points;
};

class MalformedText : public ::testing::TestWithParam<TextRow> {};

TEST_P(MalformedText, ReadsWhatIsThere) {
    const TextRow& row = GetParam();
    CSpeedLimitLine line;
    // The line starts with a width and a point that no row's text contains, so anything left from
    // before the reading shows. Old points must go in every row; the old width survives only an
    // empty text.
    line.SetWidth(33);
    line.SetPoints(Points({{1, 1}}));
    ASSERT_NO_THROW(CSpeedLimitsRef::PointsFromText(line, row.text));
    EXPECT_DOUBLE_EQ(line.Width(), row.width);
    EXPECT_EQ(Coords(line), row.points);
}

// The number of points read is the smaller of the stated count and the complete pairs present:
// "5,9,1,2,3" gives one point, as the last 3 has no partner. A count that is negative, not a
// number or too large for 31 bits gives none. Other items that are not numbers read as 0, so
// "x,2,a,b,3,y" gives width 0 and the points (0,0) and (3,0).
const TextRow kTextRows[] = {
    {"CountAbovePairs", "10.000000,3.000000,1.0,2.0", 10, {{1, 2}}},
    {"WidthOnly", "10.000000", 10, {}},
    {"EmptyKeepsWidth", "", 33, {}},
    {"CountNotANumber", "20,abc,1,2", 20, {}},
    {"WidthCapped", "7000,1,1,2", 5000, {{1, 2}}},
    {"CountBelowPairs", "5,1,1,2,3,4", 5, {{1, 2}}},
    {"OddLastItemIgnored", "5,9,1,2,3", 5, {{1, 2}}},
    {"NegativeCount", "5,-1,1,2", 5, {}},
    {"CountBeyond31Bits", "5,4294967295,1,2", 5, {}},
    {"NonNumbersReadAsZero", "x,2,a,b,3,y", 0, {{0, 0}, {3, 0}}},
    {"BlanksSeparateToo", "5 2 1 2 3 4", 5, {{1, 2}, {3, 4}}},
    {"QuotedItems", "\"5\",\"1\",\"1\",\"2\"", 5, {{1, 2}}},
};

INSTANTIATE_TEST_SUITE_P(SpeedLimitText, MalformedText, ::testing::ValuesIn(kTextRows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SpeedLimitText, TooLongTextLosesWholeTrailingPoints) {
    CSpeedLimitLine line;
    std::list<GPS::PT> points;
    // Each point takes about 25 characters with its commas, so 2000 of them make some 50,000.
    for (int i = 0; i < 2000; ++i) points.emplace_back(3000 + i * 0.001, -7000 - i * 0.001);
    line.SetPoints(points);
    const std::string full = CSpeedLimitsRef::PointsToText(line);
    ASSERT_GT(full.size(), CSpeedLimitsRef::MaxPointsText);

    // Whole points have to be dropped because a number cut in the middle would still read as a
    // number, only a different coordinate.
    const std::string stored = CSpeedLimitsRef::StoredPointsText(line);
    ASSERT_LE(stored.size(), CSpeedLimitsRef::MaxPointsText);
    CSpeedLimitLine back;
    CSpeedLimitsRef::PointsFromText(back, stored);
    const std::size_t kept = back.Points().size();
    ASSERT_GT(kept, 0u);
    // The stored text is the text of the first `kept` points: count lowered, no partial number.
    CSpeedLimitLine head;
    // Neither line sets a width, so both texts begin with the same default and can be compared as
    // a whole.
    head.SetPoints(std::list<GPS::PT>(points.begin(), std::next(points.begin(), kept)));
    EXPECT_EQ(stored, CSpeedLimitsRef::PointsToText(head));
    EXPECT_NEAR(back.Points().back().Longitude(), -7000 - (kept - 1) * 0.001, 1e-9);
    // One more point would not have fitted.
    std::list<GPS::PT> more(points.begin(), std::next(points.begin(), kept + 1));
    CSpeedLimitLine longer;
    longer.SetPoints(more);
    EXPECT_GT(CSpeedLimitsRef::PointsToText(longer).size(), CSpeedLimitsRef::MaxPointsText);
}

TEST(SpeedLimitLine, BoundingBoxAndWidth) {
    CSpeedLimitLine line;
    EXPECT_EQ(line.Id(), -1);
    EXPECT_DOUBLE_EQ(line.MaxSpeed(), 60.0);
    EXPECT_DOUBLE_EQ(line.Width(), 10.0);

    line.SetPoints({});
    // With no points the box is inside out, its minimum above its maximum, so no point can fall in
    // it. The figures are 21600 minutes (360 degrees) moved by the same margin of 3 that widens a
    // filled box.
    EXPECT_DOUBLE_EQ(line.BoundMin().Latitude(), 21597);
    EXPECT_DOUBLE_EQ(line.BoundMin().Longitude(), 21597);
    EXPECT_DOUBLE_EQ(line.BoundMax().Latitude(), -21597);
    EXPECT_DOUBLE_EQ(line.BoundMax().Longitude(), -21597);

    line.SetPoints(Points({{3015.5, 7653.5}}));
    // The box reaches 3 minutes beyond the points on each side: 3015.5 gives 3012.5 to 3018.5.
    EXPECT_DOUBLE_EQ(line.BoundMin().Latitude(), 3012.5);
    EXPECT_DOUBLE_EQ(line.BoundMin().Longitude(), 7650.5);
    EXPECT_DOUBLE_EQ(line.BoundMax().Latitude(), 3018.5);
    EXPECT_DOUBLE_EQ(line.BoundMax().Longitude(), 7656.5);

    line.SetPoints(Points({{10, -5}, {-20, 40}, {0, 0}}));
    // Each limit is sought on its own, not taken from one point: latitudes run from -20 to 10 and
    // longitudes from -5 to 40, each then widened by 3.
    EXPECT_DOUBLE_EQ(line.BoundMin().Latitude(), -23);
    EXPECT_DOUBLE_EQ(line.BoundMin().Longitude(), -8);
    EXPECT_DOUBLE_EQ(line.BoundMax().Latitude(), 13);
    EXPECT_DOUBLE_EQ(line.BoundMax().Longitude(), 43);

    // The width is capped at 5000 from above only; zero and negative values are kept as given.
    for (const auto& [in, out] : std::vector<std::pair<double, double>>{{6000, 5000}, {0, 0}, {-3, -3}, {5000, 5000}}) {
        line.SetWidth(in);
        EXPECT_DOUBLE_EQ(line.Width(), out) << in;
    }
}

class SpeedLimitsDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        RefTest::Exec("delete from SpeedLimits");
    }
};

TEST_F(SpeedLimitsDb, LinesRoundTripThroughTheTable) {
    CSpeedLimitsRef list;
    CSpeedLimitLine line;
    line.SetDescript(std::string(300, 'd'));
    line.SetMaxSpeed(90.5);
    line.SetWidth(25);
    line.SetPoints(Points({{3015.2879, 7653.8777}, {3015.7719, 7654.0065}}));
    list.InsertToDB(&line);
    ASSERT_NE(line.Id(), -1);
    // A row written past the list, with null text and null points, checks that reading copes with
    // columns that InsertToDB did not fill.
    RefTest::Exec("insert into SpeedLimits (IDs, Descript, MaxSpeed, Points) values (-5, null, 40, null)");

    CSpeedLimitsRef reread;
    // The entry is put in by hand so that Refresh has something to drop. Kept entries could belong
    // to points that have since changed.
    reread.ECEFCache()[line.Id()].push_back({1, 2, 3});
    reread.Refresh();
    EXPECT_TRUE(reread.ECEFCache().empty());
    ASSERT_EQ(reread.Count(), 2);
    const CSpeedLimitLine nullRow = *reread.Begin();
    EXPECT_EQ(nullRow.Id(), -5);
    EXPECT_EQ(nullRow.Descript(), "");
    // The width is part of the points text, so a row without that text falls back to the default
    // of 10.
    EXPECT_DOUBLE_EQ(nullRow.Width(), 10.0);
    EXPECT_TRUE(nullRow.Points().empty());
    const CSpeedLimitLine stored = reread.ById(line.Id());
    // The description is cut to 256 characters on storing, without an error.
    EXPECT_EQ(stored.Descript(), std::string(256, 'd'));
    EXPECT_DOUBLE_EQ(stored.MaxSpeed(), 90.5);
    EXPECT_DOUBLE_EQ(stored.Width(), 25);
    EXPECT_EQ(Coords(stored), Coords(line));

    // A line longer than the column holds is stored with its leading points.
    CSpeedLimitLine updated = stored;
    std::list<GPS::PT> many;
    // Each point has its own latitude, 1000.5 plus its index, so the last one read back shows
    // which points were kept.
    for (int i = 0; i < 1500; ++i) many.emplace_back(1000.5 + i, 2000.25 + i);
    updated.SetPoints(many);
    list.UpdateDB(updated);
    // A new list reads the row from the table, so the check does not rely on what the updating
    // list holds in memory.
    CSpeedLimitLine back = CSpeedLimitsRef().ById(line.Id());
    ASSERT_GT(back.Points().size(), 1000u);
    ASSERT_LT(back.Points().size(), 1500u);
    // With n points left, the last must be the one with index n - 1; a higher latitude would mean
    // that points were lost from the front or the middle.
    EXPECT_DOUBLE_EQ(back.Points().back().Latitude(), 1000.5 + (back.Points().size() - 1));
}

}  // namespace
