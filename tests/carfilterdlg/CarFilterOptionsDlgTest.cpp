// The car filter dialog offscreen: patterns accepted or refused on OK, both date modes, the
// drop-down histories.
#include "station/refdialogs/carfilter/f_CarFilterOptionsDlg.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

using Car::CCarFilter;

// The tests seed and read the histories in this section, so it has to be the one the dialog uses;
// a seeded list must turn up in the dialog's boxes.
const char* const Section = "frmCarFilterOptionsDlg";

// Opens a config object of its own on each call, so a check made after OK does not depend on an
// object opened before the dialog saved.
std::list<std::string> History(const char* name) {
    Config::CStationConfig config(Config::StationConfigRoot);
    return config.ReadItem(Section, "", name).Values;
}

// An empty list stands for an empty history; SetUp relies on that to clear all three.
void SetHistory(const char* name, std::list<std::string> values) {
    Config::CStationConfig config(Config::StationConfigRoot);
    config.WriteItem(Section, Config::CConfigItem{"", name, std::move(values)});
}

QDate Q(int y, int m, int d) {
    return QDate(y, m, d);
}

class TfrmCarFilterOptionsDlgTest : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        // Histories are stored in the station config, outside the dialog, so they are emptied here
        // to keep one test's entries out of the next one's expectations.
        for (const char* n : {"LastNames", "LastDescripts", "LastServers"}) SetHistory(n, {});
    }
};

// The match and noMatch lists are used just for accepted rows, since a refused pattern gives no
// filter to try them on. The name becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct PatternRow {
    const char* name;
    const char* pattern;
    bool accepted;
    std::vector<const char*> match, noMatch;
};

// The station fixture is joined with WithParamInterface, which adds the parameter without bringing
// in a second test base class.
class Patterns : public TfrmCarFilterOptionsDlgTest, public ::testing::WithParamInterface<PatternRow> {};

TEST_P(Patterns, OkAcceptsOrRefuses) {
    const PatternRow& row = GetParam();
    ::Test::CScriptedPrompt prompt;
    // One old entry makes both outcomes visible: a refusal leaves it alone, while an accepted
    // pattern is put in front of it.
    SetHistory("LastNames", {"old"});
    TfrmCarFilterOptionsDlg dlg;
    dlg.cbName->setEditText(QString::fromUtf8(row.pattern));
    dlg.btnOk->click();
    // The dialog is never shown or executed, so its result is read directly; until OK accepts, it
    // is still 0, which equals Rejected.
    EXPECT_EQ(dlg.result() == QDialog::Accepted, row.accepted);
    if (!row.accepted) {
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0].Text, "Ошибка в выражении фильтра");
        EXPECT_EQ(History("LastNames"), (std::list<std::string>{"old"}));
        // The bad pattern is still in the box, so asking for the filter throws instead of handing
        // out a broken one.
        EXPECT_ANY_THROW(dlg.Filter());
        return;
    }
    EXPECT_TRUE(prompt.Messages.empty());
    // An empty pattern is not added to the history.
    std::list<std::string> expected{"old"};
    if (*row.pattern) expected.push_front(row.pattern);
    EXPECT_EQ(History("LastNames"), expected);
    const CCarFilter filter = dlg.Filter();
    // The expression is built from the filter the dialog returns, not from the row's text, so the
    // whole way from edit box to matching is checked.
    const Car::CWildcardRegex regex = Car::MakeWildcardRegex(filter.NamePattern());
    for (const char* v : row.match) EXPECT_TRUE(regex.Matches(v)) << v;
    for (const char* v : row.noMatch) EXPECT_FALSE(regex.Matches(v)) << v;
}

// The rows fix the pattern language. A pattern covers the whole value in any letter case: "a*"
// refuses "ba", and "газ*" takes "ГАЗель". "?" is at most one character, so "a?" takes "a" and
// "ab" but not "abc". Dot, plus and square brackets are literal, while "|" and round brackets keep
// their regex meaning, which is why an unclosed "(" is refused.
INSTANTIATE_TEST_SUITE_P(Table, Patterns,
                         ::testing::Values(PatternRow{"Empty", "", true, {"", "Газель 1"}, {}},
                                           PatternRow{"Star", "*", true, {"", "x", "Газель"}, {}},
                                           PatternRow{"Prefix", "a*", true, {"a", "Alpha", "ab c"}, {"ba"}},
                                           PatternRow{"AtMostOne", "a?", true, {"a", "ab"}, {"abc"}},
                                           PatternRow{"Literal", "A.1", true, {"a.1"}, {"ab1"}},
                                           PatternRow{"PlusBrackets", "x+[1]", true, {"X+[1]"}, {"xx1"}},
                                           PatternRow{"Alternation", "a|b", true, {"a", "b"}, {"ab"}},
                                           PatternRow{"Cyrillic", "газ*", true, {"ГАЗель"}, {"Зил"}},
                                           PatternRow{"OpenGroup", "abc(", false, {}, {}},
                                           PatternRow{"GroupFirst", "(a", false, {}, {}}),
                         [](const ::testing::TestParamInfo<PatternRow>& info) { return std::string(info.param.name); });

TEST_F(TfrmCarFilterOptionsDlgTest, BadServerOrNotePatternIsRefusedToo) {
    ::Test::CScriptedPrompt prompt;
    // Pointers to members let the same steps run on both boxes, each time in a new dialog, so one
    // bad pattern cannot hide the other.
    for (auto box : {&TfrmCarFilterOptionsDlg::cbServer, &TfrmCarFilterOptionsDlg::cbDescript}) {
        TfrmCarFilterOptionsDlg dlg;
        (dlg.*box)->setEditText("(x");
        dlg.btnOk->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
    }
    // The prompt outlives both dialogs, so two messages mean one refusal from each.
    EXPECT_EQ(prompt.Messages.size(), 2u);
    EXPECT_TRUE(History("LastServers").empty());
    EXPECT_TRUE(History("LastDescripts").empty());
}

TEST_F(TfrmCarFilterOptionsDlgTest, SubDateModeKeepsTheGivenPeriodAndTakesN) {
    CCarFilter given;
    const System::TDateTime from = Helper::EncodeDate(2024, 3, 1), to = Helper::EncodeDate(2024, 3, 5);
    given.SetPeriod(from, to);
    // Mode 2 is the one counted in days back from today; the filter then answers true to
    // IsSubDateMode.
    given.SetDateMode(2);
    given.SetSubDate(-7);
    given.SetDateActive(true);
    given.SetMustExists(false);
    given.SetLogicAnd(false);
    given.SetNotDescript(true);
    given.SetNamePattern("Газ*");
    // A lone "*" restricts nothing, so the filter that comes back must report its server condition
    // as inactive.
    given.SetServerPattern("*");
    TfrmCarFilterOptionsDlg dlg;
    dlg.SetFilter(given);
    EXPECT_TRUE(dlg.rbSubDate->isChecked());
    EXPECT_EQ(dlg.edtSubDate->value(), 7);  // shown as its absolute value
    // Index 1 is the negative choice in both lists, matching the two false values given above.
    EXPECT_EQ(dlg.cbMustExists->currentIndex(), 1);
    EXPECT_EQ(dlg.cbLogic->currentIndex(), 1);
    EXPECT_EQ(dlg.dtFrom->date(), Q(2024, 3, 1));
    EXPECT_TRUE(dlg.edtSubDate->isEnabled());
    EXPECT_FALSE(dlg.dtFrom->isEnabled());
    dlg.edtSubDate->setValue(10);
    dlg.dtFrom->setDate(Q(2020, 1, 1));  // not read in this mode
    CCarFilter back = dlg.Filter();
    EXPECT_TRUE(back.IsSubDateMode());
    EXPECT_EQ(back.SubDate(), 10);
    // The period comes from the filter passed to SetFilter, not from the disabled editor that now
    // shows 2020, so switching modes later does not lose it.
    EXPECT_DOUBLE_EQ(back.FromDate().Val, from.Val);
    EXPECT_DOUBLE_EQ(back.ToDate().Val, to.Val);
    EXPECT_FALSE(back.MustExists());
    EXPECT_FALSE(back.LogicAnd());
    EXPECT_TRUE(back.NotDescript());
    EXPECT_FALSE(back.ServerActive());
    EXPECT_EQ(back.NamePattern(), "Газ*");

    // Unchecking the data condition keeps the data fields; they are still taken.
    dlg.cbDateActive->setChecked(false);
    EXPECT_FALSE(dlg.rbSubDate->isEnabled());
    EXPECT_FALSE(dlg.edtSubDate->isEnabled());
    // Filter can be called again on the same dialog and reflects the current state of the boxes.
    back = dlg.Filter();
    EXPECT_FALSE(back.DateActive());
    EXPECT_EQ(back.SubDate(), 10);
    EXPECT_TRUE(back.IsSubDateMode());
}

TEST_F(TfrmCarFilterOptionsDlgTest, PeriodModeTakesWholeDaysAndZeroDatesAreToday) {
    CCarFilter given;  // period 0..0, fixed-period mode
    given.SetDateActive(true);
    TfrmCarFilterOptionsDlg dlg;
    dlg.SetFilter(given);
    const System::TDateTime today = Helper::DatePart(Helper::Now());
    // A TDateTime counts days from 30 December 1899, so adding its whole part to that date gives
    // the calendar day; 45352, for example, is 1 March 2024.
    const QDate todayDate = QDate(1899, 12, 30).addDays(static_cast<qint64>(today.Val));
    EXPECT_TRUE(dlg.rbPeriod->isChecked());
    EXPECT_EQ(dlg.dtFrom->date(), todayDate);
    EXPECT_EQ(dlg.dtTo->date(), todayDate);
    EXPECT_TRUE(dlg.dtTo->isEnabled());
    EXPECT_FALSE(dlg.edtSubDate->isEnabled());
    CCarFilter back = dlg.Filter();
    EXPECT_FALSE(back.IsSubDateMode());
    EXPECT_DOUBLE_EQ(back.FromDate().Val, today.Val);
    // The end date is moved to the last millisecond of its day, so that the day counts in full.
    // The tolerance of 1e-9 day is under 0.1 ms, enough for rounding in the sum but too small to
    // hide a lost millisecond.
    EXPECT_NEAR(back.ToDate().Val, today.Val + Helper::EncodeTime(23, 59, 59, 999).Val, 1e-9);

    dlg.dtFrom->setDate(Q(2030, 12, 1));
    dlg.dtTo->setDate(Q(2030, 12, 31));
    back = dlg.Filter();
    EXPECT_DOUBLE_EQ(back.FromDate().Val, Helper::EncodeDate(2030, 12, 1).Val);
    EXPECT_NEAR(back.ToDate().Val, Helper::EncodeDate(2030, 12, 31).Val + Helper::EncodeTime(23, 59, 59, 999).Val,
                1e-9);
    // Decoding must give back 999 and not round up into the next day.
    EXPECT_EQ(Helper::DecodeDateTime(back.ToDate()).Millisecond, 999);
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmCarFilterOptionsDlg");
}

TEST_F(TfrmCarFilterOptionsDlgTest, HistoryKeepsThirtyNewestFirstWithoutDuplicates) {
    std::list<std::string> full;
    for (int i = 0; i < 30; ++i) full.push_back("e" + std::to_string(i));
    SetHistory("LastNames", full);
    {
        TfrmCarFilterOptionsDlg dlg;
        ASSERT_EQ(dlg.cbName->count(), 30);
        // The box starts empty even though it has a history; the newest entry is not proposed as
        // the pattern.
        EXPECT_EQ(dlg.cbName->currentText(), "");
        // This text is already third in the list, so OK must move it to the front and not store it
        // twice.
        dlg.cbName->setEditText("e2");
        dlg.btnOk->click();
    }
    // The result is e2, e0, e1 and then e3 to e28, 29 entries in all.
    std::list<std::string> expected{"e2", "e0", "e1"};
    for (int i = 3; i < 29; ++i) expected.push_back("e" + std::to_string(i));
    EXPECT_EQ(History("LastNames"), expected);  // e29 was past the 29 entries read back

    // The first dialog has rewritten the history, so it is seeded again before the next dialog is
    // built; the boxes are filled on construction.
    SetHistory("LastNames", full);
    {
        TfrmCarFilterOptionsDlg dlg;
        dlg.cbName->setEditText("new");
        dlg.btnOk->click();
    }
    expected = {"new"};
    // With a new text in front, e0 to e28 follow, which makes exactly thirty.
    for (int i = 0; i < 29; ++i) expected.push_back("e" + std::to_string(i));
    EXPECT_EQ(History("LastNames"), expected);

    // Cancel writes nothing.
    {
        TfrmCarFilterOptionsDlg dlg;
        dlg.cbName->setEditText("cancelled");
        dlg.btnCancel->click();
    }
    EXPECT_EQ(History("LastNames"), expected);
}

}  // namespace
