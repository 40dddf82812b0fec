// The period frame: the document's period in the pickers, a typed period applied, the range
// ending now, and the fixed flag.
#include "station/views/f_PeriodDateTimeFrame.h"
#include "station/views/ViewHelpers.h"
#include "foundation/Helper/PickerDates.h"
#include "tests/support/TypedKeys.h"
#include "tests/views/ViewsFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolTip>

namespace {

using ViewsTest::kDay;

class PeriodFrameTest : public ViewsTest::CViewsFixture {};

TEST_F(PeriodFrameTest, AllTimeTakesTheDefaultDaysEndingNowAndAppliesThem) {
    const int car = MakeCar("Газель", "3", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmPeriodDateTimeFrame frame(nullptr, &doc);
    EXPECT_EQ(frame.dtFromDate->date(), QDate(2026, 3, 1));
    const double now = kDay + 10 + (14 * 60 + 25) / 1440.0;  // 11.03.2026 14:25
    frame.SetClock([now] { return System::TDateTime(now); });
    int clicks = 0;
    QObject::connect(frame.btnRefresh, &QPushButton::clicked, [&] { ++clicks; });
    frame.btnAllTimeClick();
    EXPECT_EQ(clicks, 1);  // through the button, so the main window's handler runs
    EXPECT_NEAR(doc.ToDate().Val, now, 1e-6);
    EXPECT_NEAR(doc.FromDate().Val, now - 40, 1e-6);
    EXPECT_EQ(frame.dtFromDate->date(), QDate(2026, 1, 30));
    EXPECT_EQ(frame.dtFromTime->time(), QTime(14, 25));
    EXPECT_EQ(frame.dtToDate->date(), QDate(2026, 3, 11));
    SaveScreenshot(frame, "TfrmPeriodDateTimeFrame");
}

TEST_F(PeriodFrameTest, TypedPeriodGoesToTheDocumentUncheckedAndTheFixedBoxAppliesAtOnce) {
    const int car = MakeCar("Газель", "3", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmPeriodDateTimeFrame frame(nullptr, &doc);
    frame.dtFromDate->setDate(QDate(2026, 3, 5));
    frame.dtFromTime->setTime(QTime(8, 0));
    frame.dtToDate->setDate(QDate(2026, 3, 4));
    frame.dtToTime->setTime(QTime(9, 30));
    frame.btnRefreshClick();
    EXPECT_NEAR(doc.FromDate().Val, kDay + 4 + 8.0 / 24, 1e-6);  // after the end, passed unchanged
    EXPECT_NEAR(doc.ToDate().Val, kDay + 3 + 9.5 / 24, 1e-6);
    frame.dtToDate->setDate(QDate(2026, 3, 6));
    EXPECT_FALSE(frame.IsFixed());
    frame.CheckBox1->click();
    EXPECT_TRUE(frame.IsFixed());
    EXPECT_NEAR(doc.ToDate().Val, kDay + 5 + 9.5 / 24, 1e-6);
    // A notification rewrites the pickers from the document.
    frame.dtFromDate->setDate(QDate(2020, 1, 1));
    doc.SetPeriod(kDay, kDay + 1);
    EXPECT_EQ(frame.dtFromDate->date(), QDate(2026, 3, 1));
}

// A period preset from the clock (milliseconds and all) starts at the second the pickers show:
// the point stored at that second is in it.
TEST_F(PeriodFrameTest, APresetStartIsTakenToTheSecondShown) {
    const int car = MakeCar("Газель", "3", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    const double shown = kDay + (6 * 3600 + 30 * 60) / 86400.0;  // 01.03.2026 06:30:00
    doc.SetPeriod(shown + 0.640 / 86400, kDay + 1);
    TfrmPeriodDateTimeFrame frame(nullptr, &doc);
    frame.show();
    EXPECT_EQ(frame.dtFromTime->text(), "06:30:00");
    QTest::mouseClick(frame.btnRefresh, Qt::LeftButton);
    EXPECT_NEAR(doc.FromDate().Val, shown, 0.5 / 86400000.0);
}

std::string Shown(const QDateTimeEdit* picker) {
    return picker->dateTime().toString("dd.MM.yyyy").toStdString();
}

std::string Text(const System::TDateTime& t) {
    return Helper::ToQDateTime(t).toString("dd.MM.yyyy HH:mm:ss").toStdString();
}

// Dates and times typed in the shown format, wherever the cursor stood, are what Refresh applies;
// a value that cannot be read is refused with a hint and the picker keeps its date.
TEST_F(PeriodFrameTest, TypedDatesAndTimesAreTakenAndUnreadableOnesSaidSo) {
    const int car = MakeCar("Газель", "3", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmPeriodDateTimeFrame frame(nullptr, &doc);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, 120000));
    ::Test::TypeIntoPicker(frame.dtFromDate, "01.11.2026");
    ::Test::TypeIntoPicker(frame.dtFromTime, "06:30:00");
    ::Test::TypeIntoPicker(frame.dtToDate, "3.11.2026");
    ::Test::TypeIntoPicker(frame.dtToTime, "21:05:10");
    EXPECT_EQ(Shown(frame.dtFromDate), "01.11.2026");
    EXPECT_EQ(Shown(frame.dtToDate), "03.11.2026");
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    frame.btnRefresh->click();
    EXPECT_EQ(Text(doc.FromDate()), "01.11.2026 06:30:00");
    EXPECT_EQ(Text(doc.ToDate()), "03.11.2026 21:05:10");

    ::Test::TypeIntoPicker(frame.dtToDate, "32.11.2026");
    EXPECT_EQ(Shown(frame.dtToDate), "03.11.2026");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), "Неправильный ввод даты.\nДата должна быть в формате ДД.ММ.ГГГГ");
    QToolTip::hideText();
    // The rest of the refused value is dropped with it; the next one is taken whole.
    ::Test::TypeIntoPicker(frame.dtToDate, "04.11.2026");
    EXPECT_EQ(Shown(frame.dtToDate), "04.11.2026");
}

}  // namespace

namespace {

class TypedEntry : public PeriodFrameTest {};

// Times typed with their colons (Shift held, as on a keyboard) are taken whole into the main
// window's period pickers, and Refresh applies them. The Shift before a colon ends nothing: a
// time no clock shows is refused whole with the hint (its hours are not taken on their own), and
// a time typed short is read when Enter ends it.
TEST_F(TypedEntry, PeriodPickersTakeTimesTypedWithColons) {
    const int car = MakeCar("Газель", "3", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmPeriodDateTimeFrame frame(nullptr, &doc);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, 120000));
    ::Test::TypeIntoPicker(frame.dtFromDate, "01.11.2026");
    ::Test::TypeIntoPicker(frame.dtToDate, "02.11.2026");
    const struct {
        const char* Typed;
        bool Enter;         // pressed after it
        const char* Shown;  // after it, each row typed over the one before
        bool Hint;
    } rows[] = {
        {"08:45:30", false, "08:45:30", false}, {"23:61:00", false, "08:45:30", true},
        {"25:10:00", false, "08:45:30", true},  {"23:59:59", false, "23:59:59", false},
        {"7:05:00", true, "07:05:00", false},   {"21:15", true, "21:15:00", false},
        {"08:45:30", false, "08:45:30", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Typed);
        QToolTip::hideText();
        ::Test::TypeIntoPicker(frame.dtFromTime, row.Typed);
        if (row.Enter) QTest::keyClick(frame.dtFromTime, Qt::Key_Return);
        EXPECT_EQ(frame.dtFromTime->time().toString("HH:mm:ss").toStdString(), row.Shown);
        EXPECT_EQ(QToolTip::isVisible(), row.Hint) << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
    ::Test::TypeIntoPicker(frame.dtToTime, "21:15:00");
    EXPECT_EQ(frame.dtToTime->time().toString("HH:mm:ss").toStdString(), "21:15:00");
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    frame.btnRefresh->click();
    EXPECT_EQ(Text(doc.FromDate()), "01.11.2026 08:45:30");
    EXPECT_EQ(Text(doc.ToDate()), "02.11.2026 21:15:00");
}

// A date that does not exist is refused with the hint and the picker keeps its last good date;
// one that exists is taken as typed.
TEST_F(TypedEntry, DatesThatDoNotExistAreRefused) {
    const int car = MakeCar("Газель", "3", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmPeriodDateTimeFrame frame(nullptr, &doc);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, 120000));
    const struct {
        const char* Typed;
        const char* Shown;  // after it; 03.11.2026 is the last good date
        bool Hint;
    } rows[] = {
        {"03.11.2026", "03.11.2026", false}, {"45.45.2026", "03.11.2026", true}, {"31.11.2026", "03.11.2026", true},
        {"29.02.2026", "03.11.2026", true},  {"00.11.2026", "03.11.2026", true}, {"30.11.2026", "30.11.2026", false},
        {"29.02.2028", "29.02.2028", false}, {"31.12.2026", "31.12.2026", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Typed);
        QToolTip::hideText();
        ::Test::TypeIntoPicker(frame.dtToDate, row.Typed);
        EXPECT_EQ(Shown(frame.dtToDate), row.Shown);
        EXPECT_EQ(QToolTip::isVisible(), row.Hint);
        if (row.Hint) {
            EXPECT_EQ(QToolTip::text().toStdString(), "Неправильный ввод даты.\nДата должна быть в формате ДД.ММ.ГГГГ");
        }
    }
    QToolTip::hideText();
}

}  // namespace
