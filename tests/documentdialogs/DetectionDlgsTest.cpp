/*
 * Drives four parameter dialogs through their own widgets and compares what they hand back. In the
 * table tests each row builds a new dialog, loads parameters with the setter, lets Edit change
 * widgets as a user would, and reads the result with the getter. Fields the dialog does not edit
 * are given recognisable values and must come back unchanged. For the speed and the thresholds the
 * widget shows only the absolute value, while the sign is rebuilt from the state of a check box or
 * radio button. The last test loads the same four dialogs with sample values for screenshots.
 */
#include "station/document/dialogs/f_DischargesOptionsDlg.h"
#include "station/document/dialogs/f_EngineModeParamsDlg.h"
#include "station/document/dialogs/f_InputPinsDlg.h"
#include "station/document/dialogs/f_MotoHoursParamsDlg.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Helper::EncodeTime;

class DetectionDlgsTest : public Test::CStationFixture {};

Alg::CDischargeParams SampleDrain()
{
    Alg::CDischargeParams p;
    p.m_MinInterval = EncodeTime(0, 30, 0, 0);
    p.m_Threshold = 15.5;
    p.m_RoundStep = 0.25;
    p.m_EngineHourCost = 3;
    // The minus sign means the speed box is unticked; the number is still kept and shown as 180.
    p.m_MaxSpeed = -180;
    p.m_CheckFiltered = true;
    p.m_UseFiltered = true;
    p.m_CheckSource = true;
    p.m_RecalcBySource = true;
    p.m_MaxTempError = 7;
    return p;
}

// Covers the fields that no row of the drain table edits. Those that rows do change are compared
// in the loop against the row's own columns.
void ExpectPassThrough(const Alg::CDischargeParams& got, const Alg::CDischargeParams& given)
{
    EXPECT_EQ(got.m_RoundStep, given.m_RoundStep);
    EXPECT_EQ(got.m_CheckFiltered, given.m_CheckFiltered);
    EXPECT_EQ(got.m_UseFiltered, given.m_UseFiltered);
    EXPECT_EQ(got.m_RecalcBySource, given.m_RecalcBySource);
    EXPECT_EQ(got.m_MaxTempError, given.m_MaxTempError);
}

TEST_F(DetectionDlgsTest, DrainDialogTable)
{
    // The values after Edit are what Params() must return once OK has been clicked. Closes tells
    // whether that click accepts the dialog; when it is false, the values are the ones originally
    // given.
    struct CRow {
        const char* Name;
        std::function<void(TfrmDischargesOptionsDlg&)> Edit;
        double Threshold, Interval, Costs, Speed;
        bool CheckSource;
        bool Closes;
    };
    const double halfHour = EncodeTime(0, 30, 0, 0);
    const CRow rows[] = {
        {"no edits: -180 comes back", [](TfrmDischargesOptionsDlg&) {}, 15.5, halfHour, 3, -180, true, true},
        {"tick the speed box with 90",
         [](TfrmDischargesOptionsDlg& d) {
             d.edtMaxSpeed->setText("90");
             d.cbMaxSpeed->setChecked(true);
         },
         15.5, halfHour, 3, 90, true, true},
        {"untick with 90",
         [](TfrmDischargesOptionsDlg& d) {
             // The box is unticked from the start, so only the text changes here. The sign follows
             // the box and the size follows the text, which gives -90.
             d.edtMaxSpeed->setText("90");
             d.cbMaxSpeed->setChecked(false);
         },
         15.5, halfHour, 3, -90, true, true},
        {"all fields edited",
         [](TfrmDischargesOptionsDlg& d) {
             d.edtMinDischarge->setText("20.25");
             d.dtMinDischargeInterval->setTime(QTime(1, 15));
             d.edtDischargeCosts->setText("4.5");
             d.cbCheckSourcePulse->setChecked(false);
         },
         20.25, EncodeTime(1, 15, 0, 0), 4.5, -180, false, true},
        // Letters in one field: nothing of the edits is taken, OK stays.
        {"letters in the consumption",
         [](TfrmDischargesOptionsDlg& d) {
             // These two edits are valid by themselves, yet they must be dropped along with the
             // bad one: the threshold comes back as 15.5, not 25, and the interval as half an
             // hour, not two.
             d.edtMinDischarge->setText("25");
             d.dtMinDischargeInterval->setTime(QTime(2, 0));
             d.edtDischargeCosts->setText("abc");
             d.cbMaxSpeed->setChecked(true);
             d.cbCheckSourcePulse->setChecked(false);
         },
         15.5, halfHour, 3, -180, true, false},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        ::Test::CScriptedPrompt prompt;
        TfrmDischargesOptionsDlg dlg;
        const Alg::CDischargeParams given = SampleDrain();
        dlg.SetParams(given);
        // The stored -180 is split on loading into an unticked box and the text "180".
        EXPECT_FALSE(dlg.cbMaxSpeed->isChecked());
        EXPECT_EQ(dlg.edtMaxSpeed->text(), QStringLiteral("180"));
        row.Edit(dlg);
        // The dialog has to be on screen before the click, otherwise the later isVisible() check
        // could not show that a refused OK leaves it open.
        dlg.show();
        dlg.Button1->click();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, row.Closes);
        if (!row.Closes) {
            // ASSERT rather than EXPECT, because the next line indexes the first message.
            ASSERT_EQ(prompt.Messages.size(), 1u);
            // Only the field's caption is looked for, so the rest of the message may be reworded,
            // but it must name the field that was wrong.
            EXPECT_NE(prompt.Messages[0].Text.find("Расход на моточас, л"), std::string::npos);
            EXPECT_TRUE(dlg.isVisible());
        } else {
            EXPECT_TRUE(prompt.Messages.empty());
        }
        const Alg::CDischargeParams got = dlg.Params();
        EXPECT_DOUBLE_EQ(got.m_Threshold, row.Threshold);
        // Times are fractions of a day, so 1e-9 allows about 0.09 ms of rounding from the trip
        // through the time picker.
        EXPECT_NEAR(got.m_MinInterval, row.Interval, 1e-9);
        EXPECT_DOUBLE_EQ(got.m_EngineHourCost, row.Costs);
        EXPECT_DOUBLE_EQ(got.m_MaxSpeed, row.Speed);
        EXPECT_EQ(got.m_CheckSource, row.CheckSource);
        ExpectPassThrough(got, given);
    }
}

// Seven boxes stand for bits 0 to 6 of the input mask. The bits above them have no widget and must
// survive the trip through the dialog.
TEST_F(DetectionDlgsTest, InputPinsKeepHigherBits)
{
    struct CRow {
        const char* Name;
        int Given;
        std::vector<bool> Shown;  // bits 0..6
        int UntickBit;            // -1: none
        int Expected;
    };
    // -1 has every bit set, so unticking bit 3 gives -1 & ~0x08 = -9 and leaves the higher bits
    // alone. In the last row 0x102 loses bit 1 and 0x100 remains, although no box shows it.
    const CRow rows[] = {
        {"all set, GPS unticked", -1, {1, 1, 1, 1, 1, 1, 1}, 3, -1 & ~0x08},
        {"tank 1 and temperature", 0x05, {1, 0, 1, 0, 0, 0, 0}, -1, 0x05},
        {"bit 8 survives", 0x100 | 0x02, {0, 1, 0, 0, 0, 0, 0}, 1, 0x100},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TfrmInputPinsDlg dlg;
        // A dialog that was given nothing has its seven boxes clear and the higher bits set, that
        // is -128.
        EXPECT_EQ(dlg.Inputs(), -1 & ~0x7F);
        dlg.SetInputs(row.Given);
        // The position in this array is the bit number; the check and the untick below both rely
        // on that order.
        const QCheckBox* boxes[] = {dlg.cbFuel1, dlg.cbFuel2, dlg.cbTemperature, dlg.cbGPS,
                                    dlg.cbGasLeading, dlg.cbTach, dlg.cbFuelRate};
        for (int bit = 0; bit < 7; ++bit)
            EXPECT_EQ(boxes[bit]->isChecked(), row.Shown[bit]) << "bit " << bit;
        // Drops only the const that the array type added; the check boxes themselves are not const
        // objects.
        if (row.UntickBit >= 0)
            const_cast<QCheckBox*>(boxes[row.UntickBit])->setChecked(false);
        EXPECT_EQ(dlg.Inputs(), row.Expected);
    }
}

TEST_F(DetectionDlgsTest, EngineModeTable)
{
    // Mode and Threshold are loaded, Checked and Item describe what the dialog then shows, and the
    // last two columns are the result after Edit. An Item of -1 skips the check of the list.
    struct CRow {
        const char* Name;
        int Mode, Threshold;
        const char* Checked;  // objectName of the checked radio, "" for none
        int Item;             // list item when rbFromFuel2
        std::function<void(TfrmEngineModeParamsDlg&)> Edit;
        int ExpectMode, ExpectThreshold;
    };
    // With rbFromFuel2 the mode comes from the list, item 0 giving 5 and item 1 giving 2, and the
    // threshold is positive. With another button, or none, the threshold is negative: 20 becomes
    // -20 after switching to always on. Mode 0 matches no button and is returned as it came.
    const CRow rows[] = {
        {"mode 5 with 20", 5, 20, "rbFromFuel2", 0, [](TfrmEngineModeParamsDlg&) {}, 5, 20},
        {"mode 5 then always on", 5, 20, "rbFromFuel2", 0,
         [](TfrmEngineModeParamsDlg& d) { d.rbAlwaysOn->setChecked(true); }, 1, -20},
        {"mode 2 from tank 2", 2, -30, "rbFromFuel2", 1, [](TfrmEngineModeParamsDlg&) {}, 2, 30},
        {"mode 0 checks nothing", 0, 15, "", -1, [](TfrmEngineModeParamsDlg&) {}, 0, -15},
        {"mode 3 to tank with item 0", 3, -12, "rbFromDevice", -1,
         [](TfrmEngineModeParamsDlg& d) {
             // Both steps matter: the button makes the list decide the mode, and item 0 then gives
             // 5. The shown level 12 loses its minus sign on the way.
             d.rbFromFuel2->setChecked(true);
             d.cbEngineSource->setCurrentIndex(0);
         },
         5, 12},
        {"mode 4 by path", 4, -12, "rbByPath", -1, [](TfrmEngineModeParamsDlg&) {}, 4, -12},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TfrmEngineModeParamsDlg dlg;
        Device::CFilterParams given;
        given.m_EngineMode = row.Mode;
        given.m_EngineThreshold = row.Threshold;
        // These three fields are not edited by this dialog and must come back from GetParams()
        // untouched.
        given.m_IgnitionPoints = 7;
        given.m_SpikePoints = 9;
        given.m_MotoHoursMode = 2;
        // A previous choice must not linger when the mode has no button.
        dlg.rbByPath->setChecked(true);
        dlg.SetParams(given);
        for (QRadioButton* rb : {dlg.rbFromDevice, dlg.rbAlwaysOn, dlg.rbByPath, dlg.rbFromFuel2})
            EXPECT_EQ(rb->isChecked(), rb->objectName() == QString::fromUtf8(row.Checked)) << rb->objectName().toStdString();
        if (row.Item >= 0) {
            EXPECT_EQ(dlg.cbEngineSource->currentIndex(), row.Item);
        }
        // The spin box holds the size only: -30 is shown as 30, and GetParams() chooses the sign
        // anew.
        EXPECT_EQ(dlg.seEngineLevel->value(), std::abs(row.Threshold));
        // Wrapped in std::string because == on two char pointers would compare addresses, not
        // text.
        EXPECT_EQ(dlg.seEngineLevel->isEnabled(), std::string(row.Checked) == "rbFromFuel2");
        row.Edit(dlg);
        const Device::CFilterParams got = dlg.GetParams();
        EXPECT_EQ(got.m_EngineMode, row.ExpectMode);
        EXPECT_EQ(got.m_EngineThreshold, row.ExpectThreshold);
        EXPECT_EQ(got.m_IgnitionPoints, 7);
        EXPECT_EQ(got.m_SpikePoints, 9);
        EXPECT_EQ(got.m_MotoHoursMode, 2);
    }
}

TEST_F(DetectionDlgsTest, MotoHoursTable)
{
    // As in the engine table, plus OkEnabled, the state of the OK button after Edit.
    struct CRow {
        const char* Name;
        int Mode, Threshold;
        const char* Checked;
        std::function<void(TfrmMotoHoursParamsDlg&)> Edit;
        bool OkEnabled;
        int ExpectMode, ExpectThreshold;
    };
    // Mode 0 shows rbOff, 10 shows rbFromEngine and 2 shows rbFromInput. For the input, item 1
    // gives mode 2 and item 2 gives mode 3, with a positive threshold; with rbFromEngine 12
    // becomes -12. Choosing the input without an item reports mode 1 but keeps OK disabled. Mode 5
    // has no button: it is returned unchanged, and OK is disabled too.
    const CRow rows[] = {
        {"moto mode 10", 10, 12, "rbFromEngine", [](TfrmMotoHoursParamsDlg&) {}, true, 10, -12},
        {"mode 10 to input without item", 10, 12, "rbFromEngine",
         [](TfrmMotoHoursParamsDlg& d) { d.rbFromInput->setChecked(true); }, false, 1, 12},
        {"mode 10 to input item 1", 10, 12, "rbFromEngine",
         [](TfrmMotoHoursParamsDlg& d) {
             d.rbFromInput->setChecked(true);
             d.cbSource->setCurrentIndex(1);
         },
         true, 2, 12},
        {"threshold -35, input item 2", 0, -35, "rbOff",
         [](TfrmMotoHoursParamsDlg& d) {
             d.rbFromInput->setChecked(true);
             d.cbSource->setCurrentIndex(2);
         },
         true, 3, 35},
        {"mode 2 shown", 2, 40, "rbFromInput", [](TfrmMotoHoursParamsDlg&) {}, true, 2, 40},
        {"mode 5 checks nothing", 5, 40, "", [](TfrmMotoHoursParamsDlg&) {}, false, 5, -40},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TfrmMotoHoursParamsDlg dlg;
        Device::CFilterParams given;
        // The row keeps the mode as an int; the cast spells out the narrowing, and the values
        // used, 0 to 10, fit.
        given.m_MotoHoursMode = static_cast<signed char>(row.Mode);
        given.m_MotoHoursThreshold = row.Threshold;
        // The engine settings travel in the same structure but belong to the other dialog, so they
        // must not change here.
        given.m_EngineMode = 4;
        given.m_EngineThreshold = -3;
        dlg.SetParams(given);
        for (QRadioButton* rb : {dlg.rbOff, dlg.rbFromEngine, dlg.rbFromInput})
            EXPECT_EQ(rb->isChecked(), rb->objectName() == QString::fromUtf8(row.Checked)) << rb->objectName().toStdString();
        EXPECT_EQ(dlg.seLevel->value(), std::abs(row.Threshold));
        row.Edit(dlg);
        EXPECT_EQ(dlg.btnOk->isEnabled(), row.OkEnabled);
        const Device::CFilterParams got = dlg.GetParams();
        EXPECT_EQ(got.m_MotoHoursMode, row.ExpectMode);
        EXPECT_EQ(got.m_MotoHoursThreshold, row.ExpectThreshold);
        EXPECT_EQ(got.m_EngineMode, 4);
        EXPECT_EQ(got.m_EngineThreshold, -3);
    }
}

TEST_F(DetectionDlgsTest, Screenshots)
{
    AddCar("КамАЗ 65115", "Х777ХХ");
    {
        TfrmDischargesOptionsDlg dlg;
        Alg::CDischargeParams p = SampleDrain();
        // A positive speed, unlike the sample's -180, so the picture shows the speed box ticked.
        p.m_MaxSpeed = 90;
        dlg.SetParams(p);
        SaveScreenshot(dlg, "TfrmDischargesOptionsDlg");
    }
    {
        TfrmInputPinsDlg dlg;
        // 0x0B is bits 0, 1 and 3, which ticks cbFuel1, cbFuel2 and cbGPS.
        dlg.SetInputs(0x0B);
        SaveScreenshot(dlg, "TfrmInputPinsDlg");
    }
    {
        TfrmEngineModeParamsDlg dlg;
        Device::CFilterParams p;
        // Mode 5 selects rbFromFuel2, the one choice that leaves the level field enabled.
        p.m_EngineMode = 5;
        p.m_EngineThreshold = 20;
        p.m_IgnitionPoints = 12;
        dlg.SetParams(p);
        SaveScreenshot(dlg, "TfrmEngineModeParamsDlg");
    }
    {
        TfrmMotoHoursParamsDlg dlg;
        Device::CFilterParams p;
        // Mode 2 selects rbFromInput and leaves OK enabled.
        p.m_MotoHoursMode = 2;
        p.m_MotoHoursThreshold = 35;
        dlg.SetParams(p);
        SaveScreenshot(dlg, "TfrmMotoHoursParamsDlg");
    }
}

}  // namespace
