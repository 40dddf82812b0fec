// The car list: rows, states, colours, bold type, sorting, coalesced rebuilds; the car commands.
#include "tests/mainwindow/MainTestUtil.h"

#include "calccore/algorithms/CalcStopoversAlg.h"
#include "domain/carfilter/CarFilter.h"
#include "domain/cars/Car.h"
#include "domain/filter/FilterParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/ListView.h"
#include "foundation/geocanvas/GPSView.h"
#include "station/document/TorvelDoc.h"
#include "station/mainwindow/StateIcons.h"

#include <QAction>
#include <QTreeWidget>

#include <gtest/gtest.h>

using MainTest::CMainFixture;

namespace {

// The item data role on column 0 that carries a row's state: 0 for a car on line, 1 for the
// replication cross, -1 for neither, as the tests below expect it.
constexpr int kStateRole = Qt::UserRole + 1;
// The role next to it carries the task icon: 0 is the circle of completed tasks, -1 no icon.
constexpr int kImageRole = Qt::UserRole + 2;

// The item's data pointer is the car's id itself, cast to a pointer and not an address to follow,
// so it is cast back through intptr_t.
int RowId(QTreeWidgetItem* item) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(item)));
}

// Looks the row up by car id, since sorting and filters move the rows about. It gives nullptr for
// a car not listed, and the tests use the result unchecked, so a missing row crashes the test
// instead of failing an expectation.
QTreeWidgetItem* RowOf(QTreeWidget* list, int id) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (RowId(list->topLevelItem(i)) == id) return list->topLevelItem(i);
    return nullptr;
}

// The captions in the order shown, from the top down, so comparing them with a list checks the
// sorting and the set of cars at once.
std::vector<std::string> Captions(QTreeWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(0).toStdString());
    return out;
}

// Writes straight to the table, so a window already open knows nothing of it. The value is pasted
// into the SQL between quotes: one with an apostrophe in it would break the statement.
void SetParam(int device, int idx, const std::string& value) {
    ::Test::Exec(
        "insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for DeviceParamsIdGen, " +
        std::to_string(device) + ", " + std::to_string(idx) + ", '" + value + "')");
}

// Adds a row rather than updating one, so call it once for a tracker; a second call would leave
// two rows for the same device.
void SetOnline(int device, int online) {
    ::Test::Exec("insert into DeviceNetStats(IDs, DeviceId, IsOnline) values (next value for DeviceNetStatsGen, " +
                 std::to_string(device) + ", " + std::to_string(online) + ")");
}

// Stores the view parameters for user 1. The tests call it before the window is first made, or
// follow it with Reopen().
void SetViewParams(const Config::CUserViewParams& params) {
    Config::CConfigMgr::Instance().SetUserParams(1, Config::CUserViewParams::BaseConfig, params.Params(), nullptr);
}

class CarListTest : public CMainFixture {};

// Three cars cover the three states: one on line, one on line but with a replication server, one
// with stored points and no on-line record.
TEST_F(CarListTest, RowsShowStatesColoursAndBoldType) {
    const int online = AddCar("Газель", "А123");
    const int t1 = AddTracker(online, "1001");
    SetOnline(t1, 1);
    const int crossed = AddCar("КамАЗ");
    const int t2 = AddTracker(crossed, "1002");
    SetParam(t2, 1018, "repl.example");  // replication server named, never contacted
    SetOnline(t2, 1);
    const int plain = AddCar("Бычок");
    AddSeries(plain, AddTracker(plain, "1003"), SampleDay(46082.0));

    TfrmMain& w = Main();
    ASSERT_EQ(w.lvCars->topLevelItemCount(), 3);
    // The cars were added as Газель, КамАЗ, Бычок, so this order can come from sorting by name and
    // not from the ids.
    EXPECT_EQ(Captions(w.lvCars), (std::vector<std::string>{"Бычок", "Газель", "КамАЗ"}));
    EXPECT_EQ(RowOf(w.lvCars, online)->text(1).toStdString(), "А123");
    EXPECT_EQ(RowOf(w.lvCars, online)->data(0, kStateRole).toInt(), 0);   // on line
    EXPECT_EQ(RowOf(w.lvCars, crossed)->data(0, kStateRole).toInt(), 1);  // the cross hides on line
    EXPECT_EQ(RowOf(w.lvCars, plain)->data(0, kStateRole).toInt(), -1);
    const GPS::CGPSView colours;
    // The view's colours are packed with red in the lowest byte, then green, then blue: 0x0000FF
    // is QColor(255, 0, 0). Passing the number to QColor whole would swap red and blue.
    EXPECT_EQ(
        RowOf(w.lvCars, online)->background(0).color(),
        QColor(colours.OnlineColor & 0xFF, (colours.OnlineColor >> 8) & 0xFF, (colours.OnlineColor >> 16) & 0xFF));
    EXPECT_EQ(
        RowOf(w.lvCars, plain)->background(0).color(),
        QColor(colours.OfflineColor & 0xFF, (colours.OfflineColor >> 8) & 0xFF, (colours.OfflineColor >> 16) & 0xFF));
    // Whatever colours the operator chose, the rows' text reads on them (4.5:1 at least); the
    // default off-line grey among them.
    for (const QTreeWidgetItem* row : {RowOf(w.lvCars, online), RowOf(w.lvCars, plain)})
        EXPECT_GE(Station::ContrastRatio(row->foreground(0).color(), row->background(0).color()), 4.5)
            << row->text(0).toStdString() << " on " << row->background(0).color().name().toStdString();
    // Backgrounds that a fixed text colour would fail on. By the usual WCAG formula, white on
    // 0x808080 gives about 3.9:1 and black about 5.3:1, while on dark blue black is unreadable;
    // 0x767676 is near the point where both just pass.
    for (const QColor background : {QColor(0x80, 0x80, 0x80), QColor(0x76, 0x76, 0x76), QColor(0x00, 0xFF, 0x00),
                                    QColor(0x00, 0x00, 0x80), QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0xFF, 0xE1)})
        EXPECT_GE(Station::ContrastRatio(Station::ReadableTextOn(background), background), 4.5)
            << background.name().toStdString();
    // A car with series not seen yet is bold until it is selected and the states refreshed.
    EXPECT_TRUE(RowOf(w.lvCars, plain)->font(0).bold());
    // This car has a tracker but no series, so there is nothing unseen to mark.
    EXPECT_FALSE(RowOf(w.lvCars, online)->font(0).bold());
    // The request selects the car when the delayed rebuild runs, hence Settle() before the states
    // are refreshed. Without the selection the row would stay bold.
    w.RequestCarsRefresh(plain, false);
    Settle();
    w.RefreshCarStates(false);
    EXPECT_FALSE(RowOf(w.lvCars, plain)->font(0).bold());
    // The selection made in the list has reached the document as well.
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), plain);
}

TEST_F(CarListTest, ReplicationKeysGroupAndCross) {
    const int a = AddCar("Яуза");
    SetParam(AddTracker(a, "1"), 1018, "Север");
    const int b = AddCar("Аист");
    SetParam(AddTracker(b, "2"), 1018, "Юг");
    const int c = AddCar("Волга");  // no server
    AddTracker(c, "3");
    // With the server shown, the caption starts with it and the sorting goes by the whole caption:
    // Волга, having no server, stands before Север and Юг. A negative threshold (-1/24 - 1, about
    // -1.04 days) turns the cross off, whereas 0 leaves it on. The car without a server has no
    // cross in any row.
    struct CRow {
        const char* Name;
        bool ShowServer;
        double Threshold;
        std::vector<std::string> Order;
        int StateA, StateC;
    } rows[] = {
        {"names only, an hour", false, 1.0 / 24, {"Аист", "Волга", "Яуза"}, 1, -1},
        {"server first", true, 1.0 / 24, {"Волга", "Север: Яуза", "Юг: Аист"}, 1, -1},
        {"highlighting off", false, -1.0 / 24 - 1, {"Аист", "Волга", "Яуза"}, -1, -1},
        {"threshold 0", false, 0.0, {"Аист", "Волга", "Яуза"}, 1, -1},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.Name);
        Config::CUserViewParams params;
        params.ShowReplServer = r.ShowServer;
        params.ReplDisconnectTime = r.Threshold;
        SetViewParams(params);
        // The window is made anew so that it starts with the parameters just stored; Main() is
        // asked again after this, as a reference taken earlier would be to the former window.
        Reopen();
        EXPECT_EQ(Captions(Main().lvCars), r.Order);
        EXPECT_EQ(RowOf(Main().lvCars, a)->data(0, kStateRole).toInt(), r.StateA);
        EXPECT_EQ(RowOf(Main().lvCars, c)->data(0, kStateRole).toInt(), r.StateC);
    }
}

TEST_F(CarListTest, TaskIconsFollowKeysThreeAndFour) {
    const int done = AddCar("Первая");
    const int busy = AddCar("Вторая");
    // The source gives the ids of cars whose tasks are still running. A car left out of the set
    // counts as complete, which is why the first car gets the circle.
    Station::CTaskStates::SetSourceForTests([busy] { return std::set<int>{busy}; });
    Config::CUserViewParams params;
    params.SelectCompleteTasks = true;
    SetViewParams(params);
    TfrmMain& w = Main();
    EXPECT_EQ(RowOf(w.lvCars, done)->data(0, kImageRole).toInt(), 0);
    EXPECT_EQ(RowOf(w.lvCars, busy)->data(0, kImageRole).toInt(), -1);

    // Key 4: the circle goes once the car was selected, and comes back with the next change of
    // its task state.
    params.OnceShowCompleteTasks = true;
    SetViewParams(params);
    Reopen();
    TfrmMain& once = Main();
    EXPECT_EQ(RowOf(once.lvCars, done)->data(0, kImageRole).toInt(), 0);
    // Selecting is not enough by itself: the icon is worked out again in RefreshCarStates, after
    // the rebuild has made the selection.
    once.RequestCarsRefresh(done, false);
    Settle();
    once.RefreshCarStates(false);
    EXPECT_EQ(RowOf(once.lvCars, done)->data(0, kImageRole).toInt(), -1);
    // The first car goes to busy and back to complete, with a refresh after each change. Without
    // the refresh in between, the window would see the same complete state as before and the
    // circle would stay away.
    Station::CTaskStates::SetSourceForTests([done, busy] { return std::set<int>{busy, done}; });
    once.RefreshCarStates(false);
    Station::CTaskStates::SetSourceForTests([busy] { return std::set<int>{busy}; });
    once.RefreshCarStates(false);
    EXPECT_EQ(RowOf(once.lvCars, done)->data(0, kImageRole).toInt(), 0);
}

TEST_F(CarListTest, RequestsWithinTheIntervalGiveOneRebuildSelectingTheLast) {
    const int a = AddCar("А"), b = AddCar("Б"), c = AddCar("В");
    TfrmMain& w = Main();
    w.RefreshAll(false);  // the cache's first answer (changed) schedules a rebuild of its own
    Settle();
    // Counted after the window has settled, so that the rebuilds of its start do not get into the
    // difference.
    const int before = w.CarsRebuilds();
    // Three requests in a row with no events handled between them: they merge into one rebuild,
    // and the last car asked for is the one selected.
    w.RequestCarsRefresh(a, false);
    w.RequestCarsRefresh(b, false);
    w.RequestCarsRefresh(c, false);
    Settle();
    EXPECT_EQ(w.CarsRebuilds(), before + 1);
    EXPECT_EQ(w.SelectedCar().Id(), c);
}

TEST_F(CarListTest, HiddenCarRequestLeavesNoSelectionAndTheDocumentsCar) {
    const int shown = AddCar("Видимая");
    const int hidden = AddCar("Скрытая");
    TfrmMain& w = Main();
    // A car is chosen first, so that the document has something to keep when the later request
    // cannot be met.
    w.RequestCarsRefresh(shown, false);
    Settle();
    Car::CCarFilter filter;
    filter.SetNamePattern("Вид*");
    Config::CConfigMgr::Instance().SetUserParams(1, 1500, filter.Params(), nullptr);
    // Вид* lets Видимая through and not Скрытая, so the rebuild has no row to select: the list is
    // left without a selection, while the document stays on the car it had.
    w.RequestCarsRefresh(hidden, false);
    Settle();
    EXPECT_EQ(w.lvCars->topLevelItemCount(), 1);
    EXPECT_TRUE(w.lvCars->selectedItems().isEmpty());
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), shown);
}

// --- car commands ---

class CarCommandsTest : public CMainFixture {};

TEST_F(CarCommandsTest, NewCarCancelLeavesNothingOkJournals) {
    const int old = AddCar("Старая");
    int dialogCarId = 0;
    // Stands in for the car dialog: 1 is OK, 2 is Cancel. The car comes with an id already, so its
    // row exists while the dialog is open and the update below has something to change.
    TfrmMain::Hooks().CarDialog = [&](QWidget*, Car::CCar& car) {
        dialogCarId = car.Id();
        // what the dialog stores while open joins the command's transaction
        ::Test::Exec("update Cars set Number = 'X' where IDs = " + std::to_string(car.Id()));
        return 2;
    };
    TfrmMain& w = Main();
    w.RequestCarsRefresh(old, false);
    Settle();
    MainTest::CMainFixture::Settle();
    w.actNewCar->trigger();
    Settle();
    EXPECT_GT(dialogCarId, 0);
    // Only the old car is left: Cancel took back both the new row and the update made from within
    // the dialog.
    EXPECT_EQ(::Test::Count("from Cars"), 1);
    EXPECT_EQ(Journal(600), 0);
    EXPECT_EQ(w.SelectedCar().Id(), old);

    TfrmMain::Hooks().CarDialog = [&](QWidget*, Car::CCar& car) {
        car.SetName("Новая");
        car.SetNumber("7");
        return 1;
    };
    w.actNewCar->trigger();
    Settle();
    EXPECT_EQ(::Test::Count("from Cars where Name = 'Новая' and Number = '7'"), 1);
    // A single entry, though the command ran twice: the cancelled run wrote none.
    EXPECT_EQ(JournalTexts(600), (std::vector<std::string>{"Добавление машины Новая (7)"}));
    EXPECT_EQ(w.SelectedCar().Name(), "Новая");
}

TEST_F(CarCommandsTest, NewCarStoresTheNewCarsStopAndFilterParametersAndCancelTakesThemAway) {
    const struct {
        const char* Name;
        int Answer;  // of the car dialog
        bool Kept;
    } rows[] = {{"cancelled", 2, false}, {"confirmed", 1, true}};
    // The hook is set once and captures these by reference, so each row of the table steers it
    // through answer and reads back what it saw.
    int carId = 0, answer = 0;
    Config::CStoredParams shown, filter;
    // The parameters are read while the dialog is up, before the command is confirmed or
    // cancelled, so both rows expect the same values here and differ in what remains afterwards.
    TfrmMain::Hooks().CarDialog = [&](QWidget*, Car::CCar& car) {
        carId = car.Id();
        // What the car dialog reads for its stop and filter fields.
        shown = Config::CConfigMgr::Instance().CarParams(car.Id(), Alg::CStopoverParams::BaseConfig);
        filter = Config::CConfigMgr::Instance().CarParams(car.Id(), Device::CFilterParams::BaseConfig);
        car.SetName("Новая " + std::to_string(car.Id()));
        return answer;
    };
    const int old = AddCar("Старая");
    TfrmMain& w = Main();
    w.RequestCarsRefresh(old, false);
    Settle();
    MainTest::CMainFixture::Settle();
    for (const auto& row : rows) {
        // Cleared so that a dialog that does not open is caught by the check below instead of
        // passing on the id of the row before.
        carId = 0;
        answer = row.Answer;
        w.actNewCar->trigger();
        Settle();
        ASSERT_GT(carId, 0) << row.Name;
        // Stops of more than 5 minutes within 100 m, in the stored form.
        EXPECT_EQ(shown, (Config::CStoredParams{{2, "00:05:00"}, {3, "100.000000"}})) << row.Name;
        // A smoothing window of minutes, not the default of nearly a day.
        EXPECT_NEAR(Device::CFilterParams(filter).m_MaxTimeInterval.Val * 1440, 5.0, 1e-6) << row.Name;
        // Counted for this car alone: all three parameters stay after OK, and none after Cancel.
        EXPECT_EQ(::Test::Count("from CarParams where ParamIdx in (1302, 1303, 14) and CarId = " + std::to_string(carId)),
                  row.Kept ? 3 : 0)
            << row.Name;
    }
}

TEST_F(CarCommandsTest, ChangeCarJournalsOnlyARealChange) {
    const int car = AddCar("A", "1");
    // OK is pressed with nothing altered, which must leave the journal empty.
    TfrmMain::Hooks().CarDialog = [](QWidget*, Car::CCar&) { return 1; };
    TfrmMain& w = Main();
    w.RequestCarsRefresh(car, false);
    Settle();
    w.actChangeCar->trigger();
    Settle();
    EXPECT_EQ(Journal(602), 0);
    EXPECT_EQ(w.SelectedCar().Id(), car);

    TfrmMain::Hooks().CarDialog = [](QWidget*, Car::CCar& c) {
        c.SetName("B");
        return 1;
    };
    // Qt ignores trigger() on a disabled action, so a command that was off would look like a
    // missing journal entry; these checks tell the two apart.
    ASSERT_EQ(w.SelectedCar().Id(), car);
    ASSERT_TRUE(w.actChangeCar->isEnabled());
    w.actChangeCar->trigger();
    Settle();
    // The entry names the car as it was before the change, then the new and the old name, each
    // with its number.
    EXPECT_EQ(JournalTexts(602),
              (std::vector<std::string>{"Изменение машины A (1)(Новое название: B (1), Старое название: A (1))"}));
    EXPECT_EQ(::Test::Scalar("select Name from Cars where IDs = " + std::to_string(car)), "B");
}

TEST_F(CarCommandsTest, DeletingTheLastThenTheOnlyCar) {
    const int first = AddCar("Альфа");
    const int last = AddCar("Омега");
    ::Test::CScriptedPrompt prompt;
    TfrmMain& w = Main();
    w.RequestCarsRefresh(last, false);
    Settle();
    w.actDeleteCar->trigger();
    Settle();
    // at() throws if no question was asked, so the test fails there rather than reading past the
    // end.
    EXPECT_EQ(prompt.Messages.at(0).Text, "Вы уверены, что хотите удалить Омега?");
    // With the last row gone the selection moves to the car that remains, so the next delete needs
    // no new choice.
    EXPECT_EQ(w.SelectedCar().Id(), first);
    w.actDeleteCar->trigger();
    Settle();
    EXPECT_EQ(w.lvCars->topLevelItemCount(), 0);
    // With no cars left the selected car's id is -1.
    EXPECT_EQ(w.SelectedCar().Id(), -1);
    EXPECT_EQ(Journal(601), 2);
    prompt.Answers = {Helper::IDNO};
}

TEST_F(CarCommandsTest, FindSelectsOnlyACarTheUserMaySee) {
    const int hidden = AddCar("Чужая");
    AddTracker(hidden, "5551");
    const int visible = AddCar("Своя");
    AddTracker(visible, "5552");
    Car::CCarFilter filter;
    filter.SetNamePattern("Своя");
    Config::CConfigMgr::Instance().SetUserParams(1, 1600, filter.Params(), nullptr);
    ::Test::CScriptedPrompt prompt;
    TfrmMain& w = Main();
    // Message is nullptr where the search is to succeed. The % stands for any ending, so 555% fits
    // both 5551 and 5552; the first belongs to a car outside the filter, and the visible car is
    // the one found.
    struct CRow {
        const char* Typed;
        int Car;
        const char* Message;
    } rows[] = {
        {"5551", -1, "Машина с Торвелом 5551 не найдена"},  // only a hidden car carries it
        {"555%", 0, nullptr},                               // the lowest visible tracker
        {"9999", -1, "Машина с Торвелом 9999 не найдена"},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.Typed);
        prompt.Messages.clear();
        prompt.Inputs = {{true, r.Typed}};
        // The choice is dropped before each search. Otherwise the car found for 555% would still
        // be chosen when 9999 finds nothing, and the check for -1 would fail.
        Torvel::CTorvelDoc::Instance().SelectCar(-1);
        w.actFindCarByTorvel->trigger();
        Settle();
        if (r.Message) {
            // The size is asserted first because the next line takes element 0.
            ASSERT_EQ(prompt.Messages.size(), 1u);
            EXPECT_EQ(prompt.Messages[0].Text, r.Message);
            EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), -1);
        } else {
            EXPECT_TRUE(prompt.Messages.empty());
            EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), visible);
        }
    }
}

}  // namespace
