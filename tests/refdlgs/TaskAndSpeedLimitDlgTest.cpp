/*
 * Round-trips values through two station dialogs: each is filled from a task or a speed limit, its
 * widgets are read, and what it hands back is compared with what went in. SampleTask feeds both
 * the round trip and the screenshot, while the speed limit cases come from a table. The widgets
 * stand between input and output, so the expectations also record what the controls change, such
 * as dropped fractions and a capped width. The last test only saves pictures and compares no
 * values.
 */
#include "station/refdialogs/f_SpeedLimitOptionsDlg.h"
#include "station/refdialogs/f_TaskOptionsDlg.h"

#include "domain/sites/GpsPoint.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/StationFixture.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

using Helper::EncodeDate;
using Helper::EncodeTime;

class RefOptionDlgsTest : public Test::CStationFixture {};

// The corners pair up by index into a rectangle: latitudes 3330.5 to 3331.25, longitudes 2250.0 to
// 2252.75. The 1 and 4242 given to SetResult come back through State() and DonePoint().
Car::CCarTask SampleTask(int id)
{
    Car::CCarTask task(id);
    task.SetCarId(7);
    task.SetName("Склад №2");
    task.SetValidFrom(EncodeDate(2026, 3, 14) + EncodeTime(8, 30, 15, 0));
    task.SetValidTo(EncodeDate(2026, 3, 15) + EncodeTime(17, 45, 0, 0));
    task.SetLatitudes({3330.5, 3331.25, 3331.25, 3330.5});
    task.SetLongitudes({2250.0, 2250.0, 2252.75, 2252.75});
    task.SetResult(1, EncodeDate(2026, 3, 14), 4242);
    return task;
}

TEST_F(RefOptionDlgsTest, TaskRoundTripAndTimeOnlyEdit)
{
    for (const int id : {-1, 35}) {
        SCOPED_TRACE(id);
        const Car::CCarTask given = SampleTask(id);
        TfrmTaskOptionsDlg dlg;
        dlg.SetTask(given);
        QLineEdit* const corners[] = {dlg.edtP1, dlg.edtP2, dlg.edtP3, dlg.edtP4};
        for (int k = 0; k < 4; ++k) {
            // Corner k shows the k-th latitude joined with the k-th longitude. The edits are
            // disabled and take no focus, so the coordinates are display only and Task() must
            // return them exactly.
            EXPECT_EQ(corners[k]->text().toStdString(),
                      GPS::PT(given.Latitudes()[k], given.Longitudes()[k]).ToString());
            EXPECT_FALSE(corners[k]->isEnabled());
            EXPECT_EQ(corners[k]->focusPolicy(), Qt::NoFocus);
        }
        Car::CCarTask got = dlg.Task();
        EXPECT_EQ(got.Id(), id);
        EXPECT_EQ(got.CarId(), 7);
        EXPECT_EQ(got.Name(), "Склад №2");
        // The tolerance is in days: 1e-8 is about 0.9 ms, so losing even one second (about 1.2e-5)
        // fails.
        EXPECT_NEAR(got.ValidFrom(), given.ValidFrom(), 1e-8);
        EXPECT_NEAR(got.ValidTo(), given.ValidTo(), 1e-8);
        EXPECT_EQ(got.Latitudes(), given.Latitudes());
        EXPECT_EQ(got.Longitudes(), given.Longitudes());
        EXPECT_EQ(got.State(), 1);
        EXPECT_EQ(got.DonePoint(), 4242);
        EXPECT_EQ(got.DoneTime(), given.DoneTime());

        // Only the time widget changes, so the date must survive: 15 March 17:45:00 becomes 15
        // March 06:05:04. The start must not move with it.
        dlg.dtToTime->setTime(QTime(6, 5, 4));
        dlg.edtName->setText("");
        got = dlg.Task();
        EXPECT_NEAR(got.ValidTo(), EncodeDate(2026, 3, 15) + EncodeTime(6, 5, 4, 0), 1e-8);
        EXPECT_NEAR(got.ValidFrom(), given.ValidFrom(), 1e-8);
        EXPECT_EQ(got.Name(), "");
    }
}

TEST_F(RefOptionDlgsTest, SpeedLimitTable)
{
    struct CRow {
        const char* Name;
        int Id;
        const char* Descript;
        double MaxSpeed, Width;
        int EditWidth;  // -1: no edit
        const char* Caption;
        int ShownSpeed, ShownWidth;
        double ExpectSpeed, ExpectWidth;
    };
    // Fractions are cut, not rounded: 60.9 shows as 60 and 25.7 as 25, and Line() returns the cut
    // value. An id of -1 puts "Добавить " before the description in the title, even when the
    // description is empty.
    const CRow rows[] = {
        {"new line", -1, "Ограничение 3", 60.9, 10, -1, "Добавить Ограничение 3", 60, 10, 60.0, 10.0},
        {"stored line", 12, "Ограничение 3", 90, 25.7, -1, "Ограничение 3", 90, 25, 90.0, 25.0},
        {"new without text", -1, "", 60, 10, -1, "Добавить ", 60, 10, 60.0, 10.0},
        {"width 8000 capped", 5, "Мост", 40, 100, 8000, "Мост", 40, 100, 40.0, 5000.0},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        SpeedLimit::CSpeedLimitLine line;
        line.SetId(row.Id);
        line.SetDescript(row.Descript);
        line.SetMaxSpeed(row.MaxSpeed);
        line.SetWidth(row.Width);
        line.SetPoints({GPS::PT(3330.0, 2250.0), GPS::PT(3331.5, 2251.0), GPS::PT(3332.0, 2253.5)});
        TfrmSpeedLimitOptionsDlg dlg;
        // Read before SetLine, which replaces this general title with one built from the line.
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Добавить ограничение по скорости"));
        dlg.SetLine(line);
        EXPECT_EQ(dlg.windowTitle().toStdString(), row.Caption);
        EXPECT_EQ(dlg.seMaxSpeed->value(), row.ShownSpeed);
        EXPECT_EQ(dlg.seWidth->value(), row.ShownWidth);
        // Set after loading, so the cap is tested on an edit: 8000 goes in and Line() returns
        // 5000.
        if (row.EditWidth >= 0)
            dlg.seWidth->setValue(row.EditWidth);
        const SpeedLimit::CSpeedLimitLine got = dlg.Line();
        EXPECT_EQ(got.Id(), row.Id);
        EXPECT_EQ(got.Descript(), row.Descript);
        EXPECT_DOUBLE_EQ(got.MaxSpeed(), row.ExpectSpeed);
        EXPECT_DOUBLE_EQ(got.Width(), row.ExpectWidth);
        EXPECT_EQ(got.Points(), line.Points());
        EXPECT_EQ(got.BoundMin(), line.BoundMin());
        EXPECT_EQ(got.BoundMax(), line.BoundMax());
    }
}

TEST_F(RefOptionDlgsTest, Screenshots)
{
    AddCar("Газель", "А001АА");
    {
        TfrmTaskOptionsDlg dlg;
        dlg.SetTask(SampleTask(-1));
        SaveScreenshot(dlg, "TfrmTaskOptionsDlg");
    }
    {
        SpeedLimit::CSpeedLimitLine line;
        line.SetDescript("Ограничение 3");
        line.SetMaxSpeed(60);
        line.SetWidth(20);
        TfrmSpeedLimitOptionsDlg dlg;
        dlg.SetLine(line);
        SaveScreenshot(dlg, "TfrmSpeedLimitOptionsDlg");
    }
}

}  // namespace
