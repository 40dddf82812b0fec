/*
 * Checks a dialog that builds a period out of two dates and two optional times. SetPeriod fills
 * the pickers and ticks a time box when that bound is not the edge of its day; an unticked side
 * counts as 00:00 or 23:59:59.999. SetRange pulls the bounds inside its limits at once and again
 * whenever a picker changes, while the order of the two bounds is checked only on OK. Moments are
 * doubles that count days with the time as the fraction, so adding 1 gives the same time on the
 * next day. The typing tests first switch on typed values for the whole application and then send
 * text to the pickers.
 */
#include "station/document/dialogs/f_PeriodDlg.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/widgets/TypedDates.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TypedKeys.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

using Helper::EncodeDate;
using Helper::EncodeTime;

// Half a millisecond as a fraction of a day of 86400000 ms, about 5.8e-9. Rounding in the sums
// stays well below it, yet a bound that is off by one millisecond is noticed.
constexpr double kMs = 0.5 / 86400000.0;

class TfrmPeriodDlgTest : public Test::CStationFixture {};

struct CPeriodRow {
    const char* Name;
    double From, To;                 // handed to SetPeriod
    bool StartTicked, EndTicked;     // the boxes after SetPeriod
    double ExpectFrom, ExpectTo;     // FromDate, ToDate
};

TEST_F(TfrmPeriodDlgTest, SetPeriodTicksBoxesAndComposesBounds)
{
    const double day = EncodeDate(2026, 3, 14);
    // The last millisecond of the day, which SetPeriod treats as "no end time" and so leaves the
    // end box unticked.
    const double dayEnd = day + EncodeTime(23, 59, 59, 999);
    const CPeriodRow rows[] = {
        {"whole day", day, dayEnd, false, false, day, dayEnd},
        {"end at 18:00", day, day + EncodeTime(18, 0, 0, 0), false, true, day, day + EncodeTime(18, 0, 0, 0)},
        {"start at 07:30", day + EncodeTime(7, 30, 0, 0), dayEnd, true, false, day + EncodeTime(7, 30, 0, 0), dayEnd},
        // Shown to the minute: the seconds of the moment given do not count.
        {"start at 07:30:25.250", day + EncodeTime(7, 30, 25, 250), dayEnd, true, false, day + EncodeTime(7, 30, 0, 0),
         dayEnd},
        {"two days, both times", day + EncodeTime(6, 0, 0, 0), day + 1 + EncodeTime(9, 15, 0, 0), true, true,
         day + EncodeTime(6, 0, 0, 0), day + 1 + EncodeTime(9, 15, 0, 0)},
    };
    for (const CPeriodRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // The second argument, true in the date-only test, locks the time boxes; here they are
        // free.
        TfrmPeriodDlg dlg(nullptr, false, QStringLiteral("Удаление данных"));
        dlg.SetPeriod(row.From, row.To);
        EXPECT_EQ(dlg.chbxStartTime->isChecked(), row.StartTicked);
        EXPECT_EQ(dlg.chbxEndTime->isChecked(), row.EndTicked);
        EXPECT_NEAR(dlg.FromDate(), row.ExpectFrom, kMs);
        EXPECT_NEAR(dlg.ToDate(), row.ExpectTo, kMs);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Удаление данных"));
    }
}

// A dialog that never asks for typed values itself takes them once the program has asked for them
// for the whole application, as each program does at start.
TEST_F(TfrmPeriodDlgTest, EveryPickerTakesTypedValuesOnceTheProgramAsksForThem)
{
    Helper::AcceptTypedValuesEverywhere();
    const double day = EncodeDate(2026, 3, 14);
    TfrmPeriodDlg dlg(nullptr, false, QStringLiteral("Удаление данных"));
    dlg.SetPeriod(day + EncodeTime(8, 0, 0, 0), day + EncodeTime(18, 0, 0, 0));
    dlg.show();
    // Keys and tooltips need a window that is really on screen, and the test stops here if it does
    // not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    ::Test::TypeIntoPicker(dlg.dtStartTime, QStringLiteral("07:45"));
    EXPECT_NEAR(dlg.FromDate(), day + EncodeTime(7, 45, 0, 0), kMs);
    EXPECT_FALSE(QToolTip::isVisible());

    ::Test::TypeIntoPicker(dlg.dtEndTime, QStringLiteral("25:00"));
    EXPECT_TRUE(QToolTip::isVisible()) << "an hour the picker cannot take is said so";
    EXPECT_EQ(QToolTip::text(), Helper::TypedValueHint(dlg.dtEndTime));
    // The tooltip is shared by the whole application, so it is hidden to keep it from showing up
    // in a later check.
    QToolTip::hideText();
    EXPECT_NEAR(dlg.ToDate(), day + EncodeTime(18, 0, 0, 0), kMs) << "the last good value stays";
}

TEST_F(TfrmPeriodDlgTest, SetPeriodNeverUnticks)
{
    const double day = EncodeDate(2026, 3, 14);
    TfrmPeriodDlg dlg(nullptr, false, QStringLiteral("P"));
    dlg.SetPeriod(day + EncodeTime(8, 0, 0, 0), day + EncodeTime(18, 0, 0, 0));
    // A whole day would leave both boxes of a new dialog unticked, but the ticks set by the first
    // call remain.
    dlg.SetPeriod(day, day + EncodeTime(23, 59, 59, 999));
    EXPECT_TRUE(dlg.chbxStartTime->isChecked());
    EXPECT_TRUE(dlg.chbxEndTime->isChecked());
    // The pickers now hold the day bounds, and those are used.
    EXPECT_NEAR(dlg.FromDate(), day, kMs);
    // Although the end box is ticked, the bound is the last millisecond of the day, not 23:59:00.
    EXPECT_NEAR(dlg.ToDate(), day + EncodeTime(23, 59, 59, 999), kMs);
}

TEST_F(TfrmPeriodDlgTest, DateOnlyLocksBoxesButTickedTimeStillCounts)
{
    const double day = EncodeDate(2026, 3, 14);
    TfrmPeriodDlg dlg(nullptr, true, QStringLiteral("P"));
    EXPECT_FALSE(dlg.chbxStartTime->isEnabled());
    EXPECT_FALSE(dlg.chbxEndTime->isEnabled());
    // The start of 10:00 ticks its box even though the user cannot, so its picker is enabled and
    // the time counts. The end is the edge of the day, so its box stays unticked and its picker
    // disabled.
    dlg.SetPeriod(day + EncodeTime(10, 0, 0, 0), day + EncodeTime(23, 59, 59, 999));
    dlg.show();
    EXPECT_TRUE(dlg.dtStartTime->isEnabled());
    EXPECT_FALSE(dlg.dtEndTime->isEnabled());
    EXPECT_NEAR(dlg.FromDate(), day + EncodeTime(10, 0, 0, 0), kMs);
}

TEST_F(TfrmPeriodDlgTest, RangeClampsOnSetAndOnEveryPickerChange)
{
    const double min = EncodeDate(2026, 3, 10) + EncodeTime(8, 0, 0, 0);
    const double max = EncodeDate(2026, 3, 20) + EncodeTime(17, 0, 0, 0);
    TfrmPeriodDlg dlg(nullptr, false, QStringLiteral("P"));
    dlg.SetPeriod(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31) + EncodeTime(23, 59, 59, 999));
    // The period of 1 to 31 March shrinks to the range. The new bounds, 08:00 and 17:00, are not
    // edges of a day, so both boxes become ticked.
    dlg.SetRange(min, max);
    EXPECT_NEAR(dlg.FromDate(), min, kMs);
    EXPECT_NEAR(dlg.ToDate(), max, kMs);
    EXPECT_TRUE(dlg.chbxStartTime->isChecked());
    EXPECT_TRUE(dlg.chbxEndTime->isChecked());

    // The user picks a start before the minimum: it moves back at once.
    dlg.dtStartDate->setDate(QDate(2026, 3, 2));
    EXPECT_NEAR(dlg.FromDate(), min, kMs);
    // Past the maximum on the other side: 5 April goes back to 20 March 17:00.
    dlg.dtEndDate->setDate(QDate(2026, 4, 5));
    EXPECT_NEAR(dlg.ToDate(), max, kMs);
    // Inside the range nothing moves.
    dlg.dtStartDate->setDate(QDate(2026, 3, 12));
    // Only the date was changed, so the 08:00 left by the clamping is still the start time.
    EXPECT_NEAR(dlg.FromDate(), EncodeDate(2026, 3, 12) + EncodeTime(8, 0, 0, 0), kMs);
}

TEST_F(TfrmPeriodDlgTest, NoRangeWhenEitherEndIsZero)
{
    TfrmPeriodDlg dlg(nullptr, false, QStringLiteral("P"));
    const double day = EncodeDate(2026, 3, 1);
    dlg.SetPeriod(day, day + EncodeTime(23, 59, 59, 999));
    // The end given lies before the period, yet the start stays on 1 March: one zero bound
    // switches off the other as well.
    dlg.SetRange(0, EncodeDate(2026, 2, 1));
    EXPECT_NEAR(dlg.FromDate(), day, kMs);
}

TEST_F(TfrmPeriodDlgTest, OkRefusesStartAfterEndAndAcceptsEqual)
{
    ::Test::CScriptedPrompt prompt;
    const double day = EncodeDate(2026, 3, 14);
    TfrmPeriodDlg dlg(nullptr, false, QStringLiteral("P"));
    // SetPeriod takes a start of 18:00 and an end of 08:00 on the same day without complaint; the
    // refusal comes from the button.
    dlg.SetPeriod(day + EncodeTime(18, 0, 0, 0), day + EncodeTime(8, 0, 0, 0));
    dlg.show();
    dlg.Button1->click();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Начальная дата не может быть позже конечной даты!\n\rПовторите ввод. ");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    // Start and end are now both 18:00, which is accepted, and the message count stays at 1.
    dlg.dtEndTime->setTime(QTime(18, 0));
    dlg.Button1->click();
    EXPECT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(TfrmPeriodDlgTest, Screenshot)
{
    const int car = AddCar("Газель", "А123ВС");
    (void)car;
    const double day = EncodeDate(2026, 3, 14);
    TfrmPeriodDlg dlg(nullptr, false, QStringLiteral("Удаление данных машины Газель"));
    // The start shows a ticked 08:00, while the end, the edge of a day two days later, shows an
    // unticked box.
    dlg.SetPeriod(day + EncodeTime(8, 0, 0, 0), day + 2 + EncodeTime(23, 59, 59, 999));
    SaveScreenshot(dlg, "TfrmPeriodDlg");
}

}  // namespace

namespace {

class TypedEntry : public Test::CStationFixture {};

// The report period dialog shows its dates with day and month names; the short form typed from
// the first field is taken, and a date that does not exist is refused with the hint.
TEST_F(TypedEntry, ReportPeriodDialogTakesTheShortForm)
{
    Helper::AcceptTypedValuesEverywhere();
    TfrmPeriodDlg dlg(nullptr, false, QStringLiteral("Выберите период отчёта"));
    dlg.SetPeriod(EncodeDate(2026, 3, 14) + EncodeTime(8, 0, 0, 0), EncodeDate(2026, 12, 20) + EncodeTime(18, 0, 0, 0));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QString longForm = dlg.dtStartDate->displayFormat();
    // Without a month name on display, typing the short form would prove nothing.
    ASSERT_TRUE(longForm.contains(QStringLiteral("MMMM")));

    ::Test::TypeIntoPicker(dlg.dtStartDate, QStringLiteral("01.11.2026"));
    // Day first, then month: 1 November, not 11 January.
    EXPECT_EQ(dlg.dtStartDate->date(), QDate(2026, 11, 1));
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    EXPECT_EQ(dlg.dtStartDate->displayFormat(), longForm) << "shown with its names again";
    EXPECT_NEAR(dlg.FromDate(), EncodeDate(2026, 11, 1) + EncodeTime(8, 0, 0, 0), kMs);

    // The first is refused only because November has 30 days; in the second neither the day nor
    // the month exists.
    for (const char* unreadable : {"31.11.2026", "45.45.2026"}) {
        SCOPED_TRACE(unreadable);
        ::Test::TypeIntoPicker(dlg.dtEndDate, QString::fromUtf8(unreadable));
        EXPECT_EQ(dlg.dtEndDate->date(), QDate(2026, 12, 20)) << "the last good date stays";
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text().toStdString(), "Неправильный ввод даты.\nДата должна быть в формате ДД.ММ.ГГГГ");
        EXPECT_EQ(dlg.dtEndDate->displayFormat(), longForm);
        // Hidden so that the next round sees only a tooltip raised by its own input.
        QToolTip::hideText();
    }
}

}  // namespace
