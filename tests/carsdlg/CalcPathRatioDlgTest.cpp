// The pulse ratio dialog offscreen, with the pulse sums given by the test.
#include "domain/calibration/widgets/f_CalcPathRatioDlg.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/WidgetApp.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

namespace {

// Exercises the pulse ratio dialog with its pulse sum and message box replaced. A test sets
// Pulses, types a figure and clicks btnCalc; the CalcRatio override records what the dialog passed
// it, and the test then reads the fields, the OK button and Messages. The parameterised rows each
// run on a new dialog under their own locale, while the two last tests click one dialog repeatedly
// to see what it keeps from the calculation before.
class CTestDlg : public TfrmCalcPathRatioDlg {
public:
    QStringList Messages;
    double Pulses = 0;
    double Figure = -1;
    Device::TPulseColumn Column = Device::TPulseColumn::RawPath;
    int Calls = 0;

protected:
    void ShowMessage(const QString& text) override { Messages << text; }
    double CalcRatio(System::TDateTime, System::TDateTime, double figure, Device::TPulseColumn column,
                     double& pulses) override
    {
        ++Calls;
        Figure = figure;
        Column = column;
        pulses = Pulses;
        // Zero pulses give 0 without dividing. A typed figure of 0 gives a ratio of 0 too, so the
        // dialog has to tell the two apart by the pulse sum handed back: the first is refused, the
        // second accepted.
        return Pulses == 0 ? 0 : figure / Pulses;
    }
};

struct RatioRow {
    const char* name;
    QLocale locale;        // the user's: figures are typed and the ratio shown with its separator
    // 0 is mileage, 1 a fill-up, 2 the tachometer; it decides the column summed, the scale and the
    // error text.
    unsigned char kind;
    QString figure;
    double pulses;
    QString shown;         // edtK
    bool okEnabled;
    QString message;       // empty: none
};

const QLocale kRussian = ::Test::OperatorLocale();

class CalcPathRatioTest : public ::testing::TestWithParam<RatioRow> {
protected:
    void SetUp() override { ::Test::WidgetApp(); }
};

TEST_P(CalcPathRatioTest, Calculates)
{
    const RatioRow& r = GetParam();
    // Set before the dialog is built and, as locals die in reverse order, still in force until the
    // dialog is gone.
    const ::Test::CLocaleScope scope(r.locale);
    CTestDlg dlg;
    dlg.SetKind(r.kind);
    dlg.Pulses = r.pulses;
    dlg.edtPath->setText(r.figure);
    dlg.btnCalc->click();
    EXPECT_EQ(dlg.edtK->text(), r.shown);
    EXPECT_EQ(dlg.btnOk->isEnabled(), r.okEnabled);
    EXPECT_EQ(dlg.Messages, r.message.isEmpty() ? QStringList{} : QStringList{r.message});
    // A refused row leaves edtK empty, so there is no number to compare.
    if (r.okEnabled) {
        EXPECT_DOUBLE_EQ(dlg.Ratio(), r.locale.toDouble(dlg.edtK->text()));
    }
}

// Mileage is typed in kilometres and divided in metres: 12,5 becomes 12500, and over 25000 pulses
// gives 0,5. The fill-up is not scaled: 200 / 16000 = 0,0125. 1 / 3 shows the limit of nine
// decimals.
INSTANTIATE_TEST_SUITE_P(
    Rows, CalcPathRatioTest,
    ::testing::Values(RatioRow{"mileage_in_metres", kRussian, 0, "12,5", 25000, "0,5", true, ""},
                      RatioRow{"point_is_not_a_number_in_russian", kRussian, 0, "12.5", 25000, "", false,
                               "Неверно введён пробег"},
                      RatioRow{"point_locale_mileage", QLocale::c(), 0, "12.5", 25000, "0.5", true, ""},
                      RatioRow{"comma_is_not_a_number_in_point_locale", QLocale::c(), 0, "12,5", 100, "", false,
                               "Неверно введён пробег"},
                      RatioRow{"fill_up", kRussian, 1, "200", 16000, "0,0125", true, ""},
                      RatioRow{"nine_decimals", kRussian, 2, "1", 3, "0,333333333", true, ""},
                      RatioRow{"zero_figure", kRussian, 0, "0", 100, "0", true, ""},
                      RatioRow{"no_pulses_is_no_ratio", kRussian, 0, "12,5", 0, "", false,
                               "За указанный период импульсы не найдены"},
                      RatioRow{"fill_up_error_text", kRussian, 1, "x", 100, "", false, "Неверна введена заправка"},
                      RatioRow{"tach_error_text", kRussian, 2, "", 100, "", false, "Неверно введены обороты"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalcPathRatio, KindsPickColumnAndScale)
{
    ::Test::WidgetApp();
    CTestDlg dlg;
    dlg.Pulses = 10;
    dlg.edtPath->setText("2");
    const std::pair<unsigned char, Device::TPulseColumn> kinds[] = {{0, Device::TPulseColumn::RawPath},
                                                                    {1, Device::TPulseColumn::RawGasLeading},
                                                                    {2, Device::TPulseColumn::RawTachPulses}};
    // One dialog goes through the three kinds, so the caption checked after the loop is that of
    // kind 2. Only kind 0 multiplies the typed 2 by 1000.
    for (const auto& [kind, column] : kinds) {
        dlg.SetKind(kind);
        dlg.btnCalc->click();
        EXPECT_EQ(dlg.Column, column);
        EXPECT_DOUBLE_EQ(dlg.Figure, kind == 0 ? 2000.0 : 2.0);
    }
    EXPECT_EQ(dlg.windowTitle(), "Расчёт коэффициента тахометра");
    EXPECT_EQ(dlg.edtImpuls->text(), "10");
}

TEST(CalcPathRatio, ZeroSumAfterAGoodOneWithdrawsTheRatio)
{
    ::Test::WidgetApp();
    CTestDlg dlg;
    dlg.edtPath->setText("1");
    dlg.Pulses = 4;
    dlg.btnCalc->click();
    EXPECT_TRUE(dlg.btnOk->isEnabled());
    // The first click gave 1000 / 4 = 250; a ratio left standing now could be accepted with OK
    // although the new sum has none.
    dlg.Pulses = 0;
    dlg.btnCalc->click();
    EXPECT_FALSE(dlg.btnOk->isEnabled());
    EXPECT_EQ(dlg.edtK->text(), "");
    EXPECT_EQ(dlg.edtImpuls->text(), "0");
}

}  // namespace
