// TfrmMain: the rights pass over the actions and menus, and the reports menu.
#include "station/mainwindow/f_Main.h"

#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/widgets/ReportIcon.h"

#include "domain/cars/Car.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/DB/LastChangesCache.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTreeWidget>

#include <exception>
#include <vector>

namespace {
// Kind bits of a catalogue row.
constexpr int kAlwaysEnabled = 1, kNeedsCar = 2, kForTanker = 4, kAdminOnly = 256;
// Access bits of the users dialog.
constexpr unsigned long kDeleteData = 2, kAddCar = 4, kDeleteCar = 8, kChangeCar = 16, kAdministration = 32;
}  // namespace

bool TfrmMain::HasCommand(QAction* action) const {
    const CHooks& h = Hooks();
    const int tag = action->property("Tag").toInt();
    if (h.Views.count(tag)) return true;
    if (action == actNewCar || action == actChangeCar) return static_cast<bool>(h.CarDialog);
    if (action == actFilterCars) return static_cast<bool>(h.CarFilterDialog);
    if (action == actDeleteData) return static_cast<bool>(h.PeriodDialog);
    if (action == actDeleteDataFilesFromDB) return h.PeriodDialog && h.RemoveBackupFiles;
    if (action == actLoadData || action == actLoadFromDir || action == actLoadFromFlash)
        return static_cast<bool>(h.ImportDialog);
    if (action == actMoveDataToArc) return static_cast<bool>(h.MoveToArcDialog);
    if (action == actLoadFromReplServer) return static_cast<bool>(h.ReplLoaderDialog);
    if (action == actTimeScheme) return static_cast<bool>(h.TimeSchemeDialog);
    if (action == actFuelRatio1 || action == actFuelRatio2) return static_cast<bool>(h.FuelRatioDialog);
    if (action == actDeviceStats) return static_cast<bool>(h.DeviceStatsDialog);
    if (action == actChangeUsers) return static_cast<bool>(h.UsersDialog);
    if (action == actShowAbout) return static_cast<bool>(h.AboutDialog);
    if (action == actShowSitesRef) return static_cast<bool>(h.SitesDialog);
    if (action == actShowTravelsRef) return static_cast<bool>(h.TravelsDialog);
    if (action == actExport) return static_cast<bool>(h.ExportDialog);
    if (action == actConfig) return true;
    if (tag >= 1 && tag <= 7 && tag != 4) return false;  // a view not plugged in
    if (tag == 101 || tag == 104 || tag == 217 || (tag >= 401 && tag <= 404)) return false;
    return true;
}

// Commands whose window is not plugged in stay disabled; the others start as the form has them.
void TfrmMain::UpdateCommandStates() {
    for (QAction* a : {actLoadData, actLoadFromDir, actLoadFromFlash, actNewCar, actFilterCars, actFuelRatio1,
                       actFuelRatio2, actDeviceStats, actChangeUsers, actShowSitesRef, actShowTravelsRef, actShowAbout,
                       actExport, actMoveDataToArc})
        a->setEnabled(HasCommand(a));
    // The two deletions of a period start enabled too; once the series list's selection has
    // ruled them, a later pass keeps what it left.
    for (QAction* a : {actDeleteData, actDeleteDataFilesFromDB}) a->setEnabled(a->isEnabled() && HasCommand(a));
}

void TfrmMain::ApplyRights() {
    CRights& rights = Rights();
    rights.Refresh();
    for (QAction* a : m_Actions) {
        const int tag = a->property("Tag").toInt();
        if (tag > 0) a->setVisible(rights.IsAllowExecute(tag));
    }
    const auto both = [&](QAction* a, unsigned long bit) {
        a->setVisible(rights.IsAllowExecute(a->property("Tag").toInt()) && rights.IsAccess(bit));
    };
    both(actChangeUsers, kAdministration);
    both(actNewCar, kAddCar);
    both(actDeleteSession, kDeleteData);
    both(actDeleteCar, kDeleteCar);
    both(actChangeCar, kChangeCar);
    // Deleting the data of a period and the stored replication files destroys data for good,
    // as deleting a series does: they need the same access right.
    both(actDeleteData, kDeleteData);
    both(actDeleteDataFilesFromDB, kDeleteData);
    actExport->setVisible(actMoveDataToArc->isVisible());
    UpdateCommandStates();

    // The report rights may have changed while the catalogue did not: the menu is built again.
    m_ReportMgr->Clear();
    RebuildReportsMenu();
    UpdateReportsMenu();
    ApplyMenuVisibility();
    // Commands shown or hidden change the width the tool bar asks for.
    FitToolBars();
}

void TfrmMain::ApplyMenuVisibility() {
    for (QAction* top : menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        bool visible = false;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator() || item->text() == "-") continue;
            const bool ruled = m_Actions.contains(item) || m_MenuItems.count(item) != 0;
            if (!ruled || item->isVisible()) {
                visible = true;
                break;
            }
        }
        top->setVisible(visible);
    }
}

void TfrmMain::actUpdateReportsExecute() {
    // The menu is dropping down: an error must not unwind through it. It is told once the
    // opening is over, as a command's error is (one box per outage, the bar), and the menu that
    // could not be read is read at its next opening, whatever the versions say by then.
    try {
        // Items made from a new catalogue get the rules before the menu shows them: the menu
        // opens once, and never offers a report the user may not run.
        if (m_ReportsUnread || m_LastChangesCache->IsReportsChanged()) {
            m_ReportsUnread = true;
            RebuildReportsMenu();
        }
        UpdateReportsMenu();
    } catch (...) {
        m_ReportsUnread = true;
        QTimer::singleShot(0, this, [this, error = std::current_exception()] {
            mnuReports->hide();
            std::rethrow_exception(error);
        });
    }
}

void TfrmMain::RebuildReportsMenu() {
    // Everything is read before the items go: a read that fails leaves the menu as it was.
    m_ReportsUnread = true;
    m_ReportMgr->Refresh();
    CRights& rights = Rights();
    const std::string folder = Report::ReportsFolder();
    std::vector<Report::CReport> rows;
    {
        SystemHelper::CCSGuard lock(m_ReportMgr->Lock());
        for (auto it = m_ReportMgr->Begin(); it != m_ReportMgr->End(); ++it)
            if (!it->IsInvisible() && rights.IsAllowExecute(it->Id())) rows.push_back(*it);
    }
    mnuReports->clear();
    for (const Report::CReport& row : rows) {
        QAction* item = mnuReports->addAction(QString::fromStdString(row.Name()));
        item->setStatusTip(QString::fromStdString(row.Hint()));
        // The id travels as the item's data, not as a "Tag": the users dialog lists the window's
        // tagged actions as commands, and reports come to it from the catalogue.
        item->setData(row.Id());
        // The catalogue's picture, else the module's own; one that cannot be read leaves the
        // item without one.
        item->setIcon(Report::IconOf(row, folder));
        connect(item, &QAction::triggered, this, [this, item] { ExecuteReport(item); });
    }
    m_ReportsUnread = false;
}

void TfrmMain::UpdateReportsMenu() {
    CRights& rights = Rights();
    const bool hasCar = !lvCars->selectedItems().isEmpty();
    bool tanker = false;
    if (hasCar) {
        Car::CCar car = SelectedCar();
        if (car.Id() != -1) {
            Torvel::CTorvelsRef* trackers = car.Torvels();
            for (auto it = trackers->Begin(); it != trackers->End(); ++it)
                if (it->IsGasStation()) {
                    tanker = true;
                    break;
                }
        }
    }
    for (QAction* item : mnuReports->actions()) {
        const int tag = item->data().toInt();
        const Report::CReport row = m_ReportMgr->ById(tag);
        if (row.Id() != tag) continue;
        const int k = row.Kind();
        const bool enabled = (k & kAlwaysEnabled) || (tanker == ((k & kForTanker) != 0) && hasCar && (k & kNeedsCar));
        item->setEnabled(enabled);
        if (k & kAdminOnly) {
            item->setVisible(rights.IsAccess(kAdministration));
            item->setEnabled(item->isEnabled() && rights.IsAccess(kAdministration));
        }
    }
}

void TfrmMain::ExecuteReport(QAction* item) {
    const int reportId = item->data().toInt();
    if (Hooks().ExecuteReport)
        Hooks().ExecuteReport(reportId);
    else
        m_ReportMgr->Execute(reportId, false, nullptr);
}
