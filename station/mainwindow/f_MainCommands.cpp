// TfrmMain: opening views and dialogs, printing, the car list's pop-up menu and the data commands.
#include "station/mainwindow/f_Main.h"

#include "station/document/TorvelDoc.h"
#include "station/document/widgets/TorvelView.h"

#include "domain/cars/Car.h"
#include "domain/measurement/DataSession.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/widgets/f_CustomsDlg.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The date-and-time text of the journal: "dd.mm.yyyy hh:nn:ss", the time left out at midnight.
std::string DateTimeToStr(const System::TDateTime& value) {
    const Helper::DateTimeParts p = Helper::DecodeDateTime(value);
    char text[40];
    if (p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0)
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", p.Day, p.Month, p.Year);
    else
        std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", p.Day, p.Month, p.Year, p.Hour, p.Minute,
                      p.Second);
    return text;
}

}  // namespace

Torvel::TfrmTorvelView* TfrmMain::ShowView(int tag) {
    const auto found = Hooks().Views.find(tag);
    if (found == Hooks().Views.end()) return nullptr;
    const CHooks::CView& view = found->second;
    Torvel::TfrmTorvelView* created = nullptr;
    {
        Helper::CCursorGuard cursor;
        QCoreApplication::processEvents();
        const QList<QMdiSubWindow*> before = mdiArea->subWindowList();
        try {
            bool open = false;
            for (QMdiSubWindow* window : mdiArea->subWindowList()) {
                QWidget* child = window->widget();
                if (child && child->property("ViewClass").toString().toStdString() == view.ClassName) {
                    mdiArea->setActiveSubWindow(window);
                    window->show();
                    child->setFocus();
                    open = true;
                    break;
                }
            }
            if (!open) {
                created = view.Create(mdiArea);
                if (created) {
                    created->setProperty("ViewClass", QString::fromStdString(view.ClassName));
                    // Every view opens maximised in the area, as its form asks.
                    if (QMdiSubWindow* frame = created->SubWindow()) frame->showMaximized();
                    created->show();
                }
            }
            actPrint->setEnabled(true);
            tmCheckObserversTimer();
        } catch (const std::exception& e) {
            // A view whose constructor failed leaves its empty frame in the area: the window is
            // left as it was.
            for (QMdiSubWindow* window : mdiArea->subWindowList())
                if (!window->widget() && !before.contains(window)) delete window;
            // Through the window's one box: an outage already said is not said again.
            Helper::ShowErrorBox(e, this);
            created = nullptr;
        }
    }
    QCoreApplication::processEvents();
    if (view.SetCarId) {
        for (QMdiSubWindow* window : mdiArea->subWindowList())
            if (auto* open = qobject_cast<Torvel::TfrmTorvelView*>(window->widget());
                open && open->property("ViewClass").toString().toStdString() == view.ClassName)
                view.SetCarId(open, SelectedCar().Id());
    }
    return created;
}

void TfrmMain::actPrintExecute() {
    QMdiSubWindow* active = mdiArea->activeSubWindow();
    if (!active) return;
    if (auto* view = qobject_cast<Torvel::TfrmTorvelView*>(active->widget())) view->Print();
}

void TfrmMain::MainMenu1Change() {
    QMdiSubWindow* active = mdiArea->activeSubWindow();
    auto* view = active ? qobject_cast<Torvel::TfrmTorvelView*>(active->widget()) : nullptr;
    actPrint->setEnabled(view);
    // The active view's own menu joins the end of the bar, as a merged child menu would.
    QMenu* merged = view ? view->MergedMenu() : nullptr;
    if (m_MergedMenu == merged) return;
    if (m_MergedMenu) menuBar()->removeAction(m_MergedMenu->menuAction());
    m_MergedMenu = merged;
    if (merged) menuBar()->addMenu(merged);
}

void TfrmMain::RunModal(const std::function<int(QWidget*)>& dialog) {
    if (dialog) dialog(this);
}

void TfrmMain::actConfigExecute() {
    int result;
    if (Hooks().ConfigDialog) {
        result = Hooks().ConfigDialog(this);
    } else {
        std::unique_ptr<TfrmCustomsDlg> dialog;
        try {
            // The server refuses this seat's login: the other pages' reads would only ask it
            // again (and wait while it holds refused logins back).
            if (DB::CConnectionPool::Instance().ThreadLoginRefused() != 0)
                dialog = std::make_unique<TfrmCustomsDlg>(this, true);
            else
                dialog = std::make_unique<TfrmCustomsDlg>(this);
        } catch (const std::exception& e) {
            // The other pages are read from the database; while it cannot be reached or does
            // not take this seat's login, the connection is what there is to set.
            const Except::EHandledKind kind = Except::HandledKind(e);
            if (kind != Except::EHandledKind::LinkLost && kind != Except::EHandledKind::LoginRefused) throw;
            Log::WriteToLog("[%s]: Только страница базы данных: %s", "TfrmMain::actConfigExecute",
                            Except::LogText(e.what()).c_str());
            dialog = std::make_unique<TfrmCustomsDlg>(this, true);
        }
        result = dialog->exec();
    }
    if (result != Helper::IDOK) return;
    m_ViewParams.RestoreState(
        Config::CConfigMgr::Instance().UserParams(Rights().UserId(), Config::CUserViewParams::BaseConfig));
    m_TaskIcons = m_ViewParams.SelectCompleteTasks;
    RefreshAll(true);
}

void TfrmMain::actChangeUsersExecute() {
    if (!Hooks().UsersDialog) return;
    Hooks().UsersDialog(this);
    ApplyRights();
    RefreshAll(true);
}

// A changed setting and the recalculation of the stored points it asks for are one change: when
// the program's end cut the recalculation off (or came before the operator could answer it),
// neither is kept, so the points never contradict the stored setting. The operator's own
// "Отмена" still keeps the setting alone, as asked for. `where` null: the follow-up's dialog says
// so itself (the recalculation's, whichever window opened it).
static bool CutByTheEnd(const char* where, bool changed, int followUp) {
    if (!changed || followUp == Helper::IDOK || !SystemHelper::EndBegun()) return false;
    if (where) SystemHelper::SayNotKept(where, "пересчёта данных");
    return true;
}

void TfrmMain::actTimeSchemeExecute() {
    const int carId = SelectedCar().Id();
    if (carId == -1 || !Hooks().TimeSchemeDialog) return;
    bool reimported = false;
    {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        // The re-import it may ask for rewrites every point of the car: the end rolls it back whole.
        DB::CTransactionPtr transaction = connection->BulkWriteTransaction();
        bool modified = false;
        if (Hooks().TimeSchemeDialog(this, carId, modified) == Helper::IDOK) {
            int result = Helper::IDOK;
            if (modified && Hooks().ReimportDialog) {
                result = Hooks().ReimportDialog(this, carId);
                reimported = true;
            }
            if (CutByTheEnd("TfrmMain::actTimeSchemeExecute", modified, result)) {
                transaction->Rollback();
                reimported = false;
            } else {
                transaction->Commit();
            }
        } else {
            transaction->Rollback();
        }
    }
    if (reimported) RequestCarsRefresh(carId, false);
}

void TfrmMain::actFuelRatioExecute(QAction* action) {
    Car::CCar car = SelectedCar();
    if (car.Id() == -1 || !Hooks().FuelRatioDialog) return;
    Torvel::CTorvelsRef* trackers = car.Torvels();
    if (trackers->Count() == 0) return;
    const int trackerId = trackers->Begin()->Id();
    const int tank = action->property("Tag").toInt() % 8;
    bool applied = false;
    {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        // The recalculation it may ask for rewrites every point of the period, and the end rolls
        // it back whole.
        DB::CTransactionPtr transaction = connection->BulkWriteTransaction();
        Hooks().FuelRatioDialog(this, trackerId, tank, applied);
        int result = Helper::IDOK;
        if (applied && Hooks().RecalcDialog) result = Hooks().RecalcDialog(this, trackerId);
        if (CutByTheEnd(nullptr, applied, result)) {
            transaction->Rollback();
            applied = false;
        } else {
            transaction->Commit();
        }
    }
    if (applied) RequestCarsRefresh(car.Id(), false);
}

void TfrmMain::actDeviceStatsExecute() {
    Car::CCar car = SelectedCar();
    if (car.Id() == -1 || !Hooks().DeviceStatsDialog) return;
    Torvel::CTorvelsRef* trackers = car.Torvels();
    if (trackers->Count() == 0) return;
    Hooks().DeviceStatsDialog(this, trackers->Begin()->Id());
}

void TfrmMain::pmCarsPopup() {
    Car::CCar car = SelectedCar();
    const bool selected = car.Id() != -1;
    for (QAction* item : pmCars->actions())
        if (!item->isSeparator()) item->setEnabled(selected && HasCommand(item));
    const bool hasTrackers = selected && car.Torvels()->Count() > 0;
    actFuelRatio1->setEnabled(hasTrackers && HasCommand(actFuelRatio1));
    actFuelRatio2->setEnabled(hasTrackers && HasCommand(actFuelRatio2));
    actDeviceStats->setEnabled(hasTrackers && HasCommand(actDeviceStats));
    actNewCar->setEnabled(HasCommand(actNewCar));
    actDeleteCar->setEnabled(selected && actDeleteCar->isVisible());
}

// --- data commands ---

void TfrmMain::actDeleteDataExecute() {
    if (!Hooks().PeriodDialog) return;
    System::TDateTime from = m_Doc->FromDate(), to = m_Doc->ToDate();
    const System::TDateTime min = from, max = to;
    if (Hooks().PeriodDialog(this, "Выберите период удаления данных", from, to, &min, &max) != Helper::IDOK) return;
    int archivedLeft = 0;
    try {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        Log::CLogMgr::Instance().WriteUserAction(500, "Удаление данных за период с " + DateTimeToStr(from) + " по " +
                                                          DateTimeToStr(to) + " для машины " +
                                                          SelectedCar().FullName());
        // The document's selection over the period as the dialog shows it (to its whole seconds):
        // the document's own bounds, made from the clock, may lie a part of a second inside it.
        const Device::CDataSession* shown = m_Doc->DataSession();
        Device::CDataSession removal(from, to, shown->CarId(), shown->DeviceId());
        removal.SetId(shown->Id(), shown->IsArc());
        removal.SetDataId(shown->DataId());
        archivedLeft = removal.RemovePeriodFromDB(from, to);
        transaction->Commit();
    } catch (const System::Exception& e) {
        // A removal that failed deleted nothing, its journal entry with it: the window's one box
        // says why, and no trap report is made of what is no fault of the program.
        Helper::ShowErrorBox(e, this);
        return;
    }
    m_Doc->Refresh();
    if (archivedLeft > 0) Helper::ShowMessage(Device::RemovalArchivedLeftText(archivedLeft), this);
}

void TfrmMain::actDeleteDataFilesFromDBExecute() {
    if (!Hooks().PeriodDialog || !Hooks().RemoveBackupFiles) return;
    const System::TDateTime now = Now();
    System::TDateTime from = now.Val - 365.0, to = now.Val - 60.0;
    if (Hooks().PeriodDialog(this, "Выберите период удаления данных репликации", from, to, nullptr, nullptr) !=
        Helper::IDOK)
        return;
    Helper::CCursorGuard cursor;
    const Car::CCar car = SelectedCar();
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    Log::CLogMgr::Instance().WriteUserAction(500, "Удаление данных репликации за период с " + DateTimeToStr(from) +
                                                      " по " + DateTimeToStr(to) + " для машины " + car.FullName());
    Hooks().RemoveBackupFiles(car.Id(), from, to);
    transaction->Commit();
}

void TfrmMain::actMoveDataToArcExecute() {
    if (!Hooks().MoveToArcDialog) return;
    Hooks().MoveToArcDialog(this, m_Doc->CarId());
    // The points of the series moved went to the other table: the document reads what is stored
    // now, so that its views, and a view opened later, do not show what was moved as it was.
    m_Doc->Refresh();
    RequestSessionsRefresh(0);
}

void TfrmMain::actLoadFromReplServerExecute() {
    if (!Hooks().ReplLoaderDialog) return;
    Helper::CCursorGuard cursor;
    QCoreApplication::processEvents();
    Hooks().ReplLoaderDialog(this, SelectedCar().Id());
}
