// The map window: track playback, car tracking and the hints over the map.
#include "station/map/f_GPSMap.h"

#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/Trap/Trap.h"
#include "foundation/widgets/MessagePrompt.h"
#include "station/document/TorvelDoc.h"
#include "station/map/MapTexts.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

// --- playback ---

void TfrmGPSMap::actShowAnimationExecute() {
    m_ShowAnimationPanel = !m_ShowAnimationPanel;
    pnlAnimation->setVisible(m_ShowAnimationPanel);
    actShowAnimation->setChecked(m_ShowAnimationPanel);
}

// Playback starts from the document's current point; when that is 0, the first timer step replaces
// it with the start of the selected segment. m_Playing is set and the timer started before
// UpdatePlaybackControls, which reads both.
void TfrmGPSMap::actPlayExecute() {
    InvalidateMap(true);
    m_PlayTick = Tick();
    m_PlayDataId = m_PlayFromDataId = Doc().CurrentPoint();
    m_Playing = true;
    tmAnimation->start();
    UpdatePlaybackControls();
}

// Pausing stops the timer alone: m_Playing and m_PlayDataId keep their values, so resuming goes on
// from the same point.
void TfrmGPSMap::actPauseExecute() {
    if (!tmAnimation->isActive()) {
        // Without a fresh tick the time spent paused would count as playing time: at speed 10, a
        // pause of 60 seconds would make the car leap 600 points.
        m_PlayTick = Tick();
        tmAnimation->start();
    } else {
        tmAnimation->stop();
    }
    UpdatePlaybackControls();
}

void TfrmGPSMap::actStopExecute() {
    m_Playing = false;
    tmAnimation->stop();
    UpdatePlaybackControls();
}

// The buttons are derived from two states, m_Playing and whether the timer runs, so this has to be
// called after either one changes. Playing with a stopped timer means paused.
void TfrmGPSMap::UpdatePlaybackControls() {
    actPlay->setVisible(!m_Playing);
    actPause->setVisible(m_Playing);
    actPause->setChecked(!tmAnimation->isActive());
    lbAnimationInfo->setVisible(m_Playing);
    if (m_Playing) lbAnimationInfo->raise();
    const char* hint = tmAnimation->isActive() ? "Приостановить воспроизведение" : "Продолжить воспроизведение";
    actPause->setToolTip(QString::fromUtf8(hint));
}

void TfrmGPSMap::tmAnimationTimer() {
    // A tick queued before a stop finds nothing to do.
    if (!m_Playing || !tmAnimation->isActive()) return;
    try {
        const unsigned now = Tick();
        // The speed is in points per 1000 ticks: at speed 10, 250 elapsed ticks give 2.5, cut to 2
        // points. The unsigned difference stays right when the counter wraps past zero.
        const int due = static_cast<int>(edtSpeed->value() * static_cast<double>(now - m_PlayTick) * 0.001);
        // m_PlayTick is left alone here, so short intervals add up: at speed 2, 300 ticks give 0.6
        // and nothing happens, while 600 ticks give 1.2 and one step.
        if (due < 1) return;
        // Without a map there is nothing to draw on and no visible area to keep the car in.
        if (!m_Map) return;
        int n = due;
        int first = 0, last = 0;
        SelectedSegment(first, last);
        int start = m_PlayDataId;
        // Zero stands for no current point, so the walk begins at the selected segment's first id.
        if (m_PlayDataId == 0) {
            start = first;
            m_PlayFromDataId = first;
        }
        Device::CDataSession* series = WalkedSeries();
        int newId = last;
        bool havePoint = false;
        Device::CDeviceData shown;
        if (series) {
            // The lock covers the walk only. The point reached is copied into shown, so the
            // drawing and the label below need no iterator into the series.
            SystemHelper::CCSGuard guard(series->Lock());
            auto it = series->Find(start);
            // A start id that the walked series does not hold falls back to its first point.
            if (it == series->End()) it = series->Begin();
            auto end = series->End();
            // The walk ends after n steps or on the segment's last id, whichever comes first. From
            // id 10 with n = 3 and consecutive ids it reaches 13; if last is 12, it stops at 12.
            while (it != end && n >= 1 && it->Id() != last) {
                --n;
                ++it;
            }
            if (it != end) {
                newId = it->Id();
                shown = *it;
                havePoint = true;
            } else {
                // The walk ran past the end of the series: the position becomes the segment's last
                // id, while the label and the car use the series' final point. The check for an
                // empty series keeps std::prev valid.
                newId = last;
                if (series->Begin() != end) {
                    shown = *std::prev(end);
                    havePoint = true;
                }
            }
        }
        {
            // The block ends the painter before the image is updated or the map redrawn, since a
            // paint device can have just one active painter at a time.
            QPainter painter(&GPSImage->Canvas());
            // A copy, so the playback colour and the hidden stops apply to this stretch and leave
            // the map's own view settings as they are.
            GPS::CGPSView view = m_ViewParams;
            // A combo box with nothing selected reports -1, which the clamp turns into the first
            // colour.
            view.PathColor = PlaybackColors[std::clamp(cbAnimationColor->currentIndex(), 0, 14)];
            view.ShowStops = false;
            m_Map->DrawPath(&painter, series, Doc().FilteredDataSession(), start, newId, &view, &m_Overspeeds);
        }
        GPSImage->update();
        // The moment taken before the drawing is stored, so the time spent drawing counts towards
        // the next step and does not slow the playback.
        m_PlayTick = now;
        const int previous = m_PlayDataId;
        m_PlayDataId = newId;
        if (havePoint && shown.Id() != 0) {
            // Read by the operator: the speed with the user's decimal separator and its unit.
            lbAnimationInfo->setText(QString::fromStdString(
                fmt::format("Время: {}, Скорость: {} км/ч", Helper::FormatDateTime("hh:nn:ss", shown.Time()),
                            Helper::UserNumber("0.0", shown.Speed()))));
            PlaceAnimationInfo();
            // A point with a zero latitude or longitude updates the label but neither scrolls the
            // map nor moves the car, which stays at its previous place.
            if (std::fabs(shown.Latitude()) >= 1e-12 && std::fabs(shown.Longitude()) >= 1e-12) {
                const GPS::PT p(shown.Latitude(), shown.Longitude());
                // A point still in view costs no redraw: the stretch is already drawn over it.
                if (!m_Map->IsVisible(p)) {
                    ScrollTo(p);
                    InvalidateMap(true);
                }
                ShowCarMarker(p);
            }
        }
        // Having made no progress means the end: once a step lands on the last id, the next due
        // step starts there, advances by nothing and stops the playback.
        if ((previous != 0 && newId == 0) || start == newId) actStopExecute();
    } catch (const std::exception& e) {
        // A fault of the step leaves its trap report (an expected error, a lost link, none).
        SystemHelper::WriteTrap("TfrmGPSMap::tmAnimationTimer");
        Log::WriteToLog("tmAnimationTimer exception: %s", Except::LogText(e.what()).c_str());
        // One message, not one per tick: the playback ends before the error is shown.
        actStopExecute();
        Helper::ShowError(e.what(), this);
    }
}

// The marker is hidden while it moves and comes back only if its new place fits, so a point
// outside the window leaves no car at the old position.
void TfrmGPSMap::ShowCarMarker(const GPS::PT& point) {
    imgCar->hide();
    imgCar->raise();
    if (!m_Map) return;
    const GPS::PT p = m_Map->GeoToWindow(point);
    // GeoToWindow answers in the map view's coordinates, while the marker is placed in this
    // window's. With the view at (50, 80) and the point at (100, 40), the centre is (150, 120),
    // and a 20 by 20 marker goes to (140, 110).
    const QPoint origin = ViewControl()->mapTo(this, QPoint(0, 0));
    const double x = p.X() + origin.x(), y = p.Y() + origin.y();
    const int left = static_cast<int>(x - imgCar->width() / 2);
    const int top = static_cast<int>(y - imgCar->height() / 2);
    imgCar->move(left, top);
    // The marker must clear the scroll bars and the status bar: in a window 800 wide, with a
    // marker of 20 and a scroll bar of 16, left has to be below 764.
    if (left < width() - imgCar->width() - sbY->width() &&
        top < height() - StatusBar1->height() - imgCar->height() - sbX->height())
        imgCar->show();
}

// --- tracking ---

void TfrmGPSMap::actArrowExecute() {
    m_Tracking = !m_Tracking;
    actArrow->setChecked(m_Tracking);
    if (m_Tracking) {
        actArrow->setToolTip(QString::fromUtf8("Выключить слежение за машиной"));
        // Switching on moves the map to the car at once; switching off leaves the map where it is.
        FollowCar(true);
    } else {
        actArrow->setToolTip(QString::fromUtf8("Включить слежение за машиной"));
    }
}

// Scrolls to the last point with a valid GPS fix, taken from the full session and not the filtered
// one. If there is no such point, the map does not move.
void TfrmGPSMap::FollowCar(bool redraw) {
    Device::CDataSession* series = Doc().DataSession();
    if (!series || !m_Map) return;
    GPS::PT found;
    bool have = false;
    {
        // The lock spans the loading as well as the search, and is released before the map is
        // scrolled.
        SystemHelper::CCSGuard guard(series->Lock());
        if (!series->IsLoaded()) series->Refresh();
        const auto begin = series->Begin();
        // End() is not a point, so the iterator steps back before it is read; in an empty session
        // begin equals end and the body never runs. If the last two of five points lack a fix, the
        // third is taken.
        for (auto it = series->End(); it != begin;) {
            --it;
            if (it->IsValidGPS()) {
                found = GPS::PT(*it);
                have = true;
                break;
            }
        }
    }
    if (!have) return;
    ScrollTo(found);
    if (redraw) InvalidateMap(false);
}

// --- hints ---

void TfrmGPSMap::CatchArea(double& minLat, double& maxLat, double& minLon, double& maxLon) const {
    // Bounds in degrees of a square reaching 25 pixels from the mouse to each side. m_Map is used
    // unchecked, so callers must make sure there is a map first.
    const int x = m_MapView->MouseX(), y = m_MapView->MouseY();
    // The bounds start inside out, so the first corner replaces all four of them.
    minLat = minLon = 1e300;
    maxLat = maxLon = -1e300;
    // Window y usually grows as latitude falls, so which corner gives which bound is not assumed:
    // all four are converted and the extremes kept.
    for (const auto& [dx, dy] : {std::pair{-25, -25}, std::pair{25, -25}, std::pair{-25, 25}, std::pair{25, 25}}) {
        const GPS::PT g = m_Map->WindowToGeo(GPS::PT(std::make_pair(x + dx, y + dy)));
        minLat = std::min(minLat, g.Latitude());
        maxLat = std::max(maxLat, g.Latitude());
        minLon = std::min(minLon, g.Longitude());
        maxLon = std::max(maxLon, g.Longitude());
    }
}

bool TfrmGPSMap::InCatchArea(const Device::CDeviceData& point, double minLat, double maxLat, double minLon,
                             double maxLon) const {
    return point.Latitude() >= minLat && point.Latitude() <= maxLat && point.Longitude() >= minLon &&
           point.Longitude() <= maxLon;
}

// Describes the current point when the mouse is near it. An empty text means there is nothing to
// say: no current point, no map, the point filtered out, or the mouse too far away.
std::string TfrmGPSMap::CurrentPointHintText() {
    Device::CDataSession* filtered = Doc().FilteredDataSession();
    const int id = Doc().CurrentPoint();
    if (id == 0 || !filtered || !m_Map) return {};
    Device::CDeviceData point;
    {
        SystemHelper::CCSGuard guard(filtered->Lock());
        auto it = filtered->Find(id);
        if (it == filtered->End()) return {};
        point = *it;
    }
    double minLat, maxLat, minLon, maxLon;
    CatchArea(minLat, maxLat, minLon, maxLon);
    if (!InCatchArea(point, minLat, maxLat, minLon, maxLon)) return {};
    return fmt::format("В {}:\rдвигатель: {},\rтоплива в баке: {} л,\rскорость: {} км/ч",
                       Helper::FormatDateTime(m_ViewParams.DateTimeFormat(), point.Time()),
                       point.Engine() ? "включен" : "отключен", Helper::UserNumber("0.00", point.Level()),
                       Helper::UserNumber("0", point.Speed()));
}

// Collects the stops and the track's ends near the mouse, then puts the current point's text above
// them.
std::string TfrmGPSMap::MapHintText() {
    if (!m_Map) return {};
    Device::CDataSession* filtered = Doc().FilteredDataSession();
    if (!filtered) return {};
    double minLat, maxLat, minLon, maxLon;
    CatchArea(minLat, maxLat, minLon, maxLon);
    const std::string format = m_ViewParams.DateTimeFormat();
    std::vector<std::string> lines;
    {
        // This lock is released before CurrentPointHintText is called, which takes the same one
        // itself.
        SystemHelper::CCSGuard guard(filtered->Lock());
        // The number advances only for stops that are listed: if just the third and fifth stops
        // lie near the mouse, they appear as 1 and 2.
        int n = 1;
        for (const Alg::CStopover& stop : m_Stopovers) {
            auto it = filtered->Find(stop.FirstDataId);
            if (it == filtered->End() || !InCatchArea(*it, minLat, maxLat, minLon, maxLon)) continue;
            lines.push_back(
                fmt::format("Остановка {}: с {} по {}. {}", n++, Helper::FormatDateTime(format, stop.FromTime),
                            Helper::FormatDateTime(format, stop.ToTime), MapWindow::StopDurationText(stop)));
        }
        // The start goes in front of the stops and the end behind them, so the list reads in track
        // order. Without any GPS point neither is looked at.
        auto firstGps = Device::FindFirstGPS(*filtered);
        if (firstGps != filtered->End()) {
            if (InCatchArea(*firstGps, minLat, maxLat, minLon, maxLon))
                lines.insert(lines.begin(),
                             fmt::format("Начальная точка: {}", Helper::FormatDateTime(format, firstGps->Time())));
            auto lastGps = Device::FindLastGPS(*filtered);
            if (lastGps != filtered->End() && InCatchArea(*lastGps, minLat, maxLat, minLon, maxLon))
                lines.push_back(fmt::format("Конечная точка: {}", Helper::FormatDateTime(format, lastGps->Time())));
        }
    }
    std::string list;
    for (std::size_t i = 0; i < lines.size(); ++i) list += (i ? "\n" : "") + lines[i];
    const std::string state = CurrentPointHintText();
    // The blank line appears only between two non-empty parts; otherwise the one that has text
    // stands alone.
    return !state.empty() && !list.empty() ? state + "\n\n" + list : state + list;
}
