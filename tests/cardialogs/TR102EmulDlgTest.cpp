// The TR-102 emulation dialog offscreen: the defaults and the check digit, the last point sent
// chosen as a moment (on, between and before the car's points), and Cancel.
#include "station/cardialogs/widgets/f_TR102EmulParams.h"

#include "station/cardialogs/widgets/f_TorvelOptionsDlg.h"
#include "tests/cardialogs/CarDlgFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

class TfrmTR102EmulParamsTest : public CarDlgTest::CFixture {
protected:
    // Reads the ids straight from the table, in time order. The last digit of the car's id picks
    // the table: car 123 has its points in DeviceData_3.
    static std::vector<int> PointIds(int car) {
        std::vector<int> ids;
        for (const std::string& id : ::Test::Column("select IDs from DeviceData_" + std::to_string(car % 10) +
                                                    " where CarId = " + std::to_string(car) + " order by MeasureTime"))
            ids.push_back(std::stoi(id));
        return ids;
    }
};

TEST_F(TfrmTR102EmulParamsTest, DefaultsAndCheckDigit) {
    Torvel::CTorvel t(0);
    t.SetIdentifier("123456789012347");
    TfrmTR102EmulParams dlg;
    dlg.SetTorvel(t);
    EXPECT_FALSE(dlg.cbTR102Enable->isChecked());
    EXPECT_EQ(dlg.edtTR102Server->text().toStdString(), Torvel::DefaultTR102Server());
    EXPECT_EQ(dlg.seTR102Port->value(), 20100);
    EXPECT_EQ(dlg.sePeriod->value(), 3);
    // The 15-digit identifier is split: 14 digits go to the editable field and the last, 7, to the
    // check digit.
    EXPECT_EQ(dlg.meIMEI->text(), "12345678901234");
    EXPECT_EQ(dlg.edtCRC->text(), "7");
    // The zero of the day-number time scale is 30 December 1899, so a tracker with no last point
    // shows that date at midnight.
    EXPECT_EQ(dlg.dtLastDataDate->date(), QDate(1899, 12, 30));
    EXPECT_EQ(dlg.dtLastDataTime->time(), QTime(0, 0));
    // The Luhn digit of a known IMEI.
    dlg.meIMEI->setText("49015420323751");
    // Luhn: doubling every second digit and adding the digits of the results gives 30, the other
    // digits give 22, and 52 needs 8 more to reach a multiple of ten.
    EXPECT_EQ(dlg.edtCRC->text(), "8");
    // Not a plain getter: it resolves the chosen moment to a point and may show a message, so it
    // is called once and the result kept.
    const Torvel::CTorvel back = dlg.Torvel();
    ASSERT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_EQ(Prompt.Messages[0].Text,
              "Время последней переданной точки будет сдвинуто к ближайшей полученной в прошлом точке Торвела");
    EXPECT_EQ(back.TR102Emul().IMEI, "490154203237518");
    // No point lies at or before the moment, so the id is 0.
    EXPECT_EQ(back.TR102Emul().LastData, 0);
    EXPECT_TRUE(back.ChangedParams().count(Torvel::kParamTR102IMEI));
}

TEST_F(TfrmTR102EmulParamsTest, StoredWrongDigitShownUntilEdited) {
    Torvel::CTorvel t(0);
    // The Luhn digit here would be 8. The stored 0 must be shown as it is, not silently recomputed
    // on loading.
    t.SetParam(Torvel::kParamTR102IMEI, "490154203237510", true);
    TfrmTR102EmulParams dlg;
    dlg.SetTorvel(t);
    EXPECT_EQ(dlg.edtCRC->text(), "0");
}

TEST_F(TfrmTR102EmulParamsTest, MomentOnBetweenAndBeforePoints) {
    const int car = AddCar("Эмуляция");
    const int tracker = AddTracker(car, "6001");
    const double day = 46000;  // a day of 2025
    AddSeries(car, tracker, {{day + 10.0 / 24, 2220, 3345, 40, 50}, {day + 11.0 / 24, 2221, 3345, 40, 49}});
    const std::vector<int> ids = PointIds(car);
    ASSERT_EQ(ids.size(), 2u);
    struct Row {
        const char* name;
        double moment;
        int expected;
        bool message;
    };
    // A moment exactly on the 11:00 point is taken without a message; 10:30 moves back to the
    // 10:00 point, not on to 11:00; 9:00 has nothing before it and gives 0.
    const Row rows[] = {{"on_second", day + 11.0 / 24, ids[1], false},
                        {"between", day + 10.5 / 24, ids[0], true},
                        {"before_first", day + 9.0 / 24, 0, true}};
    for (const Row& row : rows) {
        Prompt.Messages.clear();
        Torvel::CTorvel t(tracker);
        t.SetCarId(car);
        TfrmTR102EmulParams dlg;
        dlg.SetTorvel(t);
        // Must follow SetTorvel, which fills the date and time fields from the tracker.
        dlg.SetMoment(row.moment);
        const Torvel::CTorvel back = dlg.Torvel();
        EXPECT_EQ(back.TR102Emul().LastData, row.expected) << row.name;
        EXPECT_EQ(Prompt.Messages.size(), row.message ? 1u : 0u) << row.name;
        // Shown again from the id.
        TfrmTR102EmulParams again;
        // The tracker keeps only the point's id, so showing 11:00 again means the time was found
        // through that id.
        again.SetTorvel(back);
        if (row.expected == ids[1]) { EXPECT_EQ(again.dtLastDataTime->time(), QTime(11, 0)) << row.name; }
    }
    TfrmTR102EmulParams dlg;
    Torvel::CTorvel t(tracker);
    t.SetCarId(car);
    dlg.SetTorvel(t);
    dlg.SetMoment(day + 11.0 / 24);
    dlg.cbTR102Enable->setChecked(true);
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmTR102EmulParams");
}

TEST_F(TfrmTR102EmulParamsTest, CancelLeavesTracker) {
    Torvel::CTorvel t(0);
    t.SetName("T");
    // Passing false makes the parameter count as changed, which the final comparison relies on.
    t.SetParam(1001, "2", false);
    TfrmTorvelOptionsDlg options;
    options.SetTorvel(t);
    Answers["TfrmTR102EmulParams"] = [](QDialog& d) {
        dynamic_cast<TfrmTR102EmulParams&>(d).edtTR102Server->setText("elsewhere");
        return static_cast<int>(QDialog::Rejected);
    };
    options.btnTR102Emul->click();
    EXPECT_EQ(Shown["TfrmTR102EmulParams"], 1);
    // Taking the tracker from the sub-dialog would raise the message about the shifted time, so
    // silence shows that a cancelled dialog is not read.
    EXPECT_TRUE(Prompt.Messages.empty());
    const Torvel::CTorvel back = options.Torvel();
    // Only the change made before the dialog opened is listed; the typed server name left no
    // trace.
    EXPECT_EQ(back.ChangedParams(), std::set<int>{1001});
    EXPECT_EQ(back.Param(Torvel::kParamTR102Server, "<none>"), "<none>");
}

}  // namespace
