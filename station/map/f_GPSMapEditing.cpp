// The map window: sites, car tasks and speed-limit lines edited on the map.
#include "station/map/f_GPSMap.h"

#include "calccore/algorithms/CalcTasksAlg.h"
#include "calccore/algorithms/GeoPoint.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "domain/sites/Site.h"
#include "domain/sites/SitesRef.h"
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "domain/tasks/CarTask.h"
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Geometry.h"
#include "foundation/Helper/ScopeGuards.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "station/document/TorvelDoc.h"
#include "station/refdialogs/f_SpeedLimitOptionsDlg.h"
#include "station/refdialogs/f_TaskOptionsDlg.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "station/refdialogs/sites/f_SiteOptionsDlg.h"
#include "station/refdialogs/sites/f_SitesDlg.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

#include <fmt/format.h>

#include <cmath>
#include <iterator>

namespace {

// In the result X is the longitude and Y the latitude, as AddSiteFromRect relies on.
GPS::PT Geo(const GPS::CMap& map, double x, double y) {
    return map.WindowToGeo(GPS::PT(std::make_pair(x, y)));
}

// Without a data session the id is -1, which AddTask refuses.
int DocCarId(Torvel::CTorvelDoc& doc) {
    return doc.DataSession() ? doc.DataSession()->CarId() : -1;
}

}  // namespace

// --- sites ---

void TfrmGPSMap::actAddSiteExecute() {
    m_MapView->SetEllipseMode(sbAddSite->isChecked());
    // The buttons are set from the mode the view reports, so checking one releases the others.
    UpdateMouseModeButtons();
}

// Stores the new site at once inside a transaction, then asks for a folder and for the site's
// options. Only when both dialogs are accepted is the site updated and the transaction committed.
void TfrmGPSMap::AddSiteFromRect(int x0, int y0, int x1, int y1) {
    if (!m_Map) return;
    // The rectangle may be dragged in any direction, so its corners are put in order first.
    const int left = std::min(x0, x1), right = std::max(x0, x1);
    const int top = std::min(y0, y1), bottom = std::max(y0, y1);
    TfrmSitesDlg picker(this);
    picker.SetSelectDirMode();
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    bool committed = false;
    {
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        const GPS::PT g1 = Geo(*m_Map, left, top), g2 = Geo(*m_Map, right, bottom);
        const double lon = g1.X() + (g2.X() - g1.X()) * 0.5;
        const double lat = g1.Y() + (g2.Y() - g1.Y()) * 0.5;
        // The first distance is half the width, the second half the height, both from the centre.
        // The larger one is the radius: 300 and 120 give 300, so the circle reaches the edges of
        // the longer side.
        const double radius = std::max(Alg::GreatCircleDistance(lat, lon, lat, g1.X()),
                                       Alg::GreatCircleDistance(lat, lon, g1.Y(), lon));
        Site::CSite site;
        site.SetId(-1);
        site.SetDirectory(false);
        site.SetRootId(-1);
        site.SetName("Новая точка");
        site.SetLatitude(lat);
        site.SetLongitude(lon);
        site.SetRadius(radius);
        Site::CSitesRef all(-1);
        all.InsertItem(site);
        InvalidateMap(true);
        if (RunDialog(picker) == QDialog::Accepted) {
            const Site::CSite folder = picker.SelectedSite();
            TfrmSiteOptionsDlg options(this);
            options.SetSite(site);
            if (RunDialog(options) == QDialog::Accepted) {
                Site::CSite s = options.Site();
                // The dialog's copy gets the id of the site inserted above, so that the update
                // goes to that record, and the chosen folder becomes its parent.
                s.SetId(site.Id());
                s.SetRootId(folder.Id());
                Site::CSitesRef inFolder(folder.Id());
                inFolder.UpdateItem(s);
                transaction->Commit();
                committed = true;
            }
        }
    }
    // The refresh waits until the block has ended and the transaction object is gone.
    if (committed) Doc().Refresh();
}

int TfrmGPSMap::SiteAtPoint(int x, int y) {
    if (!m_Map) return -1;
    Helper::CSaveVarState<bool> busy(m_SiteBusy, m_SiteBusy);
    // While the flag is up, OnMapMouseUp does not start adding another site.
    m_SiteBusy = true;
    const GPS::PT p = Geo(*m_Map, x, y);
    Site::CSitesRef all(-1);
    // The map puts its own restrictions on the list before the search, so the hit test does not
    // run over the unrestricted list.
    m_Map->AddSitesRestrictions(&all);
    return all.SiteByPoint(p).Id();
}

void TfrmGPSMap::SelectSite(int id) {
    Helper::CSaveVarState<bool> busy(m_SiteBusy, m_SiteBusy);
    // The flag stays up while EditSite runs its dialog, whose event loop can still deliver events
    // to this window.
    m_SiteBusy = true;
    m_SelectedSiteId = id;
    // The redraw is asked for before the dialog opens, so that the map can show which site is
    // meant.
    InvalidateMap(false);
    actChangeSite->setEnabled(id != -1);
    actRemoveSite->setEnabled(id != -1);
    if (id != -1) EditSite(id);
}

void TfrmGPSMap::EditSite(int id) {
    if (id == -1) return;
    // A list is opened by the id of its folder, so the site's parent has to be found before the
    // site itself can be looked up.
    const int folder = Site::CSitesRef(id).ParentRootId();
    Site::CSitesRef sites(folder);
    Site::CSite site;
    {
        SystemHelper::CCSGuard guard(sites.Lock());
        auto it = sites.Find(id);
        // Deleted meanwhile by someone else: nothing to show.
        if (it == sites.End()) return;
        // The site is copied under the lock and the lock released before the dialog, which may
        // stay open for long.
        site = *it;
    }
    TfrmSiteOptionsDlg dialog(this);
    dialog.SetSite(site);
    if (RunDialog(dialog) == QDialog::Accepted) {
        sites.UpdateItem(dialog.Site());
        Doc().Refresh();
    }
}

void TfrmGPSMap::actChangeSiteExecute() {
    if (m_SelectedSiteId != -1)
        EditSite(m_SelectedSiteId);
    else
        Helper::ShowMessage("Выберите зону адреса двойным щелчком мыши", this);
}

void TfrmGPSMap::actRemoveSiteExecute() {
    if (m_SelectedSiteId == -1) {
        Helper::ShowMessage("Выберите зону адреса двойным щелчком мыши", this);
        return;
    }
    const int folder = Site::CSitesRef(m_SelectedSiteId).ParentRootId();
    Site::CSitesRef sites(folder);
    Site::CSite site;
    {
        SystemHelper::CCSGuard guard(sites.Lock());
        auto it = sites.Find(m_SelectedSiteId);
        if (it == sites.End()) {
            // The site is already gone from its folder, so the selection is dropped without a
            // question.
            m_SelectedSiteId = -1;
            return;
        }
        site = *it;
    }
    if (!Helper::ConfirmDeletion(fmt::format("Вы уверены, что хотите удалить {} ?", site.Name()), "Удаление адреса", this))
        return;
    sites.RemoveItem(site);
    // The selection is cleared before the refresh, so that nothing refers to the removed site
    // during the redraw.
    m_SelectedSiteId = -1;
    Doc().Refresh();
}

// --- tasks ---

void TfrmGPSMap::actShowTasksExecute() {
    m_ShowTasks = !m_ShowTasks;
    actShowTasks->setChecked(m_ShowTasks);
    pnlTasks->setVisible(m_ShowTasks);
    // The list is built anew whenever the tasks are shown, since the document's car or dates may
    // have changed while they were hidden.
    if (m_ShowTasks) RefreshTasks(true);
    InvalidateMap(false);
}

void TfrmGPSMap::actAddTaskExecute() {
    m_MapView->SetRectMode(sbAddTask->isChecked());
    UpdateMouseModeButtons();
}

// Brings the buttons into line with the view's mouse mode: 1 is the ellipse for sites, 2 the
// rectangle for tasks, 3 the points of a speed line. It also reads m_DrawingSpeedLine and
// m_EditSpeedLine, so callers change those first.
void TfrmGPSMap::UpdateMouseModeButtons() {
    const int mode = m_MapView->MouseMode();
    sbAddSite->setChecked(mode == 1);
    sbAddTask->setChecked(mode == 2);
    sbAddSpeedLimit->setChecked(mode == 3);
    // Changing and deleting need a stored line that is not being drawn; the width box is the
    // opposite and works only during drawing.
    const bool selected = !m_DrawingSpeedLine && m_EditSpeedLine.Id() != -1;
    actChangeSpeedParams->setEnabled(selected);
    actDelSpeedLimits->setEnabled(selected);
    seSpeedWidth->setEnabled(m_DrawingSpeedLine);
}

// With recreate the list is made for the document's present car and dates; without it an existing
// list is only reloaded and keeps the car and period it was made with.
void TfrmGPSMap::RefreshTasks(bool recreate) {
    if (!m_CarTasks || recreate) {
        const int carId = DocCarId(Doc());
        TimeScheme::CTimeScheme scheme(carId);
        // The dates are widened to the bounds of the car's time scheme, so that whole periods are
        // covered.
        const System::TDateTime from = scheme.PeriodBegin(Doc().FromDate());
        const System::TDateTime to = scheme.PeriodEnd(Doc().ToDate());
        m_CarTasks = std::make_unique<Car::CCarTasksRef>(carId, from, to);
    } else {
        m_CarTasks->Refresh();
    }
    if (Device::CDataSession* filtered = Doc().FilteredDataSession()) {
        Alg::CCalcTasksAlg check;
        // The tasks are checked against the filtered track after each load; without a filtered
        // session this step is left out.
        check.Execute(filtered, m_CarTasks.get());
    }
}

// Turns the dragged rectangle into a four-cornered task and lets the user complete it in a dialog.
// The result is true only if the task was stored, and OnMapMouseUp redraws the map itself
// otherwise.
bool TfrmGPSMap::AddTask(int x0, int y0, int x1, int y1) {
    if (!m_Map) return false;
    // A task belongs to a car; one stored with car -1 would show in every car's lists.
    const int carId = DocCarId(Doc());
    if (carId < 0) return false;
    Helper::CSaveVarState<bool> open(m_TaskDialogOpen, false);
    // While this is set, OnMapDraw paints m_EditTask and OnMapMouseUp does not begin another task.
    m_TaskDialogOpen = true;
    // The corners go round the rectangle, each sharing a side with the next. In another order the
    // outline would cross itself.
    const GPS::PT corners[4] = {Geo(*m_Map, x0, y0), Geo(*m_Map, x0, y1), Geo(*m_Map, x1, y1), Geo(*m_Map, x1, y0)};
    std::vector<double> latitudes, longitudes;
    for (const GPS::PT& c : corners) {
        latitudes.push_back(c.Latitude());
        longitudes.push_back(c.Longitude());
    }
    m_EditTask = Car::CCarTask(-1);
    m_SelectedTaskId = -1;
    std::string name = "Новое задание";
    // The number is a suggestion taken from the length of the list: with three tasks loaded the
    // name ends in 4.
    if (m_CarTasks) name += fmt::format(" {}", m_CarTasks->Count() + 1);
    m_EditTask.SetName(name);
    m_EditTask.SetLatitudes(latitudes);
    m_EditTask.SetLongitudes(longitudes);
    TimeScheme::CTimeScheme scheme(carId);
    System::TDateTime start = Doc().FromDate();
    const System::TDateTime now = Helper::Now();
    // If the present moment lies in the same scheme period as the document's first date, the task
    // starts now; otherwise it starts at that first date.
    if (Helper::IsEqualDateTime(scheme.PeriodEnd(now), scheme.PeriodEnd(start))) start = now;
    m_EditTask.SetValidFrom(start);
    // Dates count in days, and a day has 86400000 milliseconds, so the task ends one millisecond
    // before the period does. A period ending at midnight gives 23:59:59.999.
    m_EditTask.SetValidTo(scheme.PeriodEnd(start) - 1.0 / 86400000.0);
    bool stored = false;
    {
        TfrmTaskOptionsDlg dialog(this);
        dialog.SetTask(m_EditTask);
        InvalidateMap(false);
        if (RunDialog(dialog) == QDialog::Accepted) {
            Car::CCarTasksRef list(carId, m_EditTask.ValidFrom(), m_EditTask.ValidTo());
            m_EditTask = dialog.Task();
            m_EditTask.SetCarId(carId);
            list.InsertItem(m_EditTask);
            list.ById(m_EditTask.Id());
            m_SelectedTaskId = m_EditTask.Id();
            RefreshTasks(false);
            stored = true;
        }
    }
    // Lowered before the refresh, so that the redraw shows the stored task from the list and not
    // the edited copy as well.
    m_TaskDialogOpen = false;
    if (stored) Doc().Refresh();
    return stored;
}

int TfrmGPSMap::TaskAtPoint(int x, int y) {
    if (!m_CarTasks || !m_Map) return -1;
    const GPS::PT p = Geo(*m_Map, x, y);
    SystemHelper::CCSGuard guard(m_CarTasks->Lock());
    if (!m_CarTasks->IsLoaded()) m_CarTasks->Refresh();
    const auto begin = m_CarTasks->Begin();
    // The list is walked from its end, so where tasks overlap the later one is found.
    for (auto it = m_CarTasks->End(); it != begin;) {
        --it;
        if (it->IsInside(p.Latitude(), p.Longitude())) return it->Id();
    }
    return -1;
}

void TfrmGPSMap::EditTask(int id) {
    if (!m_CarTasks) return;
    {
        SystemHelper::CCSGuard guard(m_CarTasks->Lock());
        auto it = m_CarTasks->Find(id);
        if (it == m_CarTasks->End()) return;
        // The dialog works on a copy, taken under the lock; cancelling leaves the list as it was.
        m_EditTask = *it;
    }
    m_SelectedTaskId = id;
    Helper::CSaveVarState<bool> open(m_TaskDialogOpen, false);
    m_TaskDialogOpen = true;
    InvalidateMap(false);
    TfrmTaskOptionsDlg dialog(this);
    dialog.SetTask(m_EditTask);
    if (RunDialog(dialog) == QDialog::Accepted) {
        m_EditTask = dialog.Task();
        Car::CCarTasksRef list(m_CarTasks->CarId(), m_EditTask.ValidFrom(), m_EditTask.ValidTo());
        list.UpdateItem(m_EditTask);
        list.ById(m_EditTask.Id());
        // The list is made anew, as the dialog may have changed the times of the task.
        RefreshTasks(true);
        // As in AddTask, the flag has to be down before the refresh redraws the map.
        m_TaskDialogOpen = false;
        Doc().Refresh();
    }
}

void TfrmGPSMap::actChangeTaskExecute() {
    if (m_SelectedTaskId != -1) EditTask(m_SelectedTaskId);
}

void TfrmGPSMap::actDeleteTaskExecute() {
    if (m_SelectedTaskId == -1) {
        Helper::ShowMessage("Выберите задание машины двойным щелчком мыши", this);
    } else if (m_CarTasks) {
        Car::CCarTask task;
        bool found = false;
        {
            SystemHelper::CCSGuard guard(m_CarTasks->Lock());
            auto it = m_CarTasks->Find(m_SelectedTaskId);
            if (it != m_CarTasks->End()) {
                // The copy lets the lock go before the question is asked. If the task is no longer
                // in the list, no question appears and only the buttons are updated.
                task = *it;
                found = true;
            }
        }
        if (found && Helper::ConfirmDeletion(fmt::format("Вы уверены, что хотите удалить {} ?", task.Name()),
                                             "Удаление задание", this)) {
            m_CarTasks->RemoveItem(task);
            m_SelectedTaskId = -1;
            Doc().Refresh();
        }
    }
    actChangeTask->setEnabled(m_SelectedTaskId != -1);
    actDeleteTask->setEnabled(m_SelectedTaskId != -1);
}

// --- speed-limit lines ---

void TfrmGPSMap::actShowSpeedLimitsExecute() {
    m_ShowSpeedLimits = !m_ShowSpeedLimits;
    actShowSpeedLimits->setChecked(m_ShowSpeedLimits);
    pnlSpeedLimits->setVisible(m_ShowSpeedLimits);
    // Each showing builds a fresh list. Hiding keeps the old one, so code that uses it must test
    // m_ShowSpeedLimits as well if the layer has to be visible.
    if (m_ShowSpeedLimits) m_SpeedLimits = std::make_unique<SpeedLimit::CSpeedLimitsRef>();
    InvalidateMap(false);
}

void TfrmGPSMap::actAddSpeedLineExecute() {
    if (sbAddSpeedLimit->isChecked())
        StartSpeedLine();
    else
        FinishSpeedLine();
}

// Begins a new line, or goes on with the selected one if m_EditSpeedLine holds a stored line. A
// new line takes speed limit and width from the last one in the list.
void TfrmGPSMap::StartSpeedLine() {
    m_MapView->SetPointMode(true);
    if (m_EditSpeedLine.Id() == -1) {
        m_EditSpeedLine = SpeedLimit::CSpeedLimitLine();
        bool fromLast = false;
        if (m_SpeedLimits && m_SpeedLimits->Count() > 0) {
            SystemHelper::CCSGuard guard(m_SpeedLimits->Lock());
            // Stepping back from the end is valid only because the list was found not to be empty.
            const SpeedLimit::CSpeedLimitLine& last = *std::prev(m_SpeedLimits->End());
            // The number follows the last line's id: after id 7 the name ends in 8.
            m_EditSpeedLine.SetDescript(fmt::format("Ограничение {}", last.Id() + 1));
            m_EditSpeedLine.SetMaxSpeed(last.MaxSpeed());
            m_EditSpeedLine.SetWidth(last.Width());
            fromLast = true;
        }
        if (!fromLast) m_EditSpeedLine.SetDescript("Ограничение 1");
    }
    {
        // The box holds whole numbers, so a width of 7.5 is shown as 7. With its signals blocked,
        // that shortened value is not sent back to the line.
        const QSignalBlocker block(seSpeedWidth);
        seSpeedWidth->setValue(static_cast<int>(m_EditSpeedLine.Width()));
    }
    m_DrawingSpeedLine = true;
    UpdateMouseModeButtons();
}

// A press adds a point to the line, or takes the last one away if button 0 goes down close to it.
// Button 1 adds its point and then finishes the line.
void TfrmGPSMap::OnMapMouseDown(int button) {
    if (!sbAddSpeedLimit->isChecked() || !m_DrawingSpeedLine || !m_Map) return;
    std::list<GPS::PT> points = m_EditSpeedLine.Points();
    const int x = m_MapView->MouseX(), y = m_MapView->MouseY();
    const GPS::PT p = Geo(*m_Map, x, y);
    double dx = 0, dy = 0;
    if (!points.empty()) {
        // On whole pixels, as the mouse is: the round trip through geographic minutes is not exact.
        const GPS::PT last = m_Map->GeoToWindow(points.back());
        dx = static_cast<double>(std::lround(last.X()) - x);
        dy = static_cast<double>(std::lround(last.Y()) - y);
    }
    // The limit is a squared distance, about 31 pixels. Offsets of 20 and 20 give 800 and remove
    // the last point; 25 and 25 give 1250 and add a new one.
    if (button == 0 && !points.empty() && dx * dx + dy * dy < 1000) {
        points.pop_back();
        m_EditSpeedLine.SetPoints(points);
        // Taking a point away needs the map drawn again, since the old piece of line is already in
        // the picture. Adding a point only paints over it.
        InvalidateMap(true);
        {
            QPainter painter(&GPSImage->Canvas());
            m_Map->DrawSpeedLimit(&painter, m_EditSpeedLine, true, nullptr);
        }
        GPSImage->update();
    } else if (points.empty() || !(points.back() == p)) {
        // A press at exactly the last position adds nothing, so the line gets no piece of zero
        // length there.
        points.push_back(p);
        m_EditSpeedLine.SetPoints(points);
        {
            QPainter painter(&GPSImage->Canvas());
            m_Map->DrawSpeedLimit(&painter, m_EditSpeedLine, true, nullptr);
        }
        GPSImage->update();
    }
    if (button == 1) FinishSpeedLine();
}

void TfrmGPSMap::seSpeedWidthChange() {
    // Outside drawing the box must not alter a line that is merely selected.
    if (!m_DrawingSpeedLine) return;
    m_EditSpeedLine.SetWidth(seSpeedWidth->value());
    InvalidateMap(true);
}

// Ends the point mode and offers the line for storing if it has at least two points; a shorter one
// is not stored and opens no dialog.
void TfrmGPSMap::FinishSpeedLine() {
    m_MapView->SetPointMode(false);
    if (m_EditSpeedLine.Points().size() > 1) {
        TfrmSpeedLimitOptionsDlg dialog(this);
        dialog.SetLine(m_EditSpeedLine);
        if (RunDialog(dialog) == QDialog::Accepted && m_SpeedLimits) {
            m_EditSpeedLine = dialog.Line();
            // An id of -1 marks a line that has not been stored yet.
            if (m_EditSpeedLine.Id() == -1)
                m_SpeedLimits->InsertItem(m_EditSpeedLine);
            else
                m_SpeedLimits->UpdateItem(m_EditSpeedLine);
            m_SpeedLimits->ById(m_EditSpeedLine.Id());
        }
        // The line is reset after the dialog whether it was accepted or not, so a cancelled
        // drawing is gone from the map too.
        m_EditSpeedLine = SpeedLimit::CSpeedLimitLine();
    }
    // UpdateMouseModeButtons reads the flag, so it is lowered first.
    m_DrawingSpeedLine = false;
    UpdateMouseModeButtons();
    Doc().Refresh();
}

// Returns the first line whose drawn width covers the point. If there is none, it returns the
// nearest line less than 30 pixels beyond its edge, or -1.
int TfrmGPSMap::SpeedLineAtPoint(int x, int y) {
    if (!m_SpeedLimits || !m_Map) return -1;
    int candidate = -1;
    double smallest = 100000.0;
    // The ground distance across 10 by 10 pixels gives the scale at this place; the floor below
    // keeps the division by D from failing.
    double D = GPS::PointsDistance(Geo(*m_Map, x, y), Geo(*m_Map, x + 10, y + 10));
    if (D < 1e-10) D = 1e-10;
    SystemHelper::CCSGuard guard(m_SpeedLimits->Lock());
    if (!m_SpeedLimits->IsLoaded()) m_SpeedLimits->Refresh();
    for (auto lineIt = m_SpeedLimits->Begin(); lineIt != m_SpeedLimits->End(); ++lineIt) {
        const SpeedLimit::CSpeedLimitLine& line = *lineIt;
        // H is half the line's width in pixels, and at least 0.5. With width 20 and D 28.28 the
        // quotient is 20 * 14.14 / 28.28 = 10, so H is 5: up to 5 pixels is a direct hit, and up
        // to 35 makes a candidate.
        const double H = 0.5 * std::max(1.0, line.Width() * 10 * std::sqrt(2.0) / D);
        std::vector<GPS::PT> pixels;
        for (const GPS::PT& p : line.Points()) pixels.push_back(m_Map->GeoToWindow(p));
        if (pixels.empty()) continue;
        // The first segment runs from the first point to itself, so a line with a single point can
        // be hit as well.
        GPS::PT previous = pixels.front();
        for (const GPS::PT& p : pixels) {
            const double d = Helper::PointToSegmentDistance(x, y, previous.X(), previous.Y(), p.X(), p.Y());
            previous = p;
            if (d >= H + 30) continue;
            if (d < H) return line.Id();
            if (d < smallest) {
                smallest = d;
                candidate = line.Id();
            }
        }
    }
    return candidate;
}

void TfrmGPSMap::SelectSpeedLine(int id) {
    // During drawing m_EditSpeedLine holds the unfinished line, which a selection would overwrite.
    if (!m_SpeedLimits || m_DrawingSpeedLine) return;
    SpeedLimit::CSpeedLimitLine found;
    bool have = false;
    {
        SystemHelper::CCSGuard guard(m_SpeedLimits->Lock());
        auto it = m_SpeedLimits->Find(id);
        if (it != m_SpeedLimits->End()) {
            found = *it;
            have = true;
        }
    }
    // Choosing the selected line again cancels the selection, and so does a line that has left the
    // list. Both leave an empty line with id -1.
    if (!have || found.Id() == m_EditSpeedLine.Id())
        m_EditSpeedLine = SpeedLimit::CSpeedLimitLine();
    else
        m_EditSpeedLine = found;
    UpdateMouseModeButtons();
    InvalidateMap(false);
}

void TfrmGPSMap::actChangeSpeedParamsExecute() {
    if (m_DrawingSpeedLine || m_EditSpeedLine.Id() == -1) return;
    TfrmSpeedLimitOptionsDlg dialog(this);
    dialog.SetLine(m_EditSpeedLine);
    if (RunDialog(dialog) == QDialog::Accepted && m_SpeedLimits) {
        // The cursor guard is made after the dialog has closed, so it covers only the writing and
        // the refresh.
        Helper::CCursorGuard cursor;
        m_EditSpeedLine = dialog.Line();
        m_SpeedLimits->UpdateItem(m_EditSpeedLine);
        m_SpeedLimits->ById(m_EditSpeedLine.Id());
        Doc().Refresh();
    }
}

void TfrmGPSMap::actDelSpeedLimitsExecute() {
    // During drawing m_EditSpeedLine is the line in work, so deleting is refused with a message
    // before its id is looked at.
    if (m_DrawingSpeedLine) {
        Helper::ShowMessage("Удаление ограничение не возможно в режиме вставки или изменения ограничения", this);
        return;
    }
    if (m_EditSpeedLine.Id() == -1) {
        Helper::ShowMessage("Выберите ограничение по скорости двойным щелчком мыши", this);
        return;
    }
    if (!m_SpeedLimits) return;
    if (!Helper::ConfirmDeletion(fmt::format("Вы уверены, что хотите удалить {} ?", m_EditSpeedLine.Descript()),
                                 "Удаление ограничения по скорости", this))
        return;
    Helper::CCursorGuard cursor;
    m_SpeedLimits->RemoveItem(m_EditSpeedLine);
    // The removed line must leave m_EditSpeedLine before the refresh, or OnMapDraw would go on
    // painting it as the selected one; the empty line also disables the change and delete buttons.
    m_EditSpeedLine = SpeedLimit::CSpeedLimitLine();
    UpdateMouseModeButtons();
    Doc().Refresh();
}
