/*
 * Pins down the small shared helpers for geometry, rounding, text, dates and numbers typed or
 * shown to a user, mostly as tables of inputs and expected results. The rows favour the edges:
 * degenerate segments, halves, empty or null text, midnight, half-typed dates. Date values count
 * days from 30.12.1899 with the time as the fraction, and Stamp builds the expected ones. The axis
 * test uses a fake axis that checks itself after every change, and the last two tests switch the
 * process-wide Qt locale and put it back.
 */
#include "foundation/Helper/AxisRange.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Geometry.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Helper/Text.h"
#include "foundation/Helper/UserNumber.h"
#include "platform/system/Exception.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Each segment is given with its end 1 before its end 0, the order in which SegmentsDistance takes
// its arguments.
struct SegmentRow {
    const char* name;
    double a1[3], a0[3], b1[3], b0[3];
    double expected;
};

TEST(SegmentsDistance, Table) {
    // In the row with sqrt(8) the nearest point lies inside B: from (0, 0) to the line between (4,
    // 0) and (0, 4) it is (2, 2). In "parallel disjoint" only the ends (1, 0) and (4, 4) face each
    // other, 3 and 4 apart along the axes, hence 5.
    const SegmentRow rows[] = {
        {"crossing", {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, 0.0},
        {"parallel overlapping", {4, 0, 0}, {0, 0, 0}, {5, 2, 0}, {2, 2, 0}, 2.0},
        {"parallel disjoint", {1, 0, 0}, {0, 0, 0}, {7, 4, 0}, {4, 4, 0}, 5.0},
        {"collinear apart", {1, 0, 0}, {0, 0, 0}, {6, 0, 0}, {4, 0, 0}, 3.0},
        {"skew in space", {1, 0, 0}, {-1, 0, 0}, {0, 1, 2}, {0, -1, 2}, 2.0},
        {"end to end at an angle", {0, 0, 0}, {-3, 0, 0}, {4, 0, 0}, {0, 4, 0}, std::sqrt(8.0)},
        {"both points", {3, 4, 0}, {3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5.0},
        {"degenerate B beside A", {2, 0, 0}, {-2, 0, 0}, {1, 3, 0}, {1, 3, 0}, 3.0},
        {"degenerate A beyond B", {9, 0, 0}, {9, 0, 0}, {0, 0, 0}, {6, 0, 0}, 3.0},
    };
    for (const auto& r : rows) {
        EXPECT_NEAR(Helper::SegmentsDistance(r.a1[0], r.a1[1], r.a1[2], r.a0[0], r.a0[1], r.a0[2], r.b1[0], r.b1[1],
                                             r.b1[2], r.b0[0], r.b0[1], r.b0[2]),
                    r.expected, 1e-9)
            << r.name;
        // The distance of two segments does not depend on the order of either's ends.
        EXPECT_NEAR(Helper::SegmentsDistance(r.a0[0], r.a0[1], r.a0[2], r.a1[0], r.a1[1], r.a1[2], r.b0[0], r.b0[1],
                                             r.b0[2], r.b1[0], r.b1[1], r.b1[2]),
                    r.expected, 1e-9)
            << r.name << " reversed";
    }
}

TEST(PointToSegmentDistance, Table) {
    // Past an end the distance is to that end and not to the endless line: (7, 4) is 4 from the
    // line but 3 and 4 away from (4, 0), so 5.
    struct Row {
        const char* name;
        double px, py, x1, y1, x2, y2, expected;
    } rows[] = {
        {"beside the middle", 2, 3, 0, 0, 4, 0, 3},
        {"beyond the second end", 7, 4, 0, 0, 4, 0, 5},
        {"before the first end", -3, -4, 0, 0, 4, 0, 5},
        {"on the segment", 1, 1, 0, 0, 2, 2, 0},
        {"segment is a point", 3, 4, 0, 0, 0, 0, 5},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(Helper::PointToSegmentDistance(r.px, r.py, r.x1, r.y1, r.x2, r.y2), r.expected, 1e-9) << r.name;
}

TEST(RoundToStep, HalvesAwayFromZero) {
    // The value is rounded in whole steps: 7.5 is 1.5 steps of 5, which becomes 2 steps, so 10;
    // -12.36 is -123.6 steps of 0.1, so -12.4. The comparison has a tolerance because 0.1 has no
    // exact binary form.
    struct Row {
        double value, step, expected;
    } rows[] = {{2.5, 1, 3},   {-2.5, 1, -3},  {2.49, 1, 2}, {12.34, 0.1, 12.3}, {-12.36, 0.1, -12.4},
                {7.5, 5, 10},  {7.4, 5, 5},     {0, 1, 0},    {0.04, 0.1, 0}};
    for (const auto& r : rows) EXPECT_NEAR(Helper::RoundToStep(r.value, r.step), r.expected, 1e-9) << r.value;
}

TEST(IsEqual, StrictTolerance) {
    // The difference must be below eps, not equal to it. 0.5, 0.75 and 0.25 are exact in binary,
    // so the first row sits right on the limit; with eps 0 even 1 and 1 are not equal.
    struct Row {
        double a, b, eps;
        bool expected;
    } rows[] = {{0.5, 0.75, 0.25, false}, {0.5, 0.7, 0.25, true}, {1, 1, 0, false}, {-1e-13, 1e-13, 1e-12, true}};
    for (const auto& r : rows) EXPECT_EQ(Helper::IsEqual(r.a, r.b, r.eps), r.expected) << r.a << " " << r.b;
}

TEST(StrToDouble, EitherSeparatorThenLeadingNumber) {
    // Reading stops at the first character that does not fit, and text without a leading number
    // gives 0. When both separators occur the comma is not taken as the decimal one: "1,234.5"
    // gives 1, neither 1.234 nor 1234.5.
    struct Row {
        const char* text;
        long double expected;
    } rows[] = {{"1.5", 1.5L},    {"1,5", 1.5L},     {" -0,25 ", -0.25L}, {"1e3", 1000.0L}, {"12abc", 12.0L},
                {"abc", 0.0L},    {"", 0.0L},        {"1,234.5", 1.0L},   {"3.14.15", 3.14L}, {"+7", 7.0L}};
    for (const auto& r : rows) EXPECT_NEAR(static_cast<double>(Helper::StrToDouble(r.text)), static_cast<double>(r.expected), 1e-12) << r.text;
    EXPECT_EQ(Helper::StrToDouble(nullptr), 0.0L);
}

TEST(ToAnsiString, CutsWholeCharacters) {
    // The limit counts characters, not bytes: three letters of "Привет" take six bytes in UTF-8,
    // and a cut by bytes would split the second letter.
    struct Row {
        std::string text;
        unsigned n;
        std::string expected;
    } rows[] = {{"abcdef", 3, "abc"}, {"abc", 10, "abc"}, {"", 4, ""}, {"Привет", 3, "При"}, {"aЖb", 2, "aЖ"},
                {"abc", 0, ""}};
    for (const auto& r : rows) EXPECT_EQ(Helper::ToAnsiString(r.text, r.n), r.expected) << r.text;
}

TEST(JoinInBrackets, Table) {
    // The result brings its own leading blank and is empty for an empty list, so it can be
    // appended to a name as it stands.
    EXPECT_EQ(Helper::JoinInBrackets({}), "");
    EXPECT_EQ(Helper::JoinInBrackets({"a"}), " (a)");
    EXPECT_EQ(Helper::JoinInBrackets({"a", "b"}), " (a, b)");
}

TEST(SplitCommaText, Table) {
    using V = std::vector<std::string>;
    // The row with the NUL passes its length by hand, since a string built from the bare literal
    // would already end at b and prove nothing about the splitter.
    struct Row {
        std::string text;
        V expected;
    } rows[] = {
        {"", {}},
        {"  ", {}},
        {"a,b", {"a", "b"}},
        {" a , b ", {"a", "b"}},
        {"a b", {"a", "b"}},                  // a blank separates unquoted items
        {"a,,b", {"a", "", "b"}},             // an empty item between commas
        {"a,", {"a"}},                        // a comma at the very end gives none
        {"a, \r", {"a"}},
        {"\"x, y\",z", {"x, y", "z"}},        // quotes group commas and blanks
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},  // a doubled quote stands for one
        {"\"open", {"open"}},                 // an unclosed quote runs to the end
        {std::string("a,b\0,c", 7), {"a", "b"}},  // the text ends at NUL
        {"Привет,мир", {"Привет", "мир"}},
    };
    for (const auto& r : rows) EXPECT_EQ(Helper::SplitCommaText(r.text), r.expected) << r.text;
}

// Records the range after every call and fails when the minimum is ever above the maximum.
struct FakeAxis {
    // These come first because the test fills the struct by position: low, high, automatic, calls.
    double lo, hi;
    bool automatic = true;
    std::vector<std::string> calls;
    // SetAxisRange works on this type directly, so the names and signatures of these four methods
    // must match what it calls on an axis.
    double min() const { return lo; }
    void setAutoScale(bool on) {
        automatic = on;
        calls.push_back("auto");
    }
    void setMin(double v) {
        lo = v;
        calls.push_back("min");
        // Checked at once, against the bound as it is now, so a wrong order of calls shows up even
        // if the final range is right. Going from 0..10 to 20..30, setting the minimum first would
        // give 20..10; maximum first passes through 0..30. Moving down needs the opposite order.
        EXPECT_LE(lo, hi) << "minimum above maximum";
    }
    void setMax(double v) {
        hi = v;
        calls.push_back("max");
        EXPECT_LE(lo, hi) << "minimum above maximum";
    }
};

TEST(SetAxisRange, NeverPassesThroughAnInvertedRange) {
    struct Row {
        const char* name;
        double lo, hi, newLo, newHi;
    } rows[] = {{"moving up past the old maximum", 0, 10, 20, 30},
                {"moving down past the old minimum", 20, 30, 0, 10},
                {"narrowing", 0, 100, 40, 60},
                {"widening", 40, 60, 0, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FakeAxis axis{r.lo, r.hi, true, {}};
        Helper::SetAxisRange(axis, r.newLo, r.newHi);
        // The axis starts with automatic scaling on, and setting a range must switch it off.
        EXPECT_FALSE(axis.automatic);
        EXPECT_EQ(axis.lo, r.newLo);
        EXPECT_EQ(axis.hi, r.newHi);
    }
}

int CurrentCentury() {
    const time_t now = ::time(nullptr);
    struct tm tm {};
    ::localtime_r(&now, &tm);
    // Integer division drops the last two digits: tm_year 114 is 2014, and 2014 / 100 * 100 is
    // 2000.
    return (tm.tm_year + 1900) / 100 * 100;
}

double Stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    // Whole days plus the fraction of a day: 06:00 on 1 January 1900 is 2 + 0.25. Parts outside
    // their range throw, as the encode functions do.
    return Helper::EncodeDate(y, mo, d).Val + Helper::EncodeTime(h, mi, s, ms).Val;
}

TEST(DateTime, EncodeDecodeAgreeWithTheEpoch) {
    EXPECT_EQ(Helper::EncodeDate(1899, 12, 30).Val, 0.0);
    EXPECT_EQ(Helper::EncodeDate(1900, 1, 1).Val, 2.0);
    EXPECT_EQ(Helper::EncodeDate(2014, 3, 5).Val, 41703.0);
    // The last millisecond of a leap day: its fraction is not exact in binary, so decoding that
    // merely truncated could lose a millisecond.
    const Helper::DateTimeParts p = Helper::DecodeDateTime(Stamp(2016, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ((std::vector<int>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond}),
              (std::vector<int>{2016, 2, 29, 23, 59, 59, 999}));
    EXPECT_THROW(Helper::EncodeDate(2014, 2, 29), System::Exception);
    EXPECT_THROW(Helper::EncodeTime(24, 0, 0, 0), System::Exception);
}

TEST(DateTime, PartsAndComparisons) {
    const double t = Stamp(2014, 3, 5, 17, 2, 9, 250);
    EXPECT_EQ(Helper::DatePart(t).Val, 41703.0);
    EXPECT_NEAR(Helper::TimePart(t).Val, Helper::EncodeTime(17, 2, 9, 250).Val, 1e-9);
    // Only the time of day counts here, whatever the date, and one millisecond is enough to make a
    // difference.
    EXPECT_TRUE(Helper::IsSameTimeOfDay(t, Stamp(2001, 1, 1, 17, 2, 9, 250)));
    EXPECT_FALSE(Helper::IsSameTimeOfDay(t, Stamp(2014, 3, 5, 17, 2, 9, 251)));
    // Two moments are equal within half a second either way. The factors 0.99 and 1.01 keep clear
    // of the limit itself, where rounding of the doubles would decide.
    const double half = 0.5 / 86400.0;
    EXPECT_TRUE(Helper::IsEqualDateTime(t, t + half * 0.99));
    EXPECT_FALSE(Helper::IsEqualDateTime(t, t + half * 1.01));
    EXPECT_FALSE(Helper::IsEqualDateTime(t, t - half * 1.01));
}

TEST(DateTime, SecondsAndMilliseconds) {
    // 90061 seconds are 86400 + 3600 + 60 + 1: one day, 1 hour, 1 minute and 1 second.
    EXPECT_NEAR(Helper::SecondsToDateTime(90061).Val, 1 + Helper::EncodeTime(1, 1, 1, 0).Val, 1e-12);
    EXPECT_NEAR(Helper::MillisecondsToDateTime(90061250).Val, 1 + Helper::EncodeTime(1, 1, 1, 250).Val, 1e-12);
    EXPECT_EQ(Helper::SecondsToDateTime(0).Val, 0.0);
    EXPECT_EQ(Helper::DateTimeToText(Helper::SecondsToDateTime(86399)), "30.12.1899 23:59:59");
}

TEST(DateTimeToText, Table) {
    // The text leaves out what is zero at the end: midnight gives the date alone, and milliseconds
    // appear only when there are some. A single millisecond still brings the whole time with it.
    // Zero is a date like any other and not an empty text.
    struct Row {
        double value;
        const char* expected;
    } rows[] = {
        {Stamp(2014, 3, 5), "05.03.2014"},
        {Stamp(2014, 3, 5, 17, 2, 9), "05.03.2014 17:02:09"},
        {Stamp(2014, 3, 5, 17, 2, 9, 250), "05.03.2014 17:02:09.250"},
        {Stamp(2014, 3, 5, 0, 0, 0, 1), "05.03.2014 00:00:00.001"},
        // Within half a millisecond of midnight: the next day, never "24:00:00".
        {Stamp(2014, 3, 6) - 1e-10, "06.03.2014"},
        {0.0, "30.12.1899"},
    };
    for (const auto& r : rows) EXPECT_EQ(Helper::DateTimeToText(r.value), r.expected) << r.expected;
}

TEST(TextToDateTime, AcceptedTexts) {
    // A two-digit year falls in the current century, so the expected values must be worked out
    // when the test runs and not written as 20xx.
    const int century = CurrentCentury();
    // The order is day, month, year. An empty text is zero, a date of all zeros counts as no date,
    // and a time may end in a colon once it has hours and minutes.
    struct Row {
        const char* text;
        double expected;
    } rows[] = {
        {"05.03.2014 17:02:09.250", Stamp(2014, 3, 5, 17, 2, 9, 250)},
        {"5.3.14 17:02", Stamp(century + 14, 3, 5, 17, 2)},
        {"01.02.03", Stamp(century + 3, 2, 1)},
        {"17:02:09", Helper::EncodeTime(17, 2, 9, 0).Val},
        {"05.03.2014", Stamp(2014, 3, 5)},
        {"", 0.0},
        {"  05.03.2014   17:02:09", Stamp(2014, 3, 5, 17, 2, 9)},
        {"05.03.2014 ", Stamp(2014, 3, 5)},
        {"17:02:", Helper::EncodeTime(17, 2, 0, 0).Val},
        {"0.0.0 10:00", Helper::EncodeTime(10, 0, 0, 0).Val},
        {"29.02.2016 23:59:59.999", Stamp(2016, 2, 29, 23, 59, 59, 999)},
    };
    for (const auto& r : rows) {
        // No accepted text gives -1, so a parse that throws fails the comparison below as well.
        double got = -1;
        EXPECT_NO_THROW(got = Helper::TextToDateTime(r.text)) << r.text;
        EXPECT_NEAR(got, r.expected, 1e-9) << "'" << r.text << "'";
    }
}

TEST(TextToDateTime, RejectedTexts) {
    // Some of these are close to accepted texts: a blank may follow a date but not a lone time,
    // "17:" lacks its minutes where "17:02:" does not, and the date must come before the time.
    const char* const malformed[] = {"17",         "17:",     "05.03",       "17:02 05.03.2014", "17:02 ",
                                     "ab",         "05.03.2014x", "-5.3.2014", "1:2:3:4:5",       "1.2.3.4",
                                     "17:02.09",   "99999.01.2014", "05/03/2014"};
    for (const char* text : malformed) {
        try {
            Helper::TextToDateTime(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const System::Exception& e) {
            // The message is compared whole, letter for letter, with the refused text quoted at
            // its end.
            EXPECT_EQ(e.Message(), std::string("Date/time convert errror: '") + text + "'");
        }
    }
    // Well-formed texts that name no real date or time, such as 29 February in a year that is not
    // a leap year. Only the type of the exception is checked.
    const char* const outOfRange[] = {"32.01.2014", "29.02.2015", "05.13.2014", "25:00", "10:60:00"};
    for (const char* text : outOfRange) EXPECT_THROW(Helper::TextToDateTime(text), System::Exception) << text;
}

TEST(ParseDateTimeGroups, AbsentPartsKeepTheirValues) {
    // The 9s and 8s are marks: a part missing from the text must leave its element alone. "17:02"
    // sets hours and minutes and keeps both later 8s; a null text is accepted and changes nothing.
    short date[3] = {9, 9, 9};
    short time[4] = {8, 8, 8, 8};
    ASSERT_TRUE(Helper::ParseDateTimeGroups("17:02", date, time));
    EXPECT_EQ((std::vector<short>{date[0], date[1], date[2]}), (std::vector<short>{9, 9, 9}));
    EXPECT_EQ((std::vector<short>{time[0], time[1], time[2], time[3]}), (std::vector<short>{17, 2, 8, 8}));
    ASSERT_TRUE(Helper::ParseDateTimeGroups(nullptr, date, time));
    EXPECT_EQ(date[0], 9);
}

}  // namespace

// A number a person reads carries the separator of the user's locale, grouped by a space where
// the picture groups, in the lists and the reports alike.
TEST(UserNumber, FollowsTheUsersDecimalSeparator) {
    // In the picture the comma and the point are signs of the pattern, not output: "#,##0.0" gives
    // "12 345,7" in Russian, and German gets a space between groups too, not its usual point. An
    // empty picture shows the number as it is, and -0.4 rounded to "0" loses its minus.
    struct Row {
        QLocale Locale;
        const char* Picture;
        double Value;
        const char* Expected;
    } rows[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "0.000", 556.6834, "556,683"},
        {QLocale(QLocale::Russian, QLocale::Russia), "#,##0.0", 12345.67, "12 345,7"},
        {QLocale(QLocale::Russian, QLocale::Russia), "", 129.3, "129,3"},
        {QLocale(QLocale::Russian, QLocale::Russia), "0", -0.4, "0"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "0.000", 556.6834, "556.683"},
        {QLocale(QLocale::German, QLocale::Germany), "#,##0.0", 3000, "3 000,0"},
    };
    // A default-constructed QLocale is the current default. It is kept and set again after the
    // loop, because setDefault acts on the whole process and would change the tests that run
    // later.
    const QLocale before;
    for (const Row& row : rows) {
        QLocale::setDefault(row.Locale);
        EXPECT_EQ(Helper::UserNumber(row.Picture, row.Value), row.Expected)
            << row.Locale.name().toStdString() << " " << row.Picture;
    }
    QLocale::setDefault(before);
}

// A typed number takes the user's decimal separator (the point too where a dialog offers it) and
// never a group separator: "12,500" under a point locale could be 12.5 or 12500.
TEST(UserNumber, TypedNumbersRefuseGroupSeparators) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    // Offering the point does not help where the locale groups by it: "12.500" is refused in
    // German even with PointToo. Blanks around a number are allowed, but inside it a plain or
    // no-break space counts as grouping. The text must be a finite number to its last character.
    const struct {
        const char* Name;
        QLocale Locale;
        const char* Text;
        bool PointToo;
        bool Read;
        double Value;
    } rows[] = {
        {"C grouped", c, "12,500", false, false, 0},
        {"C grouped, point offered", c, "12,500", true, false, 0},
        {"C decimal", c, " 12.5 ", false, true, 12.5},
        {"C grouped with decimals", c, "1,234.5", true, false, 0},
        {"ru decimal comma", ru, "12,500", false, true, 12.5},
        {"ru grouped by a space", ru, "12 500", false, false, 0},
        {"ru grouped by a no-break space", ru, "12\u00a0500", true, false, 0},
        {"ru point refused", ru, "12.5", false, false, 0},
        {"ru point offered", ru, "12.5", true, true, 12.5},
        {"de point groups", de, "12.500", true, false, 0},
        {"de decimal comma", de, "12,5", true, true, 12.5},
        {"not finite", c, "inf", true, false, 0},
        {"not a number", ru, "12,5x", true, false, 0},
    };
    const QLocale before;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        QLocale::setDefault(r.Locale);
        // A mark that no row expects, so the check below can tell an untouched value from one set
        // to 0.
        double value = -7;
        EXPECT_EQ(Helper::ReadUserNumber(QString::fromUtf8(r.Text), value, r.PointToo), r.Read);
        EXPECT_EQ(value, r.Read ? r.Value : -7) << "a refused text leaves the value";
    }
    QLocale::setDefault(before);
}
