#include "station/refdialogs/mapview/MapViewControl.h"

#include "domain/measurement/DataSession.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"
#include "platform/system/Exception.h"
#include "station/refdialogs/mapview/MapImage.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace GPS {

namespace {

double Distance(const PT& a, const PT& b) {
    return Alg::GreatCircleDistance(a.Y(), a.X(), b.Y(), b.X());
}

PT Px(double x, double y) {
    return PT(std::make_pair(x, y));
}

// A magnifier with a plus or a minus (hot spot in the lens).
QCursor Magnifier(bool plus) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(13, 12), 9, 9);
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 19), QPointF(29, 28));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(9, 12), QPointF(17, 12));
    if (plus) p.drawLine(QPointF(13, 8), QPointF(13, 16));
    p.end();
    return QCursor(pixmap, 13, 12);
}

// The owner's number of a button: 0 left, 1 right, 2 middle; -1 for the others.
int ButtonIndex(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 0;
        case Qt::RightButton:
            return 1;
        case Qt::MiddleButton:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

CMapViewControl::CMapViewControl(QWidget* owner, CMapImage* image, QScrollBar* horizontal, QScrollBar* vertical)
    : m_Owner(owner), m_Image(image), m_HorzBar(horizontal), m_VertBar(vertical) {
    m_ShiftDown = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };
    m_PanTimer = new QTimer(this);
    m_PanTimer->setInterval(100);
    m_RedrawTimer = new QTimer(this);
    m_RedrawTimer->setInterval(50);
    m_LoadWaitTimer = new QTimer(this);
    m_LoadWaitTimer->setInterval(100);
    connect(m_PanTimer, &QTimer::timeout, this, [this] { Guarded("PanMap exception: %s", [this] { OnPanTimer(); }); });
    // Redraw logs its own failure: the timer only shows it.
    connect(m_RedrawTimer, &QTimer::timeout, this, [this] { Guarded(nullptr, [this] { Redraw(); }); });
    connect(m_LoadWaitTimer, &QTimer::timeout, this,
            [this] { Guarded("DelayedRefreshMap exception: %s", [this] { OnLoadWaitTimer(); }); });
    if (m_Owner) m_Owner->installEventFilter(this);
    m_Image->installEventFilter(this);
    m_Image->setMouseTracking(true);
    for (QScrollBar* bar : {m_HorzBar, m_VertBar}) {
        if (!bar) continue;
        connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int) {
            Guarded("ScrollMap exception: %s", [this, bar] { Scroll(bar, bar->sliderPosition()); });
        });
    }
}

CMapViewControl::~CMapViewControl() {
    if (m_Owner) m_Owner->removeEventFilter(this);
    if (m_Image) m_Image->removeEventFilter(this);
}

template <class F>
void CMapViewControl::Guarded(const char* what, F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        // An exception must not cross the event loop: this is where the application's handler
        // would have shown it.
        if (what) Log::WriteToLog(what, Except::LogText(e.what()).c_str());
        Helper::ShowError(e.what(), m_Owner);
    }
}

void CMapViewControl::SetMap(const CMapPtr& map) {
    m_Map = map;
    if (!m_Map) return;
    m_Map->InitView(ViewControl()->width(), ViewControl()->height());
    m_Image->setVisible(true);
    UpdateScrollBars(false);
    if (m_HorzBar) m_HorzBar->setVisible(true);
    if (m_VertBar) m_VertBar->setVisible(true);
}

bool CMapViewControl::IsControlMap() const {
    assert(m_Map);
    return false;
}

QWidget* CMapViewControl::ViewControl() const {
    return m_Image;
}

void CMapViewControl::SyncView() {
    // The map converts with the view size it was last given; the picture may have been laid
    // out since (a resize before the window is shown reaches no one).
    if (m_Map && (m_Map->ViewWidth() != m_Image->width() || m_Map->ViewHeight() != m_Image->height()))
        m_Map->InitView(m_Image->width(), m_Image->height());
}

void CMapViewControl::Invalidate(bool now) {
    m_RedrawTimer->start();
    if (now) Redraw();
}

bool CMapViewControl::RedrawPending() const {
    return m_RedrawTimer->isActive();
}

bool CMapViewControl::LoadWaitPending() const {
    return m_LoadWaitTimer->isActive();
}

void CMapViewControl::Redraw() {
    if (m_Redrawing) {
        m_RedrawTimer->start();
        return;
    }
    if (!m_Map) {
        m_RedrawTimer->stop();
        return;
    }
    m_Redrawing = true;
    struct CReset {
        bool& Flag;
        ~CReset() { Flag = false; }
    } reset{m_Redrawing};
    try {
        UpdateScrollBars(false);
        m_RedrawTimer->stop();
        QImage& canvas = m_Image->Canvas();
        QPainter painter(&canvas);
        int pending = 0;
        m_Map->SetOwnerFigures(m_OwnerFigures);
        m_Map->Draw(&painter, 0, 0, canvas.width(), canvas.height(), &pending);
        if (!m_OwnerDrawsLabels) m_Map->DrawLabels(&painter);
        m_LoadWaitTag = pending;
        if (pending != 0) m_LoadWaitTimer->start();
        m_DrawDC = &painter;
        struct CDcReset {
            QPainter*& Dc;
            ~CDcReset() { Dc = nullptr; }
        } dcReset{m_DrawDC};
        if (DrawEvent) DrawEvent(*this);
        painter.end();
        ++m_RedrawCount;
        m_Image->update();
        // Resized while it was drawn, the picture is drawn again at its new size.
        if (m_Image->CanvasFits())
            m_RedrawTimer->stop();
        else
            m_RedrawTimer->start();
        TakeSnapshot();
    } catch (const std::exception& e) {
        Log::WriteToLog("RefreshMap exception: %s", Except::LogText(e.what()).c_str());
        throw System::Exception(e.what());
    }
}

void CMapViewControl::OnLoadWaitTimer() {
    m_LoadWaitTimer->stop();
    if (!m_Map) return;
    const int count = m_Map->PendingCount(0);
    if (count == m_LoadWaitTag) {
        if (count != 0) m_LoadWaitTimer->start();
        return;
    }
    Invalidate(true);
}

void CMapViewControl::UpdateScrollBars(bool centreMap) {
    assert(m_Map);
    SyncView();
    const double W = m_Map->Width(), H = m_Map->Height();
    const PT c = m_Map->MapToGeo(Px(W / 2, H / 2));
    const int hMax = static_cast<int>(std::ceil(2 * Distance(m_Map->MapToGeo(Px(0, H / 2)), c)));
    const int vMax = static_cast<int>(std::ceil(2 * Distance(m_Map->MapToGeo(Px(W / 2, 0)), c)));
    const double w = ViewControl()->width(), h = ViewControl()->height();
    const PT L = m_Map->ScreenToGeo(Px(0, h / 2)), R = m_Map->ScreenToGeo(Px(w, h / 2)),
             T = m_Map->ScreenToGeo(Px(0, 0));
    const double divisor = std::fabs(std::cos(L.Y() * M_PI / 10800));
    const double ratio = divisor == 0 ? 1.0 : std::fabs(std::cos(c.Y() * M_PI / 10800)) / divisor;
    const double visibleW = Distance(L, R) * ratio, visibleH = 2 * Distance(L, T);
    const int hSmall = static_cast<int>(std::max(1.0, visibleW * 0.05));
    const int vSmall = static_cast<int>(std::max(1.0, visibleH * 0.05));
    if (m_HorzBar) {
        const QSignalBlocker block(m_HorzBar);
        m_HorzBar->setRange(0, hMax);
        m_HorzBar->setSingleStep(hSmall);
        m_HorzBar->setPageStep(5 * hSmall);
    }
    if (m_VertBar) {
        const QSignalBlocker block(m_VertBar);
        m_VertBar->setRange(0, vMax);
        m_VertBar->setSingleStep(vSmall);
        m_VertBar->setPageStep(5 * vSmall);
    }
    if (centreMap) ScrollTo(m_Map->MapToGeo(Px(W / 2, H / 2)));
}

void CMapViewControl::ScrollTo(const PT& centre) {
    MoveCentre(centre, true);
}

void CMapViewControl::CentreOn(const PT& point) {
    MoveCentre(point, false);
}

void CMapViewControl::MoveCentre(const PT& centre, bool keepInside) {
    assert(m_Map);
    SyncView();
    m_Map->SetCenter(centre);
    // No grey beyond the map's edge where the map is large enough to fill the view; a point
    // followed beyond that edge would never come into view.
    if (keepInside) m_Map->KeepViewInside();
    // The bars sit in the middle after every move and are read as relative steps.
    for (QScrollBar* bar : {m_HorzBar, m_VertBar}) {
        if (!bar) continue;
        const QSignalBlocker block(bar);
        bar->setValue(bar->maximum() / 2);
        bar->setSliderPosition(bar->maximum() / 2);
    }
}

void CMapViewControl::Scroll(QScrollBar* bar, int position) {
    if (!m_Map || !bar) return;
    SyncView();
    const int a = bar == m_HorzBar ? position - m_HorzBar->value() : 0;
    const int b = bar == m_VertBar ? position - m_VertBar->value() : 0;
    if (a == 0 && b == 0) return;
    PT p = m_Map->GeoToMap(m_Map->Center());
    if (m_HorzBar && m_HorzBar->maximum() > 0) p.SetX(p.X() + m_Map->Width() * double(a) / m_HorzBar->maximum());
    if (m_VertBar && m_VertBar->maximum() > 0) p.SetY(p.Y() + m_Map->Height() * double(b) / m_VertBar->maximum());
    ScrollTo(m_Map->MapToGeo(p));
    Invalidate(true);
    TakeSnapshot();
}

void CMapViewControl::ZoomToRect(const PT& p1, const PT& p2, const double& minScale) {
    ZoomToArea(p1, p2, minScale, true);
}

void CMapViewControl::ZoomToArea(const PT& p1, const PT& p2, double minScale, bool fill) {
    assert(m_Map);
    SyncView();
    const double minX = std::min(p1.X(), p2.X()), maxX = std::max(p1.X(), p2.X());
    const double minY = std::min(p1.Y(), p2.Y()), maxY = std::max(p1.Y(), p2.Y());
    const PT centre = Px(minX + (maxX - minX) * 0.5, minY + (maxY - minY) * 0.5);
    double scale = m_Map->WindowScale(p1, p2, ViewControl()->width(), ViewControl()->height());
    if (fill) scale = std::min(scale, m_Map->FillScale(ViewControl()->width(), ViewControl()->height()));
    if (scale < minScale) scale = minScale;
    m_Map->SetScale(scale);
    MoveCentre(centre, true);
    if (fill) return;
    // Points to show (a route, the cars) keep grey out only as far as they all stay in view:
    // where they run beyond the map's edge, the view goes with them. The area's corners lie on
    // the view's edges, give or take a rounding.
    const auto shows = [this](const PT& p) {
        const PT w = m_Map->GeoToWindow(p);
        return w.X() >= -1 && w.Y() >= -1 && w.X() <= m_Map->ViewWidth() + 1 && w.Y() <= m_Map->ViewHeight() + 1;
    };
    const PT kept = m_Map->Center();
    MoveCentre(centre, false);
    const bool shown1 = shows(p1), shown2 = shows(p2);
    MoveCentre(kept, false);
    if ((shown1 && !shows(p1)) || (shown2 && !shows(p2))) MoveCentre(centre, false);
}

void CMapViewControl::ZoomToOverview(bool redraw) {
    assert(m_Map);
    SyncView();
    // The map filling the view, and never shrunk below the scale its picture was made for:
    // a whole map squeezed into a big window is a blur of unreadable detail with grey around it.
    m_Map->SetScale(std::min(m_Map->FillScale(ViewControl()->width(), ViewControl()->height()), m_Map->OwnScale()));
    UpdateScrollBars(true);
    if (redraw) Invalidate(false);
}

void CMapViewControl::ZoomToWholeMap(bool redraw) {
    assert(m_Map);
    SyncView();
    m_Map->SetScale(m_Map->OverviewScale(ViewControl()->width(), ViewControl()->height()));
    UpdateScrollBars(true);
    if (redraw) Invalidate(false);
}

void CMapViewControl::ZoomToPoints(Device::CDataSession* points, bool redraw) {
    assert(m_Map);
    SyncView();
    std::unique_ptr<Device::CDataSession> asked;
    if (!points && PointsEvent) {
        asked = std::make_unique<Device::CDataSession>(0);
        PointsEvent(*this, *asked);
        points = asked.get();
    }
    if (!points) {
        ZoomToOverview(redraw);
        return;
    }
    double minX = DBL_MAX, maxX = -DBL_MAX, minY = DBL_MAX, maxY = -DBL_MAX;
    int counted = 0;
    {
        SystemHelper::CCSGuard guard(points->Lock());
        for (auto it = points->Begin(); it != points->End(); ++it) {
            if (!it->IsValidGPS()) continue;
            const PT s = m_Map->GeoToScreen(PT(*it));
            minX = std::min(minX, s.X());
            maxX = std::max(maxX, s.X());
            minY = std::min(minY, s.Y());
            maxY = std::max(maxY, s.Y());
            ++counted;
        }
    }
    if (counted > 0) {
        const double dx = (maxX - minX) * 0.05 * 0.5, dy = (maxY - minY) * 0.05 * 0.5;
        minX -= dx;
        maxX += dx;
        minY -= dy;
        maxY += dy;
        ZoomToArea(m_Map->ScreenToGeo(Px(minX, minY)), m_Map->ScreenToGeo(Px(maxX, maxY)), 1.0, false);
    }
    if (redraw) Invalidate(false);
}

void CMapViewControl::TakeSnapshot() {
    m_Snapshot = QPixmap::fromImage(m_Image->Canvas());
}

void CMapViewControl::SetEllipseMode(bool on) {
    EndDrag();
    m_MouseMode = on ? 1 : 0;
}

void CMapViewControl::SetRectMode(bool on) {
    EndDrag();
    m_MouseMode = on ? 2 : 0;
}

void CMapViewControl::SetPointMode(bool on) {
    EndDrag();
    m_MouseMode = on ? 3 : 0;
    TakeSnapshot();
}

void CMapViewControl::EndDrag() {
    if (!m_RubberBand && !m_Panning) return;
    m_RubberBand = false;
    m_Panning = false;
    m_PanTimer->stop();
    if (m_Image) m_Image->unsetCursor();
}

void CMapViewControl::SetSitesShown(bool shown) {
    if (!shown && m_MouseMode == 1) m_MouseMode = 0;
}

bool CMapViewControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_Image) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::MouseButtonDblClick: {
                auto* me = static_cast<QMouseEvent*>(event);
                const int x = static_cast<int>(me->position().x()), y = static_cast<int>(me->position().y());
                const int button = ButtonIndex(me->button());
                Guarded("MapMouse exception: %s", [&] {
                    if (event->type() == QEvent::MouseButtonPress && button >= 0)
                        OnMouseDown(button, x, y);
                    else if (event->type() == QEvent::MouseButtonRelease && button >= 0)
                        OnMouseUp(button, x, y);
                    else if (event->type() == QEvent::MouseMove)
                        OnMouseMove(x, y, me->buttons());
                    else if (event->type() == QEvent::MouseButtonDblClick && button >= 0)
                        OnDblClick(x, y);
                });
                return true;
            }
            default:
                break;
        }
    } else if (watched == m_Owner && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift) UpdateZoomCursor();
    }
    return QObject::eventFilter(watched, event);
}

void CMapViewControl::OnMouseDown(int button, int x, int y) {
    // The owner converts the press with MouseX/MouseY and the map: both must be current, or a
    // point taken here lands elsewhere than the same pixel converted on the release.
    m_MouseX = x;
    m_MouseY = y;
    SyncView();
    // The press belongs to the mode it came in: a right press that finishes a point-mode line
    // switches the mode off inside the owner's event (and may run a modal dialog that takes the
    // release), so it must not start a pan afterwards.
    const int mode = m_MouseMode;
    if (MouseDownEvent) MouseDownEvent(*this, button);
    if (mode == 3 || m_MouseMode == 3) return;
    if (button == 0) {
        m_AnchorX = x;
        m_AnchorY = y;
        m_RubberBand = true;
        TakeSnapshot();
    } else if (button == 1) {
        m_PanX = x;
        m_PanY = y;
        m_Panning = true;
        m_PanTimer->start();
    }
}

void CMapViewControl::OnMouseMove(int x, int y, Qt::MouseButtons held) {
    m_MouseX = x;
    m_MouseY = y;
    SyncView();
    // A release that went elsewhere (a window that took the mouse meanwhile) ends the drag on the
    // next move without its button: nothing keeps acting after the operator let go.
    if ((m_RubberBand && !(held & Qt::LeftButton)) || (m_Panning && !(held & Qt::RightButton))) EndDrag();
    if (m_RubberBand || m_MouseMode == 3) {
        QImage& canvas = m_Image->Canvas();
        QPainter p(&canvas);
        p.drawPixmap(0, 0, m_Snapshot);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        const QRect box = QRect(QPoint(m_AnchorX, m_AnchorY), QPoint(x, y)).normalized();
        if (m_RubberBand) {
            switch (m_MouseMode) {
                case 1:
                    p.drawEllipse(box);
                    break;
                case 2: {
                    QBrush hatch(Qt::blue, Qt::BDiagPattern);
                    p.setBrush(hatch);
                    p.setBackgroundMode(Qt::TransparentMode);
                    p.drawRect(box);
                    break;
                }
                case 0:
                    p.drawRect(box);
                    m_Image->setCursor(Magnifier(!m_ShiftDown()));
                    break;
                default:
                    break;
            }
        }
        p.end();
        m_Image->update();
    }
    if (m_Panning) m_Image->setCursor(Qt::ClosedHandCursor);
    if (MouseMoveEvent) MouseMoveEvent(*this);
}

void CMapViewControl::OnMouseUp(int button, int x, int y) {
    m_MouseX = x;
    m_MouseY = y;
    SyncView();
    if (button == 0 && m_RubberBand) {
        m_RubberBand = false;
        const int fw = std::abs(m_AnchorX - x), fh = std::abs(m_AnchorY - y);
        if (m_MouseMode == 0 && fw > 1 && fh > 1) {
            const PT m0 = m_Map->ScreenToMap(Px(m_AnchorX, m_AnchorY));
            const PT m1 = m_Map->ScreenToMap(Px(x, y));
            const double dx = m1.X() - m0.X(), dy = m1.Y() - m0.Y();
            const bool shift = m_ShiftDown();
            if (!shift && (dx <= 0 || dy <= 0)) {
                ZoomToPoints(nullptr, false);
            } else {
                const double before = m_Map->Scale();
                ZoomToRect(m_Map->MapToGeo(m0), m_Map->MapToGeo(m1), 1.0);
                if (shift) {
                    // A frame larger than the view would give a factor of 0 and a scale of 0:
                    // such a frame keeps the scale and only moves the centre.
                    const int factor = std::max(1, std::min(m_Image->width() / fw, m_Image->height() / fh));
                    m_Map->SetScale(before * factor);
                }
            }
        }
        Invalidate(false);
    } else if (button == 1 && m_Panning) {
        m_Panning = false;
        OnPanTimer();
        m_PanTimer->stop();
    }
    m_Image->unsetCursor();
    if (MouseUpEvent) MouseUpEvent(*this, button);
}

void CMapViewControl::OnDblClick(int x, int y) {
    // Qt's double click comes in place of the second press, never before one: it starts neither
    // a frame nor a pan, and the press after it is the operator's next one.
    m_MouseX = x;
    m_MouseY = y;
    SyncView();
    if (DblClickEvent) DblClickEvent(*this);
}

void CMapViewControl::OnPanTimer() {
    if (!m_Map || (m_MouseX == m_PanX && m_MouseY == m_PanY)) return;
    SyncView();
    const PT p1 = m_Map->ScreenToGeo(Px(m_MouseX, m_MouseY));
    const PT p0 = m_Map->ScreenToGeo(Px(m_PanX, m_PanY));
    const PT c = m_Map->Center();
    ScrollTo(Px(c.X() - (p1.X() - p0.X()), c.Y() - (p1.Y() - p0.Y())));
    m_PanX = m_MouseX;
    m_PanY = m_MouseY;
    Invalidate(false);
}

void CMapViewControl::UpdateZoomCursor() {
    if (m_RubberBand && m_MouseMode == 0) m_Image->setCursor(Magnifier(!m_ShiftDown()));
}

}  // namespace GPS
