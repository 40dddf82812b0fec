// The tank calibration dialog offscreen: the table check rules, row editing, and Apply storing
// the rows and journaling the change.
#include "domain/calibration/widgets/f_FuelRatioDlg.h"
#include "domain/trackers/TorvelsRef.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WidgetApp.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>

namespace {

// Tests the tank calibration dialog at two levels. CheckTable is called directly with lists of
// points, while the FuelRatioDlgDb tests store a car with its Torvel, hand one tank's table to
// SetFuelRatios, edit the grid and read the outcome back from the database. SetFuelRatios has to
// come before any edit, because it fills the grid. CTestDlg collects the messages, so an empty
// list means the dialog refused nothing.
class CTestDlg : public TfrmFuelRatioDlg {
public:
    QStringList Messages;

protected:
    void ShowMessage(const QString& text) override { Messages << text; }
};

using Points = Device::CFuelRatiosRef::TPoints;

struct CheckRow {
    const char* name;
    Points points;
    QString message;  // empty: passes
};

class CheckTableTest : public ::testing::TestWithParam<CheckRow> {
protected:
    void SetUp() override { ::Test::WidgetApp(); }
};

TEST_P(CheckTableTest, Check) {
    CTestDlg dlg;
    // The return value and the message must agree: true with no message, or false with exactly
    // one.
    EXPECT_EQ(dlg.CheckTable(GetParam().points), GetParam().message.isEmpty());
    if (GetParam().message.isEmpty())
        EXPECT_TRUE(dlg.Messages.isEmpty());
    else
        EXPECT_EQ(dlg.Messages, QStringList{GetParam().message});
}

// Each pair is litres, then the sensor reading; they end up in GasLevel and Ratio.
Points P(std::initializer_list<std::pair<double, double>> rows) {
    Points pts;
    for (const auto& [litres, reading] : rows) pts.emplace_back(0, litres, reading);
    return pts;
}

// The direction is judged in order of litres, whatever the order of the rows. In direction_change
// the readings sorted that way are 100, 110, 60, 20: up from 0 to 20 litres, then down from 20 to
// 40, so the message names 20 and 40. Two rows with equal readings pass; the same pair with a
// third row does not.
INSTANTIATE_TEST_SUITE_P(
    Rows, CheckTableTest,
    ::testing::Values(
        CheckRow{"two_rows_unchecked", P({{0, 10}, {50, 10}}), ""},
        CheckRow{"equal_readings_refused_with_three", P({{0, 10}, {50, 10}, {100, 20}}),
                 "В таблице нормировок несколько раз встречается одно и то же значение датчика 10.000000, чего быть "
                 "не должно"},
        CheckRow{"falling_any_order", P({{0, 100}, {40, 60}, {80, 20}, {20, 80}}), ""},
        CheckRow{"rising", P({{10, 1}, {0, 0}, {20, 5}}), ""},
        CheckRow{"direction_change", P({{0, 100}, {40, 60}, {80, 20}, {20, 110}}),
                 "Показания датчиков должны либо постоянно убывать, либо постоянно возрастать. Проверьте показывания "
                 "для уровней 20.000000 и 40.000000"},
        CheckRow{"equal_litres", P({{5, 100}, {40, 60}, {5, 20}}),
                 "В таблице нормировок несколько раз встречается одно и то же значение уровня 5.000000, чего быть не "
                 "должно"}),
    [](const auto& info) { return std::string(info.param.name); });

class FuelRatioDlgDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        ::Test::WidgetApp();
        // Static, so each test in the process gets a car id of its own, from 501 up, and with it a
        // Torvel name no other test here uses.
        static int next = 500;
        m_CarId = ++next;
        Exec("insert into Cars(IDs, Name) values (" + std::to_string(m_CarId) + ", 'car')");
        Torvel::CTorvel t(0);
        t.SetCarId(m_CarId);
        t.SetName("Торвел-" + std::to_string(m_CarId));
        Torvel::CTorvelsRef list(m_CarId);
        list.InsertItem(t);
        // Taken after the insert: t was made with id 0, and the tests look up stored rows by
        // m_Torvel.Id().
        m_Torvel = t;
    }

    static void Exec(const std::string& sql) { ::Test::Exec(sql); }
    static std::vector<std::string> Column(const std::string& sql) { return ::Test::Column(sql); }

    // The pattern has its wildcard only in front, so the description must end with this Torvel's
    // name; entries left by other tests do not match.
    std::vector<std::string> Journal() {
        return Column("select Descript from ActionJournal where ActionType = 303 and Descript like '%" +
                      m_Torvel.Name() + "' order by IDs");
    }

    // Puts items into the grid directly, past the validation in the delegate, so half filled rows
    // can reach Apply. The grid owns the new items and deletes the ones they replace, so a pointer
    // to an old item must not be used afterwards.
    static void SetRow(QTableWidget* grid, int row, const QString& litres, const QString& reading) {
        grid->setItem(row, 0, new QTableWidgetItem(litres));
        grid->setItem(row, 1, new QTableWidgetItem(reading));
    }

    // An edit as the user makes it: through the grid's editor and its validation.
    static void EditCell(TfrmFuelRatioDlg& dlg, int row, int col, const QString& text) {
        // The delegate reads the text from the editor it is handed, so a free-standing line edit
        // will do and the dialog need not be shown.
        QLineEdit editor;
        editor.setText(text);
        dlg.sgTable->itemDelegate()->setModelData(&editor, dlg.sgTable->model(), dlg.sgTable->model()->index(row, col));
    }

    int m_CarId = 0;
    Torvel::CTorvel m_Torvel;
};

// The whole caption fits the title bar (it was cut in the middle), shown over a tank's table.
TEST_F(FuelRatioDlgDb, TheCaptionFitsItsTitleBar) {
    Device::CFuelRatiosRef& table = m_Torvel.FuelRatios(0);
    table.SaveToDB(P({{0, 120}, {50, 870}, {100, 1640}, {150, 2395}, {200, 3180}}));
    CTestDlg dlg;
    dlg.SetFuelRatios(&table);
    dlg.show();
    // The title bar is not part of the widget, so its text is estimated with the dialog's font in
    // bold, plus 3 * 32 = 96 pixels.
    QFont bold = dlg.font();
    bold.setBold(true);
    EXPECT_GE(dlg.width(), QFontMetrics(bold).horizontalAdvance("Коэффициенты нормировки бака") + 3 * 32)
        << "three title buttons beside the caption";
    ::Test::SaveWidgetScreenshot(dlg, "TfrmFuelRatioDlg");
}

TEST_F(FuelRatioDlgDb, ApplyJournalsAndStoresRows) {
    // Tanks count from 0 here and in the Tank column but from 1 in the journal text, so index 1 is
    // "бака 2" there.
    Device::CFuelRatiosRef& table = m_Torvel.FuelRatios(1);
    CTestDlg dlg;
    dlg.SetFuelRatios(&table);
    // Checks the model's consistency on each change from here on, the row insertion included.
    // Declared after the dialog, it is destroyed before the grid it watches.
    QAbstractItemModelTester tester(dlg.sgTable->model());
    // An empty table still shows one blank row to type into.
    ASSERT_EQ(dlg.sgTable->rowCount(), 1);
    EXPECT_FALSE(dlg.btnApply->isEnabled());

    // The empty table applied unchanged stores nothing.
    EXPECT_TRUE(dlg.Apply());
    // Apply returns true when nothing is refused; IsApplied is true only once a change has been
    // stored.
    EXPECT_FALSE(dlg.IsApplied());
    EXPECT_TRUE(Journal().empty());

    SetRow(dlg.sgTable, 0, "0", "100");
    // The new row goes in below the current one, so the current cell has to be set first.
    dlg.sgTable->setCurrentCell(0, 0);
    dlg.actInsert->trigger();
    EXPECT_EQ(dlg.sgTable->currentRow(), 1);
    SetRow(dlg.sgTable, 1, "40", "60,5");  // as a Russian operator types it
    dlg.btnApply->click();
    EXPECT_TRUE(dlg.Messages.isEmpty()) << dlg.Messages.join("|").toStdString();
    EXPECT_TRUE(dlg.IsApplied());
    EXPECT_FALSE(dlg.btnApply->isEnabled());
    EXPECT_EQ(Journal(),
              std::vector<std::string>{"Изменение таблицы нормировок бака 2 для Торвела " + m_Torvel.Name()});
    // Sorted by reading, 60.5 comes before 100, so the row typed second is listed first.
    EXPECT_EQ(Column("select GasLevel || '/' || Ratio from FuelRatios where DeviceId = " +
                     std::to_string(m_Torvel.Id()) + " and Tank = 1 order by Ratio"),
              (std::vector<std::string>{"40.00000000000000/60.50000000000000", "0.000000000000000/100.0000000000000"}));
    EXPECT_EQ(dlg.FuelRatios().Count(), 2);
    EXPECT_EQ(dlg.sgTable->item(0, 1)->text(), "60,5");  // shown again as stored
}

// The grid shows two decimals; OK on the unchanged grid must keep the stored precision.
TEST_F(FuelRatioDlgDb, UnchangedGridKeepsFullPrecision) {
    Device::CFuelRatiosRef& table = m_Torvel.FuelRatios(0);
    table.SaveToDB(P({{10.5, 12.3456}, {20, 3180}}));
    CTestDlg dlg;
    dlg.SetFuelRatios(&table);
    // No locale scope is set here: the expected comma relies on the default locale of the test
    // program.
    EXPECT_EQ(dlg.sgTable->item(0, 1)->text(), "12,35");
    EXPECT_EQ(dlg.sgTable->item(1, 1)->text(), "3180");  // no thousands' space
    dlg.btnOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.IsApplied());
    EXPECT_TRUE(Journal().empty());
    // A new object for the same Torvel and tank, so the check does not look at the table object
    // the dialog was working on.
    Device::CFuelRatiosRef fresh(m_Torvel.Id(), 0);
    EXPECT_DOUBLE_EQ(fresh.Points().at(0).Ratio, 12.3456);
}

// A row the user half filled is not dropped silently: nothing is stored and the dialog says so.
TEST_F(FuelRatioDlgDb, IncompleteRowIsRefused) {
    Device::CFuelRatiosRef& table = m_Torvel.FuelRatios(0);
    CTestDlg dlg;
    dlg.SetFuelRatios(&table);
    SetRow(dlg.sgTable, 0, "0", "100");
    dlg.actInsert->trigger();
    SetRow(dlg.sgTable, 1, "40", "");
    dlg.btnOk->click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(dlg.Messages.size(), 1);
    // The message counts rows from 1: grid row 1 is "Строка 2".
    EXPECT_TRUE(dlg.Messages[0].startsWith("Строка 2 "));
    EXPECT_FALSE(dlg.IsApplied());
    EXPECT_TRUE(Column("select IDs from FuelRatios where DeviceId = " + std::to_string(m_Torvel.Id())).empty());
}

// -1 is the grid's "no value": a row holding it in either column is left out silently, the rest
// stored.
TEST_F(FuelRatioDlgDb, ARowHoldingMinusOneIsDropped) {
    Device::CFuelRatiosRef& table = m_Torvel.FuelRatios(0);
    CTestDlg dlg;
    dlg.SetFuelRatios(&table);
    SetRow(dlg.sgTable, 0, "0", "100");
    for (const auto& [litres, reading] : {std::pair{"-1", "640"}, {"40", "-1"}, {"80", "1180"}}) {
        // With the last row current the insertion appends, and rowCount() read again after it
        // points at the new row. The grid ends with four rows, of which 0/100 and 80/1180 are
        // stored.
        dlg.sgTable->setCurrentCell(dlg.sgTable->rowCount() - 1, 0);
        dlg.actInsert->trigger();
        SetRow(dlg.sgTable, dlg.sgTable->rowCount() - 1, litres, reading);
    }
    dlg.btnOk->click();
    EXPECT_TRUE(dlg.Messages.isEmpty()) << dlg.Messages.join("|").toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Column("select GasLevel || '/' || Ratio from FuelRatios where DeviceId = " +
                     std::to_string(m_Torvel.Id()) + " and Tank = 0 order by Ratio"),
              (std::vector<std::string>{"0.000000000000000/100.0000000000000", "80.00000000000000/1180.000000000000"}));
}

// An edit through the grid's own editor, committed with Enter, is what Apply stores.
TEST_F(FuelRatioDlgDb, EditInTheGridsEditorIsStored) {
    Device::CFuelRatiosRef& table = m_Torvel.FuelRatios(0);
    table.SaveToDB(P({{999, 999}}));
    CTestDlg dlg;
    dlg.SetFuelRatios(&table);
    dlg.show();
    QTableWidgetItem* litres = dlg.sgTable->item(0, 0);
    ASSERT_NE(litres, nullptr);
    dlg.sgTable->setCurrentItem(litres);
    dlg.sgTable->editItem(litres);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // Focus may be elsewhere if the window was not activated; item views make their editors
    // children of the viewport, so it is searched there.
    if (!editor) editor = dlg.sgTable->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("1998");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the view commits an editor's Enter through a queued call
    // Checked before OK is clicked: Apply would otherwise work on the old 999.
    EXPECT_EQ(litres->text(), "1998");
    dlg.btnOk->click();
    EXPECT_TRUE(dlg.Messages.isEmpty()) << dlg.Messages.join("|").toStdString();
    EXPECT_TRUE(dlg.IsApplied());
    Device::CFuelRatiosRef fresh(m_Torvel.Id(), 0);
    ASSERT_EQ(fresh.Points().size(), 1u);
    EXPECT_DOUBLE_EQ(fresh.Points().at(0).GasLevel, 1998);
}

TEST_F(FuelRatioDlgDb, CellValidationAndRowCommands) {
    Device::CFuelRatiosRef& table = m_Torvel.FuelRatios(0);
    table.SaveToDB(P({{0, 1}, {10, 2}}));
    CTestDlg dlg;
    dlg.SetFuelRatios(&table);
    const QModelIndex cell = dlg.sgTable->model()->index(0, 0);
    QLineEdit editor;
    editor.setText("abc");
    dlg.sgTable->itemDelegate()->setModelData(&editor, dlg.sgTable->model(), cell);
    EXPECT_EQ(dlg.Messages, QStringList{"Неправильный ввод данных.\rЧисла должны быть в формате плавающей точки"});
    EXPECT_EQ(dlg.sgTable->item(0, 0)->text(), "0");
    // Apply is enabled although the refused text did not change the cell.
    EXPECT_TRUE(dlg.btnApply->isEnabled());
    editor.setText("");
    dlg.sgTable->itemDelegate()->setModelData(&editor, dlg.sgTable->model(), cell);
    // Still the one message from "abc": clearing a cell is allowed, and only Apply objects to a
    // row left half filled.
    EXPECT_EQ(dlg.Messages.size(), 1);
    EXPECT_EQ(dlg.sgTable->item(0, 0)->text(), "");

    dlg.sgTable->setCurrentCell(1, 1);
    // Deleting the last row moves the current cell to the row above. The second deletion is on the
    // only row left, and the grid still has one row afterwards.
    dlg.actDel->trigger();
    EXPECT_EQ(dlg.sgTable->rowCount(), 1);
    EXPECT_EQ(dlg.sgTable->currentRow(), 0);
    dlg.actDel->trigger();
    EXPECT_EQ(dlg.sgTable->rowCount(), 1);
}

// A cell takes a number written with the user's separator; the other one is refused.
TEST_F(FuelRatioDlgDb, CellTakesTheUsersSeparator) {
    const struct {
        QLocale Locale;
        const char* Text;
        bool Taken;
    } rows[] = {{::Test::OperatorLocale(), "2,5", true},
                {::Test::OperatorLocale(), "2.5", false},
                {QLocale::c(), "2.5", true},
                {QLocale::c(), "2,5", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Locale.name().toStdString() + " " + row.Text);
        const ::Test::CLocaleScope scope(row.Locale);
        Device::CFuelRatiosRef& table = m_Torvel.FuelRatios(0);
        // Stored anew on each turn, since the turn before may have left 2.5 in the second point.
        table.SaveToDB(P({{0, 1}, {10, 2}}));
        CTestDlg dlg;
        dlg.SetFuelRatios(&table);
        EditCell(dlg, 1, 1, row.Text);
        EXPECT_EQ(dlg.Messages.isEmpty(), row.Taken);
        // A refused number leaves the old text, so OK then has nothing to change and the reading
        // stays 2.
        EXPECT_EQ(dlg.sgTable->item(1, 1)->text(), row.Taken ? row.Text : "2");
        dlg.btnOk->click();
        Device::CFuelRatiosRef fresh(m_Torvel.Id(), 0);
        ASSERT_EQ(fresh.Points().size(), 2u);
        EXPECT_DOUBLE_EQ(fresh.Points().at(1).Ratio, row.Taken ? 2.5 : 2);
    }
}

TEST_F(FuelRatioDlgDb, AppliedThenCancelledStillCounts) {
    Device::CFuelRatiosRef& table = m_Torvel.FuelRatios(0);
    CTestDlg dlg;
    dlg.SetFuelRatios(&table);
    // The tank has no points yet, so these edits fill the blank row.
    EditCell(dlg, 0, 0, "5");
    EditCell(dlg, 0, 1, "7");
    EXPECT_TRUE(dlg.btnApply->isEnabled());
    dlg.btnApply->click();
    dlg.Button2->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Button2 closes the dialog as rejected but does not undo what Apply stored. A caller that
    // looked only at the result would miss the change, so IsApplied must stay true.
    EXPECT_TRUE(dlg.IsApplied());
    EXPECT_TRUE(dlg.FuelRatios().IsEqual(P({{5, 7}})));
}

}  // namespace
