// TfrmMain: the series list (refill, row texts, selection, drawing, deletion), dropped files and
// the import runner.
#include "station/mainwindow/f_Main.h"

#include "station/document/DocUpdateGuard.h"
#include "station/document/TorvelDoc.h"

#include "domain/carfilter/UserCarsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/ListView.h"
#include "foundation/Helper/ScopeGuards.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"

#include <QAction>
#include <QCoreApplication>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kStateIndexRole = Qt::UserRole + 1;

// The id itself travels in the pointer, which must not be dereferenced. Widening through intptr_t
// keeps the sign, so -1 comes back from DataToId as -1; id 0 becomes a null pointer.
void* IdToData(int id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}
int DataToId(void* data) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(data));
}

// "dd.mm.yy hh:nn"
std::string ShortDateTime(const System::TDateTime& value) {
    const Helper::DateTimeParts p = Helper::DecodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d", p.Day, p.Month, p.Year % 100, p.Hour, p.Minute);
    return text;
}

}  // namespace

int TfrmMain::LastSelectedSessionId() const {
    return lvSessions->property("Tag").toInt();
}

// Requests are merged: a running timer is not restarted and a later call replaces the id to
// select, so several calls before one tick give one refill with the last id.
void TfrmMain::RequestSessionsRefresh(int sessionId) {
    tmRefreshSessions->setProperty("Tag", sessionId);
    m_SessionsRequested = true;
    if (!tmRefreshSessions->isActive()) tmRefreshSessions->start();
}

void TfrmMain::tmRefreshSessionsTimer() {
    Helper::CCursorGuard cursor;
    // A car list rebuild still to come changes the car whose series are listed: wait for it.
    if (m_CarsRefreshing || m_SessionsRefreshing || m_CarsRequested || InsideImportBatch()) {
        if (!tmRefreshSessions->isActive()) tmRefreshSessions->start();
        return;
    }
    tmRefreshSessions->stop();
    const int selectId = tmRefreshSessions->property("Tag").toInt();
    // Cleared before the work starts: a request that arrives during the processEvents calls below
    // sets it again and starts the stopped timer, so it is not lost.
    m_SessionsRequested = false;
    Helper::CSaveVarState<bool> busy(m_SessionsRefreshing, false);
    // Stays raised through the event processing below, so that a tick delivered there takes the
    // early return above instead of starting a refill inside this one.
    m_SessionsRefreshing = true;

    const int days = Config::CConfigMgr::Instance().ViewDays();
    const int carId = SelectedCar().Id();
    // TDateTime counts days, so 7 view days begin at today's date minus 7 and end far in the
    // future. A setting below 1 passes zero for both bounds.
    if (days < 1)
        m_Doc->RefreshSessions(carId, 0.0, 0.0);
    else
        m_Doc->RefreshSessions(carId, Helper::DatePart(Now()).Val - days, Helper::EncodeDate(2999, 1, 1));

    Device::CDataSessionsRef copy = *m_Doc->DataSessions();
    const int count = copy.Count();
    std::vector<const Device::CDataSession*> series;
    for (auto it = copy.Begin(); it != copy.End(); ++it) series.push_back(&*it);
    // The rows run against the collection's order: its last series becomes the top row, which is
    // also the one chosen below when the wanted id is gone.
    std::reverse(series.begin(), series.end());

    // With an unchanged row count the existing items are rewritten by position, so row i may now
    // carry another series. Otherwise the list is emptied and built anew.
    if (count == lvSessions->topLevelItemCount()) {
        Helper::CListViewWidthGuard widths(lvSessions);
        for (int i = 0; i < count; ++i) {
            const Device::CDataSession* s = series[i];
            UpdateSessionItem(lvSessions->topLevelItem(i), s->Id(), s->IsArc(), s->FromDate(), s->ToDate(),
                              s->RecvDate());
        }
        QCoreApplication::processEvents();
        // The old selection belongs to row positions whose series may have changed, so it is
        // dropped before the wanted id is looked up.
        lvSessions->clearSelection();
        QCoreApplication::processEvents();
    } else {
        {
            Helper::CUpdateGuard<QTreeWidget> frozen(lvSessions);
            Helper::CListViewWidthGuard widths(lvSessions);
            lvSessions->clear();
            QList<QTreeWidgetItem*> rows;
            for (const Device::CDataSession* s : series) {
                auto* item = new QTreeWidgetItem;
                UpdateSessionItem(item, s->Id(), s->IsArc(), s->FromDate(), s->ToDate(), s->RecvDate());
                rows.append(item);
            }
            lvSessions->addTopLevelItems(rows);
        }
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    // The wanted series may be deleted or lie outside the period; the top row is then selected,
    // provided the list has one.
    if (!Helper::SelectListItemByData(*lvSessions, IdToData(selectId)) && count > 0)
        Helper::SelectListItemByData(*lvSessions, Helper::ListItemData(lvSessions->topLevelItem(0)));
    QCoreApplication::processEvents();
    // Marks the car's changes as seen; SaveViewParams stores these marks. The id was read before
    // events were processed, so the mark goes to the car whose series were listed even if the
    // choice moved meanwhile.
    if (carId != -1) m_ViewedChanges[carId] = m_LastChanges[carId];
}

// Takes rows already in the list as well as new ones not yet added. Texts and id are written where
// they differ, and the result tells whether one did; a changed archive state shows in it through
// the caption's prefix.
bool TfrmMain::UpdateSessionItem(QTreeWidgetItem* item, int id, bool arc, const System::TDateTime& from,
                                 const System::TDateTime& to, const System::TDateTime& recv) {
    bool changed = false;
    const QString caption =
        QString::fromStdString(std::string(arc ? "В архиве: " : "") + ShortDateTime(from) + " - " + ShortDateTime(to));
    if (item->text(0) != caption) {
        item->setText(0, caption);
        changed = true;
    }
    const QString received = QString::fromStdString(ShortDateTime(recv));
    if (item->text(1) != received) {
        item->setText(1, received);
        changed = true;
    }
    if (DataToId(Helper::ListItemData(item)) != id) {
        item->setData(0, Helper::kListItemDataRole, QVariant::fromValue<void*>(IdToData(id)));
        changed = true;
    }
    // Has to be stored before the painting, which takes the state from the item and not from
    // `arc`.
    item->setData(0, kStateIndexRole, arc ? 1 : 0);
    PaintSessionRow(item);
    return changed;
}

void TfrmMain::PaintSessionRow(QTreeWidgetItem* item) {
    const bool arc = item->data(0, kStateIndexRole).toInt() == 1;
    const QBrush brush = arc ? QBrush(Qt::yellow) : QBrush();
    for (int column = 0; column < 2; ++column)
        if (item->background(column) != brush) item->setBackground(column, brush);
}

// Stopping first makes one start of the timer give one run. The selection then decides which
// delete commands are enabled and, for a single row, which series the document gets.
void TfrmMain::tmSelectSessionsItemBugFixTimer() {
    tmSelectSessionsItemBugFix->stop();
    Helper::CCursorGuard cursor;
    const auto selected = lvSessions->selectedItems();
    const bool any = !selected.isEmpty();
    actDeleteSession->setEnabled(actDeleteSession->isVisible() && any);
    actDeleteData->setEnabled(actDeleteData->isVisible() && any && HasCommand(actDeleteData));
    actDeleteDataFilesFromDB->setEnabled(actDeleteDataFilesFromDB->isVisible() && any &&
                                         HasCommand(actDeleteDataFilesFromDB));
    // Without the hook the period counts as not fixed. A fixed period or a selection of several
    // rows leaves the document's series as it was.
    const bool fixed = Hooks().IsPeriodFixed && Hooks().IsPeriodFixed();
    if (selected.size() == 1 && !fixed) {
        const int id = DataToId(Helper::ListItemData(selected.first()));
        // Named before the hand-over: the document's notice of it refreshes the lists, and a
        // refill asked for then keeps the series named here (the one before would be chosen
        // again, or the newest when there was none).
        lvSessions->setProperty("Tag", id);
        m_Doc->SelectSession(id);
    }
}

// Removes the selected series from the document's collection but leaves the rows in place, so row
// indices stay valid during the loop; the refill requested at the end brings the list up to date.
void TfrmMain::actDeleteSessionExecute() {
    Helper::CFocusGuard focus;
    if (!Helper::ConfirmDeletion("Вы уверены, что хотите удалить данные?", "Удаление серии измерений", this)) return;
    Helper::CCursorGuard cursor;
    int last = LastSelectedSessionId();
    Device::CDataSessionsRef& sessions = *m_Doc->DataSessions();
    for (int i = 0; i < lvSessions->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvSessions->topLevelItem(i);
        if (!item->isSelected()) continue;
        last = DataToId(Helper::ListItemData(item));
        Device::CDataSession series;
        {
            // The entry is copied out under a short lock, so the car lookup and the log entry run
            // without it. A series already gone from the collection is skipped.
            SystemHelper::CCSGuard lock(sessions.Lock());
            auto it = sessions.Find(last);
            if (it == sessions.End()) continue;
            series = *it;
        }
        const Car::CCar car = m_Doc->UserCars().ById(series.CarId());
        Log::CLogMgr::Instance().WriteUserAction(
            500, "Удаление серии измерений " + item->text(0).toStdString() + " для машины " + car.FullName());
        SystemHelper::CCSGuard lock(sessions.Lock());
        sessions.RemoveItem(series);
    }
    // `last` now holds the id of the lowest selected row, and the row to select next is looked up
    // from it while the old rows are still there.
    RequestSessionsRefresh(DataToId(Helper::NextListItemData(*lvSessions, IdToData(last))));
}

void TfrmMain::ShowSessionsList(bool show) {
    lvSessions->setVisible(show);
    actShowSessions->setChecked(show);
}

void TfrmMain::actShowSessionsExecute() {
    ShowSessionsList(actShowSessions->isChecked());
    if (actShowSessions->isChecked()) RequestSessionsRefresh(LastSelectedSessionId());
}

void TfrmMain::DropFiles(const QStringList& files) {
    RunImportDialog(files, 0);
}

void TfrmMain::RunImportDialog(const QStringList& files, int mode) {
    if (!Hooks().ImportDialog) return;
    if (mode == 2 && Hooks().IsDataFlashPresent && !Hooks().IsDataFlashPresent()) mode = 0;
    int carId = -1, sessionId = 0;
    const int result = Hooks().ImportDialog(this, files, mode, carId, sessionId);
    // Cancelling leaves the lists alone. Other results, an abort included, refresh both lists with
    // the ids the dialog returned.
    if (result == Helper::IDCANCEL) return;
    {
        Torvel::CDocUpdateGuard packet(*m_Doc);
        ShowSessionsList(true);
        // Rebuilt now, not once the message below is answered: a car whose batch was rolled back
        // must not stay listed, without data, while the operator reads it.
        RequestCarsRefresh(carId, true);
        RequestSessionsRefresh(sessionId);
    }
    if (result == Helper::IDABORT) Helper::ShowMessage("Загрузка данных прервана пользователем", this);
}
