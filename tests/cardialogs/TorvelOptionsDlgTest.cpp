// The tracker dialog offscreen: coefficient checks in the user's locale, the fuel-tanker mode,
// the identifier that another tracker holds, calibration tables under the car dialog's
// transaction, and the workbook round trip.
#include "station/cardialogs/widgets/f_TorvelOptionsDlg.h"

#include "domain/calibration/widgets/f_FuelRatioDlg.h"
#include "domain/cars/CarsRef.h"
#include "domain/trackers/TorvelsRef.h"
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"
#include "tests/cardialogs/CarDlgFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextFit.h"
#include "tests/support/WidgetApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class TfrmTorvelOptionsDlgTest : public CarDlgTest::CFixture {
protected:
    // Reads the tracker afresh from the database through its own reference object, so a test gets
    // what is stored and not what a dialog holds in memory.
    static Torvel::CTorvel Stored(int id) {
        Torvel::CTorvelsRef torvels(-1);
        torvels.SetTorvelIdFilter(id);
        return torvels.ById(id);
    }
    // The default locale is shared by the whole process and one test switches it to Russian.
    // Restoring it here, not at the end of that test, also covers a test that an ASSERT leaves
    // early.
    void TearDown() override {
        QLocale::setDefault(::Test::OperatorLocale());
        CarDlgTest::CFixture::TearDown();
    }
};

// One set of the four coefficient texts and the message OK must give; an empty message means that
// OK accepts them.
struct BadRow {
    const char* name;
    const char *path, *gas, *tach, *flow;
    const char* message;
};

class TfrmTorvelOptionsDlgBad : public TfrmTorvelOptionsDlgTest, public ::testing::WithParamInterface<BadRow> {};

TEST_P(TfrmTorvelOptionsDlgBad, FirstWrongCoefficientOnly) {
    TfrmTorvelOptionsDlg dlg;
    dlg.SetTorvel(Torvel::CTorvel(0));
    dlg.edtPathRatio->setText(GetParam().path);
    dlg.edtGasRatio->setText(GetParam().gas);
    dlg.edtTachRatio->setText(GetParam().tach);
    dlg.edtFuelRateRatio->setText(GetParam().flow);
    dlg.btnOk->click();
    // Looks at the first character of the C string: a zero there is the empty message, the case
    // that has to be accepted.
    if (*GetParam().message == 0) {
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(Prompt.Messages.empty());
        return;
    }
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // Exactly one message, even where two fields are wrong: tach_before_flow has "abc" and "x",
    // and only the tachometer is reported because it is checked first.
    ASSERT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_EQ(Prompt.Messages[0].Text, GetParam().message);
}

// What is refused is text that does not read as a number, such as an empty field or "2.2.2". Zero
// and negative numbers pass, as the last row shows.
INSTANTIATE_TEST_SUITE_P(
    Rows, TfrmTorvelOptionsDlgBad,
    ::testing::Values(BadRow{"tach_before_flow", "1", "0", "abc", "x", "Неверно введён коэффициент перевода тахометра"},
                      BadRow{"path", "", "0", "1", "200", "Неверно введён коэффициент перевода пробега"},
                      BadRow{"flow", "1", "0", "1", "2.2.2", "Неверно введён коэффициент ДРТ"},
                      BadRow{"zero_and_negative_pass", "0", "-1", "-0.5", "0", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TfrmTorvelOptionsDlgTest, CommaUnderCommaLocale) {
    // Set before the dialog is created and filled, so that showing 0.25 as "0,25" and reading
    // "1,5" back as 1.5 both go through the comma locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Torvel::CTorvel t(0);
    t.SetPathRatio(0.25);
    TfrmTorvelOptionsDlg dlg;
    dlg.SetTorvel(t);
    EXPECT_EQ(dlg.edtPathRatio->text(), "0,25");
    dlg.edtPathRatio->setText("1,5");
    dlg.btnOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dlg.Torvel().PathRatio(), 1.5);
}

TEST_F(TfrmTorvelOptionsDlgTest, FuelRatioOnlyInTankerMode) {
    TfrmTorvelOptionsDlg dlg;
    Torvel::CTorvel t(0);
    t.SetName("Торвел 1001");
    t.SetIdentifier("1001");
    t.SetPathRatio(0.123456789);
    dlg.SetTorvel(t);
    EXPECT_FALSE(dlg.edtGasRatio->isEnabled());
    dlg.btnCalcGasRatio->click();
    // Shown counts the openings by dialog class. The tachometer and fuel buttons open the same
    // class, so the running total tells which click had an effect: 0 after the fuel button, 1
    // after the tachometer, 2 once tanker mode is on.
    EXPECT_EQ(Shown["TfrmCalcPathRatioDlg"], 0);
    dlg.btnCalcTachRatio->click();
    EXPECT_EQ(Shown["TfrmCalcPathRatioDlg"], 1);
    dlg.cbGasStation->click();
    EXPECT_TRUE(dlg.edtGasRatio->isEnabled());
    dlg.btnCalcGasRatio->click();
    EXPECT_EQ(Shown["TfrmCalcPathRatioDlg"], 2);
    EXPECT_TRUE(dlg.Torvel().IsGasStation());
    // Each caption reads apart from its field: two spaces at least between them.
    dlg.show();
    // Lets the pending layout and show events run first; without them the distances between
    // captions and fields would be measured before the widgets have their final places.
    QApplication::processEvents();
    EXPECT_EQ(::Test::CrampedLabels(dlg, 2 * dlg.fontMetrics().horizontalAdvance(' ')), std::vector<std::string>{});
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmTorvelOptionsDlg");
}

// The import finds trackers by their identifier: a second tracker with it is refused.
TEST_F(TfrmTorvelOptionsDlgTest, DuplicateIdentifierRefused) {
    const int other = AddCar("Чужая", "Ч1");
    AddTracker(other, "7777");
    const int car = AddCar("Своя");
    const int mine = AddTracker(car, "7778");
    TfrmTorvelOptionsDlg dlg;
    dlg.SetTorvel(Stored(mine));
    // The tracker keeps its own stored identifier 7778, so the search for duplicates must not
    // count the tracker itself.
    dlg.btnOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Clears the Accepted left by the previous click. Otherwise the next check would read the old
    // result and could not tell a new acceptance from none, nor see the refusal further down.
    dlg.setResult(0);
    dlg.edtId->setText("77_7");  // a wildcard of the query is no match
    dlg.btnOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    dlg.setResult(0);
    dlg.edtId->setText("7777");
    dlg.btnOk->click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_EQ(Prompt.Messages[0].Text, "Идентификатор 7777 уже задан Торвелу машины Чужая (Ч1) (Торвел 7777)");
}

// A table applied in the calibration dialog and then the tracker dialog cancelled under the
// car dialog: the stored table is as before.
TEST_F(TfrmTorvelOptionsDlgTest, AppliedTableGoesWithTrackerCancel) {
    const int car = AddCar("Таблица");
    const int id = AddTracker(car, "8001");
    Begin();
    TfrmCarOptionsDlg carDlg;
    {
        // The reference object lives in this block alone; the dialog goes on working with the car
        // after it is gone.
        Car::CCarsRef cars(car);
        carDlg.SetCar(cars.ById(car));
    }
    carDlg.lvDevices->topLevelItem(0)->setSelected(true);
    // Answers stand in for the operator, by dialog class: the function gets the dialog when it is
    // about to run, works its controls and returns the result. The clicks nest here, from the car
    // dialog to the tracker dialog to the calibration dialog.
    Answers["TfrmFuelRatioDlg"] = [](QDialog& d) {
        auto& f = dynamic_cast<TfrmFuelRatioDlg&>(d);
        f.sgTable->setRowCount(2);
        const char* cells[2][2] = {{"0", "10"}, {"100", "900"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) f.sgTable->setItem(r, c, new QTableWidgetItem(cells[r][c]));
        // Apply hands the table over before the dialog closes, which is what makes the later
        // cancel of the tracker dialog worth testing.
        EXPECT_TRUE(f.Apply());
        return static_cast<int>(QDialog::Accepted);
    };
    Answers["TfrmTorvelOptionsDlg"] = [](QDialog& d) {
        auto& t = dynamic_cast<TfrmTorvelOptionsDlg&>(d);
        t.btnShowNormDlg->click();
        // The applied table is visible in the tracker dialog at this point, so the zero count
        // after the cancel comes from undoing it and not from a table that was never taken.
        EXPECT_EQ(t.Torvel().FuelRatios(0).Count(), 2);
        return static_cast<int>(QDialog::Rejected);
    };
    carDlg.btnChangeDevice->click();
    // Counted before any Commit or RollBack by the test, so the cancel alone must have undone the
    // table.
    EXPECT_EQ(::Test::Count("from FuelRatios where DeviceId = " + std::to_string(id)), 0);

    // The second pass accepts the tracker dialog. The calibration answer set earlier is still in
    // place and enters the same two rows.
    Answers["TfrmTorvelOptionsDlg"] = [](QDialog& d) {
        dynamic_cast<TfrmTorvelOptionsDlg&>(d).btnShowNormDlg->click();
        return static_cast<int>(QDialog::Accepted);
    };
    carDlg.btnChangeDevice->click();
    // One recalculation for two passes: the cancelled one must not ask for any.
    EXPECT_EQ(Recalcs, std::vector<int>{id});
    carDlg.btnOk->click();
    // OK in the car dialog leaves the transaction to its caller, so the test commits, as the
    // caller would, before counting the stored rows.
    Commit();
    EXPECT_EQ(::Test::Count("from FuelRatios where DeviceId = " + std::to_string(id)), 2);
}

// Workbooks are written as .xlsx (the name and the save filter offered); opening offers the
// older .xls as well.
TEST_F(TfrmTorvelOptionsDlgTest, WorkbookNameOfferedIsXlsx) {
    const int car = AddCar("Имя книги");
    const int id = AddTracker(car, "9002");
    TfrmTorvelOptionsDlg dlg;
    dlg.SetTorvel(Stored(id));
    const std::string name = dlg.Torvel().Name();
    ASSERT_FALSE(name.empty());
    dlg.btnExport->click();
    dlg.btnImport->click();
    ASSERT_EQ(FilesOffered.size(), 2u);
    // Export was clicked first, so entry 0 is the save dialog and entry 1 the open dialog. Both
    // offer the same name and differ in the filter.
    for (const auto& [offered, filter] : FilesOffered) EXPECT_EQ(offered, name + ".xlsx");
    EXPECT_EQ(FilesOffered[0].second, "Файлы Excel (*.xlsx);;Все файлы (*)");
    EXPECT_EQ(FilesOffered[1].second, "Файлы Excel (*.xls *.xlsx);;Все файлы (*)");
}

TEST_F(TfrmTorvelOptionsDlgTest, WorkbookRoundTrip) {
    const int car = AddCar("Книга");
    const int id = AddTracker(car, "9001");
    Torvel::CTorvel t = Stored(id);
    // The changes are made to this copy and not saved. The importing dialog starts from the stored
    // tracker, so 1.25 and "7" can reach it only through the workbook.
    t.SetPathRatio(1.25);
    t.SetParam(2505, "7", false);
    ::Test::CTempFolder folder("torvel-book");
    FileAnswer = (folder.Path() / "t.xlsx").string();
    Begin();
    TfrmTorvelOptionsDlg out;
    out.SetTorvel(t);
    out.edtTachRatio->setText("3,5");  // as a Russian operator types it
    // Exported without pressing OK, so the book has to take the coefficient from the text now in
    // the edit, not from the tracker loaded before.
    out.btnExport->click();

    TfrmTorvelOptionsDlg in;
    in.SetTorvel(Stored(id));
    in.btnImport->click();
    const Torvel::CTorvel back = in.Torvel();
    EXPECT_DOUBLE_EQ(back.PathRatio(), 1.25);
    EXPECT_DOUBLE_EQ(back.TachRatio(), 3.5);
    EXPECT_EQ(back.Param(2505, ""), "7");
    // The stored parameter is the same text whatever the locale; the edit shows the user's.
    const std::string stored = back.Param(Torvel::kParamTachRatio, "");
    // Compares the beginning alone, so digits written after "3.5" do no harm, while "3,5" would
    // fail here and in the check for a comma.
    EXPECT_EQ(stored.rfind("3.5", 0), 0u) << stored;
    EXPECT_EQ(stored.find(','), std::string::npos) << stored;
    EXPECT_EQ(in.edtTachRatio->text(), "3,5");
    RollBack();
}

}  // namespace
