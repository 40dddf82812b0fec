/*
 * Shows a chart in a child view and turns the mouse events of that view's viewport into ranges,
 * picks and positions on the chart. A press leaves its position and state in members, and the
 * later move, release or double click is judged by them, so the order of these events matters.
 * Scrolling acts on the chart directly, while zooming and picking go out through hooks the owner
 * may leave unset. Apart from the mouse, a change of the plot area refits the axis labels.
 */
#include "station/views/ChartPanel.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>

#include <algorithm>

#include <cstdlib>

namespace Views {

namespace {
// Sideways movement alone decides: after a press at x = 100, a release at 105 zooms, one at 95
// undoes, and one at 103 counts as a click.
constexpr int kDragPixels = 5;
}

CChartPanel::CChartPanel(QWidget* parent, Drawer::CChart::EXAxis xAxis)
    : QWidget(parent), m_Chart(std::make_unique<Drawer::CChart>(xAxis)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_View = m_Chart->CreateView(this);
    layout->addWidget(m_View);
    m_View->viewport()->installEventFilter(this);
    // Without tracking, moves would arrive only while a button is held, and OnMouseMove would miss
    // plain hovering.
    m_View->viewport()->setMouseTracking(true);
    // Stacked charts share the window: the plot gets what frames and margins need not (the
    // title's own margin is room enough above it).
    QChart* chart = m_Chart->Chart();
    chart->setMargins(QMargins(6, 0, 10, 2));
    if (chart->layout()) chart->layout()->setContentsMargins(0, 0, 0, 0);
    connect(chart, &QChart::plotAreaChanged, this, [this] { FitTicks(); });
}

// As many axis labels as stand apart at the plot's size, so none runs into the next.
void CChartPanel::FitTicks() {
    // New labels can change the plot area, whose signal calls this method again; the flag ends
    // that loop.
    if (m_Fitting) return;
    m_Fitting = true;
    const QRectF plot = m_Chart->Chart()->plotArea();
    for (QAbstractAxis* axis : m_Chart->Chart()->axes()) {
        const int ticks = Drawer::FittingLabels(axis, plot);
        if (qobject_cast<QDateTimeAxis*>(axis)) {
            m_Chart->SetRoundTimeLabels(ticks);
        } else if (auto* value = qobject_cast<QValueAxis*>(axis)) {
            // Labels stand at both ends of the steps, so 6 labels make 5 steps.
            Drawer::LabelAtRoundSteps(value, ticks - 1);
        }
    }
    m_Fitting = false;
}

CChartPanel::~CChartPanel() {
    // Members are destroyed before QWidget deletes its children, so the view would otherwise
    // outlive m_Chart.
    delete m_View;  // before the chart whose scene it shows
}

QPointF CChartPanel::ToChart(const QPoint& viewPos) const {
    return m_Chart->Chart()->mapFromScene(m_View->mapToScene(viewPos));
}

bool CChartPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_View->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_Press = e->position().toPoint();
            m_Pressed = true;
            m_PointClicked = false;
        } else if (e->button() == Qt::RightButton && !m_Chart->BottomAutoScale()) {
            m_Panning = true;
            // The range at the press is kept, and moves pass the whole distance from there, so
            // errors of single moves don't add up.
            m_PanFrom = e->position().toPoint().x();
            m_PanMin = m_Chart->BottomMin();
            m_PanMax = m_Chart->BottomMax();
            m_View->viewport()->setCursor(Qt::ClosedHandCursor);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = e->position().toPoint();
        if (e->button() == Qt::RightButton && m_Panning) {
            m_Panning = false;
            m_View->viewport()->unsetCursor();
            m_Chart->PanBottom(m_PanMin, m_PanMax, at.x() - m_PanFrom);
        }
        // A double click clears m_Pressed, so the release that ends it neither zooms nor picks.
        if (e->button() == Qt::LeftButton && m_Pressed) {
            m_Pressed = false;
            const int dx = at.x() - m_Press.x();
            if (std::abs(dx) >= kDragPixels) {
                if (dx > 0 && OnZoom) {
                    OnZoom(m_Chart->XAtPosition(ToChart(m_Press)), m_Chart->XAtPosition(ToChart(at)));
                } else if (dx < 0 && OnUndoZoom) {
                    OnUndoZoom();
                }
            } else if (OnPointClick) {
                const auto [series, index] = m_Chart->HitTest(ToChart(at));
                // A negative series means that no point was hit; m_PointClicked then stays false
                // from the press.
                if (series >= 0) {
                    m_PointClicked = true;
                    OnPointClick(series, index);
                }
            }
        }
        if (OnMouseUp) OnMouseUp(ToChart(at), e->button());
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_Pressed = false;
        // Read before it is cleared below, so that it tells of the click just before this one.
        const bool afterPointClick = m_PointClicked && e->button() == Qt::LeftButton;
        m_PointClicked = false;
        if (OnDoubleClick) OnDoubleClick(ToChart(e->position().toPoint()), afterPointClick);
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_Panning && (e->buttons() & Qt::RightButton))
            m_Chart->PanBottom(m_PanMin, m_PanMax, e->position().toPoint().x() - m_PanFrom);
        if (OnMouseMove) OnMouseMove(ToChart(e->position().toPoint()));
        // Unlike the button events, a move is passed on to the view, which may still need it for
        // hovering.
        return false;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

}  // namespace Views
