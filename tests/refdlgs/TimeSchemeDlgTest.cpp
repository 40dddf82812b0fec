/*
 * Drives the time scheme dialog against the test database. A scheme is a car's list of start
 * times, and the grid shows beside each start an end one second before the next one, the last row
 * wrapping round to the first. NewCar stores the starts, SetTimeScheme fills the grid, the tests
 * then edit cells, press keys or click buttons, and Grid and Stored compare the screen with the
 * table. Apply writes inside the transaction its caller holds, so the caller decides whether the
 * change lasts. File dialogs are answered from a preset path, so import and export run unattended.
 */
#include "station/refdialogs/f_TimeSchemeDlg.h"

#include "domain/timeschemes/TimeScheme.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/LogMgr.h"
#include "platform/xlsx/Workbook.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

namespace {

using Helper::EncodeTime;

// The dialog with its file dialogs answered by the test.
class CScriptedTimeSchemeDlg : public TfrmTimeSchemeDlg {
public:
    // One entry for each time a file was asked for, cancelled requests included.
    std::vector<QString> Proposed;
    // Path to choose in the next file dialogs; it stays in force until changed, and an empty one
    // means the user cancelled.
    QString Answer;

protected:
    // fileName arrives holding the dialog's proposal and leaves holding the choice, so the
    // proposal has to be recorded before it is overwritten. On a cancel it is left as it came.
    bool ExecFileDialog(QFileDialog&, QString& fileName) override
    {
        Proposed.push_back(fileName);
        if (Answer.isEmpty())
            return false;
        fileName = Answer;
        return true;
    }
};

using TGrid = std::vector<std::pair<std::string, std::string>>;

// Reads the first two columns, start and end, as text. A cell without an item reads as an empty
// string, so it compares equal to an item with empty text.
TGrid Grid(const QTableWidget& table)
{
    TGrid grid;
    for (int r = 0; r < table.rowCount(); ++r) {
        auto text = [&](int c) { return table.item(r, c) ? table.item(r, c)->text().toStdString() : std::string(); };
        grid.emplace_back(text(0), text(1));
    }
    return grid;
}

class TfrmTimeSchemeDlgTest : public Test::CStationFixture {
protected:
    void SetUp() override
    {
        CStationFixture::SetUp();
        // The source is set through a static call and would outlast the fixture, which is why
        // TearDown clears it.
        Log::CLogMgr::SetActiveUserSource([] { return 1; });
    }
    void TearDown() override { Log::CLogMgr::SetActiveUserSource(nullptr); }

    // Starts are fractions of a day, as EncodeTime gives them: 0.0 is midnight and 20:00 is 20/24.
    // The counter goes into the plate number, so no two cars made here share one.
    static int NewCar(const std::string& name, const std::vector<double>& starts)
    {
        const int car = AddCar(name, "Т" + std::to_string(++s_Cars) + "ТТ");
        TimeScheme::CTimeScheme scheme(car);
        scheme.SaveScheme(std::vector<System::TDateTime>(starts.begin(), starts.end()));
        return car;
    }
    // Reads the table directly rather than through a scheme object, so it shows what was really
    // stored. Sorting by start makes two results comparable whatever order the rows were written
    // in.
    static std::vector<std::string> Stored(int car)
    {
        return ::Test::Column("select BeginTime from TimeSchemes where CarId = " + std::to_string(car) +
                              " order by BeginTime");
    }
    // Counts the entries of all cars, so a test must take the figure before its action and compare
    // the difference.
    static int Journal202()
    {
        return std::stoi(::Test::Scalar("select count(*) from ActionJournal where ActionType = 202"));
    }

    // Shared by the tests of this fixture and the ones derived from it, and not reset between
    // them. Right after NewCar it still holds the number in that car's plate, which the journal
    // test uses to rebuild the expected text.
    static inline int s_Cars = 0;
    ::Test::CTempFolder m_Folder{"torvel-timescheme"};
};

TEST_F(TfrmTimeSchemeDlgTest, ShowsEndsOneSecondBeforeTheNextStart)
{
    // With starts at 08:00 and 20:00 the first row ends at 19:59:59 and the last wraps to
    // 07:59:59. A single start is its own successor, so midnight ends at 23:59:59. No starts at
    // all still gives one blank row to type into.
    const struct {
        const char* Name;
        std::vector<double> Starts;
        TGrid Expected;
    } rows[] = {
        {"two shifts", {EncodeTime(8, 0, 0, 0), EncodeTime(20, 0, 0, 0)},
         {{"08:00:00", "19:59:59"}, {"20:00:00", "07:59:59"}}},
        {"one at midnight", {0.0}, {{"00:00:00", "23:59:59"}}},
        {"empty scheme", {}, {{"", ""}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TimeScheme::CTimeScheme scheme(NewCar(row.Name, row.Starts));
        TfrmTimeSchemeDlg dlg;
        dlg.SetTimeScheme(&scheme);
        EXPECT_EQ(Grid(*dlg.sgTable), row.Expected);
        // Filling the grid must not count as an edit, or a dialog just opened would already offer
        // Apply.
        EXPECT_FALSE(dlg.btnApply->isEnabled());
        EXPECT_FALSE(dlg.IsModified());
    }
}

TEST_F(TfrmTimeSchemeDlgTest, EditsRecomputeEndsAndKeysInsertAndDelete)
{
    TimeScheme::CTimeScheme scheme(NewCar("Правка", {EncodeTime(8, 0, 0, 0), EncodeTime(20, 0, 0, 0)}));
    TfrmTimeSchemeDlg dlg;
    dlg.SetTimeScheme(&scheme);
    // Moving the second start from 20:00 to 18:00 changes the end of the row above it; its own end
    // depends on the first start and stays 07:59:59.
    dlg.sgTable->item(1, 0)->setText("18:00:00");
    EXPECT_EQ(Grid(*dlg.sgTable), (TGrid{{"08:00:00", "17:59:59"}, {"18:00:00", "07:59:59"}}));
    EXPECT_TRUE(dlg.IsModified());
    EXPECT_TRUE(dlg.btnApply->isEnabled());
    // The first start also feeds the last row through the wrap: 06:00:00 there makes the last end
    // 05:59:59, while its own end stays put.
    dlg.sgTable->item(0, 0)->setText("06:00:00");
    EXPECT_EQ(Grid(*dlg.sgTable), (TGrid{{"06:00:00", "17:59:59"}, {"18:00:00", "05:59:59"}}));

    // Insert puts a blank row at the current one and pushes 18:00:00 down to row 2. Once 12:00:00
    // is typed, the row above is shortened to 11:59:59 and the new row runs to 17:59:59.
    dlg.sgTable->setCurrentCell(1, 0);
    QTest::keyClick(dlg.sgTable, Qt::Key_Insert);
    ASSERT_EQ(dlg.sgTable->rowCount(), 3);
    EXPECT_EQ(dlg.sgTable->item(1, 0)->text(), "");
    dlg.sgTable->item(1, 0)->setText("12:00:00");
    EXPECT_EQ(Grid(*dlg.sgTable), (TGrid{{"06:00:00", "11:59:59"}, {"12:00:00", "17:59:59"}, {"18:00:00", "05:59:59"}}));
    // With 06:00:00 gone, 12:00:00 is the first start, so the wrapped end of the last row has to
    // follow it to 11:59:59.
    dlg.sgTable->setCurrentCell(0, 0);
    QTest::keyClick(dlg.sgTable, Qt::Key_Delete);
    ASSERT_EQ(dlg.sgTable->rowCount(), 2);
    EXPECT_EQ(dlg.sgTable->item(1, 1)->text(), "11:59:59");
}

TEST_F(TfrmTimeSchemeDlgTest, ApplyIsUndoneByTheCallersRollbackAndKeptByItsCommit)
{
    // Both passes make the same edits and press Apply; they differ only in the closing button and
    // in whether the caller commits.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        const int car = NewCar(ok ? "Коммит" : "Откат", {EncodeTime(6, 0, 0, 0)});
        const auto before = Stored(car);
        const int journalBefore = Journal202();
        {
            // The block bounds the caller's transaction: on Cancel it ends without Commit, which
            // has to undo what Apply stored. The table and the journal are therefore read only
            // after the closing brace. Locals die in reverse order, so the dialog and the scheme
            // are gone before the transaction, and the transaction before its connection.
            DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
            DB::CTransactionPtr transaction = connection->WriteTransaction();
            TimeScheme::CTimeScheme scheme(car);
            TfrmTimeSchemeDlg dlg;
            dlg.SetTimeScheme(&scheme);
            // The starts are entered in descending order, 20:00 and then 08:00, so that a refill
            // from the database can be told from a grid left as typed.
            dlg.sgTable->item(0, 0)->setText("20:00:00");
            dlg.sgTable->setCurrentCell(0, 0);
            dlg.sgTable->setRowCount(2);
            dlg.sgTable->setItem(1, 0, new QTableWidgetItem("08:00:00"));
            dlg.btnApplyClick();
            // Filled again from the database: sorted.
            EXPECT_EQ(Grid(*dlg.sgTable), (TGrid{{"08:00:00", "19:59:59"}, {"20:00:00", "07:59:59"}}));
            // Two separate states: nothing is left to apply, but the scheme has changed since the
            // dialog opened, and IsModified goes on reporting that after Apply.
            EXPECT_FALSE(dlg.btnApply->isEnabled());
            EXPECT_TRUE(dlg.IsModified());
            dlg.show();
            if (ok) {
                dlg.btnOk->click();
                EXPECT_EQ(dlg.result(), QDialog::Accepted);
                transaction->Commit();
            } else {
                dlg.Button2->click();
                EXPECT_EQ(dlg.result(), QDialog::Rejected);
            }
        }
        if (ok) {
            EXPECT_EQ(Stored(car).size(), 2u);
            // One entry, not two: OK after Apply has nothing pending and must not store the scheme
            // again.
            EXPECT_EQ(Journal202(), journalBefore + 1);
        } else {
            EXPECT_EQ(Stored(car), before);
            EXPECT_EQ(Journal202(), journalBefore);
        }
    }
}

// Neither button answers Esc: the dialog stays open with its edits (a caller would roll back
// whatever Apply had stored), from the grid as from the dialog; an editor's own Esc still only
// cancels the edit.
TEST_F(TfrmTimeSchemeDlgTest, EscClosesNothing)
{
    TimeScheme::CTimeScheme scheme(NewCar("Эскейп", {EncodeTime(8, 0, 0, 0)}));
    TfrmTimeSchemeDlg dlg;
    dlg.SetTimeScheme(&scheme);
    dlg.show();
    dlg.sgTable->item(0, 0)->setText("07:00:00");
    // The key is sent to the dialog, the grid and the OK button in turn, since each may handle Esc
    // in its own way before the dialog sees it.
    for (QWidget* target : {static_cast<QWidget*>(&dlg), static_cast<QWidget*>(dlg.sgTable), static_cast<QWidget*>(dlg.btnOk)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible());
        // QDialog::Rejected is also 0, so this line alone could not tell an open dialog from a
        // rejected one; the visibility check above does that.
        EXPECT_EQ(dlg.result(), 0);
    }
    dlg.sgTable->setCurrentCell(0, 0);
    // The editor is created as a child of the grid's viewport, so it can be found there only once
    // editing has begun. Esc in it drops the editor, not the earlier 07:00:00.
    dlg.sgTable->editItem(dlg.sgTable->item(0, 0));
    auto* editor = dlg.sgTable->viewport()->findChild<QTimeEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Grid(*dlg.sgTable).front().first, "07:00:00");
    EXPECT_TRUE(dlg.btnApply->isEnabled()) << "the edit is still pending";
}

TEST_F(TfrmTimeSchemeDlgTest, StoreJournalsTheCarAndSkipsEmptyRows)
{
    const int car = NewCar("Журнал", {EncodeTime(6, 0, 0, 0)});
    TimeScheme::CTimeScheme scheme(car);
    TfrmTimeSchemeDlg dlg;
    dlg.SetTimeScheme(&scheme);
    // Clearing the only start leaves nothing to store, so Apply empties the car's scheme instead
    // of writing a blank time, and the refilled grid is back to its single blank row.
    dlg.sgTable->item(0, 0)->setText("");
    dlg.btnApplyClick();
    EXPECT_TRUE(Stored(car).empty());
    // Sorting by IDs downwards takes the newest entry. The text holds the car's name and plate,
    // and the plate's number is the current s_Cars because no car was added since.
    EXPECT_EQ(::Test::Scalar("select first 1 Descript from ActionJournal where ActionType = 202 order by IDs desc"),
              "Изменение временной схемы для машины Журнал (Т" + std::to_string(s_Cars) + "ТТ)");
    EXPECT_EQ(Grid(*dlg.sgTable), (TGrid{{"", ""}}));
}

TEST_F(TfrmTimeSchemeDlgTest, ImportReplacesTheSchemeAndOkStoresNothingMore)
{
    const int car = NewCar("Импорт", {EncodeTime(6, 0, 0, 0)});
    Xlsx::CWorkbook book;
    auto& sheet = book.AddSheet("TimeScheme");
    // The starts stand in the first column from the first row, with no heading, and in descending
    // order, so the sorted grid below shows that the import does not keep the file's order.
    sheet.SetCell(1, 1, Xlsx::CValue::FromDate(EncodeTime(20, 0, 0, 0)));
    sheet.SetCell(2, 1, Xlsx::CValue::FromDate(EncodeTime(8, 0, 0, 0)));
    const std::string file = m_Folder / "import.xlsx";
    book.Save(file);

    TimeScheme::CTimeScheme scheme(car);
    CScriptedTimeSchemeDlg dlg;
    dlg.SetTimeScheme(&scheme);
    dlg.sgTable->item(0, 0)->setText("09:00:00");  // pending edit, dropped by the import
    // Taken before the import, so the comparison after OK covers both steps: neither adds an entry
    // of type 202.
    const int journalBefore = Journal202();
    dlg.Answer = QString::fromStdString(file);
    dlg.btnImportClick();
    EXPECT_EQ(Grid(*dlg.sgTable), (TGrid{{"08:00:00", "19:59:59"}, {"20:00:00", "07:59:59"}}));
    EXPECT_TRUE(dlg.IsModified());
    dlg.show();
    dlg.btnOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Journal202(), journalBefore);
    // The two imported starts have replaced the single 06:00, and the dropped 09:00 edit did not
    // slip in with OK.
    EXPECT_EQ(Stored(car).size(), 2u);
    EXPECT_EQ(dlg.Proposed.at(0).toStdString(), "Временная схема для Импорт.xlsx");
}

TEST_F(TfrmTimeSchemeDlgTest, FailedImportIsShownAndChangesNothing)
{
    const int car = NewCar("Сбой", {EncodeTime(6, 0, 0, 0)});
    Xlsx::CWorkbook book;
    // A readable workbook whose only sheet has another name, so the import fails on the content
    // and not on opening the file. The message must name the sheet that was looked for.
    book.AddSheet("Другой").SetCell(1, 1, Xlsx::CValue::FromNumber(1));
    const std::string file = m_Folder / "wrong.xlsx";
    book.Save(file);
    ::Test::CScriptedPrompt prompt;
    TimeScheme::CTimeScheme scheme(car);
    CScriptedTimeSchemeDlg dlg;
    dlg.SetTimeScheme(&scheme);
    dlg.Answer = QString::fromStdString(file);
    dlg.btnImportClick();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_NE(prompt.Messages[0].Text.find("TimeScheme"), std::string::npos);
    EXPECT_FALSE(dlg.IsModified());
    // The single stored start still shows, ending one second before itself a day later.
    EXPECT_EQ(Grid(*dlg.sgTable), (TGrid{{"06:00:00", "05:59:59"}}));
    EXPECT_EQ(Stored(car).size(), 1u);
}

TEST_F(TfrmTimeSchemeDlgTest, ExportProposesTheCarsNameThenTheChosenFile)
{
    const int car = NewCar("Экспорт", {EncodeTime(8, 0, 0, 0), EncodeTime(20, 0, 0, 0)});
    TimeScheme::CTimeScheme scheme(car);
    CScriptedTimeSchemeDlg dlg;
    dlg.SetTimeScheme(&scheme);
    const std::string file = m_Folder / "chosen.xlsx";
    dlg.Answer = QString::fromStdString(file);
    dlg.btnExportClick();
    // The emptied answer turns the second export into a cancel, but its proposal is still
    // recorded: it must be the full path chosen the first time, no longer the name built from the
    // car.
    dlg.Answer.clear();
    dlg.btnExportClick();  // cancelled
    ASSERT_EQ(dlg.Proposed.size(), 2u);
    EXPECT_EQ(dlg.Proposed[0].toStdString(), "Временная схема для Экспорт.xlsx");
    EXPECT_EQ(dlg.Proposed[1].toStdString(), file);
    const Xlsx::CWorkbook written = Xlsx::CWorkbook::Open(file);
    EXPECT_EQ(written.SheetNames(), std::vector<std::string>{"TimeScheme"});
    // Times are written as numbers in fractions of a day, so the second start, 20:00, is 20/24 or
    // about 0.8333.
    EXPECT_NEAR(written.Sheet("TimeScheme")->Cell(2, 1).Num, 20.0 / 24, 1e-9);
}

TEST_F(TfrmTimeSchemeDlgTest, Screenshot)
{
    TimeScheme::CTimeScheme scheme(
        NewCar("Автобус 12", {EncodeTime(0, 0, 0, 0), EncodeTime(8, 0, 0, 0), EncodeTime(16, 30, 0, 0)}));
    TfrmTimeSchemeDlg dlg;
    dlg.SetTimeScheme(&scheme);
    SaveScreenshot(dlg, "TfrmTimeSchemeDlg");
}

}  // namespace

namespace {

// A start typed into a cell as an operator types it: opened by a double click, by F2 or by the
// first digit, the whole time typed, Enter.
TEST_F(TfrmTimeSchemeDlgTest, AStartIsTypedIntoItsCell)
{
    // Each way has only to get the editor open; the keys that follow are the same. The "typing"
    // opener does nothing, leaving that to the first digit.
    const struct {
        const char* Name;
        std::function<void(QTableWidget*, const QRect&)> Open;
    } ways[] = {
        {"double click",
         [](QTableWidget* t, const QRect& cell) {
             // A real double click begins with an ordinary click, so both are sent, and to the
             // viewport, which is the widget that receives the mouse in an item view.
             QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
             QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
         }},
        {"F2", [](QTableWidget* t, const QRect&) { QTest::keyClick(t, Qt::Key_F2); }},
        {"typing", [](QTableWidget*, const QRect&) {}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        TimeScheme::CTimeScheme scheme(NewCar(way.Name, {EncodeTime(8, 0, 0, 0), EncodeTime(20, 0, 0, 0)}));
        TfrmTimeSchemeDlg dlg;
        dlg.SetTimeScheme(&scheme);
        dlg.show();
        dlg.activateWindow();
        // The keys below go to the application's focus widget, which exists only while a window is
        // active. The limit is two minutes, but the wait ends as soon as the window becomes
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg, 120000));
        dlg.sgTable->setFocus();
        dlg.sgTable->setCurrentCell(1, 0);
        way.Open(dlg.sgTable, dlg.sgTable->visualItemRect(dlg.sgTable->item(1, 0)));
        // Key by key to whatever has the focus: the first digit opens the editor when typing.
        for (const char c : std::string("18:30:00")) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), c);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();  // the delegate commits after the editor saw Enter
        EXPECT_EQ(Grid(*dlg.sgTable), (TGrid{{"08:00:00", "18:29:59"}, {"18:30:00", "07:59:59"}}));
        EXPECT_TRUE(dlg.btnApply->isEnabled());
        EXPECT_TRUE(dlg.IsModified()) << "OK would not offer the re-import";
    }
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives the test below a suite name of its own.
class TypedEntry : public TfrmTimeSchemeDlgTest {};

// A start typed into its cell as on a keyboard, the colons with Shift held: the first digit opens
// the editor, the time is taken whole.
TEST_F(TypedEntry, AStartTypedWithColonsIsTakenWhole)
{
    TimeScheme::CTimeScheme scheme(NewCar("Колонна", {EncodeTime(8, 0, 0, 0), EncodeTime(20, 0, 0, 0)}));
    TfrmTimeSchemeDlg dlg;
    dlg.SetTimeScheme(&scheme);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg, 120000));
    dlg.sgTable->setFocus();
    dlg.sgTable->setCurrentCell(1, 0);
    for (const char c : std::string("12:30:00")) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // The plain character overload sends no modifier, so the colon gets its own call with
        // Shift. Neither may end the entry early: 12:30:00 has to arrive complete, which moves the
        // end above to 12:29:59.
        if (c == ':')
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Colon, Qt::ShiftModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), c);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits after the editor saw Enter
    EXPECT_EQ(Grid(*dlg.sgTable), (TGrid{{"08:00:00", "12:29:59"}, {"12:30:00", "07:59:59"}}));
}

}  // namespace

namespace {

class WorkbooksAsPages : public TfrmTimeSchemeDlgTest {};

// A car's time scheme saved by the dialog, kept as an Excel 97-2003 workbook (LibreOffice
// converts it) and restored from the .xls file through the dialog's Restore button; the file cut
// short is refused with the workbook's open failure and changes nothing.
TEST_F(WorkbooksAsPages, TimeSchemeComesBackFromAnXlsWorkbook)
{
    if (!::Test::HasLibreOffice())
        GTEST_SKIP() << "no LibreOffice";
    // Midnight is stored as zero and 14:00:15 has odd seconds, so a conversion that drops
    // empty-looking values or rounds to minutes would be noticed.
    const std::vector<double> starts = {EncodeTime(0, 0, 0, 0), EncodeTime(6, 30, 0, 0), EncodeTime(14, 0, 15, 0),
                                        EncodeTime(22, 45, 0, 0)};
    const int car = NewCar("Смены 97", starts);
    const std::vector<std::string> stored = Stored(car);
    TimeScheme::CTimeScheme scheme(car);
    CScriptedTimeSchemeDlg out;
    out.SetTimeScheme(&scheme);
    out.show();
    const TGrid shown = Grid(*out.sgTable);
    ASSERT_EQ(shown.size(), 4u);
    out.Answer = QString::fromStdString(m_Folder / "scheme.xlsx");
    QTest::mouseClick(out.btnExport, Qt::LeftButton);
    const std::vector<std::string> xls = ::Test::ConvertWithLibreOffice({m_Folder / "scheme.xlsx"}, "xls",
                                                                        m_Folder / "old", m_Folder / "lo-home");
    ASSERT_EQ(xls.size(), 1u);

    // Overwrites the stored scheme with a single 08:00, so the four starts can come back only from
    // the file.
    scheme.SaveScheme({System::TDateTime(EncodeTime(8, 0, 0, 0))});
    ::Test::CScriptedPrompt prompt;
    CScriptedTimeSchemeDlg in;
    in.SetTimeScheme(&scheme);
    in.show();
    EXPECT_EQ(in.dlgImport->nameFilters().join(";;").toStdString(), "Файлы Excel (*.xls *.xlsx);;Все файлы (*.*)");
    in.Answer = QString::fromStdString(xls[0]);
    QTest::mouseClick(in.btnImport, Qt::LeftButton);
    EXPECT_TRUE(prompt.Messages.empty()) << (prompt.Messages.empty() ? "" : prompt.Messages[0].Text);
    EXPECT_EQ(Grid(*in.sgTable), shown);
    EXPECT_EQ(Stored(car), stored);

    const std::string broken = m_Folder / "broken.xls";
    {
        // Keeps the first third of the bytes. The output stream is a temporary and closes at the
        // end of its statement, so the short file is complete on disk before the import opens it.
        std::ifstream whole(xls[0], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        std::ofstream(broken, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    in.Answer = QString::fromStdString(broken);
    QTest::mouseClick(in.btnImport, Qt::LeftButton);
    // The good import left the prompt empty, so this one message belongs to the broken file.
    ASSERT_EQ(prompt.Messages.size(), 1u);
    // rfind with position 0 tests for a prefix: the message must begin with this text and path,
    // and whatever follows is left open.
    EXPECT_EQ(prompt.Messages[0].Text.rfind("Ошибка при открытии файла " + broken, 0), 0u) << prompt.Messages[0].Text;
    EXPECT_EQ(Stored(car), stored);
}

}  // namespace
