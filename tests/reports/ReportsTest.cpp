/*
 * Checks the printed list (509), the user action journal (505) and charts drawn on report pages,
 * reading the prepared pages and the exported PDF. Some tests build a form directly: the list
 * takes SetData, LayoutColumns and PrepareReport in that order, the journal SetPeriod and then
 * ShowReport, and PageLines turns the pages into texts to search. Others go through
 * CReportMgr::Execute, which loads the report's module; there OnNextModal has to be queued before
 * the call, because the dialog is answered while Execute is still running. The tests share the
 * database tables, the logged-in operator, the default locale and the loaded modules, so fixtures
 * reseed the tables and log in anew, and a test that changes the locale sets it again.
 */
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Version/FileVersion.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/reportengine/TextLayout.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/actionjournal/f_ActionJournalReport.h"
#include "reports/rosterprint/f_RosterPrintReport.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "tests/reportengine/PdfText.h"
#include "tests/support/ActiveModal.h"
#include "tests/support/PrintFit.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ReportHostFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

// All texts of the prepared pages in page order: each line of a memo, then a memo of several
// lines once more as a whole (its lines joined by blanks, as a wrapped cell reads).
std::vector<std::string> PageLines(const TfrReport& report) {
    std::vector<std::string> lines;
    for (const TfrPreparedPage& page : report.PreparedPages())
        for (const TfrPreparedObject& o : page.Objects) {
            for (const QString& line : o.Lines) lines.push_back(line.toStdString());
            // Lets a test look for a cell's full text wherever it wrapped: "Вход в" and "систему"
            // are also found as "Вход в систему". A memo of one line is entered once, an empty
            // memo not at all.
            if (o.Lines.size() > 1) lines.push_back(o.Lines.join(' ').toStdString());
        }
    return lines;
}

// Matches a whole entry, not a part of one. Lines with a changing tail, such as the footer, are
// searched by prefix or substring instead.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Asks the loader whether the module is in the process, without loading it: with RTLD_NOLOAD
// dlopen gives a handle only for a library already there.
bool ModuleLoaded(const std::string& name) {
    const std::string path = std::string(TORVEL_REPORTS_DIR) + "/" + name + ".rpl";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Unless it is given back, the
    // check itself would keep the module loaded and later checks for unloading would fail.
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// Runs `action` on the modal window that opens next, once the event loop gets there.
void OnNextModal(std::function<void(QWidget&)> action) {
    // The function has to queue itself again, so it holds a shared pointer to itself; that also
    // keeps it alive after OnNextModal has returned. What `action` captures by reference must live
    // until the modal has opened.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [action, attempt] {
        if (QWidget* modal = ::Test::ActiveModal()) {
            // The timer runs its own copy of the function, so clearing the stored one below frees
            // the cycle without destroying the code being run.
            action(*modal);
            *attempt = nullptr;  // break the cycle
        } else {
            // No modal yet: look again in 10 ms. This goes on until one opens, so queue it only
            // where a modal is expected.
            QTimer::singleShot(10, *attempt);
        }
    };
    // Zero delay still means a later turn of the event loop, which is the one the modal dialog
    // runs; the caller can go on to open it.
    QTimer::singleShot(0, *attempt);
}

// Takes up to six columns, the length of the arrays below. The rows stay the same whatever the
// count, so with three columns there is one row that fits, one too short and one too long.
Report::CPrintListParams SampleList(int columns) {
    Report::CPrintListParams p;
    p.m_Caption = "Статистика работы для Газель\nза 01.12.2026 - 02.12.2026";
    const char* captions[] = {"Показатель", "Значение", "Ед.", "Четыре", "Пять", "Шесть"};
    const double widths[] = {40, 35, 25, 10, 10, 10};
    for (int i = 0; i < columns; ++i) {
        p.m_Columns.push_back(captions[i]);
        p.m_Widths.push_back(widths[i]);
    }
    // The key counts columns from 0 while the form's slots count from 1: entry 1 is the second
    // column, printed by mmData2.
    p.m_Aligns[1] = Report::alRight;
    p.m_Rows.push_back({"Пробег", "123.4", "км"});
    p.m_Rows.push_back({"Заправлено"});  // short row: empty cells
    p.m_Rows.push_back({"Слито", "0", "л", "x4", "x5", "x6"});
    return p;
}

// Null when there is no such object or it is not a memo.
TfrMemoView* Memo(TfrReport& report, const char* name) {
    return dynamic_cast<TfrMemoView*>(report.FindObject(name));
}

using ::Test::Exec;

// Gives the tests an installed set of report modules and a logged-in operator. The host fixture's
// SetUp comes first, as the other two steps build on it.
class Reports : public ::Test::CReportHostFixture {
protected:
    void SetUp() override {
        CReportHostFixture::SetUp();
        InstallReports(TORVEL_REPORTS_DIR);
        // Bit 32 is the right the journal asks for; without it the report is refused, as the
        // no_right_32 case shows.
        LogInOperator(32 | 128);
    }
    void TearDown() override {
        // Open containers hold their modules, so they are closed here and the event loop then gets
        // its turn before the next test starts.
        CloseContainers();
        Settle();
    }
};

TEST_F(Reports, PlugDeployInstalledTheModulesWithTheirResources) {
    Report::CReportMgr manager;
    const Report::CReport journal = manager.ById(505);
    EXPECT_EQ(journal.Name(), "Действия пользователей");
    EXPECT_EQ(journal.Hint(), "Показать лог действий пользователей");
    EXPECT_EQ(journal.Kind(), 257);
    EXPECT_FALSE(journal.IsInvisible());
    const Report::CReport list = manager.ById(509);
    EXPECT_EQ(list.Name(), "Печать списка");
    EXPECT_EQ(list.Kind(), 2);
    EXPECT_TRUE(list.IsInvisible());
}

// One layout case: widths in percent of the printable width, and what the slots should get.
// Expected needs at least Visible entries, since the test indexes it by slot.
struct CLayoutRow {
    const char* Name;
    std::vector<double> Widths;
    int Visible;
    std::vector<std::pair<double, double>> Expected;  // left, width of the visible slots
};

// Widths are percentages of 684 units, cut to whole units. Left edges come from the running sum
// and not from the cut widths: for 20, 30, 50 the third column starts at 50 % = 342, though 136 +
// 205 is 341. Sums other than 100 are not scaled: 10 and 10 stay 68 wide each, and 60 and 60 give
// 410 each, running past the page. A sixth column has no slot and is dropped.
TEST_F(Reports, PrintListLaysTheColumnsOverTheFiveSlots) {
    // Printable width of A4 with 10 mm margins: 756 - 72 = 684 units.
    const std::vector<CLayoutRow> rows = {
        {"three", {20, 30, 50}, 3, {{0, 136}, {136, 205}, {342, 342}}},
        {"less_than_100", {10, 10}, 2, {{0, 68}, {68, 68}}},
        {"more_than_100", {60, 60}, 2, {{0, 410}, {410, 410}}},
        {"six_columns", {10, 10, 10, 10, 10, 10}, 5, {{0, 68}, {68, 68}, {136, 68}, {205, 68}, {273, 68}}},
    };
    for (const CLayoutRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // A new form for each case, so hidden slots and positions from the case before cannot show
        // through.
        TfrmRosterPrintReport form(nullptr);
        Report::CPrintListParams params = SampleList(static_cast<int>(row.Widths.size()));
        params.m_Widths = row.Widths;
        form.SetData(&params);
        form.LayoutColumns();
        for (int n = 1; n <= 5; ++n) {
            TfrMemoView* caption = Memo(form.frReport, ("mmCol" + std::to_string(n)).c_str());
            TfrMemoView* cell = Memo(form.frReport, ("mmData" + std::to_string(n)).c_str());
            ASSERT_TRUE(caption && cell);
            EXPECT_EQ(caption->Visible, n <= row.Visible) << n;
            EXPECT_EQ(cell->Visible, n <= row.Visible) << n;
            // Hidden slots have no entry in Expected, so reading on would run past its end; their
            // position is of no interest.
            if (n > row.Visible) continue;
            EXPECT_DOUBLE_EQ(cell->x, row.Expected[n - 1].first) << n;
            EXPECT_DOUBLE_EQ(cell->dx, row.Expected[n - 1].second) << n;
            EXPECT_EQ(caption->x, cell->x);
            // The cell holds an expression, filled from the current row when the pages are
            // prepared.
            EXPECT_EQ(cell->Memo, "[data" + std::to_string(n) + "]");
        }
        // Column 1 has an alignment entry, the others keep the template's.
        EXPECT_EQ(Memo(form.frReport, "mmData2")->Alignment, Report::alRight);
        EXPECT_EQ(Memo(form.frReport, "mmData1")->Alignment, Report::alLeft);
    }
}

TEST_F(Reports, PrintListPrintsRowsShortRowsAndAnEmptyList) {
    TfrmRosterPrintReport form(nullptr);
    Report::CPrintListParams params = SampleList(3);
    form.SetData(&params);
    form.LayoutColumns();
    form.frReport.PrepareReport();
    auto lines = PageLines(form.frReport);
    for (const char* text : {"Статистика работы для Газель", "за 01.12.2026 - 02.12.2026", "Показатель", "Ед.",
                             "Пробег", "123.4", "Заправлено", "Слито", "Страница 1/1"})
        EXPECT_TRUE(Contains(lines, text)) << text;
    EXPECT_FALSE(Contains(lines, "x4"));  // cells past the columns are not printed
    // Ends in a blank because more text follows it on the printed line; only this beginning is
    // compared.
    const std::string footer =
        "Отчёт подготовлен системой Торвел версии " + Version::CFileVersion().FileVersion() + " ";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(footer, 0) == 0; }));
    // The short row: three cells in its band, the two missing ones empty.
    const auto& objects = form.frReport.PreparedPages()[0].Objects;
    // value(0) gives an empty string for a memo without lines, so empty cells need no check of
    // their own.
    auto row = std::find_if(objects.begin(), objects.end(),
                            [](const TfrPreparedObject& o) { return o.Lines.value(0) == "Заправлено"; });
    ASSERT_NE(row, objects.end());
    // Cells of one row share their top edge, which is how they are told from the other objects on
    // the page.
    int cellsOnRow = 0, emptyOnRow = 0;
    for (const auto& o : objects)
        if (std::abs(o.Rect.top() - row->Rect.top()) < 0.01) {
            ++cellsOnRow;
            emptyOnRow += o.Lines.isEmpty();
        }
    // Three and not five: the hidden slots 4 and 5 leave no object on the page, while a visible
    // slot without data leaves an empty one.
    EXPECT_EQ(cellsOnRow, 3);
    EXPECT_EQ(emptyOnRow, 2);
    // The footer: the caption's two lines and the program's line, all within the footer's
    // height, and the footer within the page's margins.
    auto footerMemo = std::find_if(objects.begin(), objects.end(), [](const TfrPreparedObject& o) {
        return o.Lines.size() == 3 && o.Lines.value(2).startsWith("Отчёт подготовлен");
    });
    ASSERT_NE(footerMemo, objects.end());
    EXPECT_EQ(footerMemo->Lines.value(0).toStdString(), "Статистика работы для Газель");
    // Three line heights plus the gap above and below the text. A lower memo would cut the last
    // line.
    const double threeLines =
        3 * frEngine::LineHeight(footerMemo->FontName, footerMemo->FontSize, 0) + 2 * frEngine::kGapY;
    EXPECT_GE(footerMemo->Rect.height(), threeLines);
    const TfrPage* page = form.frReport.Page(0);
    // The small allowance takes up floating-point rounding where the footer ends exactly on the
    // margin.
    EXPECT_LE(footerMemo->Rect.bottom(), page->HeightUnits() - page->BottomMargin + 1e-9);

    TfrmRosterPrintReport empty(nullptr);
    Report::CPrintListParams none = SampleList(2);
    // Caption and columns stay, so what is left to print is the heading and the footer, on a
    // single page.
    none.m_Rows.clear();
    empty.SetData(&none);
    empty.LayoutColumns();
    empty.frReport.PrepareReport();
    lines = PageLines(empty.frReport);
    EXPECT_TRUE(Contains(lines, "Показатель"));
    EXPECT_TRUE(Contains(lines, "Страница 1/1"));
    EXPECT_EQ(empty.frReport.PreparedPages().size(), 1u);
}

TEST_F(Reports, PrintListModuleRunsSynchronouslyThroughTheHost) {
    Report::CPrintListParams params = SampleList(3);
    // With the three sample rows this makes 43; "Строка 40" is the last, so finding it shows the
    // list was printed to its end.
    for (int i = 0; i < 40; ++i)
        params.m_Rows.push_back({"Строка " + std::to_string(i + 1), std::to_string(i * 1.5), "л"});
    std::vector<std::string> lines;
    // Queued before Execute, which does not return until the preview is closed.
    OnNextModal([&](QWidget& preview) {
        preview.resize(900, 700);
        SaveScreenshot(preview, "TfrmRosterPrintReport");
        // The texts are copied while the preview is open, as the report is gone with its module
        // once Execute returns.
        if (auto* p = preview.findChild<TfrPreview*>()) lines = PageLines(*p->Report());
        preview.close();
    });
    Report::CReportMgr manager;
    manager.Execute(509, true, &params);
    // A synchronous run has already let go of its module on return, so no Settle is needed, unlike
    // for a report in a container.
    EXPECT_FALSE(ModuleLoaded("Печать списка"));
    // Still empty if no modal came up or it held no preview; the checks below would then mean
    // nothing.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Contains(lines, "Строка 40"));
    // AppVersion is the host program's, whichever module prints it (the module carries a
    // version of its own, the test program none).
    EXPECT_NE(Version::CFileVersion(std::string(TORVEL_REPORTS_DIR) + "/Печать списка.rpl").ModuleVersion(),
              Version::CFileVersion().FileVersion());
    const std::string footer =
        "Отчёт подготовлен системой Торвел версии " + Version::CFileVersion().FileVersion() + " ";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(footer, 0) == 0; }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find("Оператор: Иванов Иван Иванович") != std::string::npos;
    }));
}

// Fills the journal with entries on and around the borders of one day, and with users whose names
// are complete, empty, NULL or missing altogether.
class ActionJournalReport : public Reports {
protected:
    void SetUp() override {
        Reports::SetUp();
        Exec(" delete from ActionJournal ");
        Exec(" delete from Users where IDs > 0 ");
        Exec(
            " insert into Users( IDs, Login, FirstName, SecondName, LastName ) values( 1, 'ivanov', 'Иван', "
            "'Иванович', 'Иванов' ) ");
        // Empty name parts: the report should show the login alone, without brackets.
        Exec(" insert into Users( IDs, Login, FirstName, SecondName, LastName ) values( 2, 'petrov', '', '', '' ) ");
        Exec(
            " insert into Users( IDs, Login, FirstName, SecondName, LastName ) values( 3, 'sidorov', null, '', "
            "'Сидоров' ) ");
        // Each entry gives id, user, time and description; the action type is added when it is
        // inserted.
        const char* entries[] = {
            "10, 1, '2026-12-01 00:00:00', 'Вход в систему'",   // at the start: listed
            "11, 2, '2026-12-01 10:00:00', 'Изменена машина'",  // same time as 12: by id
            "12, 1, '2026-12-01 10:00:00', 'Удалены данные'",
            "13, 3, '2026-12-01 11:00:00', 'Без имени'",
            "14, 99, '2026-12-01 12:00:00', 'Неизвестный'",  // no such user: left out
            "15, 1, '2026-12-01 23:59:59', 'Выход'",         // at the end: listed
            "16, 1, '2026-12-02 00:00:00', 'Завтра'",        // after the end
            "9, 1, '2026-11-30 23:59:59', 'Вчера'",
        };
        // The type 1 is put in before the last comma: "10, 1, '…', 'Выход'" becomes "10, 1, '…',
        // 1, 'Выход'". A description must therefore hold no comma.
        for (const char* e : entries)
            Exec(std::string(" insert into ActionJournal( IDs, UserId, ActionTime, ActionType, Descript ) values( ") +
                 std::string(e).insert(std::string(e).rfind(','), ", 1") + " ) ");
        // Both ends belong to the period: the entries at 00:00:00 and at 23:59:59 are expected in
        // the report.
        m_From = Helper::EncodeDate(2026, 12, 1);
        m_To = Helper::EncodeDate(2026, 12, 1) + Helper::EncodeTime(23, 59, 59, 0);
    }
    double m_From = 0, m_To = 0;
};

TEST_F(ActionJournalReport, ListsTheJournalOfThePeriodWithUserNames) {
    QWidget panel;
    // The panel is the form's parent and deletes it, here and in the other tests that make the
    // form this way.
    auto* form = new TfrmActionJournalReport(&panel);
    form->SetPeriod(m_From, m_To);
    form->ShowReport();
    const auto lines = PageLines(form->frReport);
    // Collects the known descriptions in the order printed, so a single comparison covers both
    // which entries are listed and how they are sorted. A wrapped description counts once, through
    // its joined text.
    std::vector<std::string> actions;
    for (const auto& l : lines)
        for (const char* a : {"Вход в систему", "Изменена машина", "Удалены данные", "Без имени", "Неизвестный",
                              "Выход", "Завтра", "Вчера"})
            if (l == a) actions.push_back(l);
    // Entries 9 and 16 lie outside the day and 14 has no user. 11 comes before 12 at the same time
    // by its id, and 13 stays although its user has no printable name.
    EXPECT_EQ(actions,
              (std::vector<std::string>{"Вход в систему", "Изменена машина", "Удалены данные", "Без имени", "Выход"}));
    EXPECT_TRUE(Contains(lines, "Иванов Иван Иванович (ivanov)"));
    EXPECT_TRUE(Contains(lines, "petrov"));
    EXPECT_FALSE(Contains(lines, "Сидоров"));  // a NULL name gives no user text
    EXPECT_TRUE(Contains(lines, "01.12.26 10:00:00"));
    EXPECT_TRUE(Contains(lines, "Отчёт по действиям пользователей с 01.12.2026 00:00:00 по 01.12.2026 23:59:59"));
    EXPECT_EQ(form->frPreview1->Caption(), "");  // cleared when the build ended
}

TEST_F(ActionJournalReport, RunsInAContainerFromThePeriodDialog) {
    bool asked = false;
    OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmPeriodDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        asked = true;
        EXPECT_EQ(dialog->windowTitle(), "Выберите период отчёта");
        // Puts the seeded day in place of whatever period the dialog offers, so the result does
        // not depend on today's date.
        dialog->SetPeriod(m_From, m_To);
        dialog->accept();
    });
    Report::CReportMgr manager;
    // Not synchronous: the period dialog is answered inside the call, but the container is still
    // open when it returns.
    manager.Execute(505, false, nullptr);
    ASSERT_TRUE(asked);
    auto containers = Containers();
    ASSERT_EQ(containers.size(), 1u);
    // The form is created inside the module, so it is looked up by the base class the host knows.
    auto* form = containers[0]->Panel1->findChild<TfrmMDIReport*>();
    ASSERT_NE(form, nullptr);
    // Out of the maximised state first, so that the size set next takes effect.
    containers[0]->showNormal();
    containers[0]->resize(1000, 700);
    Settle();
    SaveScreenshot(*containers[0], "TfrmReportContainer");
    SaveScreenshot(*form, "TfrmActionJournalReport");
    EXPECT_EQ(containers[0]->windowTitle(), "Действия пользователей");
    EXPECT_TRUE(ModuleLoaded("Действия пользователей"));
    const std::string pdf = m_Ini->File("journal.pdf");
    ASSERT_TRUE(form->GetReport()->Export(pdf, TfrExportFormat::Pdf));
    const std::string text = ::Test::PdfText(pdf);
    // The name is looked for in two halves, since the user cell may wrap between them in the PDF's
    // text.
    EXPECT_NE(text.find("Иванов Иван"), std::string::npos) << text;
    EXPECT_NE(text.find("Иванович (ivanov)"), std::string::npos) << text;
    EXPECT_NE(text.find("Страница 1/1"), std::string::npos);
    containers[0]->close();
    Settle();
    // The module is held for as long as its container is open. The form's code goes with it, so
    // `form` must not be used from here on.
    EXPECT_FALSE(ModuleLoaded("Действия пользователей"));
}

// Two ways for a report to end before it shows anything: the user closes the period dialog, which
// passes without a message, or lacks bit 32 (1 | 2 | 128 does not include it), which gives one
// message and no dialog. Either way no container and no loaded module may remain.
TEST_F(ActionJournalReport, CancelledDialogOrMissingRightClosesTheContainer) {
    struct CRow {
        const char* Name;
        unsigned long Access;
        bool Dialog;
        size_t Messages;
    };
    for (const CRow& row : {CRow{"cancelled", 32 | 128, true, 0}, CRow{"no_right_32", 1 | 2 | 128, false, 1}}) {
        SCOPED_TRACE(row.Name);
        LogInOperator(row.Access);
        ::Test::CScriptedPrompt prompt;
        bool asked = false;
        // Queued only where a dialog will open. Otherwise the polling would outlive this pass and
        // the `asked` it refers to.
        if (row.Dialog)
            OnNextModal([&](QWidget& modal) {
                asked = true;
                modal.close();
            });
        Report::CReportMgr manager;
        manager.Execute(505, false, nullptr);
        EXPECT_EQ(asked, row.Dialog);
        // Must stop the test on a mismatch, as the next line reads the first message.
        ASSERT_EQ(prompt.Messages.size(), row.Messages);
        if (row.Messages) { EXPECT_NE(prompt.Messages[0].Text.find("Недостаточно прав"), std::string::npos); }
        Settle();
        EXPECT_TRUE(Containers().empty());
        EXPECT_EQ(manager.LoadedCount(), 0u);
    }
}

}  // namespace

#include "domain/charts/widgets/ChartKit.h"
#include "reports/framework/charts/ChartPicture.h"
#include "tests/support/WidgetApp.h"

#include <QtCharts/QChart>

namespace {

// Puts a chart on the page in both ways, bound to the view or rendered into it beforehand, and
// expects a picture from each, even though the chart has no series.
TEST(ReportCharts, ChartKitDrawsIntoTheReportAsVectors) {
    ::Test::WidgetApp();
    ::Test::CTempFolder folder;
    TfrReport report;
    report.DoublePass = false;
    TfrBand* band = report.AddPage()->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 300);
    TfrChartView* bound = band->AddChart("chBound", 0, 0, 600, 140);
    // Starts 10 units below the first view and ends at 150 + 140 = 290, within the band's 300.
    TfrChartView* recorded = band->AddChart("chRecorded", 0, 150, 600, 140);
    Drawer::CChart chart;
    // The view is given the chart's address, so the chart has to live until the report is
    // prepared.
    Report::BindChart(bound, &chart);
    Report::RenderChart(recorded, chart);
    report.PrepareReport();
    const auto& objects = report.PreparedPages().at(0).Objects;
    ASSERT_EQ(objects.size(), 2u);
    for (const auto& o : objects) {
        EXPECT_EQ(o.type, TfrPreparedObject::Type::Picture);
        EXPECT_GT(o.Picture.size(), 0u);
    }
    ASSERT_TRUE(report.Export(folder.File("chart.pdf"), TfrExportFormat::Pdf));
}

// A tank holding under two litres on paper, printed on a Russian desktop: the level axis steps
// below a litre and reads them with the decimal comma.
TEST(ReportCharts, ASmallRangePrintsWithTheUsersSeparator) {
    ::Test::WidgetApp();
    ::Test::CTempFolder folder;
    // The default locale is shared by the whole program and is put back below, or later tests
    // would format numbers the Russian way.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TfrReport report;
    report.DoublePass = false;
    TfrChartView* view =
        report.AddPage()->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 300)->AddChart("chLevel", 0, 0, 600, 280);
    Drawer::CChart chart(Drawer::CChart::EXAxis::Value);
    chart.Chart()->setTitle("График уровня топлива");
    std::vector<Drawer::SChartPoint> points;
    // 49 points over 0 to 24 hours, falling with a small zigzag: the first is 1.75, the highest
    // 1.82 at i = 1, the last 0.31, so the curve stays within the 0 to 2 range set below.
    for (int i = 0; i <= 48; ++i) points.push_back({i * 0.5, 1.8 - 0.03 * i + (i % 2 ? 0.05 : -0.05), i + 1, 0});
    chart.AddSeries("lsLevel1", 0x0000FF).Replace(points);
    Report::SetUpPaperChart(chart, "Моточасы", "Уровень топлива, л");
    chart.SetBottomRange(0, 24);
    chart.SetLeftRange(0, 2);
    Report::BindChart(view, &chart);
    report.PrepareReport();
    // Restored before the export, so the commas found in the PDF must have been fixed when the
    // pages were prepared.
    QLocale::setDefault(before);
    const std::string pdf = folder.File("level.pdf");
    ASSERT_TRUE(report.Export(pdf, TfrExportFormat::Pdf));
    const std::string text = ::Test::PdfText(pdf);
    for (const char* label : {"0,5", "1,0", "1,5"})
        EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
    // A label with a point would mean the axis ignored the locale.
    for (const char* label : {"0.5", "1.0", "1.5"})
        EXPECT_EQ(text.find(label), std::string::npos) << label << "\n" << text;
}

}  // namespace

#include <QToolButton>

namespace {

TEST_F(ActionJournalReport, ToolbarAndPreviewSaveAndOpenThePreparedReport) {
    QWidget panel;
    auto* form = new TfrmActionJournalReport(&panel);
    EXPECT_FALSE(form->tbEditReport->isEnabled());
    // The form is not shown here, so isVisible would be false for any button; isVisibleTo tells
    // whether this one would appear along with the form.
    EXPECT_FALSE(form->btnClose->isVisibleTo(form));
    EXPECT_EQ(form->btnSave->toolTip(), "Сохранить");
    form->SetPeriod(m_From, m_To);
    form->ShowReport();
    const auto before = PageLines(form->frReport);
    const std::string saved = m_Ini->File("journal.frp");
    ASSERT_TRUE(form->frPreview1->SaveToFile(saved));
    // Written to be offered to LoadFromFile below: this format can be saved but not opened again.
    ASSERT_TRUE(form->frPreview1->SaveToFile(m_Ini->File("journal.rtf")));
    // Another period, then the saved report opened again: the old pages are back.
    form->SetPeriod(m_From + 10, m_To + 10);
    form->ShowReport();
    // Makes sure the pages really changed; otherwise finding the old ones after loading would
    // prove nothing.
    EXPECT_NE(PageLines(form->frReport), before);
    ASSERT_TRUE(form->frPreview1->LoadFromFile(saved));
    EXPECT_EQ(PageLines(form->frReport), before);
    EXPECT_FALSE(form->frPreview1->LoadFromFile(m_Ini->File("journal.rtf")));
    // A failed load leaves the pages as they were.
    EXPECT_EQ(PageLines(form->frReport), before);
}

}  // namespace

namespace {

// Every text at its memo's own size and within its frame, the footer in 8-point memos.
void ExpectPrintedAsLaidOut(const TfrReport& report, const std::string& module) {
    // Each misfit is reported as a failure of its own without stopping, so one run shows the whole
    // list.
    for (const std::string& misfit : ::Test::PrintMisfits(report)) ADD_FAILURE() << module << ": " << misfit;
    const ::Test::CPrintSizes sizes = ::Test::PrintSizes(report);
    EXPECT_EQ(sizes.Footer, 8) << module;
    // Printed on success as well, so the sizes of the modules can be compared in the test log.
    std::printf("print sizes %s: smallest %.2f pt, footer %.2f pt\n", module.c_str(), sizes.Smallest, sizes.Footer);
}

// The printouts of the two modules for the check over every report's pages: the statistics
// list as the statistics view hands it on a Russian desktop, and a working day's journal.
TEST_F(Reports, PrintListPrintout) {
    // The cells below are ready-made strings with their commas, so the locale can affect only what
    // the report formats itself.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TfrmRosterPrintReport form(nullptr);
    Report::CPrintListParams params;
    params.m_Caption = "Статистика работы для Самосвал (К777КК)\nза 01.12.2026 - 02.12.2026";
    params.m_Columns = {"Показатель", "Значение", "Ед."};
    params.m_Widths = {50, 30, 20};
    params.m_Aligns[1] = Report::alRight;
    params.m_Rows = {{"Пробег", "240,3", "км"},          {"Заправлено", "214,6", "л"},
                     {"Слито", "104,8", "л"},            {"Расход", "121,2", "л"},
                     {"Время работы двигателя", "09:52", "чч:мм"}, {"Остановок", "12", ""}};
    form.SetData(&params);
    form.LayoutColumns();
    form.frReport.PrepareReport();
    // Back to the tests' usual locale once the pages are prepared; saving and measuring work on
    // finished pages.
    QLocale::setDefault(::Test::OperatorLocale());
    EXPECT_FALSE(::Test::SaveReportPdf(form.frReport, "RosterPrintReport").empty());
    ExpectPrintedAsLaidOut(form.frReport, "RosterPrintReport");
}

TEST_F(ActionJournalReport, JournalPrintout) {
    QWidget panel;
    auto* form = new TfrmActionJournalReport(&panel);
    form->SetPeriod(m_From, m_To);
    form->ShowReport();
    EXPECT_FALSE(::Test::SaveReportPdf(form->frReport, "ActionJournal").empty());
    // The journal has a cell that can wrap, the user's full name with login, so this also checks
    // that wrapped text stays within its frame.
    ExpectPrintedAsLaidOut(form->frReport, "ActionJournal");
}

}  // namespace
