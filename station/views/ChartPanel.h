#pragma once
// Views::CChartPanel: a chart of the kit shown in a widget, with the mouse of the graph
// windows: a left drag to the right zooms to the dragged span, a left drag to the left undoes
// the zoom, a right drag scrolls a zoomed chart along its bottom axis (the chart follows the
// mouse while the button is held), a click on a point picks it, a double click and every
// button release (after a scroll too) are handed on, and the mouse position is reported for
// the time read-out.
#include "domain/charts/widgets/ChartKit.h"

#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsView;

namespace Views {

class CChartPanel : public QWidget {
    Q_OBJECT

public:
    explicit CChartPanel(QWidget* parent = nullptr, Drawer::CChart::EXAxis xAxis = Drawer::CChart::EXAxis::Time);
    ~CChartPanel() override;

    Drawer::CChart& Chart() { return *m_Chart; }
    QGraphicsView* View() const { return m_View; }

    // Chart coordinates of a position in the panel's view.
    QPointF ToChart(const QPoint& viewPos) const;

    // Hooks of the owning view (chart coordinates).
    std::function<void(double min, double max)> OnZoom;
    std::function<void()> OnUndoZoom;
    std::function<void(int series, int index)> OnPointClick;
    // afterPointClick: the first click of this double click picked a point (OnPointClick ran
    // for it), so the owner judges the double click against what was picked before that click.
    std::function<void(const QPointF& at, bool afterPointClick)> OnDoubleClick;
    std::function<void(const QPointF& at, Qt::MouseButton button)> OnMouseUp;
    std::function<void(const QPointF& at)> OnMouseMove;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitTicks();

    std::unique_ptr<Drawer::CChart> m_Chart;
    QGraphicsView* m_View;
    QPoint m_Press;
    bool m_Pressed = false;
    // The last left release picked a point: read by the double click that may follow it.
    bool m_PointClicked = false;
    // A right-button scroll: where it started and the bottom range then.
    bool m_Panning = false;
    int m_PanFrom = 0;
    double m_PanMin = 0, m_PanMax = 0;
    bool m_Fitting = false;
};

}  // namespace Views
