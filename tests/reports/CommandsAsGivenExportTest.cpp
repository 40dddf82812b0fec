// The print-list module (509) as the host runs it, driven in its modal preview as an operator
// drives it: the save dialog's Excel filter, Find and F3 over the pages, and the page setup.
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "foundation/reportengine/widgets/PreviewDialogs.h"
#include "platform/xlsx/Workbook.h"
#include "reports/actionjournal/f_ActionJournalReport.h"
#include "station/reporthost/ReportInterface.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportengine/PdfText.h"
#include "tests/support/ActiveModal.h"
#include "tests/reports/FillUpList.h"
#include "tests/support/ReportHostFixture.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iomanip>
#include <memory>
#include <set>

namespace Xlsx {

// A cell as a failing check shows it.
void PrintTo(const CValue& v, std::ostream* os) {
    static const char* const kinds[] = {"empty", "number", "text", "boolean", "date", "error"};
    *os << kinds[v.Kind] << ' ';
    if (v.Kind == CValue::Text || v.Kind == CValue::Error)
        *os << '"' << v.Str << '"';
    else
        *os << std::setprecision(17) << v.Num;
}

}  // namespace Xlsx

namespace {

using ReportsTest::FillUpList;

// Runs `action` on the modal window of type T (and object name, when given) once it is the
// active modal window; waits on that state through the event loop, never on a time. A window
// the action leaves open is a failure and is closed, so that the test ends.
template <class T>
void WhenModal(std::function<void(T&)> action, const char* name = nullptr) {
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [action, attempt, name] {
        auto* modal = dynamic_cast<T*>(::Test::ActiveModal());
        if (modal && (!name || modal->objectName() == name)) {
            *attempt = nullptr;  // break the cycle
            QPointer<T> guard(modal);
            action(*modal);
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "still open: " << guard->objectName().toStdString();
                guard->close();
            }
        } else {
            QTimer::singleShot(10, *attempt);
        }
    };
    QTimer::singleShot(0, *attempt);
}

// The tool button of the preview window's action with that caption.
QToolButton* ToolButton(QWidget& window, const QString& caption) {
    auto* toolbar = window.findChild<QToolBar*>();
    if (!toolbar) return nullptr;
    for (QAction* action : toolbar->actions())
        if (action->text() == caption) return qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
    return nullptr;
}

void Click(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// A box's text replaced as typed: all of it selected, the new text over it.
void Retype(QWidget* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(box, QString(c));
            continue;
        }
        // A letter of the Russian layout: its key carries the letter as its text.
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Picks the combo box's item by arrow keys, as from the keyboard.
void ChooseItem(QComboBox* box, const QString& text) {
    ASSERT_TRUE(box);
    box->setFocus();
    while (box->currentIndex() > 0) QTest::keyClick(box, Qt::Key_Up);
    while (box->currentText() != text && box->currentIndex() + 1 < box->count()) QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), text);
}

// Clicks the Save button and answers its dialog as an operator: the Excel filter, then the
// name alone in the folder (a path typed would open the completer's list), Enter.
void SaveAsWorkbook(QWidget* button, const ::Test::CTempFolder& folder, const QString& name) {
    WhenModal<QFileDialog>([&folder, name](QFileDialog& dialog) {
        ChooseItem(dialog.findChild<QComboBox*>("fileTypeCombo"), "Файл Excel (*.xlsx)");
        dialog.setDirectory(QString::fromStdString(folder.Path().string()));
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(edit);
        Retype(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    Click(button);
}

double Days(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return Helper::EncodeDate(year, month, day) + Helper::EncodeTime(hour, minute, second, 0);
}

// Whether the window shows the highlight of a found memo.
bool ShowsHighlight(QWidget& window) {
    const QImage screen = window.grab().toImage();
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (c.red() > 240 && c.green() > 200 && c.green() < 235 && c.blue() < 150) return true;
        }
    return false;
}

class CommandsAsGiven : public ::Test::CReportHostFixture {
protected:
    void SetUp() override {
        CReportHostFixture::SetUp();
        InstallReports(TORVEL_REPORTS_DIR);
        LogInOperator(32 | 128);
    }

    // Runs 509 through the host with `params`; `operate` gets the preview window and its
    // preview while it is open; the window is closed afterwards.
    static void RunPreview(Report::CPrintListParams& params, std::function<void(QDialog&, TfrPreview&)> operate) {
        bool reached = false;
        WhenModal<QDialog>(
            [&](QDialog& window) {
                reached = true;
                window.resize(900, 700);
                QApplication::setActiveWindow(&window);
                if (auto* preview = window.findChild<TfrPreview*>()) operate(window, *preview);
                window.close();
            },
            "frPreviewForm");
        Report::CReportMgr manager;
        manager.Execute(509, true, &params);
        EXPECT_TRUE(reached);
    }

    ::Test::CScriptedPrompt m_Prompt;  // boxes are recorded, none waits
};

// Every text and number of the list lands in its cell, in print order over the pages, as the
// printed value: numbers as numbers, moments as moments, other texts as they stand.
TEST_F(CommandsAsGiven, ExcelFilterOfTheSaveDialogWritesThePrintedCells) {
    Report::CPrintListParams params = FillUpList(60, {7, 32, 57});
    params.m_Rows.push_back({"Итого", "1 234 567,8", "02.12.2026", "007"});
    params.m_Rows.push_back({"Время в пути", "09:52", "1 23,4", "2 заправки"});
    const std::string longPlace = "АЗС Газпромнефть №12 на 45-м километре трассы М-4 «Дон», съезд к Ростову";
    params.m_Rows.push_back({longPlace, "0,0", "", ""});
    ::Test::CTempFolder folder;
    const std::string typed = folder.File("fills");  // typed without extension: the filter gives it
    size_t pages = 0;
    RunPreview(params, [&](QDialog& window, TfrPreview& preview) {
        pages = preview.Report()->PreparedPages().size();
        SaveAsWorkbook(ToolButton(window, "Сохранить"), folder, "fills");
    });
    ASSERT_GE(pages, 2u);
    EXPECT_TRUE(m_Prompt.Messages.empty());

    const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(typed + ".xlsx");
    ASSERT_EQ(book.SheetNames(), std::vector<std::string>{"Печать списка"});
    const Xlsx::CSheet& sheet = *book.Sheet("Печать списка");
    using Xlsx::CValue;
    auto text = [](const std::string& s) { return CValue::FromText(s); };
    EXPECT_EQ(sheet.Cell(1, 1), text("Заправки и сливы для Самосвал (К777КК)\nза 01.12.2026 - 03.12.2026"));
    const std::vector<CValue> header = {text("Место"), text("Объём, л"), text("Время"), text("Событие")};
    int firstRow = 0, firstColumn = 0, rowCount = 0, columnCount = 0;
    ASSERT_TRUE(sheet.UsedRange(firstRow, firstColumn, rowCount, columnCount));
    // The four columns: the page footer is the sheet's own, printed at each page's foot.
    EXPECT_EQ(columnCount, 4);
    size_t headers = 0;
    std::vector<std::vector<CValue>> rows;
    for (int r = 2; r < firstRow + rowCount; ++r) {
        std::vector<CValue> cells;
        for (int c = 1; c <= 4; ++c) cells.push_back(sheet.Cell(r, c));
        EXPECT_EQ(cells[0].Str.find("Отчёт подготовлен системой"), std::string::npos) << "row " << r;
        if (cells == header)
            ++headers;
        else
            rows.push_back(cells);
    }
    EXPECT_EQ(headers, pages);  // the header repeats on each page
    ASSERT_EQ(rows.size(), 63u);
    // The list in its order; the moments are days since 30.12.1899 as the printed text says.
    EXPECT_EQ(rows[0], (std::vector<CValue>{text("АЗС Лукойл №100"), CValue::FromNumber(40.5),
                                            CValue::FromDate(Days(2026, 12, 1, 8, 0, 0)), text("Заправка")}));
    EXPECT_EQ(rows[7], (std::vector<CValue>{text("АЗС Лукойл №107"), CValue::FromNumber(-12.75),
                                            CValue::FromDate(Days(2026, 12, 1, 9, 59, 10)), text("Слив")}));
    for (int i = 0; i < 60; ++i) EXPECT_EQ(rows[i][0], text("АЗС Лукойл №" + std::to_string(100 + i))) << i;
    EXPECT_EQ(rows[59][2], CValue::FromDate(Days(2026, 12, 2, 0, 43, 50)));
    // Thousands blanks and the decimal comma make a number; a date alone is a day; a code with a
    // leading zero, a duration, blanks that are not thousands and words stay text.
    EXPECT_EQ(rows[60], (std::vector<CValue>{text("Итого"), CValue::FromNumber(1234567.8),
                                             CValue::FromDate(Days(2026, 12, 2)), text("007")}));
    EXPECT_EQ(rows[61], (std::vector<CValue>{text("Время в пути"), text("09:52"), text("1 23,4"), text("2 заправки")}));
    // A place the page wraps over lines keeps the lines it prints in, as the caption its own.
    ASSERT_EQ(rows[62].size(), 4u);
    EXPECT_NE(rows[62][0].Str.find('\n'), std::string::npos) << rows[62][0].Str;
    EXPECT_EQ(QString::fromStdString(rows[62][0].Str).replace('\n', ' ').toStdString(), longPlace);
    EXPECT_EQ((std::vector<CValue>{rows[62][1], rows[62][2], rows[62][3]}),
              (std::vector<CValue>{CValue::FromNumber(0), {}, {}}));
}

// A report window's Save button offers the same filters: a day's journal as a workbook, its
// moments ("01.12.26 10:00:00") as moments.
TEST_F(CommandsAsGiven, ReportWindowSavesItsJournalAsAWorkbook) {
    ::Test::Exec(" delete from ActionJournal ");
    ::Test::Exec(" delete from Users where IDs > 0 ");
    ::Test::Exec(" insert into Users( IDs, Login, FirstName, SecondName, LastName ) values( 1, 'ivanov', 'Иван', "
                 "'Иванович', 'Иванов' ) ");
    ::Test::Exec(" insert into ActionJournal( IDs, UserId, ActionTime, ActionType, Descript ) values( 10, 1, "
                 "'2026-12-01 08:02:10', 1, 'Вход в систему' ) ");
    ::Test::Exec(" insert into ActionJournal( IDs, UserId, ActionTime, ActionType, Descript ) values( 11, 1, "
                 "'2026-12-01 10:00:00', 1, 'Удалены данные машины Газель за 30.11.2026' ) ");
    QWidget panel;
    auto* form = new TfrmActionJournalReport(&panel);
    form->SetPeriod(Days(2026, 12, 1), Days(2026, 12, 1, 23, 59, 59));
    form->ShowReport();
    ::Test::CTempFolder folder;
    SaveAsWorkbook(form->btnSave, folder, "journal");
    EXPECT_TRUE(m_Prompt.Messages.empty());
    const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(folder.File("journal.xlsx"));
    ASSERT_EQ(book.SheetNames().size(), 1u);
    const Xlsx::CSheet& sheet = *book.Sheet(book.SheetNames()[0]);
    // The row of each entry: its moment and its description in it.
    auto rowWith = [&sheet](const Xlsx::CValue& value) {
        for (const auto& [position, cell] : sheet.Cells())
            if (cell == value) return position.first;
        return 0;
    };
    const int login = rowWith(Xlsx::CValue::FromText("Вход в систему"));
    const int deleted = rowWith(Xlsx::CValue::FromText("Удалены данные машины Газель за 30.11.2026"));
    ASSERT_GT(login, 0);
    EXPECT_GT(deleted, login);
    EXPECT_EQ(rowWith(Xlsx::CValue::FromDate(Days(2026, 12, 1, 8, 2, 10))), login);
    EXPECT_EQ(rowWith(Xlsx::CValue::FromDate(Days(2026, 12, 1, 10, 0, 0))), deleted);
}

// Ctrl+F asks for the text and shows the first match; the Find button again (the text offered,
// Enter) and F3 go on to each next match, on the pages after, and round to the first.
TEST_F(CommandsAsGiven, FindInThePrintListPreviewReachesEachMatch) {
    Report::CPrintListParams params = FillUpList(150, {7, 70, 140});
    std::vector<std::pair<int, QString>> found;  // page and text of each match shown
    std::vector<bool> highlighted;
    RunPreview(params, [&](QDialog& window, TfrPreview& preview) {
        ASSERT_GE(preview.Report()->PreparedPages().size(), 3u);
        auto record = [&] {
            const int page = preview.FoundPage();
            found.emplace_back(page, page < 0 ? QString()
                                              : preview.Report()->PreparedPages()[page].Objects[preview.FoundObject()]
                                                    .Lines.join(' '));
            highlighted.push_back(ShowsHighlight(*preview.viewport()));
        };
        auto answer = [](const QString& typed) {
            WhenModal<TfrFindDlg>([typed](TfrFindDlg& dialog) {
                if (!typed.isNull()) {
                    Retype(dialog.edText, typed);
                    // The letter case counts: the caption's "сливы" is no match.
                    QTest::keyClick(dialog.cbCase, Qt::Key_Space);
                    SaveScreenshot(dialog, "TfrFindDlg");
                }
                QTest::keyClick(dialog.edText, Qt::Key_Return);
            });
        };
        EXPECT_FALSE(ShowsHighlight(*preview.viewport()));
        answer("Слив");
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        record();
        ASSERT_GE(preview.FoundPage(), 0);  // else F3 would ask for a text
        answer(QString());
        Click(ToolButton(window, "Найти"));
        record();
        SaveScreenshot(window, "frPreviewForm-Find");
        // The window manager gives the window back its focus when the dialog closes; offscreen
        // there is none.
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, Qt::Key_F3);
        record();
        QTest::keyClick(&window, Qt::Key_F3);
        record();
        // A text the pages do not hold: said so, and the match shown stays.
        ASSERT_TRUE(m_Prompt.Messages.empty());
        answer("Пролив");
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        record();
    });
    ASSERT_EQ(found.size(), 5u);
    ASSERT_EQ(m_Prompt.Messages.size(), 1u);
    EXPECT_EQ(m_Prompt.Messages[0].Text, "Текст \"Пролив\" не найден");
    EXPECT_EQ(found[4], found[3]);
    EXPECT_EQ(found[0], std::make_pair(0, QString("Слив")));
    EXPECT_EQ(found[1].second, "Слив");
    EXPECT_EQ(found[2].second, "Слив");
    EXPECT_GT(found[1].first, found[0].first);
    EXPECT_GT(found[2].first, found[1].first);
    EXPECT_EQ(found[3], found[0]);  // round to the first
    EXPECT_EQ(highlighted, std::vector<bool>(5, true));
}

// The page setup's paper, orientation and margins go to the page and the list is prepared
// again on it: its columns share the new printable width.
TEST_F(CommandsAsGiven, PageSetupOfThePrintListPreviewPreparesOnTheNewPaper) {
    Report::CPrintListParams params = FillUpList(150, {7, 70, 140});
    struct CSheet {
        size_t Pages;
        double Width, Height;
        double LastCellRight;  // right edge of the rightmost cell of the first data row
    };
    auto sheetOf = [](const TfrReport& report) {
        const TfrPreparedPage& first = report.PreparedPages().front();
        double right = 0;
        for (const TfrPreparedObject& o : first.Objects)
            if (o.Name == "mmData4") right = std::max(right, o.Rect.right());
        return CSheet{report.PreparedPages().size(), first.Width, first.Height, right};
    };
    CSheet before{}, after{};
    RunPreview(params, [&](QDialog& window, TfrPreview& preview) {
        before = sheetOf(*preview.Report());
        WhenModal<TfrPageSetupDlg>([](TfrPageSetupDlg& dialog) {
            ChooseItem(dialog.cbPaper, "A5 (148 x 210 мм)");
            Click(dialog.rbLandscape);
            Retype(dialog.seLeft, "20");
            Retype(dialog.seRight, "15");
            SaveScreenshot(dialog, "TfrPageSetupDlg");
            QTest::keyClick(dialog.seRight, Qt::Key_Return);
        });
        Click(ToolButton(window, "Параметры страницы"));
        after = sheetOf(*preview.Report());
        SaveScreenshot(window, "frPreviewForm-PageSetup");
        EXPECT_FALSE(::Test::SaveReportPdf(*preview.Report(), "RosterPrintReport-A5").empty());
    });
    EXPECT_NEAR(before.Width, 210 * kfrUnitsPerMM, 0.01);
    EXPECT_NEAR(before.Height, 297 * kfrUnitsPerMM, 0.01);
    EXPECT_NEAR(after.Width, 210 * kfrUnitsPerMM, 0.01);  // A5 turned: 210 x 148 mm
    EXPECT_NEAR(after.Height, 148 * kfrUnitsPerMM, 0.01);
    EXPECT_GT(after.Pages, 2 * before.Pages - 1);  // half the height: about twice the pages
    // The columns fill the width between the new margins (to the unit, as they are cut).
    EXPECT_NEAR(before.LastCellRight, (210 - 10) * kfrUnitsPerMM, 1.5);
    EXPECT_NEAR(after.LastCellRight, (210 - 15) * kfrUnitsPerMM, 1.5);
}

}  // namespace
