// LiveBoard's texts: the scale box entry under a comma and a point locale, the scale text and
// the status bar's coordinates.
#include "liveboard/LiveBoardText.h"

#include <gtest/gtest.h>

namespace {

struct CScaleRow {
    // Becomes the test's name suffix through the generator below, so it must be unique in the
    // table and hold only ASCII letters, digits or underscores.
    const char* Name;
    const char* Text;
    // The locale's decimal separator handed to the parser; the text may use the other one and must
    // still be read.
    char Decimal;
    LiveBoard::CScaleEntry::EKind Kind;
    // Compared only when Kind is Value; the 0 in the other rows is a filler.
    double Metres;
};

class ScaleEntry : public ::testing::TestWithParam<CScaleRow> {};

TEST_P(ScaleEntry, ReadsTheDocumentedForms) {
    const CScaleRow& row = GetParam();
    const LiveBoard::CScaleEntry entry = LiveBoard::ParseScaleEntry(row.Text, row.Decimal);
    EXPECT_EQ(entry.Kind, row.Kind) << row.Text;
    if (row.Kind == LiveBoard::CScaleEntry::Value) {
        EXPECT_DOUBLE_EQ(entry.Metres, row.Metres) << row.Text;
    }
}

using K = LiveBoard::CScaleEntry;
// A missing unit gives NoUnit even when a number is there ("1500"), while a unit without a
// readable number gives Unreadable. Zero and negative numbers still come back as Value, so a range
// check is left to the caller.
INSTANTIATE_TEST_SUITE_P(Table, ScaleEntry,
                         ::testing::Values(CScaleRow{"CommaKmUnderCommaLocale", "1,5 км", ',', K::Value, 1500},
                                           CScaleRow{"CommaKmUnderPointLocale", "1,5 км", '.', K::Value, 1500},
                                           CScaleRow{"PointLatinKmUnderCommaLocale", "1.5 km", ',', K::Value, 1500},
                                           CScaleRow{"PointLatinKmUnderPointLocale", "1.5 km", '.', K::Value, 1500},
                                           CScaleRow{"Metres", "800 м", ',', K::Value, 800},
                                           CScaleRow{"LatinMetresUpperCase", "250 M", '.', K::Value, 250},
                                           CScaleRow{"WholeKm", "2 km", ',', K::Value, 2000},
                                           CScaleRow{"UpperCyrillicKm", "3 КМ", '.', K::Value, 3000},
                                           CScaleRow{"ShownByTheBox", "1,5  km", ',', K::Value, 1500},
                                           CScaleRow{"NoUnit", "abc", ',', K::NoUnit, 0},
                                           CScaleRow{"NumberWithoutUnit", "1500", ',', K::NoUnit, 0},
                                           CScaleRow{"UnitWithoutNumber", "км", ',', K::Unreadable, 0},
                                           CScaleRow{"GarbageBeforeUnit", "abc м", ',', K::Unreadable, 0},
                                           CScaleRow{"Zero", "0 м", ',', K::Value, 0},
                                           CScaleRow{"Negative", "-5 км", '.', K::Value, -5000}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ScaleText, KilometresFromOneThousandWithTheLocaleSeparator) {
    EXPECT_EQ(LiveBoard::ScaleText(800, ','), "800  m");
    // One decimal is kept, and 999.94 rounds to 999.9, which stays below the switch to kilometres.
    // A zero decimal is dropped, as in "800" and "2".
    EXPECT_EQ(LiveBoard::ScaleText(999.94, ','), "999,9  m");
    EXPECT_EQ(LiveBoard::ScaleText(1500, ','), "1,5  km");
    EXPECT_EQ(LiveBoard::ScaleText(1500, '.'), "1.5  km");
    EXPECT_EQ(LiveBoard::ScaleText(2000, ','), "2  km");
    // What the box shows reads back as the same scale.
    for (double metres : {10.0, 150.0, 1500.0, 70000.0}) {
        // These scales need at most one decimal, so the text loses nothing; 999.94 would come back
        // as 999.9.
        const auto entry = LiveBoard::ParseScaleEntry(LiveBoard::ScaleText(metres, ','), ',');
        EXPECT_DOUBLE_EQ(entry.Metres, metres);
    }
}

TEST(CoordinateText, DegreesMinutesAndTenThousandths) {
    // 55°45.5000' N = 3345.5', 37°36.1234' E = 2256.1234'.
    EXPECT_EQ(LiveBoard::CoordinateText(3345.5, 2256.1234), "N55'45.5000, E37'36.1234");
    // Minutes are padded to two digits, degrees are not.
    EXPECT_EQ(LiveBoard::CoordinateText(60.0, 0.25), "N1'00.0000, E0'00.2500");
}

// Ages are in days, so a minute is 1/1440.
TEST(AgeText, MinutesHoursDays) {
    EXPECT_EQ(LiveBoard::AgeText(5.0 / 1440), "5 мин");
    // 185 minutes are 3 hours and 5 minutes; after hours the minutes are padded.
    EXPECT_EQ(LiveBoard::AgeText(185.0 / 1440), "3 ч 05 мин");
    // From days on minutes are left out, and the 4.5 hours are cut to 4, not rounded up.
    EXPECT_EQ(LiveBoard::AgeText(2 + 4.5 / 24), "2 дн 4 ч");
}

}  // namespace
