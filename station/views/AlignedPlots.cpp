/*
 * Lines up the plot areas of several charts by widening their side margins to match the chart that
 * needs most room beside its plot. Add registers a chart and ties its plot changes to Align, which
 * picks the charts on view and passes them to AlignCharts.
 */
#include "station/views/AlignedPlots.h"

#include "domain/charts/widgets/ChartKit.h"

#include <QGraphicsLayout>
#include <QWidget>
#include <QtCharts/QChart>

#include <algorithm>
#include <cmath>

namespace Views {

CAlignedPlots::CAlignedPlots(QObject* parent) : QObject(parent) {}

void CAlignedPlots::Add(Drawer::CChart& chart, QWidget& shownIn) {
    // Kept as the base for each later margin, so that repeated alignments do not add up.
    const QMargins margins = chart.Chart()->margins();
    m_Plots.push_back({&chart, &shownIn, margins.left(), margins.right()});
    connect(chart.Chart(), &QChart::plotAreaChanged, this, &CAlignedPlots::Align);
}

void CAlignedPlots::Align() {
    std::vector<Drawer::CChart*> shown;
    for (const SPlot& p : m_Plots)
        if (p.ShownIn->isVisibleTo(p.ShownIn->window())) shown.push_back(p.Chart);
    AlignCharts(shown);
}

void CAlignedPlots::AlignCharts(const std::vector<Drawer::CChart*>& charts) {
    // Changing margins below moves plot areas, which signals Align again; the flag stops that
    // recursion.
    if (m_Aligning) return;
    m_Aligning = true;
    // Laid out now: a chart's plot may still wait for its new size or margins.
    for (SPlot& p : m_Plots)
        if (QGraphicsLayout* layout = p.Chart->Chart()->layout()) layout->activate();
    // What each chart needs beside its plot of its own, left and right.
    double left = 0, right = 0;
    std::vector<SPlot*> shown;
    for (SPlot& p : m_Plots) {
        const QRectF plot = p.Chart->Chart()->plotArea();
        if (std::find(charts.begin(), charts.end(), p.Chart) == charts.end() || plot.isEmpty()) continue;
        shown.push_back(&p);
        // The extra given earlier is taken off first: a plot at 55 with 15 extra still needs only
        // 40, so the result stays stable and can shrink again.
        left = std::max(left, plot.left() - p.ExtraLeft);
        right = std::max(right, p.Chart->Chart()->size().width() - plot.right() - p.ExtraRight);
    }
    for (SPlot* p : shown) {
        QChart* chart = p->Chart->Chart();
        const QRectF plot = chart->plotArea();
        const double extraLeft = left - (plot.left() - p->ExtraLeft);
        const double extraRight = right - (chart->size().width() - plot.right() - p->ExtraRight);
        // Differences under 0.01 are ignored, which spares charts already in line a new layout.
        if (std::fabs(extraLeft - p->ExtraLeft) < 0.01 && std::fabs(extraRight - p->ExtraRight) < 0.01) continue;
        p->ExtraLeft = extraLeft;
        p->ExtraRight = extraRight;
        QMargins margins = chart->margins();
        // Chart margins are whole numbers, so an extra of 12.6 puts 12 here and the remaining 0.6
        // into the layout's own margins.
        margins.setLeft(p->Left + static_cast<int>(std::floor(extraLeft)));
        margins.setRight(p->Right + static_cast<int>(std::floor(extraRight)));
        chart->setMargins(margins);
        if (QGraphicsLayout* layout = chart->layout()) {
            qreal l, t, r, b;
            layout->getContentsMargins(&l, &t, &r, &b);
            layout->setContentsMargins(extraLeft - std::floor(extraLeft), t, extraRight - std::floor(extraRight), b);
            layout->activate();
        }
    }
    m_Aligning = false;
}

}  // namespace Views
