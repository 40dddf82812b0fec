// TfrmMain: the car list (rebuild, state refresh, drawing, selection, keys) and the car commands.
#include "station/mainwindow/f_Main.h"

#include "station/document/TorvelDoc.h"
#include "station/mainwindow/StateIcons.h"
#include "station/mainwindow/TaskStates.h"

#include "calccore/algorithms/CalcStopoversAlg.h"
#include "domain/carfilter/CarFilter.h"
#include "domain/carfilter/UserCarsRef.h"
#include "domain/filter/FilterParams.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/ListView.h"
#include "foundation/Helper/ScopeGuards.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/geocanvas/GPSView.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>

namespace {

// Key of the car filter in the user's stored parameters. The rebuild reads under it what the
// filter command stores, and it is also passed to SetFilter, so these uses must keep one value.
constexpr int kCarFilterBase = 1500;
// This role and the next hold the two icon indexes a row was last drawn with; RefreshCarStates
// compares against them to see whether the icon must change.
constexpr int kStateIndexRole = Qt::UserRole + 1;
constexpr int kImageIndexRole = Qt::UserRole + 2;

// Ids travel through the lists as pointers. Going by way of intptr_t keeps the sign where a
// pointer is wider than an int: -1 is widened here and comes back as -1 from DataToId.
void* IdToData(int id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}
int DataToId(void* data) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(data));
}

int ItemInt(QTreeWidgetItem* item, int role) {
    return item->data(0, role).toInt();
}

}  // namespace

// The wanted car waits in the timer's Tag property, so several requests before the timer fires
// become one rebuild and the last car named wins. With runNow the handler is called at once and
// stops the timer itself; if it has to put the work off, the timer is still armed and the request
// is kept.
void TfrmMain::RequestCarsRefresh(int carId, bool runNow) {
    tmRefreshCars->setProperty("Tag", carId);
    m_CarsRequested = true;
    if (!tmRefreshCars->isActive()) tmRefreshCars->start();
    if (runNow) tmRefreshCarsTimer();
}

// Without a selected row the result is a car with Id -1, which callers must test for or pass on as
// "no car".
Car::CCar TfrmMain::SelectedCar() {
    const auto selected = lvCars->selectedItems();
    if (selected.isEmpty()) return Car::CCar(-1);
    return m_Doc->UserCars().ById(DataToId(Helper::ListItemData(selected.first())));
}

bool TfrmMain::InsideImportBatch() {
    return DB::CConnectionPool::Instance().Connection()->MetasCount() > 0;
}

void TfrmMain::tmRefreshCarsTimer() {
    Helper::CCursorGuard cursor;
    // The list shows stored cars only: a car an import's batch makes waits for its commit.
    if (m_CarsRefreshing || m_SessionsRefreshing || InsideImportBatch()) {
        // Nothing is consumed on this path: the Tag and m_CarsRequested stay as they are, so the
        // retry still selects the requested car.
        if (!tmRefreshCars->isActive()) tmRefreshCars->start();
        return;
    }
    Helper::CSaveVarState<bool> busy(m_CarsRefreshing, false);
    // Stays set through the event processing at the end. A timer shot arriving there takes the
    // branch above instead of clearing a list that is being filled.
    m_CarsRefreshing = true;
    // Stopped and read before the work starts: a request made during the rebuild finds the timer
    // idle, arms it again and sets its own car and flag, which nothing below overwrites.
    tmRefreshCars->stop();
    const int selectId = tmRefreshCars->property("Tag").toInt();
    m_CarsRequested = false;
    ++m_CarsRebuilds;

    {
        Helper::CUpdateGuard<QTreeWidget> endUpdate(lvCars);
        lvCars->clear();
        // The series shown belong to the car selected before; selecting a car at the end asks for
        // their refill.
        lvSessions->clear();

        Car::CCarFilter filter;
        filter.RestoreState(Config::CConfigMgr::Instance().UserParams(Rights().UserId(), kCarFilterBase));
        // A pattern that does not compile matches no car ("кроме" then passes every one): without
        // this line the operator would see a list that silently follows no filter.
        lbCarFilterState->setVisible(filter.HasBadPattern());
        Car::CUserCarsRef& cars = m_Doc->UserCars();
        cars.SetFilter(kCarFilterBase, filter);
        {
            Helper::CListViewWidthGuard widths(lvCars);
            // Fetched once ahead of the loop and looked up by car id; a car without an entry gets
            // an empty text, which below means that it has no server.
            const std::map<int, std::string> servers = cars.ReplServers(-999);
            SystemHelper::CCSGuard lock(cars.Lock());
            QList<QTreeWidgetItem*> rows;
            for (auto it = cars.Begin(); it != cars.End(); ++it) {
                const auto server = servers.find(it->Id());
                const std::string serverText = server != servers.end() ? server->second : std::string();
                std::string caption = it->Name();
                if (m_ViewParams.ShowReplServer && !serverText.empty()) caption = serverText + ": " + it->Name();
                auto* item = new QTreeWidgetItem(
                    {QString::fromStdString(caption), QString::fromStdString(it->Number())});
                item->setData(0, Helper::kListItemDataRole, QVariant::fromValue<void*>(IdToData(it->Id())));
                // An explicit -1 is needed in both roles. Unset data would read as 0 through
                // toInt, and 0 is the index of the online state, so the comparison in
                // RefreshCarStates would skip setting that icon.
                item->setData(0, kStateIndexRole, -1);
                item->setData(0, kImageIndexRole, -1);
                item->setIcon(0, Station::CarRowIcon(-1, -1));
                rows.append(item);
                // Must be known before RefreshCarStates runs, which marks a lost contact just for
                // cars that have servers.
                m_CarStates[it->Id()].HasReplServers = !serverText.empty();
            }
            lvCars->addTopLevelItems(rows);
            // Forced, because the new rows carry no state yet and the online map has to be read
            // even if the cache reports no change.
            RefreshCarStates(true);
            // Sorts by the displayed caption. With server names shown, "A: Truck 9" comes before
            // "B: Truck 1", so the cars of one server stand together.
            lvCars->sortItems(0, Qt::AscendingOrder);
        }
    }
    // Choosing the car takes the window's events, and a command chosen there (a report built at
    // length) runs inside: the list is shown by then.
    Helper::SelectListItemByData(*lvCars, IdToData(selectId));
    QCoreApplication::processEvents();
}

// Updates the existing rows in place from several maps, each read once for the whole list. Without
// force the online states are read again just when the cache reports a change; other rows keep the
// online flag of the last reading.
void TfrmMain::RefreshCarStates(bool force) {
    Car::CUserCarsRef& cars = m_Doc->UserCars();
    m_LastChanges = cars.LastChangesTimeMap();
    const std::map<int, System::TDateTime> contacts = cars.LastReplConnect();
    // A negative setting switches the check off: the threshold becomes the day number of the year
    // 9999, larger than any real "now minus contact". Otherwise both are in the same unit: with a
    // threshold of 0.5, a contact 0.25 ago is recent and one 0.75 ago is not.
    const double threshold = m_ViewParams.ReplDisconnectTime.Val < 0 ? Helper::EncodeDate(9999, 1, 1).Val
                                                                     : m_ViewParams.ReplDisconnectTime.Val;
    const System::TDateTime now = Now();

    std::set<int> incomplete;
    if (m_ViewParams.SelectCompleteTasks != m_TaskIcons) m_TaskIcons = m_ViewParams.SelectCompleteTasks;
    if (m_TaskIcons) incomplete = m_TasksAlg->CarsWithIncompleteTasks();

    std::map<int, bool> online;
    // An empty map may mean "not read" as well as "nobody online", so the loop tests this flag
    // before it touches the online state.
    const bool readOnline = force || m_LastChangesCache->IsStateChanged();
    if (readOnline) online = cars.OnlineStatusMap();

    for (int i = 0; i < lvCars->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvCars->topLevelItem(i);
        const int carId = DataToId(Helper::ListItemData(item));
        CCarState& state = m_CarStates[carId];
        // Holds until the car is selected: SelectCarOfRow then copies the last change time into
        // m_ViewedChanges, and the next pass finds the two equal.
        state.NewData = !Helper::IsEqualDateTime(m_ViewedChanges[carId], m_LastChanges[carId]);
        const auto contact = contacts.find(carId);
        // A car with no recorded contact counts from time zero, so under an ordinary threshold it
        // is not recent.
        const double contactTime = contact != contacts.end() ? contact->second.Val : 0.0;
        state.ReplContactRecent = (now.Val - contactTime) < threshold;
        const bool crossed = state.HasReplServers && !state.ReplContactRecent;
        // Starts from the index already drawn, so a pass without an online reading leaves it
        // alone. A lost contact gives 1 and outranks the online state, which gives 0 for online
        // and -1 for offline.
        int stateIndex = ItemInt(item, kStateIndexRole);
        if (crossed) stateIndex = 1;
        int imageIndex = -1;
        if (m_TaskIcons) {
            const bool was = m_IncompleteTaskCars.count(carId) != 0;
            const bool is = incomplete.count(carId) != 0;
            // Remembers when the car last moved between complete and incomplete, or when it was
            // first seen; the show-once rule below depends on this time.
            if (was != is || !m_TaskStateTime.count(carId)) m_TaskStateTime[carId] = now;
            if (!is) {
                // With the show-once setting, tasks completed at 10:00 show the icon while the car
                // was last viewed at 9:30. Selecting it at 10:05 moves the view time past 10:00,
                // and the next pass removes the icon.
                const bool show =
                    !m_ViewParams.OnceShowCompleteTasks || m_TaskStateTime[carId].Val > m_LastViewTime[carId].Val;
                imageIndex = show ? 0 : -1;
            }
        }
        if (readOnline) {
            const auto found = online.find(carId);
            state.Online = found != online.end() && found->second;
            if (!crossed) stateIndex = state.Online ? 0 : -1;
        }
        if (stateIndex != ItemInt(item, kStateIndexRole) || imageIndex != ItemInt(item, kImageIndexRole)) {
            item->setData(0, kStateIndexRole, stateIndex);
            item->setData(0, kImageIndexRole, imageIndex);
            item->setIcon(0, Station::CarRowIcon(stateIndex, imageIndex));
        }
        // Painted even when the icon is unchanged: a car with a lost contact keeps index 1 while
        // its online flag, and so its colour, may change, and new data alters just the font.
        PaintCarRow(item);
    }
    // Kept for the next pass to compare with. While the icons are off the set was not read, and
    // storing the empty one would make incomplete cars look completed.
    if (m_TaskIcons) m_IncompleteTaskCars = incomplete;
}

// Works from m_CarStates alone, so the state must be brought up to date first. Cells are written
// where they differ, as each refresh comes through here for each row.
void TfrmMain::PaintCarRow(QTreeWidgetItem* item) {
    const CCarState& state = m_CarStates[DataToId(Helper::ListItemData(item))];
    const QColor colour = Station::ColorFromBGR(state.Online ? m_GPSView->OnlineColor : m_GPSView->OfflineColor);
    // The colours are the operator's: the text takes whichever of black and white stands out
    // more on them by contrast ratio, which is at least 4.6:1 on any background (mid grey
    // included, where a brightness threshold picks white at under 4:1).
    const QColor text = Station::ReadableTextOn(colour);
    QFont font = lvCars->font();
    font.setBold(state.NewData);
    for (int column = 0; column < 2; ++column) {
        if (item->background(column).color() != colour) item->setBackground(column, colour);
        if (item->foreground(column).color() != text) item->setForeground(column, text);
        if (item->font(column).bold() != state.NewData) item->setFont(column, font);
    }
}

void TfrmMain::lvCarsSelectItem(QTreeWidgetItem* item, bool selected) {
    try {
        SelectCarOfRow(item, selected);
    } catch (...) {
        // The car was not loaded (a lost link): the highlighted row stays the car the program
        // acts on, and the error goes on to be shown or logged.
        const QSignalBlocker quiet(lvCars);
        // Signals are blocked because changing the selection here would otherwise enter this
        // handler again and try another load while the first error is being handled.
        lvCars->clearSelection();
        const bool current = Helper::SelectListItemByData(*lvCars, IdToData(m_Doc->CarId())) != nullptr;
        // The document's car may have no row, for instance when the filter hides it. Nothing is
        // selected then, and the car commands must not stay enabled.
        if (!current) UpdateCarActions(false, false);
        throw;
    }
}

void TfrmMain::UpdateCarActions(bool selected, bool tanker) {
    actChangeCar->setEnabled(selected && HasCommand(actChangeCar));
    // Deleting needs no plugged-in window, so visibility takes the place of the HasCommand test.
    actDeleteCar->setEnabled(selected && actDeleteCar->isVisible());
    actLoadFromReplServer->setEnabled(selected && actLoadFromReplServer->isVisible() &&
                                      HasCommand(actLoadFromReplServer));
    for (QAction* a :
         {actFuelGraph, actFuelMoving, actData, actGraphMoto, actShowTemperature, actStats, actShowEvents, actPlanGraph,
          actTimeScheme, actGPSMap, actStopovers, actCarTasks, actShowTravelSheets, actMoveDataToArc})
        a->setEnabled(selected && HasCommand(a));
    actShowGasStationGraph->setEnabled(selected && tanker && HasCommand(actShowGasStationGraph));
}

// Takes the car from the list's selection, not from the row passed in. A deselection just disables
// the commands and leaves the document's car as it is.
void TfrmMain::SelectCarOfRow(QTreeWidgetItem*, bool selected) {
    Car::CCar car = SelectedCar();
    bool tanker = false;
    if (selected && car.Id() != -1) {
        Torvel::CTorvelsRef* trackers = car.Torvels();
        for (auto it = trackers->Begin(); it != trackers->End(); ++it)
            if (it->IsGasStation()) tanker = true;
        // Marks the car as seen: the next RefreshCarStates drops the bold font and a show-once
        // task icon.
        m_ViewedChanges[car.Id()] = m_LastChanges[car.Id()];
        m_LastViewTime[car.Id()] = Now();
    }
    UpdateCarActions(selected, tanker);
    if (!selected) return;
    {
        Helper::CCursorGuard cursor;
        m_Doc->BeginUpdate();
        struct CEnd {
            Torvel::CTorvelDoc* Doc;
            // Closes the update on every way out. An error from EndUpdate may leave the destructor
            // and reach lvCarsSelectItem, hence noexcept(false); while another exception is
            // unwinding it is swallowed, since a second one escaping would terminate the program.
            ~CEnd() noexcept(false) {
                if (std::uncaught_exceptions()) {
                    try {
                        Doc->EndUpdate(false);
                    } catch (...) {
                    }
                } else {
                    Doc->EndUpdate(false);
                }
            }
        } end{m_Doc};
        m_Doc->SelectCar(SelectedCar().Id());
        // A refill already asked for names its series (the import's); it is not overridden.
        if (m_SessionsRequested)
            RequestSessionsRefresh(tmRefreshSessions->property("Tag").toInt());
        else
            RequestSessionsRefresh(LastSelectedSessionId());
        // Events run here with the document's update still open, and again below after it has
        // closed. Handlers may change the selection, so code added after either call must not rely
        // on the car read at the top.
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

// The keys are bound just while the car list has the focus. The series list binds Delete to its
// own command, and Qt runs neither of two enabled actions whose shortcuts are ambiguous.
void TfrmMain::SetCarShortcuts(bool focused) {
    actNewCar->setShortcut(focused ? QKeySequence(Qt::Key_Insert) : QKeySequence());
    actChangeCar->setShortcut(focused ? QKeySequence(Qt::Key_Return) : QKeySequence());
    actDeleteCar->setShortcut(focused ? QKeySequence(Qt::Key_Delete) : QKeySequence());
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvCars) {
        if (event->type() == QEvent::FocusIn) SetCarShortcuts(true);
        if (event->type() == QEvent::FocusOut) SetCarShortcuts(false);
        if (event->type() == QEvent::KeyPress) {
            // Covers the keypad's Enter too, which the Return shortcut does not match.
            const int key = static_cast<QKeyEvent*>(event)->key();
            QAction* action = key == Qt::Key_Return || key == Qt::Key_Enter ? actChangeCar
                              : key == Qt::Key_Insert                       ? actNewCar
                              : key == Qt::Key_Delete                       ? actDeleteCar
                                                                            : nullptr;
            if (action) {
                RunAction(action);
                // The key is consumed even if RunAction refused a hidden or disabled action, so
                // the tree does not act on it.
                return true;
            }
        }
    } else if (watched == lvSessions) {
        if (event->type() == QEvent::FocusIn) actDeleteSession->setShortcut(QKeySequence(Qt::Key_Delete));
        if (event->type() == QEvent::FocusOut) actDeleteSession->setShortcut(QKeySequence());
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            RunAction(actDeleteSession);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- car commands ---

void TfrmMain::actNewCarExecute() {
    if (!Hooks().CarDialog) return;
    // After a cancel the list goes back to the car that was selected before.
    int selectId = SelectedCar().Id();
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    // Spans the insert, the default parameters and the dialog. Leaving without Commit undoes all
    // the stored rows.
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    Car::CUserCarsRef& cars = m_Doc->UserCars();
    Car::CCar car(-1);
    {
        SystemHelper::CCSGuard lock(cars.Lock());
        // Inserted before the dialog opens, because the parameters below are stored under the
        // car's new id.
        cars.InsertItem(car);
    }
    // Stored with the car (and gone with it on cancel), so that the car dialog shows them. The
    // tracker comes later, so the filter gets the window of a tracker without a numeric address.
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    config.SetCarParams(car.Id(), Alg::CStopoverParams::BaseConfig, Alg::CStopoverParams::ForNewCar().Params(),
                        nullptr);
    config.SetCarParams(car.Id(), Device::CFilterParams::BaseConfig, Device::CFilterParams::ForNewCar().Params(),
                        nullptr);
    Car::CCar edited = car;
    if (Hooks().CarDialog(this, edited) == Helper::IDOK) {
        // The dialog edits a copy; the id is set again so that the update hits the row inserted
        // above whatever the dialog left there.
        edited.SetId(car.Id());
        Log::CLogMgr::Instance().WriteUserAction(600, "Добавление машины " + edited.FullName());
        {
            SystemHelper::CCSGuard lock(cars.Lock());
            cars.UpdateItem(edited);
        }
        selectId = edited.Id();
        transaction->Commit();
    } else {
        SystemHelper::CCSGuard lock(cars.Lock());
        // The rollback covers the database; the document's own car list received the car as well
        // and has to give it up here.
        cars.RemoveItem(car);
    }
    // Left to the timer, which fires after this method has returned and released the transaction.
    RequestCarsRefresh(selectId, false);
}

void TfrmMain::actChangeCarExecute() {
    if (!Hooks().CarDialog) return;
    const Car::CCar before = SelectedCar();
    Car::CCar after = before;
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    // A tracker's new settings or the car's time scheme may have its points recalculated or
    // imported again inside the dialog: a cancel (or the end) rolls all of it back whole.
    DB::CTransactionPtr transaction = connection->BulkWriteTransaction();
    if (Hooks().CarDialog(this, after) != Helper::IDOK) return;  // released without commit
    Car::CCar beforeCopy = before;
    // An unchanged car skips the journal and the update, but the commit below still runs: the
    // dialog may have stored other data, such as a time scheme, within this transaction.
    if (after != beforeCopy) {
        WriteCarChangeJournal(before, after);
        Car::CUserCarsRef& cars = m_Doc->UserCars();
        SystemHelper::CCSGuard lock(cars.Lock());
        cars.UpdateItem(after);
    }
    // Arms the timer without running the rebuild, so the list is read after the commit that
    // follows.
    RequestCarsRefresh(after.Id(), false);
    transaction->Commit();
}

void TfrmMain::WriteCarChangeJournal(const Car::CCar& before, const Car::CCar& after) {
    std::string text = "Изменение машины " + before.FullName();
    // A rename is spelled out with both names: "Truck 1" changed to "Truck 2" gives "Изменение
    // машины Truck 1(Новое название: Truck 2, Старое название: Truck 1)". Other edits leave just
    // the first part.
    if (before.FullName() != after.FullName())
        text += "(Новое название: " + after.FullName() + ", Старое название: " + before.FullName() + ")";
    Log::CLogMgr::Instance().WriteUserAction(602, text);
}

// Relies on a selected car, which UpdateCarActions ensures by disabling the command otherwise.
void TfrmMain::actDeleteCarExecute() {
    Car::CCar car = SelectedCar();
    Helper::CFocusGuard focus;
    const std::string question = "Вы уверены, что хотите удалить " + car.Name() + "?";
    if (!Helper::ConfirmDeletion(question, car.Name(), this, Helper::MB_ICONWARNING)) return;
    Helper::CCursorGuard cursor;
    Log::CLogMgr::Instance().WriteUserAction(601, "Удаление машины " + car.FullName());
    {
        Car::CUserCarsRef& cars = m_Doc->UserCars();
        SystemHelper::CCSGuard lock(cars.Lock());
        cars.RemoveItem(car);
    }
    m_LastChangesCache->IsCarsChanged();
    // The deleted car's row is still in the list, as the rebuild waits for the timer, so its
    // neighbour can be found from it and selected next.
    RequestCarsRefresh(DataToId(Helper::NextListItemData(*lvCars, IdToData(car.Id()))), false);
}

void TfrmMain::actFilterCarsExecute() {
    if (!Hooks().CarFilterDialog) return;
    Car::CCarFilter filter;
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    filter.RestoreState(config.UserParams(Rights().UserId(), kCarFilterBase));
    if (Hooks().CarFilterDialog(this, filter) != Helper::IDOK) return;
    // Stored before the refresh is requested, because the rebuild reads the filter back from the
    // configuration rather than from this object.
    config.SetUserParams(Rights().UserId(), kCarFilterBase, filter.Params(), nullptr);
    RequestCarsRefresh(SelectedCar().Id(), false);
}

void TfrmMain::actFindCarByTorvelExecute() {
    std::string number;
    if (!Helper::InputQuery("Найти машину по номеру Торвела", "Введите номер Торвела", number, this) || number.empty())
        return;
    Helper::CCursorGuard cursor;
    Torvel::CTorvelsRef trackers(-1);
    trackers.SetIdentifierFilter(number);
    // Only a car the user may see is selected: the administrator's visibility filter holds,
    // whatever tracker of another car carries the number.
    Car::CUserCarsRef visible(-1);
    int carId = -1;
    // Several trackers may match. If the first belongs to hidden car 7 and the second to visible
    // car 12, ById gives Id -1 for 7, the search goes on and ends with 12.
    for (auto it = trackers.Begin(); it != trackers.End() && carId == -1; ++it)
        if (visible.ById(it->CarId()).Id() != -1) carId = it->CarId();
    if (carId == -1) {
        Helper::ShowMessage("Машина с Торвелом " + number + " не найдена", this);
        return;
    }
    // The document switches to the car at once; the rebuild requested next then highlights its row
    // if the list has one.
    m_Doc->SelectCar(carId);
    RequestCarsRefresh(carId, false);
}
