// The car dialog offscreen inside the caller's transaction: loading and storing the parameter
// groups (untouched controls keep their stored values), the journal lines, the trackers group,
// the sub-dialogs that store at once, and Cancel leaving nothing behind.
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"

#include "domain/cars/CarsRef.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigObserver.h"
#include "domain/geocanvas/MapFile.h"
#include "domain/geocanvas/MapsRef.h"
#include "station/cardialogs/widgets/f_TorvelDevParamsDlg.h"
#include "station/cardialogs/widgets/f_TorvelOptionsDlg.h"
#include "station/document/dialogs/f_EngineModeParamsDlg.h"
#include "station/refdialogs/f_TimeSchemeDlg.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TempFolder.h"
#include "tests/support/SampleMapFile.h"
#include "tests/support/TextFit.h"

#include <QApplication>
#include <QImage>
#include "tests/cardialogs/CarDlgFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {

using CarDlgTest::CFixture;

// Open starts a transaction and leaves it open, so a test that calls it has to end with Commit or
// RollBack. The tree helpers go by the caption in column 0, the tracker's name.
class TfrmCarOptionsDlgTest : public CFixture {
protected:
    // The car is returned by value, so it outlives the local list it was looked up in.
    Car::CCar LoadCar(int id) {
        Car::CCarsRef cars(id);
        return cars.ById(id);
    }
    // Shows the car in a dialog inside the caller's transaction.
    std::unique_ptr<TfrmCarOptionsDlg> Open(int carId) {
        // Begins before the dialog is built and filled, so whatever the dialog reads or stores
        // falls inside the transaction the test later ends.
        Begin();
        auto dlg = std::make_unique<TfrmCarOptionsDlg>();
        dlg->SetCar(LoadCar(carId));
        return dlg;
    }
    // Captions run from top to bottom, so comparing the list checks the order of the trackers as
    // well as their names.
    static QStringList Rows(TfrmCarOptionsDlg& dlg) {
        QStringList rows;
        for (int i = 0; i < dlg.lvDevices->topLevelItemCount(); ++i) rows << dlg.lvDevices->topLevelItem(i)->text(0);
        return rows;
    }
    // Gives a null string when no row is selected, so a comparison with a name fails cleanly
    // instead of reading the first item of an empty list.
    static QString Selected(TfrmCarOptionsDlg& dlg) {
        const auto items = dlg.lvDevices->selectedItems();
        return items.isEmpty() ? QString() : items.first()->text(0);
    }
    // Clears the old selection only on a match: an unknown name leaves the selection as it was,
    // and of two equal names the lower row wins.
    static void Select(TfrmCarOptionsDlg& dlg, const QString& name) {
        for (int i = 0; i < dlg.lvDevices->topLevelItemCount(); ++i)
            if (dlg.lvDevices->topLevelItem(i)->text(0) == name) {
                dlg.lvDevices->clearSelection();
                dlg.lvDevices->topLevelItem(i)->setSelected(true);
            }
    }
};

TEST_F(TfrmCarOptionsDlgTest, CarWithoutParametersShowsDefaults) {
    const int car = AddCar("Дефолт", "А001");
    AddTracker(car, "1001");
    auto dlg = Open(car);
    EXPECT_EQ(dlg->windowTitle(), "Машина: Дефолт");
    EXPECT_EQ(dlg->edtMinLeading->text(), "10");
    EXPECT_EQ(dlg->dtMinLeadingInterval->time(), QTime(0, 0));
    EXPECT_FALSE(dlg->cbLeadingRound->isChecked());
    EXPECT_EQ(dlg->edtMinDischarge->text(), "10");
    EXPECT_EQ(dlg->edtDischargeCosts->text(), "50");
    EXPECT_EQ(dlg->seTempError->value(), 50);
    EXPECT_EQ(dlg->sePrevGPSTime->value(), 60);
    EXPECT_EQ(dlg->sePrevGPSCount->value(), 3);
    EXPECT_EQ(dlg->seNextGPSCount->value(), 3);
    EXPECT_EQ(dlg->seMaxAccel->value(), 10);
    EXPECT_EQ(dlg->sePulseFuelCount->value(), 5);
    EXPECT_EQ(dlg->seMaxSpeed->value(), 180);
    EXPECT_TRUE(dlg->cbFutureHours->isChecked());
    EXPECT_EQ(dlg->seFutureHours->value(), 3);
    // An index of -1 is how a combo box says that no item is current: this car has no map yet.
    EXPECT_EQ(dlg->cbGPSMaps->currentIndex(), -1);
    EXPECT_EQ(Rows(*dlg), QStringList{"Торвел 1001"});
    // Both buttons are off although the tree has a row; the add test below sees the change button
    // go on once a tracker is selected.
    EXPECT_FALSE(dlg->btnChangeDevice->isEnabled());
    EXPECT_FALSE(dlg->btnRemoveDevice->isEnabled());
    // Each caption reads apart from its field: two spaces at least between them.
    dlg->show();
    // Showing only queues part of the layout work; the labels must have their final places before
    // the gaps are measured.
    QApplication::processEvents();
    // The gap is measured in the dialog's own font, so it grows with it. Comparing with an empty
    // list makes a failure print the cramped captions.
    EXPECT_EQ(::Test::CrampedLabels(*dlg, 2 * dlg->fontMetrics().horizontalAdvance(' ')), std::vector<std::string>{});
    ::Test::CStationFixture::SaveScreenshot(*dlg, "TfrmCarOptionsDlg");
    RollBack();
}

// Stored values the controls cannot show exactly stay as they are when OK is pressed untouched;
// only the map and the statistics parameter are written, and no journal line.
TEST_F(TfrmCarOptionsDlgTest, UntouchedOkKeepsStoredValuesExactly) {
    const int car = AddCar("Нетронутая");
    SetCarParam(car, 1003, "0.01");  // rounding step
    SetCarParam(car, 12, "90.5");    // maximum speed
    SetCarParam(car, 25, "-2");      // spike points
    SetCarParam(car, 1203, "0");     // import limit
    // Counted before the dialog opens, so that the rows OK adds can be told from the ones set
    // above.
    const long long before = ::Test::Count("from CarParams where CarId = " + std::to_string(car));
    auto dlg = Open(car);
    // The whole-number spin shows 90 for 90.5, and the spike count shows 0 for -2. Writing back
    // what is shown would turn 90.5 into 90, which is the loss this test guards against.
    EXPECT_EQ(dlg->seMaxSpeed->value(), 90);
    EXPECT_EQ(dlg->sePulseFuelCount->value(), 0);
    EXPECT_EQ(dlg->seFutureHours->value(), 1);  // the spin's lower limit
    dlg->btnOk->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    Commit();
    EXPECT_EQ(CarParam(car, 1003), "0.01");
    EXPECT_EQ(CarParam(car, 12), "90.5");
    EXPECT_EQ(CarParam(car, 25), "-2");
    EXPECT_EQ(CarParam(car, 1203), "0");
    // Neither 13 nor 1801 was set above, so a value here can only come from OK.
    EXPECT_NE(CarParam(car, 13), "");
    EXPECT_NE(CarParam(car, 1801), "");
    // The map of all users and of the active user, and the statistics range.
    EXPECT_GT(::Test::Count("from CarParams where CarId = " + std::to_string(car)), before);
    // Allows the four parameters set above and the two OK writes. A row with another number would
    // mean that a control nobody touched was stored.
    EXPECT_EQ(::Test::Count("from CarParams where CarId = " + std::to_string(car) +
                            " and ParamIdx not in (13, 1801, 1003, 12, 25, 1203)"),
              0);
    EXPECT_TRUE(JournalOf("Нетронутая").empty());
}

// One edit of one control, with the parameter text and the journal line it must produce.
struct ChangeRow {
    // Becomes part of the test's name, so it has to be unique and may hold only letters, digits
    // and underscores.
    const char* name;
    std::function<void(TfrmCarOptionsDlg&)> edit;
    int index;            // a car parameter the change stores
    std::string value;    // its stored text
    // Must contain '@', which the test replaces with the car's name. Only the first one is
    // replaced, and a line without it makes std::string::replace throw.
    std::string journal;  // the line
};

// Joins the fixture with the parameter interface, so the parameterized test can use Open and the
// other helpers.
class TfrmCarOptionsDlgChange : public TfrmCarOptionsDlgTest, public ::testing::WithParamInterface<ChangeRow> {};

TEST_P(TfrmCarOptionsDlgChange, WritesGroupAndLine) {
    // Numbers the cars across the rows run in one process (Правка1, Правка2 and so on), so
    // JournalOf finds only the lines of this row's car.
    static int n = 0;
    const std::string name = "Правка" + std::to_string(++n);
    const int car = AddCar(name);
    auto dlg = Open(car);
    GetParam().edit(*dlg);
    dlg->btnOk->click();
    Commit();
    EXPECT_EQ(CarParam(car, GetParam().index), GetParam().value);
    std::string line = GetParam().journal;
    line.replace(line.find('@'), 1, name);
    // Compared as a whole list, so a second line for the same edit fails too.
    EXPECT_EQ(JournalOf(name), std::vector<std::string>{line});
}

// The stored forms differ by parameter: the speed goes in as "90.000000" but the spike count as a
// plain "7". Switching the import limit off stores the hours negated, 3 as "-3", while the journal
// says it is off.
INSTANTIATE_TEST_SUITE_P(
    Controls, TfrmCarOptionsDlgChange,
    ::testing::Values(
        ChangeRow{"rounding", [](TfrmCarOptionsDlg& d) { d.cbLeadingRound->setChecked(true); }, 1003, "10.000000",
                  "603: Изменение параметров заправки для машины @ (Коэф. округления заправки: 0 => 10)"},
        ChangeRow{"max_speed", [](TfrmCarOptionsDlg& d) { d.seMaxSpeed->setValue(90); }, 12, "90.000000",
                  "605: Изменение макс. скорости с 180 на 90 для машины @"},
        ChangeRow{"spikes", [](TfrmCarOptionsDlg& d) { d.sePulseFuelCount->setValue(7); }, 25, "7",
                  "605: Изменение фильтра (фильтр всплесков топлива: 5 => 7 точек) для машины @"},
        ChangeRow{"import_off", [](TfrmCarOptionsDlg& d) { d.cbFutureHours->setChecked(false); }, 1203, "-3",
                  "606: Изменение параметров закачки для машины @: не загружать данные GPS позже текущей на ХХХ часов "
                  "( 3 => отключен )"},
        ChangeRow{"stop_radius", [](TfrmCarOptionsDlg& d) { d.seStopoverRadius->setValue(50); }, 1303, "50.000000",
                  "602: Изменение параметра \"радиус остановки\" с: 0 на: 50 для машины @"},
        ChangeRow{"drain_threshold", [](TfrmCarOptionsDlg& d) { d.edtMinDischarge->setText("12"); }, 1102, "12.000000",
                  "604: Изменение параметров слива для машины @ (Новый порог слива: 12.000000, старый: 10.000000)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TfrmCarOptionsDlgTest, UnreadableNumberIsReportedAndKeepsDialogOpen) {
    const int car = AddCar("Буквы");
    auto dlg = Open(car);
    // Setting the text in code is not held back by a validator as typing is, so the letters reach
    // the check made on OK.
    dlg->edtDischargeCosts->setText("abc");
    dlg->btnOk->click();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_EQ(Prompt.Messages[0].Text, "Неверно введено число в поле \"Расход на моточас, л\"");
    // Read while the transaction is still open: after the rollback the value would be gone even if
    // the refused OK had stored it.
    EXPECT_EQ(CarParam(car, 1101), "");
    RollBack();
}

// A drain threshold typed by hand as the locale writes numbers (a comma under Russian, a point
// under C) is stored as typed; one with a group separator may mean a thousand times more and is
// refused, whichever separator groups.
TEST_F(TfrmCarOptionsDlgTest, TypedDrainThresholdReadsAsTheLocaleWritesIt) {
    // "12,500" under C shows why grouping is refused: it reads as 12500 there, while a user of
    // decimal commas means 12.5.
    const struct {
        const char* Locale;
        const char* Typed;
        const char* Stored;  // empty: refused
    } rows[] = {{"ru_RU", "12,5", "12.500000"},
                {"C", "12.5", "12.500000"},
                {"ru_RU", "1\u00A0250,5", ""},
                {"C", "12,500", ""},
                {"C", "1,250.5", ""}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Locale) + " " + row.Typed);
        // Declared before the dialog, so the dialog is built, used and destroyed under this
        // locale, and the next row starts from the previous one.
        const ::Test::CLocaleScope locale{QLocale(QString::fromLatin1(row.Locale))};
        // One fixture serves all the rows, so the messages of the row before must go, or the
        // counts below would include them.
        Prompt.Messages.clear();
        const std::string name = "Порог" + std::to_string(++n);
        const int car = AddCar(name);
        auto dlg = Open(car);
        dlg->show();
        // Real clicks and keys instead of setText, so the field can filter each character as it
        // does for a user. Ctrl+A makes the typing replace the default value.
        QTest::mouseClick(dlg->edtMinDischarge, Qt::LeftButton);
        QTest::keyClick(dlg->edtMinDischarge, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dlg->edtMinDischarge, QString::fromUtf8(row.Typed));
        // If the field had swallowed a character, the rest would test another number: "12,500"
        // without its comma is a valid 12500.
        ASSERT_EQ(dlg->edtMinDischarge->text(), QString::fromUtf8(row.Typed));
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
        // An empty Stored begins with the terminating zero, which selects the branch for refused
        // input.
        if (*row.Stored) {
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
            EXPECT_TRUE(Prompt.Messages.empty());
            Commit();
            EXPECT_EQ(CarParam(car, 1102), row.Stored);
        } else {
            EXPECT_NE(dlg->result(), QDialog::Accepted);
            ASSERT_EQ(Prompt.Messages.size(), 1u);
            EXPECT_EQ(Prompt.Messages[0].Text, "Неверно введено число в поле \"Порог слива, л\"");
            EXPECT_TRUE(dlg->isVisible());
            RollBack();
            EXPECT_EQ(CarParam(car, 1102), "");
        }
    }
}

// Counts only the change notices; the begin and end of an update are ignored.
class CCountingObserver : public Config::IConfigObserver {
public:
    int Changes = 0;
    void OnConfigChanged() override { ++Changes; }
    void OnConfigBeginUpdate() override {}
    void OnConfigEndUpdate() override {}
};

// The engine-mode dialog stores at once; the caller's rollback takes it back, and the cache and
// the observers follow once the caller is done.
TEST_F(TfrmCarOptionsDlgTest, EngineModeStoredAtOnceIsRolledBackWithCacheAndObservers) {
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    // With the cache off, each comparison below could pass without showing that a rollback also
    // corrects cached values. The manager is shared by the process, so the test turns the cache
    // off again at the end.
    config.SetCacheEnabled(true);
    CCountingObserver observer;
    config.AddObserver(&observer);
    const int car = AddCar("Двигатель");
    // Kept as a copy to compare with, so the test does not depend on which engine mode a new car
    // gets.
    const Device::CFilterParams before(config.CarParams(car, 0));
    auto dlg = Open(car);
    // Answers are keyed by the dialog's class name. The function plays the user on the opened
    // dialog, and what it returns is the dialog's result; a dialog without an answer counts as
    // cancelled.
    Answers["TfrmEngineModeParamsDlg"] = [](QDialog& d) {
        // Picks whichever of two modes is not checked now, so the edit is a real change whatever
        // the default is.
        auto& e = dynamic_cast<TfrmEngineModeParamsDlg&>(d);
        (e.rbAlwaysOn->isChecked() ? e.rbByPath : e.rbAlwaysOn)->setChecked(true);
        return static_cast<int>(QDialog::Accepted);
    };
    dlg->btnChangeEngineMode->click();
    // Read before OK or Cancel in the car dialog: the new mode is already visible here, because
    // the sub-dialog stores it at once.
    const Device::CFilterParams during(config.CarParams(car, 0));
    EXPECT_NE(during.m_EngineMode, before.m_EngineMode);
    EXPECT_EQ(JournalOf("Двигатель").size(), 1u);
    // Storing the mode may already have raised notices. Taking the count here makes the later
    // check prove that the rollback itself raised another.
    const int heard = observer.Changes;
    dlg->btnCancel->click();
    RollBack();
    EXPECT_GT(observer.Changes, heard);
    // Asks the manager again after the rollback; a stale cache entry would still give the changed
    // mode.
    EXPECT_EQ(Device::CFilterParams(config.CarParams(car, 0)).m_EngineMode, before.m_EngineMode);
    EXPECT_TRUE(JournalOf("Двигатель").empty());
    // The observer is a local variable, so it has to leave the shared manager before the test
    // returns.
    config.RemoveObserver(&observer);
    config.SetCacheEnabled(false);
}

TEST_F(TfrmCarOptionsDlgTest, AddThenCancelLeavesDevicesUnchanged) {
    const int car = AddCar("Добавка");
    const long long devices = ::Test::Count("from Devices");
    auto dlg = Open(car);
    dlg->btnAddDevice->click();  // the tracker dialog is cancelled
    // The dialog was really opened once, so the unchanged counts below come from its cancelling
    // and not from a dead button.
    EXPECT_EQ(Shown["TfrmTorvelOptionsDlg"], 1);
    EXPECT_TRUE(Rows(*dlg).isEmpty());
    EXPECT_EQ(::Test::Count("from Devices"), devices);
    Answers["TfrmTorvelOptionsDlg"] = [](QDialog& d) {
        dynamic_cast<TfrmTorvelOptionsDlg&>(d).edtName->setText("Новый");
        return static_cast<int>(QDialog::Accepted);
    };
    dlg->btnAddDevice->click();
    // A tracker just added becomes the selected row, which is what enables the change button.
    EXPECT_EQ(Selected(*dlg), "Новый");
    EXPECT_TRUE(dlg->btnChangeDevice->isEnabled());
    // Exactly one line: the first, cancelled attempt must have left none.
    EXPECT_EQ(JournalOf("Добавка"), std::vector<std::string>{"304: Добавление Торвела Новый в машину Добавка"});
    dlg->btnCancel->click();
    RollBack();
    EXPECT_EQ(::Test::Count("from Devices"), devices);
    EXPECT_TRUE(JournalOf("Добавка").empty());
}

// Three accepted edits in turn: nothing changed gives no journal line, a new name gives a line but
// no recalculation, and a new path ratio offers the recalculation.
TEST_F(TfrmCarOptionsDlgTest, ChangeOffersRecalculationOnlyForRatiosAndTables) {
    const int car = AddCar("Смена", "Х1");
    const int t1 = AddTracker(car, "2001");
    auto dlg = Open(car);
    dlg->edtName->setText("Смена-новая");  // the journal keeps the loaded name
    Select(*dlg, "Торвел 2001");
    Answers["TfrmTorvelOptionsDlg"] = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    dlg->btnChangeDevice->click();
    EXPECT_TRUE(JournalOf("Смена").empty());
    EXPECT_EQ(Selected(*dlg), "Торвел 2001");

    Answers["TfrmTorvelOptionsDlg"] = [](QDialog& d) {
        dynamic_cast<TfrmTorvelOptionsDlg&>(d).edtName->setText("Т-переименован");
        return static_cast<int>(QDialog::Accepted);
    };
    dlg->btnChangeDevice->click();
    EXPECT_TRUE(Recalcs.empty());
    EXPECT_EQ(JournalOf("Смена"),
              std::vector<std::string>{"302: Изменение параметров Торвела Торвел 2001 для машины Смена (Х1) (Имя с "
                                       "Торвел 2001 изменено на Т-переименован)"});

    // The row carries the new name by now; the old one would match nothing.
    Select(*dlg, "Т-переименован");
    Answers["TfrmTorvelOptionsDlg"] = [](QDialog& d) {
        dynamic_cast<TfrmTorvelOptionsDlg&>(d).edtPathRatio->setText("2.5");
        return static_cast<int>(QDialog::Accepted);
    };
    dlg->btnChangeDevice->click();
    // Holds tracker ids. One entry after three accepted dialogs means that only the ratio edit
    // asked.
    EXPECT_EQ(Recalcs, std::vector<int>{t1});
    // The typed name is already in the car the dialog returns, though the journal line above used
    // the loaded one.
    EXPECT_EQ(dlg->Car().Name(), "Смена-новая");
    dlg->btnOk->click();
    Commit();
    // Read from the table after the commit: the typed 2.5 is stored as text padded with zeros.
    EXPECT_EQ(::Test::Scalar("select ParamValue from DeviceParams where DeviceId = " + std::to_string(t1) +
                             " and ParamIdx = 1001"),
              "2.50000000000000000000");
}

// With 3001, 3002 and 3003, removing 3002 selects the next row, 3003. That is now the last, so
// removing it falls back to the previous row, 3001.
TEST_F(TfrmCarOptionsDlgTest, RemovalSelectsNeighbourAndCancelRollsBack) {
    const int car = AddCar("Удаление");
    AddTracker(car, "3001");
    AddTracker(car, "3002");
    AddTracker(car, "3003");
    const long long devices = ::Test::Count("from Devices");
    auto dlg = Open(car);
    Select(*dlg, "Торвел 3002");
    dlg->btnRemoveDevice->click();
    EXPECT_EQ(Prompt.Messages.back().Text, "Вы уверены, что хотите удалить Торвел 3002?");
    EXPECT_EQ(Selected(*dlg), "Торвел 3003");
    dlg->btnRemoveDevice->click();
    EXPECT_EQ(Selected(*dlg), "Торвел 3001");
    // The refusal holds for one question: the click after it removes the tracker, as the clicks
    // without a prepared answer did.
    Prompt.Answers = {Helper::IDNO};
    dlg->btnRemoveDevice->click();
    EXPECT_EQ(Rows(*dlg), QStringList{"Торвел 3001"});
    dlg->btnRemoveDevice->click();
    EXPECT_TRUE(Rows(*dlg).isEmpty());
    // Four questions but three lines, since the refused removal writes none.
    EXPECT_EQ(JournalOf("Удаление").size(), 3u);
    dlg->reject();  // the close box
    RollBack();
    EXPECT_EQ(::Test::Count("from Devices"), devices);
    EXPECT_TRUE(JournalOf("Удаление").empty());
}

// A loaded map becomes the car's map at once; the close box takes it back with the caller's
// rollback, and the process's map list no longer shows it.
TEST_F(TfrmCarOptionsDlgTest, LoadedMapGoesWithCloseBox) {
    const int car = AddCar("Карта");
    ::Test::CTempFolder folder("torvel-map");
    // Used in place of a file dialog: the load button gets this path as if the user had picked it.
    FileAnswer = (folder.Path() / "city.gps").string();
    ::Test::WriteSampleMapFile(FileAnswer, "Городская", Qt::darkGreen);
    auto dlg = Open(car);
    dlg->btnInsertGPS->click();
    EXPECT_EQ(dlg->cbGPSMaps->currentText(), "Городская");
    // The car already has a map parameter although OK was not pressed, so only the rollback can
    // take it away.
    EXPECT_NE(CarParam(car, 13), "");
    dlg->reject();  // the close box
    RollBack();
    EXPECT_EQ(CarParam(car, 13), "");
    bool listed = false;
    // The list lives in memory, apart from the tables. A rollback restores the tables, but the
    // list has to drop the map too, so it is searched separately.
    GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
    for (auto it = maps.Begin(); it != maps.End(); ++it)
        if (*it && (*it)->Name() == "Городская") listed = true;
    EXPECT_FALSE(listed);
}

TEST_F(TfrmCarOptionsDlgTest, ChangedTimeSchemeOffersReimport) {
    const int car = AddCar("Смены");
    auto dlg = Open(car);
    dlg->btnTimeScheme->click();  // cancelled
    EXPECT_TRUE(Reimports.empty());
    Answers["TfrmTimeSchemeDlg"] = [](QDialog& d) {
        // Accepting is not enough to show a change, so a row is added to make the scheme differ
        // from the stored one.
        dynamic_cast<TfrmTimeSchemeDlg&>(d).InsertRow();
        return static_cast<int>(QDialog::Accepted);
    };
    dlg->btnTimeScheme->click();
    // One entry with the car's id, so the cancelled round before it offered nothing.
    EXPECT_EQ(Reimports, std::vector<int>{car});
    RollBack();
}

// The remote parameters go into the tracker dialog's tracker on OK with 1027 set; Cancel leaves
// the tracker as it was.
TEST_F(TfrmCarOptionsDlgTest, RemoteParametersThroughTrackerDialog) {
    Torvel::CTorvel t(0);
    // Gives the reset something to remove; without a value the two rounds below would look the
    // same.
    t.SetParam(2505, "5", true);
    TfrmTorvelOptionsDlg options;
    options.SetTorvel(t);
    Answers["TfrmTorvelDevParamsDlg"] = [](QDialog& d) {
        // Resets and then cancels: the reset may touch only the sub-dialog's own values, not the
        // tracker held by the dialog behind it.
        dynamic_cast<TfrmTorvelDevParamsDlg&>(d).btnResetParams->click();
        return static_cast<int>(QDialog::Rejected);
    };
    options.btnTorvelOptions->click();
    EXPECT_EQ(options.Torvel().Param(2505, ""), "5");
    // The fallback text tells a missing parameter from one that holds an empty string.
    EXPECT_EQ(options.Torvel().Param(1027, "<none>"), "<none>");
    Answers["TfrmTorvelDevParamsDlg"] = [](QDialog& d) {
        dynamic_cast<TfrmTorvelDevParamsDlg&>(d).btnResetParams->click();
        return static_cast<int>(QDialog::Accepted);
    };
    options.btnTorvelOptions->click();
    const Torvel::CTorvel back = options.Torvel();
    EXPECT_EQ(back.Param(2505, "<none>"), "<none>");
    // Absence alone would not tell a parameter that was reset from one never set, so the tracker
    // must also list it as removed.
    EXPECT_TRUE(back.RemovedParams().count(2505));
    EXPECT_EQ(back.Param(1027, ""), "1");
}

}  // namespace

#include "tests/support/EnterOnQuestions.h"

namespace {

// Adds nothing of its own; it gives these tests a suite name while keeping the helpers.
class DeletionDefaults : public TfrmCarOptionsDlgTest {};

// A stray Enter on the question before a tracker is removed keeps the tracker, also once the
// dialog's transaction is committed.
TEST_F(DeletionDefaults, EnterOnTheTrackerQuestionKeepsTheTracker) {
    const int car = AddCar("Удаление");
    const int tracker = AddTracker(car, "3002");
    auto dlg = Open(car);
    dlg->show();
    Select(*dlg, "Торвел 3002");
    {
        ::Test::CEnterOnQuestions enter;
        // The Enter presser lives only in this block, so it answers just the question this click
        // raises. The tracker survives only if Enter lands on the refusing button.
        dlg->btnRemoveDevice->click();
        // Shows that the question did appear; otherwise a click that did nothing would pass as a
        // kept tracker.
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Торвел 3002?"});
    }
    EXPECT_EQ(Rows(*dlg), QStringList{"Торвел 3002"});
    // A commit, not a rollback: a rollback would bring a removed tracker back and hide the
    // removal.
    Commit();
    EXPECT_EQ(::Test::Count("from Devices where IDs = " + std::to_string(tracker)), 1);
    EXPECT_TRUE(JournalOf("Удаление").empty());
}

}  // namespace
