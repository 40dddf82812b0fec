// Travel sheets: rows of the car given, add, change and remove through the dialog, and the
// selection after each.
#include "domain/travelsheets/TravelSheet.h"
#include "station/refdialogs/sites/ReportRunner.h"
#include "station/refdialogs/sites/f_TravelSheetDlg.h"
#include "station/views/f_TravelSheets.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TextFit.h"
#include "tests/views/ViewsFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using ViewsTest::kDay;

// Drives the travel sheets view through its own actions, with the modal dialog replaced by a
// function that the view calls through the static ExecDialog hook. Answer installs such a
// function, so it has to run before the add or change action it is meant for, and it stays in
// force until the next one replaces it. Results are read back from the list, where column 0 holds
// the period and column 1 the name, and in places from the TravelSheets table too.
class TravelSheetsTest : public ViewsTest::CViewsFixture {
protected:
    // The table is emptied before each test, so the row counts below include only sheets the test
    // itself added.
    void SetUp() override {
        ViewsTest::CViewsFixture::SetUp();
        ::Test::Exec("delete from TravelSheets");
    }
    // The hook is static and outlives the test, so the real modal dialog is put back here;
    // otherwise the next test would inherit the last canned answer.
    void TearDown() override {
        TfrmTravelSheets::ExecDialog() = [](TfrmTravelSheetDlg& d) { return d.exec() == QDialog::Accepted; };
        ViewsTest::CViewsFixture::TearDown();
    }
    // The dialog answers OK with a sheet of that name and period on route 1.
    static void Answer(const std::string& name, double from, double to, bool ok = true) {
        // Captures by value because the function runs after Answer has returned, when its
        // parameters are gone.
        TfrmTravelSheets::ExecDialog() = [=](TfrmTravelSheetDlg& d) {
            // Starts from the sheet the dialog already holds, so whatever is not set here, such as
            // the car, keeps its value.
            TravelSheet::CTravelSheet sheet = d.GetTravelSheet();
            sheet.SetName(name);
            sheet.SetPeriod(from, to);
            sheet.SetTravelId(1);
            d.SetTravelSheet(sheet);
            // With false the fields are filled in all the same, but the view is told the dialog
            // was cancelled.
            return ok;
        };
    }
    static std::vector<std::string> Names(const QTreeWidget& list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.topLevelItemCount(); ++i) texts.push_back(list.topLevelItem(i)->text(1).toStdString());
        return texts;
    }
    // An empty string stands for no selection.
    static std::string Selected(const QTreeWidget& list) {
        const auto items = list.selectedItems();
        return items.isEmpty() ? std::string() : items.front()->text(1).toStdString();
    }
};

TEST_F(TravelSheetsTest, AddChangeAndRemoveKeepTheSelectionRules) {
    const int car = MakeCar("Газель", "", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmTravelSheets view(nullptr, &doc);
    view.SetCarId(car);
    EXPECT_EQ(view.lvSheets->topLevelItemCount(), 0);
    EXPECT_FALSE(view.actChangeSheet->isEnabled());
    EXPECT_FALSE(view.actRemoveSheet->isEnabled());

    // Times are fractions of a day: 8.0 / 24 past kDay is 08:00, which the period text below
    // confirms.
    Answer("Первый", kDay + 8.0 / 24, kDay + 18.0 / 24);
    view.actAddSheetExecute();
    ASSERT_EQ(view.lvSheets->topLevelItemCount(), 1);
    EXPECT_EQ(view.lvSheets->topLevelItem(0)->text(0).toStdString(), "01.03.26 08:00 - 01.03.26 18:00");
    EXPECT_EQ(Selected(*view.lvSheets), "Первый");
    EXPECT_TRUE(view.actRemoveSheet->isEnabled());
    Answer("Второй", kDay + 1 + 8.0 / 24, kDay + 1 + 18.0 / 24);
    view.actAddSheetExecute();
    Answer("Третий", kDay + 2 + 8.0 / 24, kDay + 2 + 18.0 / 24);
    view.actAddSheetExecute();
    // The cancelled sheet must reach neither the list nor the table, so both still count three.
    Answer("Отменён", kDay + 3, kDay + 3.5, false);
    view.actAddSheetExecute();
    EXPECT_EQ(Names(*view.lvSheets), (std::vector<std::string>{"Первый", "Второй", "Третий"}));
    EXPECT_EQ(::Test::Count("from TravelSheets where CarId = " + std::to_string(car)), 3);

    // Cleared first so that the middle row is the only one selected, whichever row the adds left
    // selected.
    view.lvSheets->clearSelection();
    view.lvSheets->topLevelItem(1)->setSelected(true);
    Answer("Второй изменён", kDay + 1 + 9.0 / 24, kDay + 1 + 18.0 / 24);
    view.actChangeSheetExecute();
    EXPECT_EQ(Selected(*view.lvSheets), "Второй изменён");
    // Whole periods, a space at least before the sheet's name.
    EXPECT_EQ(::Test::CutTexts(*view.lvSheets, 200, view.lvSheets->fontMetrics().horizontalAdvance(' ')),
              std::vector<std::string>{});
    SaveScreenshot(view, "TfrmTravelSheets");

    ::Test::CScriptedPrompt prompt;
    // One answer for each of the four removals below, used in order.
    prompt.Answers = {Helper::IDNO, Helper::IDYES, Helper::IDYES, Helper::IDYES};
    view.actRemoveSheetExecute();  // No: nothing removed
    EXPECT_EQ(view.lvSheets->topLevelItemCount(), 3);
    ASSERT_FALSE(prompt.Messages.empty());
    EXPECT_EQ(prompt.Messages[0].Text, "Вы уверены, что хотите удалить Второй изменён ?");
    EXPECT_EQ(prompt.Messages[0].Caption, "Удалить путевой лист?");
    // Row 1 of three goes, so the third sheet moves up into row 1 and takes the selection;
    // removing that one leaves no row after it, and the selection falls back to row 0.
    view.actRemoveSheetExecute();  // the middle one: the third is selected
    EXPECT_EQ(Selected(*view.lvSheets), "Третий");
    view.actRemoveSheetExecute();  // the last one: the one before it
    EXPECT_EQ(Selected(*view.lvSheets), "Первый");
    view.actRemoveSheetExecute();  // the only one: nothing selected
    EXPECT_EQ(view.lvSheets->topLevelItemCount(), 0);
    EXPECT_FALSE(view.actRemoveSheet->isEnabled());
}

TEST_F(TravelSheetsTest, PrintOfASheetNotSavedYetReportsWhatTheDialogShows) {
    struct CRunner : RefDialogs::IReportRunner {
        void Execute(int reportId, bool synchronous, void* data) override {
            Report = reportId;
            Synchronous = synchronous;
            // Copied here because the expectations run after the dialog call has ended, when the
            // pointer may no longer be valid.
            Sheet = *static_cast<TravelSheet::CTravelSheet*>(data);
        }
        int Report = 0;
        bool Synchronous = false;
        TravelSheet::CTravelSheet Sheet;
    } runner;
    RefDialogs::SetReportRunner(&runner);
    const int car = MakeCar("Газель", "", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmTravelSheets view(nullptr, &doc);
    view.SetCarId(car);
    // Answer is not enough here, as the print button has to be clicked while the dialog still
    // exists.
    TfrmTravelSheets::ExecDialog() = [](TfrmTravelSheetDlg& d) {
        TravelSheet::CTravelSheet sheet = d.GetTravelSheet();
        sheet.SetName("Черновик");
        sheet.SetPeriod(kDay + 8.0 / 24, kDay + 18.0 / 24);
        sheet.SetTravelId(1);
        d.SetTravelSheet(sheet);
        d.btnPrint->click();
        return false;  // printed, then cancelled: never stored
    };
    view.actAddSheetExecute();
    // The runner is a local object, so it is unregistered before it goes out of scope.
    RefDialogs::SetReportRunner(nullptr);
    EXPECT_EQ(runner.Report, TfrmTravelSheetDlg::TravelSheetReportId);
    EXPECT_TRUE(runner.Synchronous);
    // The hook never sets the car, so this shows that the printed sheet carries it although it was
    // never stored.
    EXPECT_EQ(runner.Sheet.CarId(), car);
    EXPECT_EQ(runner.Sheet.Name(), "Черновик");
    EXPECT_EQ(runner.Sheet.TravelId(), 1);
    EXPECT_DOUBLE_EQ(runner.Sheet.FromDate().Val, kDay + 8.0 / 24);
    EXPECT_EQ(view.lvSheets->topLevelItemCount(), 0);
}

TEST_F(TravelSheetsTest, NoCarShowsNoSheetsAndNotificationsRereadTheSameCar) {
    const int car = MakeCar("Газель", "", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmTravelSheets view(nullptr, &doc);
    view.SetCarId(-1);
    EXPECT_EQ(view.lvSheets->topLevelItemCount(), 0);
    view.SetCarId(car);
    Answer("Лист", kDay, kDay + 0.5);
    view.actAddSheetExecute();
    // The new period starts ten days after the sheet, yet the sheet stays listed: the document's
    // period does not filter the list. The reread does drop the selection.
    doc.SetPeriod(kDay + 10, kDay + 11);
    EXPECT_EQ(view.lvSheets->topLevelItemCount(), 1);
    EXPECT_TRUE(view.lvSheets->selectedItems().isEmpty());
}

}  // namespace

#include "tests/support/EnterOnQuestions.h"

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own with the same set-up
// and tear-down.
class DeletionDefaults : public TravelSheetsTest {};

// A stray Enter on the question before a travel sheet is removed keeps the sheet.
TEST_F(DeletionDefaults, EnterOnTheTravelSheetQuestionKeepsTheSheet) {
    const int car = MakeCar("Газель", "", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmTravelSheets view(nullptr, &doc);
    view.SetCarId(car);
    view.show();
    Answer("Первый", kDay + 8.0 / 24, kDay + 18.0 / 24);
    view.actAddSheetExecute();
    ASSERT_EQ(Selected(*view.lvSheets), "Первый");
    {
        ::Test::CEnterOnQuestions enter;
        view.actRemoveSheetExecute();
        // Exactly one question must have been asked, so the test cannot pass merely because the
        // removal never got that far.
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Первый ?"});
    }
    // The table is checked as well as the list, since a list that was not reread could still show
    // a deleted sheet.
    EXPECT_EQ(::Test::Count("from TravelSheets where CarId = " + std::to_string(car)), 1);
    EXPECT_EQ(Names(*view.lvSheets), std::vector<std::string>{"Первый"});
}

}  // namespace
