#pragma once
// The labels a time chart of the chart kit lays out on its two time axes, as a person reads
// them: the texts Qt Charts drew under the plot, and the top axis' own labels (their time line).
// Each with the middle of its box, in the chart's coordinates, left to right.
#include "domain/charts/widgets/ChartKit.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QtCharts/QChart>

#include <algorithm>
#include <string>
#include <vector>

namespace Test {

struct STimeAxisLabel {
    double X = 0;  // the middle of the label
    std::string Text;
};

// The bottom axis: the visible texts below the plot that begin with a digit (its title does not).
inline std::vector<STimeAxisLabel> BottomTimeLabels(Drawer::CChart& chart) {
    const QRectF plot = chart.PlotArea();
    std::vector<STimeAxisLabel> labels;
    for (QGraphicsItem* item : chart.Chart()->scene()->items()) {
        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible()) continue;
        const QRectF box = chart.Chart()->mapRectFromScene(text->sceneBoundingRect());
        const QString label = text->toPlainText();
        if (box.top() >= plot.bottom() - 1 && !label.isEmpty() && label.front().isDigit())
            labels.push_back({box.center().x(), label.toStdString()});
    }
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.X < b.X; });
    return labels;
}

// The top axis: the time under each label's date ("hh:mm").
inline std::vector<STimeAxisLabel> TopTimeLabels(const Drawer::CChart& chart) {
    std::vector<STimeAxisLabel> labels;
    for (const Drawer::STimeLabel& label : chart.TopTimeLabels())
        labels.push_back({label.Box.center().x(), label.Text.section('\n', 1).toStdString()});
    return labels;
}

}  // namespace Test
