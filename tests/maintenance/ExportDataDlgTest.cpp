// The export dialog: the check boxes and the stored choice, the period of the pickers, and a
// target that a failed or stopped export leaves as it was.
#include "MaintFixture.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/widgets/FormParts.h"
#include "station/maintenance/widgets/f_ExportDataDlg.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TypedKeys.h"

#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using System::TDateTime;
namespace fs = std::filesystem;

// Reads through a config object of its own, so a test sees what the dialog really wrote to the
// store, not what its widgets hold.
std::vector<std::string> Stored(const char* name) {
    Config::CStationConfig config(Config::StationConfigRoot);
    const auto values = config.ReadItem("frmExportDataDlg", "", name).Values;
    return {values.begin(), values.end()};
}

// Three cars of which only the first has a tracker and a series. Their creation order (Газель,
// КамАЗ, ЗИЛ) differs from their order by name (Газель, ЗИЛ, КамАЗ), so an expected list can tell
// the two apart.
class ExportDataDlgTest : public MaintTest::CMaintTest {
protected:
    static void SetUpTestSuite() {
        MaintTest::CMaintTest::SetUpTestSuite();
        s_A = AddCar("Газель", "А123");
        s_B = AddCar("КамАЗ", "В456");
        s_C = AddCar("ЗИЛ", "С789");
        // The one day of data, 1 March 2024; the export that must succeed picks 1 to 2 March to
        // cover it.
        AddSeries(s_A, AddTracker(s_A, "740001"), SampleDay(Helper::EncodeDate(2024, 3, 1)));
    }
    void SetUp() override {
        MaintTest::CMaintTest::SetUp();
        // The choice outlives a dialog in the station config, so cars checked by an earlier test
        // would come up checked in the next. The stored dates are not reset here: a test that
        // depends on them sets them itself.
        Config::CStationConfig(Config::StationConfigRoot).WriteItem("frmExportDataDlg", {"", "SelCars", {}});
        m_Doc = std::make_unique<Torvel::CTorvelDoc>();
    }
    static void Check(TfrmExportDataDlg& dlg, int data, bool on) {
        // Changes the item directly, with no mouse click; whatever other boxes change afterwards
        // is the dialog's own reaction. The item must exist, as the pointer is not checked.
        dlg.ItemOf(data)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    static std::vector<bool> States(const TfrmExportDataDlg& dlg) {
        std::vector<bool> states;
        // Fixes the order of the expected vectors: -999 (all cars), -2 (clear all), then the cars
        // as they were created, not as the list shows them.
        for (int data : {-999, -2, s_A, s_B, s_C}) states.push_back(dlg.ItemOf(data)->checkState(0) == Qt::Checked);
        return states;
    }

    static int s_A, s_B, s_C;
    std::unique_ptr<Torvel::CTorvelDoc> m_Doc;
};
int ExportDataDlgTest::s_A = 0, ExportDataDlgTest::s_B = 0, ExportDataDlgTest::s_C = 0;

TEST_F(ExportDataDlgTest, CheckBoxesFollowAllCarsAndClearAll) {
    TfrmExportDataDlg dlg(nullptr, m_Doc.get());
    ASSERT_NE(dlg.ItemOf(s_C), nullptr);
    EXPECT_EQ(States(dlg), (std::vector<bool>{false, false, false, false, false}));
    Check(dlg, -999, true);
    EXPECT_EQ(States(dlg), (std::vector<bool>{true, false, true, true, true}));
    // Taking one car out also unchecks "all cars" but leaves the other cars as they were.
    Check(dlg, s_B, false);
    EXPECT_EQ(States(dlg), (std::vector<bool>{false, false, true, false, true}));
    EXPECT_EQ(dlg.CheckedCars(), (std::list<int>{s_A, s_C}));
    Check(dlg, -999, true);
    // "Clear all" acts as a command, not a state: its own box is unchecked again along with the
    // cars and "all cars".
    Check(dlg, -2, true);
    EXPECT_EQ(States(dlg), (std::vector<bool>{false, false, false, false, false}));
    EXPECT_TRUE(dlg.SelCars().Ids().empty());
    Check(dlg, s_C, true);
    EXPECT_EQ(dlg.CheckedCars(), (std::list<int>{s_C}));
}

TEST_F(ExportDataDlgTest, TheChoiceIsStoredAtEveryPressAndReadBack) {
    ::Test::CScriptedPrompt prompt;
    {
        TfrmExportDataDlg dlg(nullptr, m_Doc.get());
        dlg.SetFileChooser([] { return std::string(); });
        Check(dlg, -999, true);
        // A date's value counts days, so 8.5 / 24 is 08:30 and 17.0 / 24 is 17:00. The tolerance
        // of 1e-8 day below is a little under a millisecond.
        Maint::SetPickers(dlg.dtFromDate, dlg.dtFromTime, Helper::EncodeDate(2024, 3, 1).Val + 8.5 / 24);
        Maint::SetPickers(dlg.dtToDate, dlg.dtToTime, Helper::EncodeDate(2024, 3, 1).Val + 17.0 / 24);
        EXPECT_NEAR(dlg.FromDate().Val, Helper::EncodeDate(2024, 3, 1).Val + 8.5 / 24, 1e-8);
        EXPECT_NEAR(dlg.ToDate().Val, Helper::EncodeDate(2024, 3, 1).Val + 17.0 / 24, 1e-8);
        dlg.btnExportClick();  // the file choice is cancelled: nothing else happens
        // With "all cars" checked only its marker is stored, not the three ids next to it. The
        // press stores the choice even though no file was chosen.
        EXPECT_EQ(Stored("SelCars"), (std::vector<std::string>{"-999"}));
        EXPECT_EQ(Stored("FromDate"), (std::vector<std::string>{"01.03.2024 08:30:00"}));
        EXPECT_EQ(Stored("ToDate"), (std::vector<std::string>{"01.03.2024 17:00:00"}));
    }
    {
        // The first dialog is gone by now, so these states can only come from the config.
        TfrmExportDataDlg dlg(nullptr, m_Doc.get());
        EXPECT_EQ(States(dlg), (std::vector<bool>{true, false, true, true, true}));
        EXPECT_EQ(dlg.dtFromTime->time(), QTime(8, 30));
        // Unchecking "all cars" itself keeps every car checked by its own id.
        dlg.SetFileChooser([] { return std::string(); });
        Check(dlg, -999, false);
        EXPECT_EQ(States(dlg), (std::vector<bool>{false, false, true, true, true}));
        dlg.btnExportClick();
        // Created as A, B, C but listed by name as A, C, B, and the ids are stored in the order of
        // the list.
        EXPECT_EQ(Stored("SelCars"),
                  (std::vector<std::string>{std::to_string(s_A), std::to_string(s_C), std::to_string(s_B)}))
            << "list order: by name";
        ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmExportDataDlg");
    }
    EXPECT_TRUE(prompt.Messages.empty());
}

// A period typed into the four pickers is the one stored and handed to the export.
TEST_F(ExportDataDlgTest, TypedPeriodIsTheExportedOne) {
    ::Test::CScriptedPrompt prompt;
    TfrmExportDataDlg dlg(nullptr, m_Doc.get());
    dlg.show();
    // The keys are typed into a window on screen, so the test waits until it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ::Test::TypeIntoPicker(dlg.dtFromDate, "01.11.2026");
    ::Test::TypeIntoPicker(dlg.dtFromTime, "08:30:00");
    ::Test::TypeIntoPicker(dlg.dtToDate, "14.11.2026");
    ::Test::TypeIntoPicker(dlg.dtToTime, "17:45:30");
    EXPECT_EQ(Maint::DateTimeText(dlg.FromDate()).toStdString(), "01.11.2026 08:30:00");
    // This text drops the milliseconds: it ends in 17:45:30 while the stored value below ends in
    // 17:45:30.999.
    EXPECT_EQ(Maint::DateTimeText(dlg.ToDate()).toStdString(), "14.11.2026 17:45:30");
    dlg.SetFileChooser([] { return std::string(); });  // the file dialog cancelled
    // No car is checked here, yet the period is stored: storing does not depend on a valid choice
    // of cars.
    dlg.btnExport->click();
    EXPECT_EQ(Stored("FromDate"), (std::vector<std::string>{"01.11.2026 08:30:00"}));
    // The time picker shows whole seconds: typing them keeps the end's milliseconds (23:59:59.999
    // before), so the typed second stays inside the period and the stored text keeps them.
    EXPECT_EQ(Stored("ToDate"), (std::vector<std::string>{"14.11.2026 17:45:30.999"}));
}

TEST_F(ExportDataDlgTest, FirstUseIsTodayAndBadStoredDatesAreIgnored) {
    Config::CStationConfig config(Config::StationConfigRoot);
    // Written before the dialog is built, which reads them on construction. The three items cover
    // text that is no date, an item without values, and car ids that are unknown or not a number.
    config.WriteItem("frmExportDataDlg", {"", "FromDate", {"not a date"}});
    config.WriteItem("frmExportDataDlg", {"", "ToDate", {}});
    config.WriteItem("frmExportDataDlg", {"", "SelCars", {"123456", "x"}});
    TfrmExportDataDlg dlg(nullptr, m_Doc.get());
    const double today = Helper::DatePart(Helper::Now()).Val;
    EXPECT_NEAR(dlg.FromDate().Val, today, 1e-8);
    // The end falls back to the last millisecond of the day, so the default period spans the whole
    // of today.
    EXPECT_EQ(dlg.dtToTime->time(), QTime(23, 59, 59, 999));
    EXPECT_TRUE(dlg.CheckedCars().empty());
}

TEST_F(ExportDataDlgTest, TargetIsReplacedOnlyBySuccess) {
    ::Test::CTempFolder dir("export-dlg");
    const std::string target = dir / "old.sav";
    Fixture::WriteFile(target, {'o', 'l', 'd'});
    ::Test::CScriptedPrompt prompt;
    // Each run gets a new dialog with the same target and period; `prepare` comes last before the
    // press, so it can check cars or queue a cancel.
    auto run = [&](const std::function<void(TfrmExportDataDlg&)>& prepare) {
        TfrmExportDataDlg dlg(nullptr, m_Doc.get());
        dlg.SetForcedWrites(false);
        dlg.SetFileChooser([&] { return target; });
        Maint::SetPickers(dlg.dtFromDate, dlg.dtFromTime, Helper::EncodeDate(2024, 3, 1));
        Maint::SetPickers(dlg.dtToDate, dlg.dtToTime, Helper::EncodeDate(2024, 3, 2));
        prepare(dlg);
        dlg.btnExportClick();
        return dlg.result();
    };
    // No car: refused, nothing written.
    run([](TfrmExportDataDlg&) {});
    // Stopped at the first progress call.
    run([&](TfrmExportDataDlg& dlg) {
        Check(dlg, s_A, true);
        // The press is a direct call with no event loop around it, so the queued cancel can fire
        // only when the export itself lets events through, after it has begun.
        QTimer::singleShot(0, &dlg, &TfrmExportDataDlg::btnCancelClick);
    });
    ASSERT_EQ(prompt.Messages.size(), 2u);
    EXPECT_NE(prompt.Messages[0].Text.find("Не выбрано ни одной машины"), std::string::npos);
    EXPECT_NE(prompt.Messages[1].Text.find("прерван"), std::string::npos) << prompt.Messages[1].Text;
    EXPECT_EQ(Fixture::ReadFile(target), (Fixture::Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(MaintTest::FilesBelow(dir.Path().string()).size(), 1u);
    // Counts folders as well as files, so a temporary entry left beside the target would show.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    EXPECT_EQ(run([&](TfrmExportDataDlg& dlg) { Check(dlg, s_A, true); }), QDialog::Accepted);
    ASSERT_EQ(prompt.Messages.size(), 3u);
    EXPECT_EQ(prompt.Messages[2].Text, "Экспорт данных успешно завершен!");
    // The old content was three bytes, so this size shows that the target was replaced.
    EXPECT_GT(fs::file_size(target), 1000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(ExportDataDlgTest, ProgressCaptionsByPosition) {
    TfrmExportDataDlg dlg(nullptr, m_Doc.get());
    dlg.show();
    // The rows run in order on one dialog, and captions carry over: the shift set at position 8 is
    // still expected at 11 and 12, whose step is empty. A null caption is not checked. Position 12
    // equals the total, and there the panel is hidden.
    const struct {
        int Position;
        const char* Step;
        const char* Action;
        const char* Car;
        const char* Extended;
        bool Panel;
    } rows[] = {
        {0, "", nullptr, nullptr, nullptr, true},
        {1, "", "создание файла для экспорта", nullptr, nullptr, true},
        {3, "Газель", "выгрузка данных по машине", "Машина: Газель", nullptr, true},
        {3, "", "выгрузка данных по машине", "", nullptr, true},
        {6, "", "выгрузка параметров Торвела", "", nullptr, true},
        {8, "01.03.24", "выгрузка данных по сменам", "", "Смена: 01.03.24", true},
        {11, "", "выгрузка данных", "", "Смена: 01.03.24", true},
        {12, "", "выгрузка данных", "", "Смена: 01.03.24", false},
    };
    for (const auto& r : rows) {
        // Starts as true so that the call has to clear it; the check after the cancel starts from
        // false for the same reason.
        bool abort = true;
        dlg.OnImportNotify(r.Position, r.Step, 12, &abort);
        EXPECT_FALSE(abort);
        EXPECT_EQ(dlg.pnlStat->isVisible(), r.Panel) << r.Position;
        // isHidden looks at the label's own flag, whereas isVisible also needs visible parents.
        // That is why the dialog is shown first, and why the label can count as not hidden at
        // position 12 though the panel is.
        EXPECT_EQ(!dlg.lblAction->isHidden(), r.Position > 0) << r.Position;
        if (r.Action) {
            EXPECT_EQ(dlg.lblAction->text().toStdString(), r.Action) << r.Position;
        }
        if (r.Car) {
            EXPECT_EQ(dlg.lblCar->text().toStdString(), r.Car) << r.Position;
        }
        if (r.Extended) {
            EXPECT_EQ(dlg.lblExtended->text().toStdString(), r.Extended) << r.Position;
        }
    }
    // The cancel is remembered by the dialog and reported through the flag of the next progress
    // call.
    dlg.btnCancelClick();
    bool abort = false;
    dlg.OnImportNotify(2, "", 12, &abort);
    EXPECT_TRUE(abort);
}

}  // namespace
