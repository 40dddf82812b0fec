// The period frame: the document's period in the pickers, a typed period applied, the range
// ending now, and the fixed flag.
#include "station/views/f_PeriodDateTimeFrame.h"
#include "station/views/ViewHelpers.h"
#include "tests/views/ViewsFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTimeEdit>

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

}  // namespace
