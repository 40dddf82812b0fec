// The routes dialog and the travel sheet dialog over routes made by SQL.
#include "station/refdialogs/sites/ReportRunner.h"
#include "station/refdialogs/sites/f_TravelDlg.h"
#include "station/refdialogs/sites/f_TravelSheetDlg.h"
#include "station/refdialogs/sites/f_TravelsDlg.h"
#include "tests/refdialogs/RefDlgTestHelpers.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace {

using RefTest::Select;
using RefTest::Texts;
using Strings = std::vector<std::string>;

// Drives the routes dialog and the travel sheet dialog through their handlers and buttons, then
// checks the list shown, the fields and the rows in Travels. SetUp rebuilds one sample tree for
// each test, so ids can be written as numbers: folder 100 holds the folder "Север" and route 111,
// while routes 102 and 103 lie at the top level. Questions are answered by a scripted prompt,
// created before the action that asks. A dialog opened modally is handled by a WhenModal callback,
// set before the call that opens it.
class TfrmTravelsDlgTest : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        // The tables are emptied first because the tests compare whole lists and fixed ids; a
        // leftover route would change both.
        RefTest::CleanReferenceTables();
        RefTest::AddSampleRoutes();
    }
};

TEST_F(TfrmTravelsDlgTest, FirstOpeningShowsTheTopLevelFoldersThenRoutes) {
    TfrmTravelsDlg dialog(nullptr);
    EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"Дальние", "Пригород", "Восток", "Кольцо"}));
    ::Test::CStationFixture::SaveScreenshot(dialog, "TfrmTravelsDlg");
}

// The folder outlives the dialog object. OK in folder 100 makes the next dialog open there; that
// one climbs to 0 and is rejected, so the third still opens in 100 and not at the top.
TEST_F(TfrmTravelsDlgTest, OkRemembersTheFolderAndCancelDoesNot) {
    {
        TfrmTravelsDlg dialog(nullptr);
        Select(dialog.lvTravels, "Пригород");
        dialog.lvTravelsDblClick();
        EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"..", "Север", "Химки - Москва"}));
        dialog.btnOkClick();
    }
    {
        TfrmTravelsDlg dialog(nullptr);
        EXPECT_EQ(dialog.CurrentDirId(), 100);
        EXPECT_EQ(Texts(dialog.lvTravels).front(), "..");
        Select(dialog.lvTravels, "..");
        dialog.lvTravelsDblClick();
        EXPECT_EQ(dialog.CurrentDirId(), 0);
        EXPECT_EQ(RefTest::SelectedText(dialog.lvTravels), "Пригород") << "the folder just left";
        EXPECT_EQ(Texts(dialog.lvTravels).front(), "Дальние") << "no .. at the top level";
        dialog.actUpDirExecute();  // nothing at the top
        EXPECT_EQ(dialog.CurrentDirId(), 0);
        dialog.reject();
    }
    TfrmTravelsDlg dialog(nullptr);
    EXPECT_EQ(dialog.CurrentDirId(), 100);
}

TEST_F(TfrmTravelsDlgTest, DeletingAFolderRemovesItsRowOnly) {
    ::Test::CScriptedPrompt prompt;
    prompt.Answers = {Helper::IDYES};
    TfrmTravelsDlg dialog(nullptr);
    Select(dialog.lvTravels, "Пригород");
    dialog.actDeleteExecute();
    EXPECT_EQ(prompt.Messages.at(0).Text, "Вы уверены, что хотите удалить Пригород ?");
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where IDs = 100"), 0);
    // What it held stays, listed as a lost folder.
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where OwnerDirId = 100"), 2);
    // The children still carry OwnerDirId 100 with no row 100 behind it, so the list builds a name
    // from that id and puts it first.
    EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"Каталог 100", "Дальние", "Восток", "Кольцо"}));
    EXPECT_EQ(RefTest::SelectedText(dialog.lvTravels), "<none>") << "the next row is a route: never selected";
}

TEST_F(TfrmTravelsDlgTest, DeleteOfUpAsksNothing) {
    ::Test::CScriptedPrompt prompt;
    TfrmTravelsDlg dialog(nullptr);
    Select(dialog.lvTravels, "Пригород");
    dialog.lvTravelsDblClick();
    Select(dialog.lvTravels, "..");
    dialog.actDeleteExecute();
    EXPECT_TRUE(prompt.Messages.empty());
}

TEST_F(TfrmTravelsDlgTest, RenamingARouteKeepsItsSites) {
    TfrmTravelsDlg dialog(nullptr);
    Select(dialog.lvTravels, "Пригород");
    dialog.lvTravelsDblClick();
    // Changing the item's text is what triggers the save, as the end of an in-place edit would.
    // The two TravelsDetail rows show that a rename must not rewrite the route without its sites.
    Select(dialog.lvTravels, "Химки - Москва")->setText(0, "Химки");
    EXPECT_EQ(::Test::Scalar("select Name from Travels where IDs = 111"), "Химки");
    EXPECT_EQ(RefTest::Count("select count(*) from TravelsDetail where TravelId = 111"), 2);
}

TEST_F(TfrmTravelsDlgTest, NewFolderAndRouteGoIntoTheFolderShown) {
    ::Test::CScriptedPrompt prompt;
    prompt.Inputs = {{true, "Новые"}};
    TfrmTravelsDlg dialog(nullptr);
    Select(dialog.lvTravels, "Пригород");
    dialog.lvTravelsDblClick();
    dialog.actCreateDirExecute();
    EXPECT_EQ(RefTest::Count("select OwnerDirId from Travels where Name = 'Новые'"), 100);
    EXPECT_EQ(RefTest::SelectedText(dialog.lvTravels), "Новые");
    // The callback has to be set before actNewTravelExecute, which does not return until the route
    // dialog is closed.
    RefTest::WhenModal<TfrmTravelDlg>([](TfrmTravelDlg& route) {
        route.edtName->setText("Ночной");
        route.Button1->click();
    });
    dialog.actNewTravelExecute();
    EXPECT_EQ(RefTest::Count("select OwnerDirId from Travels where Name = 'Ночной'"), 100);
    EXPECT_EQ(RefTest::Count("select MapId from Travels where Name = 'Ночной'"), 0);
}

// --- the travel sheet dialog ---

class CFakeRunner : public RefDialogs::IReportRunner {
public:
    // The runner is registered for the whole program, so the object must live through the print
    // call; the destructor clears the pointer before it can dangle.
    CFakeRunner() { RefDialogs::SetReportRunner(this); }
    ~CFakeRunner() override { RefDialogs::SetReportRunner(nullptr); }
    void Execute(int reportId, bool synchronous, void* data) override {
        // The cast holds only while the caller passes a CTravelSheet. The sheet is copied, so a
        // test can read it after the caller's own object is gone.
        Calls.push_back({reportId, synchronous, *static_cast<TravelSheet::CTravelSheet*>(data)});
    }
    struct CCall {
        int ReportId;
        bool Synchronous;
        TravelSheet::CTravelSheet Sheet;
    };
    std::vector<CCall> Calls;
};

using TfrmTravelSheetDlgTest = TfrmTravelsDlgTest;

// The suite name is an alias of the fixture above, so these tests start from the same routes. With
// no route chosen, OK stops at the route message; the period is tested only after a route is set.
TEST_F(TfrmTravelSheetDlgTest, OkChecksTheRouteAndThePeriod) {
    ::Test::CScriptedPrompt prompt;
    TfrmTravelSheetDlg dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Новый путевой лист");
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    dialog.btnOkClick();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(prompt.Messages.at(0).Text, "Не выбран маршрут");

    TravelSheet::CTravelSheet sheet(7);
    sheet.SetCarId(3);
    sheet.SetTravelId(102);
    sheet.SetName("Рейс");
    const double day = 46000;
    // Periods are in days, with the time as the fraction. The inverted row starts about 2 ms
    // before midnight and ends at 0:00 of the same day, so comparing dates alone would let it
    // pass. Equal ends are allowed. The full day comes last because the checks after the loop read
    // its period back.
    struct {
        const char* Name;
        double From, To;
        bool Accepted;
    } rows[] = {
        {"inverted", day + 0.99999998, day, false}, {"equal", day + 0.5, day + 0.5, true}, {"day", day, day + 1, true}};
    for (const auto& row : rows) {
        // One dialog and one prompt serve all three rows, so an old message or an old accepted
        // flag would otherwise count for the next row.
        prompt.Messages.clear();
        accepted = false;
        sheet.SetPeriod(row.From, row.To);
        dialog.SetTravelSheet(sheet);
        dialog.btnOkClick();
        EXPECT_EQ(accepted, row.Accepted) << row.Name;
        if (!row.Accepted) { EXPECT_EQ(prompt.Messages.at(0).Text, "Неверно задан период действия путевого листа"); }
    }
    const TravelSheet::CTravelSheet back = dialog.GetTravelSheet();
    EXPECT_EQ(back.Id(), 7);
    EXPECT_EQ(back.CarId(), 3);
    EXPECT_EQ(back.TravelId(), 102);
    // The tolerance of 1e-8 day is about 0.9 ms, so an end that is off by a whole millisecond
    // fails.
    EXPECT_NEAR(back.FromDate(), day, 1e-8);
    EXPECT_NEAR(back.ToDate(), day + 1, 1e-8);
    // The route field shows the name stored for route 102, not the sheet's own name "Рейс".
    EXPECT_EQ(dialog.edtTravel->text().toStdString(), "Кольцо");
}

TEST_F(TfrmTravelSheetDlgTest, NewSheetRunsFromMidnightToTheLastMillisecond) {
    TfrmTravelSheetDlg dialog(nullptr);
    EXPECT_EQ(dialog.dtFromTime->time(), QTime(0, 0));
    EXPECT_EQ(dialog.dtToTime->time(), QTime(23, 59, 59, 999));
    const TravelSheet::CTravelSheet sheet = dialog.GetTravelSheet();
    // A day has 86400000 ms, so 0:00 to 23:59:59.999 is one day less one millisecond. The
    // tolerance is under a tenth of a millisecond.
    EXPECT_NEAR(sheet.ToDate() - sheet.FromDate(), 1.0 - 1.0 / 86400000, 1e-9);
}

TEST_F(TfrmTravelSheetDlgTest, PickingARouteFillsTheEmptyText) {
    ::Test::CScriptedPrompt prompt;
    TfrmTravelSheetDlg dialog(nullptr);
    RefTest::WhenModal<TfrmTravelsDlg>([](TfrmTravelsDlg& routes) {
        RefTest::Select(routes.lvTravels, "Восток");
        routes.btnOk->click();
    });
    dialog.btnSelectTravelClick();
    EXPECT_EQ(dialog.TravelId(), 103);
    EXPECT_EQ(dialog.edtName->text().toStdString(), "Восток");
    EXPECT_EQ(dialog.edtTravel->text().toStdString(), "Восток");

    // The route's name is only a default for an empty text. Once the operator has typed something,
    // picking another route changes the route field alone.
    dialog.edtName->setText("Свой текст");
    RefTest::WhenModal<TfrmTravelsDlg>([](TfrmTravelsDlg& routes) {
        RefTest::Select(routes.lvTravels, "Кольцо");
        routes.btnOk->click();
    });
    dialog.btnSelectTravelClick();
    EXPECT_EQ(dialog.edtName->text().toStdString(), "Свой текст");
    EXPECT_EQ(dialog.edtTravel->text().toStdString(), "Кольцо");

    RefTest::WhenModal<TfrmTravelsDlg>([](TfrmTravelsDlg& routes) {
        // A folder can be confirmed in the routes dialog, but the sheet refuses it and keeps route
        // 102 from the pick before.
        RefTest::Select(routes.lvTravels, "Дальние");
        routes.btnOk->click();
    });
    dialog.btnSelectTravelClick();
    EXPECT_EQ(prompt.Messages.at(0).Text, "Должен быть выбран конкретный маршрут, а не каталог");
    EXPECT_EQ(dialog.TravelId(), 102) << "the earlier choice stays";
    ::Test::CStationFixture::SaveScreenshot(dialog, "TfrmTravelSheetDlg");
}

TEST_F(TfrmTravelSheetDlgTest, PrintHandsTheSheetToTheReportRunner) {
    // Declared before the dialog, the runner is in place when Print is clicked and is destroyed
    // after the dialog.
    CFakeRunner runner;
    TfrmTravelSheetDlg dialog(nullptr);
    dialog.edtName->setText("Черновик");
    dialog.btnPrint->click();
    ASSERT_EQ(runner.Calls.size(), 1u);
    EXPECT_EQ(runner.Calls[0].ReportId, 508);
    EXPECT_TRUE(runner.Calls[0].Synchronous);
    // Print does not ask for a route as OK does: a new sheet goes out with id -1, car 0 and route
    // -1, carrying the text typed so far.
    EXPECT_EQ(runner.Calls[0].Sheet.Id(), -1);
    EXPECT_EQ(runner.Calls[0].Sheet.CarId(), 0);
    EXPECT_EQ(runner.Calls[0].Sheet.TravelId(), -1);
    EXPECT_EQ(runner.Calls[0].Sheet.Name(), "Черновик");
}

TEST_F(TfrmTravelSheetDlgTest, PrintWithoutTheReportInstalledIsReportedAndTheDialogStays) {
    ::Test::CScriptedPrompt prompt;
    TfrmTravelSheetDlg dialog(nullptr);
    // The dialog must be shown first, or the visibility check at the end would fail whatever Print
    // did.
    dialog.show();
    dialog.btnPrint->click();
    ASSERT_EQ(prompt.Messages.size(), 1u) << "the report host's error for a missing report 508";
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(TfrmTravelSheetDlgTest, SheetOfAMissingRouteKeepsItsRouteId) {
    TravelSheet::CTravelSheet sheet(9);
    sheet.SetTravelId(999);
    sheet.SetPeriod(46000, 46001);
    TfrmTravelSheetDlg dialog(nullptr);
    dialog.SetTravelSheet(sheet);
    // No route has id 999, so there is no name to show. OK still passes: the route check goes by
    // the id, where -1 is refused, and not by the empty field.
    EXPECT_TRUE(dialog.edtTravel->text().isEmpty());
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    dialog.btnOkClick();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(dialog.GetTravelSheet().TravelId(), 999);
}

}  // namespace
