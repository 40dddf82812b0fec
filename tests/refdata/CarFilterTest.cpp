// The car filter: wildcard patterns as whole, case-insensitive matches; the negation and
// AND/OR logic; the server test; the stored form.
#include "domain/carfilter/CarFilter.h"
#include "domain/carfilter/CarIdSet.h"
#include "domain/cars/Car.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"

#include <gtest/gtest.h>

using Car::CCar;
using Car::CCarFilter;

namespace {

// The note goes in through SetNumber, and that is the text the filter's description pattern is
// tested against: in the Logic tests "*депо 1" finds the note "Депо 1". Filling another field here
// would leave the description side with nothing to match.
CCar MakeCar(const std::string& name, const std::string& note = "") {
    CCar car(1);
    car.SetName(name);
    car.SetNumber(note);
    return car;
}

// The label becomes part of the test name, so gtest needs it unique and made of letters, digits
// and underscores.
struct WildcardRow {
    const char* label;
    const char* pattern;
    const char* text;
    bool matches;
};

class Wildcard : public ::testing::TestWithParam<WildcardRow> {};

// Only the name pattern is set. The description and server patterns keep their default "*" and the
// sides are joined by AND, so the result is that of the name pattern alone.
TEST_P(Wildcard, MatchesTheWholeName) {
    const WildcardRow& row = GetParam();
    CCarFilter filter;
    filter.SetNamePattern(row.pattern);
    bool result = false;
    // The result starts as false, which is also the expected value in many rows. An exception must
    // therefore end the test here, or those rows would go on to compare equal.
    ASSERT_NO_THROW(result = filter.IsMatch(MakeCar(row.text), ""));
    EXPECT_EQ(result, row.matches) << "pattern '" << row.pattern << "' text '" << row.text << "'";
}

// "?" stands for one character or none, so "A?C" takes "ABC" and "AC" but not "ABBC", and it
// counts letters, not bytes: "Ж?" takes "Жу". Of the regular-expression signs, the bar and
// parentheses keep their meaning while dots, brackets, braces, plus, caret, dollar and backslash
// are plain text. Each alternative must fit the whole text, so "A|B" takes "A" or "b" but neither
// "AB" nor "A|B" itself.
const WildcardRow kWildcardRows[] = {
    {"QuestionMarkOne", "A?C", "ABC", true},
    {"QuestionMarkNone", "A?C", "AC", true},
    {"QuestionMarkNotTwo", "A?C", "ABBC", false},
    {"QuestionMarkCyrillicLetter", "Ж?", "Жу", true},
    {"QuestionMarkNotTwoCyrillic", "Ж?", "Жуу", false},
    {"StarOtherCase", "a*", "Abc", true},
    {"StarEmptyText", "*", "", true},
    {"StarInTheMiddle", "К*З", "КамАЗ", true},
    {"NoPrefixMatch", "Ab", "Abc", false},
    {"CyrillicUpperText", "камаз", "КАМАЗ", true},
    {"CyrillicLowerText", "ГАЗЕЛЬ", "газель", true},
    {"CyrillicYo", "ёж", "ЁЖ", true},
    {"CyrillicDifferentWord", "камаз", "МАЗ", false},
    {"DotIsADot", "1.5", "1.5", true},
    {"DotIsNotAnyChar", "1.5", "105", false},
    {"BracketsAreLiteral", "[x]", "[x]", true},
    {"BracketsAreNoClass", "[x]", "x", false},
    {"PlusIsLiteral", "a+", "a+", true},
    {"PlusIsNoRepeat", "a+", "aa", false},
    {"CaretDollarBackslash", "^$\\", "^$\\", true},
    {"BracesAreLiteral", "a{2}", "a{2}", true},
    {"BarLeft", "A|B", "A", true},
    {"BarRight", "A|B", "b", true},
    {"BarNotBoth", "A|B", "AB", false},
    {"BarNotLiteral", "A|B", "A|B", false},
    {"GroupWithBar", "(ЗИЛ|ГАЗ)-*", "газ-66", true},
    {"EmptyPatternAnyText", "", "anything", true},
    {"EmptyPatternEmptyText", "", "", true},
    {"LoneParenthesisMatchesNothing", "(", "(", false},
    {"LoneParenthesisNotAnyName", "(*", "(abc", false},
};

INSTANTIATE_TEST_SUITE_P(CarFilter, Wildcard, ::testing::ValuesIn(kWildcardRows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CarFilter, BadPatternIsReportedAndNeverRaises) {
    // An unpaired parenthesis on either side makes a pattern invalid; a closed pair and the empty
    // pattern are valid.
    EXPECT_FALSE(Car::IsValidWildcard("("));
    EXPECT_FALSE(Car::IsValidWildcard("a)"));
    EXPECT_TRUE(Car::IsValidWildcard("(a)"));
    EXPECT_TRUE(Car::IsValidWildcard(""));

    CCarFilter filter;
    EXPECT_FALSE(filter.HasBadPattern());
    filter.SetNamePattern("(");
    EXPECT_TRUE(filter.HasBadPattern());
    // The pattern text is kept as it was set even when it cannot be used for matching.
    EXPECT_EQ(filter.NamePattern(), "(");
    // The other side still decides under OR; nothing raises for any car.
    filter.SetLogicAnd(false);
    EXPECT_NO_THROW(EXPECT_TRUE(filter.IsMatch(MakeCar("x", "note"), "")));
    // Until now the description pattern was the default "*", which let the car pass under OR. With
    // "other" neither side matches, so the same car is refused.
    filter.SetDescriptPattern("other");
    EXPECT_NO_THROW(EXPECT_FALSE(filter.IsMatch(MakeCar("x", "note"), "")));
    // A good pattern set afterwards clears the report.
    filter.SetNamePattern("x");
    EXPECT_FALSE(filter.HasBadPattern());
    // OR is still on and "other" still fails on the note, so this pass comes from the repaired
    // name pattern alone.
    EXPECT_TRUE(filter.IsMatch(MakeCar("x", "note"), ""));
}

// The first two flags choose the texts of the car and the next three set up the filter. The
// patterns are the same in all rows.
struct LogicRow {
    const char* label;
    bool nameMatches;
    bool noteMatches;
    bool notName;
    bool notDescript;
    bool logicAnd;
    bool expected;
};

class Logic : public ::testing::TestWithParam<LogicRow> {};

TEST_P(Logic, JoinsNameAndNote) {
    const LogicRow& row = GetParam();
    CCarFilter filter;
    filter.SetNamePattern("Volvo*");
    filter.SetDescriptPattern("*депо 1");
    filter.SetNotName(row.notName);
    filter.SetNotDescript(row.notDescript);
    filter.SetLogicAnd(row.logicAnd);
    // Letter case differs from the patterns on purpose: "volvo fh" must fit "Volvo*", and "Депо 1"
    // must fit "*депо 1".
    const CCar car = MakeCar(row.nameMatches ? "volvo fh" : "MAN", row.noteMatches ? "Депо 1" : "Депо 2");
    EXPECT_EQ(filter.IsMatch(car, ""), row.expected);
}

// Each NOT turns its own side over before the two are joined. In NotBothOrOneSide the name matches
// and becomes false, the note does not and becomes true, so OR gives true; negating the joined
// result would give false.
const LogicRow kLogicRows[] = {
    {"AndBoth", true, true, false, false, true, true},
    {"AndNameOnly", true, false, false, false, true, false},
    {"AndNoteOnly", false, true, false, false, true, false},
    {"AndNeither", false, false, false, false, true, false},
    {"OrNameOnly", true, false, false, false, false, true},
    {"OrNoteOnly", false, true, false, false, false, true},
    {"OrNeither", false, false, false, false, false, false},
    {"NotNameAndNote", false, true, true, false, true, true},
    {"NotNameFailsMatchingName", true, true, true, false, true, false},
    {"NotDescriptAndName", true, false, false, true, true, true},
    {"NotBothAndNeither", false, false, true, true, true, true},
    {"NotBothAndBoth", true, true, true, true, true, false},
    {"NotNameOrNoteStillPasses", true, true, true, false, false, true},
    {"NotBothOrOneSide", true, false, true, true, false, true},
};

INSTANTIATE_TEST_SUITE_P(CarFilter, Logic, ::testing::ValuesIn(kLogicRows),
                         [](const auto& info) { return std::string(info.param.label); });

// The signs "|", "(" and "*" stand here in the car's texts and the server, where they have no
// pattern meaning.
TEST(CarFilter, DefaultPassesEveryCar) {
    const CCarFilter filter;
    for (const auto& [name, note, server] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"", "", ""}, {"КамАЗ", "примечание", "srv1"}, {"a|b", "(", "*"}}) {
        EXPECT_TRUE(filter.IsMatch(MakeCar(name, note), server)) << name;
    }
}

struct ServerRow {
    const char* label;
    const char* pattern;
    const char* server;
    bool active;
    bool expected;
};

class Server : public ::testing::TestWithParam<ServerRow> {};

// The name and description patterns stay at "*", so the outcome depends on the server pattern
// only.
TEST_P(Server, DecidesBeforeNameAndNote) {
    const ServerRow& row = GetParam();
    CCarFilter filter;
    filter.SetServerPattern(row.pattern);
    EXPECT_EQ(filter.ServerActive(), row.active);
    EXPECT_EQ(filter.IsMatch(MakeCar("car"), row.server), row.expected);
}

// Only "*" switches the server test off. An empty pattern leaves it on yet matches any server, so
// ServerActive and IsMatch have to be checked separately. A car with an empty server passes "*"
// but fails "srv*".
const ServerRow kServerRows[] = {
    {"StarIsOff", "*", "", false, true},
    {"EmptyIsOnAndMatchesEmpty", "", "", true, true},
    {"EmptyIsOnAndMatchesAny", "", "10.0.0.1:3050", true, true},
    {"PatternMatches", "srv*", "SRV-Москва", true, true},
    {"PatternFails", "srv*", "backup", true, false},
    {"CarWithoutServerFailsActiveTest", "srv*", "", true, false},
};

INSTANTIATE_TEST_SUITE_P(CarFilter, Server, ::testing::ValuesIn(kServerRows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CarFilter, FailingServerTestSkipsEvenABadNamePattern) {
    CCarFilter filter;
    filter.SetServerPattern("srv");
    filter.SetNamePattern("(");
    filter.SetNotName(true);
    // The name side would pass here, as the check below shows, so this refusal can only come from
    // the server test.
    EXPECT_FALSE(filter.IsMatch(MakeCar("x"), "other"));
    // With the server passing, the bad name pattern matches nothing and NOT turns that over.
    EXPECT_TRUE(filter.IsMatch(MakeCar("x"), "srv"));
}

TEST(CarFilter, EmptyMapGivesTheStoredFormDefaults) {
    // The setters move values away from their defaults first; otherwise a RestoreState that skips
    // missing keys would pass unnoticed.
    CCarFilter filter;
    filter.SetNamePattern("x");
    filter.SetServerPattern("y");
    filter.SetLogicAnd(false);
    filter.SetMustExists(true);
    filter.SetDateActive(true);
    filter.SetDateMode(2);
    filter.SetSubDate(5);
    filter.SetPeriod(1, 2);
    filter.RestoreState({});
    EXPECT_EQ(filter.NamePattern(), "*");
    EXPECT_EQ(filter.DescriptPattern(), "*");
    EXPECT_EQ(filter.ServerPattern(), "*");
    EXPECT_FALSE(filter.ServerActive());
    EXPECT_TRUE(filter.LogicAnd());
    EXPECT_FALSE(filter.NotName());
    EXPECT_FALSE(filter.NotDescript());
    EXPECT_EQ(filter.FromDate(), 0.0);
    EXPECT_EQ(filter.ToDate(), 0.0);
    EXPECT_EQ(filter.SubDate(), 0);
    EXPECT_FALSE(filter.MustExists());
    EXPECT_FALSE(filter.DateActive());
    EXPECT_FALSE(filter.IsSubDateMode());
}

TEST(CarFilter, StoredFormRoundTrips) {
    CCarFilter filter;
    filter.SetNamePattern("Газ*");
    filter.SetDescriptPattern("a|b");
    // An empty server pattern must come back empty and active. Taking the stored empty text for a
    // missing entry would give "*" and switch the test off.
    filter.SetServerPattern("");
    filter.SetNotName(true);
    filter.SetNotDescript(true);
    filter.SetLogicAnd(false);
    // Times of day with milliseconds must come back as they were.
    const System::TDateTime from = Helper::EncodeDate(2024, 2, 29) + Helper::EncodeTime(7, 5, 9, 123);
    const System::TDateTime to = Helper::EncodeDate(2024, 3, 1);
    filter.SetPeriod(from, to);
    filter.SetSubDate(7);
    filter.SetMustExists(false);
    filter.SetDateActive(true);
    filter.SetDateMode(2);

    const Config::CStoredParams stored = filter.Params();
    ASSERT_EQ(stored.size(), 12u);
    // Whole numbers are stored with six decimals too: entry 5 holds the SubDate of 7 and entry 8
    // the date mode of 2.
    EXPECT_EQ(stored.at(5), "7.000000");
    EXPECT_EQ(stored.at(8), "2.000000");

    CCarFilter back;
    back.RestoreState(stored);
    EXPECT_EQ(back.NamePattern(), "Газ*");
    EXPECT_EQ(back.DescriptPattern(), "a|b");
    EXPECT_EQ(back.ServerPattern(), "");
    EXPECT_TRUE(back.ServerActive());
    EXPECT_TRUE(back.NotName());
    EXPECT_TRUE(back.NotDescript());
    EXPECT_FALSE(back.LogicAnd());
    // Dates are counted in days, so 1e-9 is about 0.09 ms; losing a single millisecond (about
    // 1.2e-8) would fail.
    EXPECT_NEAR(back.FromDate(), from, 1e-9);
    EXPECT_NEAR(back.ToDate(), to, 1e-9);
    EXPECT_EQ(back.SubDate(), 7);
    EXPECT_FALSE(back.MustExists());
    EXPECT_TRUE(back.DateActive());
    EXPECT_TRUE(back.IsSubDateMode());
    // Both sides are negated and joined by OR. "ЗИЛ" does not fit "Газ*", which is enough to pass;
    // "газель" and "a" both fit their patterns, so both sides turn false.
    EXPECT_TRUE(back.IsMatch(MakeCar("ЗИЛ", "c"), "any"));
    EXPECT_FALSE(back.IsMatch(MakeCar("газель", "a"), "any"));

    CCarFilter defaults;
    CCarFilter defaultsBack;
    defaultsBack.SetNamePattern("z");
    defaultsBack.RestoreState(defaults.Params());
    EXPECT_EQ(defaultsBack.Params(), defaults.Params());
}

TEST(CarFilter, BadStoredTextNeverFails) {
    CCarFilter filter;
    const System::TDateTime start = Helper::EncodeDate(2023, 5, 1);
    // Starting from a full set of default entries limits the damage to the entries overwritten
    // below.
    Config::CStoredParams stored = CCarFilter().Params();
    stored[3] = "not a date";
    stored[5] = "abc";
    stored[8] = "";
    stored[11] = "junk";
    ASSERT_NO_THROW(filter.RestoreState(stored));
    EXPECT_EQ(filter.FromDate(), 0.0);
    EXPECT_EQ(filter.ToDate(), 0.0);
    EXPECT_EQ(filter.SubDate(), 0);
    EXPECT_FALSE(filter.IsSubDateMode());
    // An unreadable flag is not the same as a missing one: here LogicAnd comes back false, while
    // an empty map gives true.
    EXPECT_FALSE(filter.LogicAnd());

    // A bad end date keeps the start date read before it.
    stored = CCarFilter().Params();
    CCarFilter dated;
    dated.SetPeriod(start, 0);
    // Entry 3 is the start date and entry 4 the end date. Borrowing the text from another filter
    // keeps the test free of the stored date format.
    stored[3] = dated.Params().at(3);
    stored[4] = "garbage";
    ASSERT_NO_THROW(filter.RestoreState(stored));
    EXPECT_NEAR(filter.FromDate(), start, 1e-9);
    EXPECT_EQ(filter.ToDate(), 0.0);
}

TEST(CarIdSet, AllCarsAndTakingBack) {
    Car::CCarIdSet set;
    EXPECT_FALSE(set.Contains(5));
    set.Add(Car::CCarIdSet::AllCars);
    EXPECT_TRUE(set.Contains(12345));
    // The id is already covered by AllCars but must still be recorded on its own, since the next
    // step relies on it.
    set.Add(5);
    // Removing any id while AllCars is in the set takes AllCars away as well. Car 5 stays because
    // it was added by itself; car 6 was covered only by AllCars and is gone.
    set.Remove(7);
    EXPECT_TRUE(set.Contains(5));
    EXPECT_FALSE(set.Contains(6));
    EXPECT_FALSE(set.Contains(Car::CCarIdSet::AllCars));
    set.Add(Car::CCarIdSet::AllCars);
    // Clear has to drop both AllCars and the ids added singly.
    set.Clear();
    EXPECT_FALSE(set.Contains(Car::CCarIdSet::AllCars));
    EXPECT_FALSE(set.Contains(5));
}

}  // namespace
