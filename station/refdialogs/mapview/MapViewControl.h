#pragma once
// GPS::CMapViewControl: shows one map on a CMapImage with two scroll bars, and moves and zooms
// it with the mouse: a left drag frames the area to show (with Shift: zooms out so that the
// view fits the frame), a right drag pans, the bars step. Four mouse modes: 0 zoom frame,
// 1 ellipse, 2 hatched rectangle, 3 point picking. The owner binds the event slots to draw its
// overlay (DrawEvent, on DrawDC) and to follow the mouse. The map's labels go right over the
// map, or where the owner paints them in its overlay.
//
// Redraws are coalesced by a 50 ms timer; rubber-band figures are drawn over a snapshot of the
// last draw; panning redraws at most every 100 ms. UI thread only. Maps drawn by an outside
// control (kind 3) are not supported here: IsControlMap is false and SnapshotControl does
// nothing.
#include "domain/geocanvas/Map.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QScrollBar;
class QTimer;
class QWidget;

namespace Device {
class CDataSession;
}

namespace GPS {

class CMapImage;

class CMapViewControl : public QObject {
    Q_OBJECT
public:
    // Owner events; button 0 is left, 1 right, 2 middle (which starts neither a frame nor a pan).
    std::function<void(CMapViewControl&)> MouseMoveEvent;
    std::function<void(CMapViewControl&, int button)> MouseUpEvent;
    std::function<void(CMapViewControl&, int button)> MouseDownEvent;
    std::function<void(CMapViewControl&)> DblClickEvent;
    std::function<void(CMapViewControl&)> DrawEvent;
    std::function<void(CMapViewControl&, Device::CDataSession& points)> PointsEvent;

    // The controls are the owner's (not owned); the owner's key events are watched for Shift.
    // The caller owns the control (it has no Qt parent).
    CMapViewControl(QWidget* owner, CMapImage* image, QScrollBar* horizontal, QScrollBar* vertical);
    ~CMapViewControl() override;

    void SetMap(const CMapPtr& map);
    const CMapPtr& Map() const { return m_Map; }
    void Invalidate(bool now);
    // The map filling the view at the scale its picture was made for, or magnified to fill it.
    void ZoomToOverview(bool redraw);
    // The whole map in view, centred, with grey beside it where its shape differs from the view's.
    void ZoomToWholeMap(bool redraw);
    // The rectangle in view, but never so small that the map leaves grey beside it.
    void ZoomToRect(const PT& p1, const PT& p2, const double& minScale);
    // All points with a position fix in view, even where that leaves grey beside the map; null
    // asks PointsEvent, or shows the whole-map view.
    void ZoomToPoints(Device::CDataSession* points, bool redraw);
    // The operator's scrolling: centred on the point, but no grey beyond the map's edge where
    // the map fills the view.
    void ScrollTo(const PT& centre);
    // Following a point (playback, tracking): centred on it wherever it lies, grey beside the
    // map or not, so that it comes into view at every zoom.
    void CentreOn(const PT& point);
    void UpdateScrollBars(bool centreMap);
    // A scroll bar moved to position (also the owner's mouse wheel).
    void Scroll(QScrollBar* bar, int position);

    bool IsControlMap() const;
    QWidget* ViewControl() const;
    // The painter of the draw in progress: valid inside DrawEvent only.
    QPainter* DrawDC() const { return m_DrawDC; }
    void SnapshotControl() {}

    int MouseX() const { return m_MouseX; }
    int MouseY() const { return m_MouseY; }
    int AnchorX() const { return m_AnchorX; }
    int AnchorY() const { return m_AnchorY; }
    int MouseMode() const { return m_MouseMode; }
    // A zoom frame or a pan is under way (its button pressed here and not yet let go).
    bool Dragging() const { return m_RubberBand || m_Panning; }
    void SetEllipseMode(bool on);
    void SetRectMode(bool on);
    void SetPointMode(bool on);
    void SetSitesShown(bool shown);
    // The map's labels are painted right over the map unless the owner paints them itself in
    // DrawEvent (CMap::DrawLabels), over the layers that would hide them.
    void SetOwnerDrawsLabels(bool own) { m_OwnerDrawsLabels = own; }
    // The figures the owner draws in DrawEvent that the map's labels keep clear of
    // (CMap::SetOwnerFigures), handed to the map at every redraw: a map shown in two views
    // lays each out with its own.
    void SetOwnerFigures(std::vector<CMapFigure> figures) { m_OwnerFigures = std::move(figures); }

    // How Shift is read; the keyboard's state by default (tests script it).
    void SetShiftProbe(std::function<bool()> probe) { m_ShiftDown = std::move(probe); }
    // Redraws done so far (tests and diagnostics).
    int RedrawCount() const { return m_RedrawCount; }
    // A redraw has been asked for and the coalescing timer has not done it yet.
    bool RedrawPending() const;
    // A load wait runs: the map still loads pieces of its last drawing.
    bool LoadWaitPending() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ZoomToArea(const PT& p1, const PT& p2, double minScale, bool fill);
    void MoveCentre(const PT& centre, bool keepInside);
    void Redraw();
    void OnLoadWaitTimer();
    void OnPanTimer();
    void OnMouseDown(int button, int x, int y);
    // held: the buttons down during the move, as the event reports them.
    void OnMouseMove(int x, int y, Qt::MouseButtons held);
    void OnMouseUp(int button, int x, int y);
    void OnDblClick(int x, int y);
    void UpdateZoomCursor();
    void TakeSnapshot();
    void SyncView();
    // Drops a frame or pan in progress without acting on it.
    void EndDrag();
    // Runs a timer's work; an error is logged (unless what is null: logged already) and shown,
    // never let into the event loop.
    template <class F>
    void Guarded(const char* what, F&& work);

    QPointer<QWidget> m_Owner;
    QPointer<CMapImage> m_Image;
    QScrollBar* m_HorzBar;
    QScrollBar* m_VertBar;
    QTimer* m_PanTimer;
    QTimer* m_RedrawTimer;
    QTimer* m_LoadWaitTimer;
    int m_LoadWaitTag = 0;
    CMapPtr m_Map;
    QPainter* m_DrawDC = nullptr;
    QPixmap m_Snapshot;
    std::function<bool()> m_ShiftDown;
    int m_AnchorX = 0, m_AnchorY = 0;
    int m_PanX = 0, m_PanY = 0;
    int m_MouseX = 0, m_MouseY = 0;
    bool m_RubberBand = false;
    bool m_Panning = false;
    bool m_Redrawing = false;
    bool m_OwnerDrawsLabels = false;
    std::vector<CMapFigure> m_OwnerFigures;
    int m_MouseMode = 0;
    int m_RedrawCount = 0;
};

}  // namespace GPS
