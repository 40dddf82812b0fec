// The map window: what it draws over the map, the scale box and zooming, the wheel, the status
// bar, the distance measure, and the dispatch of the view's mouse events.
#include "station/map/f_GPSMap.h"

#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "domain/sites/DistanceBox.h"
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "domain/tasks/CarTask.h"
#include "foundation/Helper/ScopeGuards.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"
#include "station/document/TorvelDoc.h"
#include "station/map/MapTexts.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <limits>

// Layers are painted back to front into the painter the map view supplies, so moving a block
// changes what hides what: the document's own track covers the imposed routes, and the played part
// covers that track. The scale box is refreshed before the early return, so it is right even when
// there is no map or nothing to paint on.
void TfrmGPSMap::OnMapDraw() {
    QPainter* dc = m_MapView->DrawDC();
    ShowScale();
    if (!m_Map || !dc) return;
    if (m_ShowSites) m_Map->ShowSites(dc, m_SelectedSiteId);
    if (m_ShowTasks && m_CarTasks) m_Map->DrawCarTasks(dc, m_CarTasks.get(), m_SelectedTaskId, nullptr);
    // While the task dialog is open the task being edited is drawn from m_EditTask. A new one is
    // not in m_CarTasks yet, so the list drawn above would not show it.
    if (m_TaskDialogOpen) m_Map->DrawCarTask(dc, m_EditTask, true);
    if (m_ShowSpeedLimits && m_SpeedLimits) {
        m_Map->DrawSpeedLimits(dc, m_SpeedLimits.get(), -1);
        // A line being drawn may still have id -1, hence the test of the flag as well; an id other
        // than -1 means that a stored line is selected.
        if (m_DrawingSpeedLine || m_EditSpeedLine.Id() != -1) m_Map->DrawSpeedLimit(dc, m_EditSpeedLine, true, nullptr);
    }
    // Over the zones, whose hatching would hide them; under the tracks.
    m_Map->DrawLabels(dc);
    // Zero stands for no filtered session, and then no imposed route is skipped. Otherwise the
    // imposed route with the same id is left out, because that track is drawn further down in its
    // own right.
    const int shownId = Doc().FilteredDataSession() ? Doc().FilteredDataSession()->Id() : 0;
    for (auto& impose : Doc().Imposes()) {
        if (shownId != 0 && impose.second.Id() == shownId) continue;
        // The view is copied for each route so that the colour, which is the key of the imposed
        // route, does not leak into m_ViewParams.
        GPS::CGPSView view = m_ViewParams;
        view.PathColor = static_cast<int>(impose.first);
        m_Map->DrawPath(dc, &impose.second, &impose.second, 0, 0, &view, &m_Overspeeds);
    }
    if (Doc().DataSession()) {
        int first = 0, last = 0;
        SelectedSegment(first, last);
        m_Map->DrawPath(dc, Doc().DataSession(), Doc().FilteredDataSession(), first, last, nullptr, &m_Overspeeds);
    }
    if (m_MeasureMode) m_Map->DrawPath(dc, m_MeasurePoints, 255);
    m_Map->DrawScale(dc, QRect(0, 0, ViewControl()->width(), ViewControl()->height()));
    // The marker is hidden on each draw and comes back only if playback is on and the played point
    // is found with a valid position, so it cannot stay behind at an old place.
    imgCar->hide();
    if (m_Playing && Doc().DataSession()) {
        GPS::CGPSView view = m_ViewParams;
        // A combo box with nothing selected has index -1, which becomes 0 here; the upper bound
        // needs PlaybackColors to have at least 15 entries.
        view.PathColor = PlaybackColors[std::clamp(cbAnimationColor->currentIndex(), 0, 14)];
        m_Map->DrawPath(dc, Doc().DataSession(), Doc().FilteredDataSession(), m_PlayFromDataId, m_PlayDataId, &view,
                        &m_Overspeeds);
        if (Device::CDataSession* filtered = Doc().FilteredDataSession()) {
            // The lock is held from the search until the iterator was last used.
            SystemHelper::CCSGuard guard(filtered->Lock());
            auto it = filtered->Find(m_PlayDataId);
            if (it != filtered->End() && it->IsValidGPS()) ShowCarMarker(GPS::PT(*it));
        }
    }
}

void TfrmGPSMap::actAddImposeExecute() {
    if (!Doc().DataSession()) return;
    QColor colour(Qt::red);
    bool chosen;
    // A ChooseColor function, when set, takes the place of the colour dialog and reports through
    // its result whether a colour was chosen.
    if (ChooseColor) {
        chosen = ChooseColor(colour);
    } else {
        const QColor picked = QColorDialog::getColor(colour, this);
        // The dialog returns an invalid colour when it is cancelled.
        chosen = picked.isValid();
        colour = picked;
    }
    if (!chosen) return;
    // Red goes into the lowest byte and blue into the third. Red 255, green 128, blue 0 gives 255
    // + 128 * 256 = 33023.
    const Config::TColor win =
        static_cast<Config::TColor>(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
    Doc().AddImpose(*Doc().DataSession(), win);
    Helper::ShowMessage("Маршрут занесён в список накладываемых маршрутов", this);
}

void TfrmGPSMap::actClearImposesExecute() {
    Doc().ClearImposes();
}

// --- scale ---

void TfrmGPSMap::cbScaleChange() {
    if (!m_Map) return;
    const std::optional<double> value =
        MapWindow::ScaleFromText(cbScale->currentText().toStdString(), DecimalSeparator());
    // Text that yields no number is ignored without a message; only a number of zero or less is
    // reported, after which the box goes back to the map's own scale.
    if (!value) return;
    if (*value > 0) {
        m_Map->SetScale(*value);
        InvalidateMap(false);
    } else {
        Helper::ShowMessage("Масштаб должен быть больше нуля", this);
        ShowScale();
    }
}

void TfrmGPSMap::ShowScale() {
    const double v = m_Map ? m_Map->Scale() : 1.0;
    const QString text = QString::fromStdString(MapWindow::ScaleText(v, DecimalSeparator()));
    FitScaleBox(text);
    // Setting the same text again would disturb the cursor of someone typing in the box, and this
    // runs on each draw.
    if (cbScale->currentText() == text) return;
    Helper::CSaveVarState<bool> keep(m_SettingScaleText, m_SettingScaleText);
    // setEditText emits the box's change signals, so the flag is raised first to mark this change
    // as made by the program and not typed.
    m_SettingScaleText = true;
    cbScale->setEditText(text);
}

void TfrmGPSMap::FitScaleBox(const QString& text) {
    // A text wider than the box's edit field is scrolled to its end: its first figures are cut.
    QStyleOptionComboBox option;
    option.initFrom(cbScale);
    option.editable = true;
    option.frame = cbScale->hasFrame();
    // A trial width of 100 is enough to learn how much of the box the style takes for its frame
    // and arrow. If the edit field comes out 74 wide, the rest is 26, and a text of 60 pixels
    // needs 60 + 8 + 26 = 94.
    option.rect = QRect(0, 0, 100, cbScale->height());
    const int around =
        100 -
        cbScale->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, cbScale).width();
    const QFontMetrics metrics(cbScale->lineEdit()->font());
    // The edit's own margins, its cursor and the bearings of the outer glyphs.
    auto widthFor = [&](const QString& t) { return metrics.horizontalAdvance(t) + 8 + around; };
    // The width never falls below that needed for a scale of 9999.9e3, so the box keeps its size
    // while zooming and grows only for longer texts.
    const int width =
        std::max(widthFor(QString::fromStdString(MapWindow::ScaleText(9999.9e3, DecimalSeparator()))), widthFor(text));
    // A fixed width means equal minimum and maximum. Leaving here when both already match avoids
    // laying out the tool bars again on each draw.
    if (cbScale->minimumWidth() == width && cbScale->maximumWidth() == width) return;
    cbScale->setFixedWidth(width);
    FitToolBars();
}

void TfrmGPSMap::tbZoomInClick() {
    if (!m_Map) return;
    MapWindow::ZoomStep(*m_Map, 0.75);
    InvalidateMap(false);
}

void TfrmGPSMap::tbZoomOutClick() {
    if (!m_Map) return;
    // The factor is the reciprocal of the one for zooming in, so that the two steps match.
    MapWindow::ZoomStep(*m_Map, 1 / 0.75);
    InvalidateMap(false);
}

// The result tells wheelEvent whether the wheel was used. With a mouse button held it is false and
// the event goes on to the base class. Ctrl zooms, Shift scrolls sideways, and otherwise the map
// scrolls up or down.
bool TfrmGPSMap::FormMouseWheel(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int wheelDelta) {
    if (buttons != Qt::NoButton) return false;
    if (shift & Qt::ControlModifier) {
        if (wheelDelta > 0)
            actZoomIn->trigger();
        else
            actZoomOut->trigger();
        return true;
    }
    QScrollBar* bar = (shift & Qt::ShiftModifier) ? sbX : sbY;
    // One notch of a common wheel is 120: a bar at 300 goes to 180 when the wheel turns away from
    // the user. The clamp stops the move at the ends of the bar.
    const int position = std::clamp(bar->value() - wheelDelta, bar->minimum(), bar->maximum());
    m_MapView->Scroll(bar, position);
    return true;
}

void TfrmGPSMap::wheelEvent(QWheelEvent* event) {
    // The vertical turn has precedence; the horizontal one counts only when the vertical is zero.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (FormMouseWheel(event->modifiers(), event->buttons(), delta))
        event->accept();
    else
        Torvel::TfrmTorvelView::wheelEvent(event);
}

void TfrmGPSMap::actFitToPageExecute() {
    FitToRoute(Doc().DataSession());
}

// --- status bar and measure ---

void TfrmGPSMap::UpdateStatusBar() {
    if (!m_Map) {
        StatusBar1->clearMessage();
        return;
    }
    std::string text = m_Map->WindowToGeo(GPS::PT(std::make_pair(m_MapView->MouseX(), m_MapView->MouseY()))).ToString();
    // The path length is in metres and is shown in kilometres, so 1250 becomes 1.25, placed before
    // the coordinates under the mouse.
    if (m_MeasureMode)
        text = "Длина " + Helper::UserNumber("0.000", GPS::PathLength(m_MeasurePoints) * 0.001) + " км. " + text;
    StatusBar1->showMessage(QString::fromStdString(text));
}

void TfrmGPSMap::actShowLengthExecute() {
    // The old state must be read before ResetMouseModes, which clears m_MeasureMode; read
    // afterwards it would be false each time and the measure could not be switched off.
    const bool old = m_MeasureMode;
    ResetMouseModes();
    m_MeasureMode = !old;
    actShowLength->setChecked(m_MeasureMode);
    // Each new measure starts empty. The points are not cleared on leaving the mode, but OnMapDraw
    // no longer draws them.
    if (m_MeasureMode) m_MeasurePoints.clear();
    InvalidateMap(false);
    UpdateStatusBar();
}

// Leaves the modes for adding a site, adding a task and measuring. Drawing of a speed-limit line
// is not ended here; FinishSpeedLine does that.
void TfrmGPSMap::ResetMouseModes() {
    sbAddSite->setChecked(false);
    sbAddTask->setChecked(false);
    m_MeasureMode = false;
    actShowLength->setChecked(false);
    UpdateStatusBar();
}

void TfrmGPSMap::ToggleMeasurePoint() {
    if (!m_Map) return;
    const int x = m_MapView->MouseX(), y = m_MapView->MouseY();
    bool removed = false;
    for (auto it = m_MeasurePoints.begin(); it != m_MeasurePoints.end(); ++it) {
        // The points are kept as geographic positions, so each is converted to window pixels at
        // the present scale. The reach of a click therefore stays the same on screen at any zoom.
        const GPS::PT p = m_Map->MapToWindow(m_Map->GeoToMap(*it));
        // The differences are cut to whole pixels before the comparison: 9.9 counts as 9 and hits,
        // 10.0 does not.
        if (std::abs(static_cast<int>(p.X() - x)) < 10 && std::abs(static_cast<int>(p.Y() - y)) < 10) {
            m_MeasurePoints.erase(it);
            removed = true;
            // Erasing invalidates the iterator, so the loop has to end here; with several points
            // in reach the earliest one goes.
            break;
        }
    }
    if (!removed) m_MeasurePoints.push_back(m_Map->WindowToGeo(GPS::PT(std::make_pair(x, y))));
    InvalidateMap(false);
    UpdateStatusBar();
}

void TfrmGPSMap::actShowSitesExecute() {
    const bool old = m_ShowSites;
    ResetMouseModes();
    m_ShowSites = !old;
    m_MapView->SetSitesShown(m_ShowSites);
    actShowSites->setChecked(m_ShowSites);
    pnlSite->setVisible(m_ShowSites);
    InvalidateMap(false);
}

// --- mouse ---

void TfrmGPSMap::OnMapMouseMove() {
    if (m_DrawingSpeedLine && m_Map && m_MapView->MouseMode() == 3) {
        // The view has just put back its picture from the start of the point mode.
        const GPS::PT loose = m_Map->WindowToGeo(GPS::PT(std::make_pair(m_MapView->MouseX(), m_MapView->MouseY())));
        {
            // The line is painted straight onto the picture, with the loose end under the mouse,
            // so a mouse move does not redraw the map. The inner block ends the painter before the
            // picture is asked to update.
            QPainter painter(&GPSImage->Canvas());
            m_Map->DrawSpeedLimit(&painter, m_EditSpeedLine, true, &loose);
        }
        GPSImage->update();
    }
    UpdateStatusBar();
}

void TfrmGPSMap::OnMapMouseUp(int button) {
    if (button != 0 || !m_Map) return;
    const int ax = m_MapView->AnchorX(), ay = m_MapView->AnchorY();
    const int x = m_MapView->MouseX(), y = m_MapView->MouseY();
    if (sbAddSite->isChecked() && m_ShowSites && !m_SiteBusy) {
        // Press and release at the same place is a click and not a drag, and there is no area to
        // make a site from.
        if (ax == x && ay == y) return;
        AddSiteFromRect(ax, ay, x, y);
        InvalidateMap(true);
    } else if (sbAddTask->isChecked() && !m_TaskDialogOpen) {
        if (ax == x && ay == y) return;
        // A stored task has already refreshed the document inside AddTask, so a redraw is needed
        // here only when nothing was stored.
        if (!AddTask(ax, ay, x, y)) InvalidateMap(true);
    }
}

// Finds what lies under the mouse first and acts afterwards, in the order measure, task, site,
// speed line, track point. An id of -1 means no hit. The task selection is updated even in measure
// mode, because the search comes before the choice.
void TfrmGPSMap::OnMapDblClick() {
    if (!m_Map) return;
    const int x = m_MapView->MouseX(), y = m_MapView->MouseY();
    int a = -1;
    if (m_ShowTasks) {
        a = TaskAtPoint(x, y);
        if (a != m_SelectedTaskId) {
            // A double click beside all tasks gives -1 and so clears the selection.
            m_SelectedTaskId = a;
            InvalidateMap(false);
        }
    }
    int b = -1;
    if (m_ShowSites) b = SiteAtPoint(x, y);
    actChangeTask->setEnabled(m_SelectedTaskId != -1);
    actDeleteTask->setEnabled(m_SelectedTaskId != -1);
    if (m_SelectedTaskId != -1) m_SelectedSiteId = -1;
    int c = -1;
    // Speed lines are searched last and only if neither a task nor a site was hit, and not while a
    // line is being drawn.
    if (m_ShowSpeedLimits && !m_DrawingSpeedLine && a == -1 && b == -1) c = SpeedLineAtPoint(x, y);
    if (m_MeasureMode)
        ToggleMeasurePoint();
    else if (m_ShowTasks && a != -1)
        EditTask(a);
    else if (m_ShowSites && b != -1)
        SelectSite(b);
    else if (m_ShowSpeedLimits && c != -1)
        SelectSpeedLine(c);
    else
        NearestPoint(x, y);
}

// Picks the series the user is looking at, raw or filtered; it may be null.
Device::CDataSession* TfrmGPSMap::WalkedSeries() const {
    if (m_ViewParams.ShowRawData) return Doc().DataSession();
    return Doc().FilteredDataSession();
}

void TfrmGPSMap::NearestPoint(int x, int y) {
    Device::CDataSession* series = WalkedSeries();
    if (!series || !m_Map) return;
    int first = 0, last = 0;
    SelectedSegment(first, last);
    const GPS::PT g = m_Map->WindowToGeo(GPS::PT(std::make_pair(x, y)));
    // Zero means that no point was found, as it also stands for an open end in first and last.
    int winnerId = 0;
    GPS::PT winner;
    double best = std::numeric_limits<double>::max();
    {
        // The winner is copied out, so the lock can be released before the document is told of the
        // new point.
        SystemHelper::CCSGuard guard(series->Lock());
        auto it = first == 0 ? series->Begin() : series->Find(first);
        auto end = series->End();
        // A month's series has a quarter of a million points: the distance, all sines, is
        // computed only for those not certainly farther than the nearest so far.
        Alg::CDistanceBox box(g.Latitude(), g.Longitude());
        for (; it != end; ++it) {
            if (it->IsValidGPS() && !box.Farther(it->Latitude(), it->Longitude())) {
                const double d = Alg::GreatCircleDistance(g.Latitude(), g.Longitude(), it->Latitude(), it->Longitude());
                if (d < best) {
                    best = d;
                    box.Narrow(d);
                    winnerId = it->Id();
                    winner = GPS::PT(*it);
                }
            }
            // The test follows the comparison, so the last point of the segment still takes part.
            if (last != 0 && it->Id() == last) break;
        }
    }
    if (winnerId == 0) return;
    const GPS::PT p = m_Map->GeoToWindow(winner);
    const double q = (p.X() - x) * (p.X() - x) + (p.Y() - y) * (p.Y() - y);
    // A point is refused only if it is far both on the ground and on screen; 1000 is a squared
    // distance, about 31 pixels. At a distance of 400, offsets of 20 and 20 give 800 and pass,
    // while 30 and 30 give 1800 and are refused.
    if (best > 250 && q > 1000) return;
    // Double-clicking the point that is already current sends 0, which takes the choice back.
    Doc().SetCurrentPoint(winnerId == m_CurrentDataId ? 0 : winnerId, this);
}

void TfrmGPSMap::OnMapGetPoints(Device::CDataSession& points) {
    if (Device::CDataSession* series = Doc().DataSession()) points = *series;
}

// --- events ---

bool TfrmGPSMap::eventFilter(QObject* watched, QEvent* event) {
    if (cbScale && watched == cbScale->lineEdit() && event->type() == QEvent::ShortcutOverride) {
        // Keys that edit the box belong to the box, not to the speed-limit shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Insert:
            case Qt::Key_Backspace:
                // An accepted ShortcutOverride makes Qt deliver the key to the widget as an
                // ordinary key press instead of firing a shortcut.
                event->accept();
                return true;
            default:
                break;
        }
    }
    // The filter runs before the box handles the press itself, so cbMapsDropDown is done by the
    // time the list opens. The press is not consumed.
    if (watched == cbMaps && event->type() == QEvent::MouseButtonPress) cbMapsDropDown();
    if (watched == GPSImage && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string text = MapHintText();
        if (text.empty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // The car state's carriage returns are line breaks of the hint; a tool tip breaks lines
        // at line feeds only.
        QString shown = QString::fromStdString(text);
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!QToolTip::isVisible() || QToolTip::text() != shown) {
            // The same text again keeps the hint as it is (its time is not restarted).
            QToolTip::showText(help->globalPos(), shown, GPSImage,
                               QRect(help->pos() - QPoint(25, 25), QSize(50, 50)), 1500);
        }
        return true;
    }
    if (watched == GPSImage && event->type() == QEvent::MouseButtonPress) GPSImageClick();
    // The picture also changes size without the window doing so (the playback panel shown or
    // hidden): its buffer is cleared then and must be drawn again.
    if (watched == GPSImage && event->type() == QEvent::Resize) FormResize();
    return Torvel::TfrmTorvelView::eventFilter(watched, event);
}
