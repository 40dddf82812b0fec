// Text forms of stored numbers and dates, and the view settings that use them.
#include "foundation/Config/ParamText.h"
#include "foundation/Config/UserViewParams.h"
#include "platform/system/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Config::CStoredParams;

TEST(ParamText, WritersAreLocaleFreeAndFixedWidth) {
    EXPECT_EQ(Config::IntToStr(-42), "-42");
    EXPECT_EQ(Config::BoolToStr(true), "1");
    EXPECT_EQ(Config::BoolToStr(false), "0");
    EXPECT_EQ(Config::FloatToStr(180.0), "180.000000");
    EXPECT_EQ(Config::FloatToStr(-0.5), "-0.500000");
    EXPECT_EQ(Config::UIntToStr(4294967295u), "4294967295");
    // The -1 wraps to 4294967295 before the call, and the text keeps that unsigned value instead
    // of "-1.000000".
    EXPECT_EQ(Config::UIntToFloatStr(static_cast<unsigned>(-1)), "4294967295.000000");
}

struct IntRow {
    const char* text;
    int expected;
};

TEST(ParamText, IntegerReadTakesTheLeadingNumber) {
    // Reading skips leading blanks, takes an optional sign and digits and stops at the first other
    // character, so the fraction of "12.5" is dropped and "abc" gives 0 without an error.
    const IntRow rows[] = {
        {"1.000000", 1},
        {"  -17abc", -17},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"12.5", 12},
        {"-2147483633.000000", -2147483633},
        {"16777215.000000", 16777215},
        {"4294967295", -1},  // the low 32 bits, as a 32-bit atol keeps them
    };
    for (const IntRow& r : rows) EXPECT_EQ(Config::ParamToInt(r.text), r.expected) << '"' << r.text << '"';
}

struct DoubleRow {
    const char* text;
    double expected;
};

TEST(ParamText, RealReadTakesTheLeadingNumber) {
    const DoubleRow rows[] = {
        {"180.000000", 180.0}, {" -12.5km", -12.5}, {"1e3", 1000.0}, {"x1", 0.0}, {"", 0.0}, {"+.25", 0.25},
    };
    for (const DoubleRow& r : rows) EXPECT_DOUBLE_EQ(Config::ParamToDouble(r.text), r.expected) << '"' << r.text << '"';
}

struct DateRow {
    const char* name;
    double value;
    const char* text;
};

TEST(ParamText, DateTimeRoundTripsToTheMillisecond) {
    const double hour = 1.0 / 24.0;
    // The whole part picks the day, counted from 30.12.1899, and the fraction is the time of that
    // day whatever the sign. So -1 - 1/24 is day -1 at 01:00, "29.12.1899 01:00:00", not 23:00 of
    // the day before. A midnight time is left out of the text, and so are zero milliseconds.
    const DateRow rows[] = {
        {"zero", 0.0, "30.12.1899"},
        {"one hour", hour, "30.12.1899 01:00:00"},
        {"span 23:59:59.999", 86399999.0 / 86400000.0, "30.12.1899 23:59:59.999"},
        {"a date", 41703.709826388889, "05.03.2014 17:02:09"},
        {"off for 01:00", -1.0 - hour, "29.12.1899 01:00:00"},
        {"off for 00:00", -1.0, "29.12.1899"},
        {"off for 00:00:00.250", -1.0 - 250.0 / 86400000.0, "29.12.1899 00:00:00.250"},
        {"leap day", 36585.5, "29.02.2000 12:00:00"},
    };
    for (const DateRow& r : rows) {
        EXPECT_EQ(Config::DateTimeToParam(r.value), r.text) << r.name;
        const CStoredParams params{{2, r.text}};
        // The text keeps whole milliseconds, so half of one is the tolerance. The fallback 99.0
        // matches no row and would expose a key that was not found.
        EXPECT_NEAR(Config::ParamAsDateTime(params, 2, 99.0), r.value, 0.5 / 86400000.0) << r.name;
    }
}

TEST(ParamText, DateTimeReadFallsBackAndRefuses) {
    const CStoredParams params{{1, "05.03.2014"}, {2, "17:02:09"}, {3, "24:00:00 "}, {4, "31.02.2014 10:00"},
                               {5, "0.5"},        {6, "05.03"},    {7, "17:"},       {8, "5.3.14 17:02"}};
    EXPECT_DOUBLE_EQ(Config::ParamAsDateTime(params, 1, 0.0), 41703.0);
    EXPECT_NEAR(Config::ParamAsDateTime(params, 2, 0.0), (17 * 3600 + 2 * 60 + 9) / 86400.0, 1e-9);
    EXPECT_DOUBLE_EQ(Config::ParamAsDateTime(params, 42, 7.5), 7.5) << "missing key";
    // One-digit days and months and a two-digit year are accepted: 5.3.14 is day 41703, and 17:02
    // adds 1022/1440.
    EXPECT_NEAR(Config::ParamAsDateTime(params, 8, 0.0), 41703.0 + (17 * 60 + 2) / 1440.0, 1e-9);
    // Groups in shape but out of range: the leading number, in days.
    EXPECT_DOUBLE_EQ(Config::ParamAsDateTime(params, 4, 0.0), 31.02);
    // The default stands in for a missing key, not for unreadable text, so these throw. Even the
    // bare number "0.5" is refused: the leading-number reading of key 4 does not extend to it.
    for (int key : {3, 5, 6, 7}) EXPECT_THROW(Config::ParamAsDateTime(params, key, 0.0), System::Exception) << key;
}

TEST(ParamText, CutCountsCodePointsNotBytes) {
    std::string cyrillic;
    for (int i = 0; i < 300; ++i) cyrillic += "Ж";
    const std::string cut = Config::CutToChars(cyrillic, 256);
    EXPECT_EQ(cut.size(), 512u);
    EXPECT_EQ(Config::CutToChars("abc", 256), "abc");
    // "aЖ" is three bytes long; a cut after two bytes would split the second character.
    EXPECT_EQ(Config::CutToChars("aЖb", 2), "aЖ");
}

// Every parameter class reads its keys through these: a missing key is the default, a present
// one is read as ParamToInt reads it (a stored "1.000000" is 1, an empty text is 0).
TEST(ParamText, KeysReadWithTheirDefaults) {
    // Keys 2 and 4 give 0 and false, not the defaults 42 and true, which shows that a present but
    // empty or non-numeric text does not fall back. Both -7 and 2 count as true, being nonzero.
    const CStoredParams stored = {{1, "1.000000"}, {2, ""}, {3, "-7"}, {4, "abc"}, {5, "2"}};
    const struct {
        int key;
        int asInt;
        bool asBool;
        const char* asText;
    } rows[] = {
        {1, 1, true, "1.000000"}, {2, 0, false, ""}, {3, -7, true, "-7"},
        {4, 0, false, "abc"},     {5, 2, true, "2"}, {9, 42, true, "def"},  // missing: the defaults
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(Config::ParamAsInt(stored, row.key, 42), row.asInt);
        EXPECT_EQ(Config::ParamAsBool(stored, row.key, true), row.asBool);
        EXPECT_EQ(Config::ParamAsText(stored, row.key, "def"), row.asText);
    }
    EXPECT_FALSE(Config::ParamAsBool(stored, 9, false));
}

TEST(UserViewParams, MissingKeysGiveDefaultsAndOffStaysOffAtMidnight) {
    Config::CUserViewParams p;
    // Both flags start as the opposite of their defaults, so the empty map has to reset them and
    // not merely leave them alone.
    p.ShowReplServer = true;
    p.SelectCompleteTasks = true;
    p.RestoreState({});
    EXPECT_FALSE(p.ShowReplServer);
    EXPECT_DOUBLE_EQ(p.ReplDisconnectTime, 1.0 / 24.0);
    EXPECT_FALSE(p.SelectCompleteTasks);
    EXPECT_FALSE(p.OnceShowCompleteTasks);

    // Key 2 reads as -1.0: a negative value marks the setting as off, here with the time part
    // 00:00. The whole day is needed because minus zero would not be less than zero.
    const CStoredParams stored = {{1, "1"}, {2, "29.12.1899"}, {3, "0"}, {4, "7"}};
    p.RestoreState(stored);
    EXPECT_TRUE(p.ShowReplServer);
    EXPECT_LT(p.ReplDisconnectTime, 0.0) << "off with a threshold of 00:00";
    EXPECT_TRUE(p.OnceShowCompleteTasks);
    EXPECT_EQ(p.Params().at(2), "29.12.1899");
    EXPECT_EQ(p.Params().size(), 4u);
}

}  // namespace
