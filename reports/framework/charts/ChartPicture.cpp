/*
 * Styles charts for paper and draws them into report views, either live through a callback or
 * recorded as a picture. The set-up functions fix fonts, titles and axes, and the time-range
 * functions choose label steps. Those steps depend on the chart's size, so LayOutAt first gives
 * the chart the size it will be printed at. BindChart and RenderChart both paint through Draw,
 * which converts chart pixels to painter units.
 */
#include "reports/framework/charts/ChartPicture.h"

#include "domain/charts/widgets/ChartKit.h"
#include "foundation/reportengine/Objects.h"
#include "foundation/reportengine/Page.h"
#include "foundation/reportengine/Prepared.h"

#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>

#include <cmath>

namespace Report {

namespace {

// Report units of one pixel of a 96 dpi screen: 0.75 pt, a point being 25.4 / 72 mm.
constexpr double kUnitsPerPixel = 0.75 * 25.4 / 72 * kfrUnitsPerMM;

// Pixel sizes, so that the picture does not depend on the resolution of the screen it was made on.
QFont ChartFont(double points, bool bold) {
    QFont font("Liberation Sans");
    // One pixel is 0.75 pt, so 9 pt becomes 12 pixels and 10 pt is rounded from 13.33 to 13.
    font.setPixelSize(static_cast<int>(std::lround(points / 0.75)));
    font.setBold(bold);
    return font;
}

// The painter is scaled up and the rectangle divided by the same factor, so the chart fills rect
// while its pixel-sized fonts grow along with it. The caller's transform is restored afterwards.
void Draw(Drawer::CChart& chart, QPainter& painter, const QRectF& rect) {
    // rect is in painter units of kScale per report unit.
    const double scale = frEngine::kScale * kUnitsPerPixel;
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    chart.Render(&painter, QRectF(0, 0, rect.width() / scale, rect.height() / scale));
    painter.restore();
}

}  // namespace

// This is the same size Draw arrives at, since kScale cancels out there. Labels measured after
// this call therefore fit the printed chart.
void LayOutAt(const TfrView* view, Drawer::CChart& chart) {
    chart.SetSize(QSizeF(view->dx / kUnitsPerPixel, view->dy / kUnitsPerPixel));
}

void SetUpPaperChart(Drawer::CChart& chart, const QString& bottomTitle, const QString& leftTitle,
                     const QString& timeFormat) {
    QChart* c = chart.Chart();
    c->setTitleFont(ChartFont(kChartTitlePoints, true));
    // A report prepared after a change of the user's locale prints with the new separator.
    c->setLocale(QLocale());
    // Reaches only the axes the chart has by now, so they must be added before this call. A
    // vertical axis not on the left gets the fonts but keeps its own title.
    for (QAbstractAxis* axis : c->axes()) {
        axis->setLabelsFont(ChartFont(kChartLabelPoints, false));
        axis->setTitleFont(ChartFont(kChartAxisTitlePoints, true));
        if (axis->orientation() == Qt::Horizontal)
            axis->setTitleText(bottomTitle);
        else if (axis->alignment() == Qt::AlignLeft)
            axis->setTitleText(leftTitle);
        if (auto* values = qobject_cast<QValueAxis*>(axis); values && axis->orientation() == Qt::Vertical)
            Drawer::LabelAtRoundSteps(values, 6);
    }
    chart.SetTimeFormat(timeFormat);
}

void SetUpEventChart(Drawer::CChart& chart, const QString& title, const QString& leftTitle) {
    chart.Chart()->setTitle(title);
    chart.SetBackColor(0xFFFFFF);
    SetUpPaperChart(chart, "Время", leftTitle);
    chart.SetTopTimeAxis("Дата и время");
}

Drawer::CSeries& AddSpeedArea(Drawer::CChart& chart) {
    Drawer::CSeries& speed = chart.AddSeries("lsSpeed", 0x0000FF);
    speed.SetStairs(true);
    speed.SetArea(true);
    return speed;
}

// The callback keeps the bare pointer, so the chart must live for as long as the view may draw
// through it.
void BindChart(TfrChartView* view, Drawer::CChart* chart) {
    view->OnDraw = [chart](QPainter& painter, const QRectF& rect) { Draw(*chart, painter, rect); };
}

// Records the chart at the view's size and then drops OnDraw, so the view no longer needs the
// chart.
void RenderChart(TfrChartView* view, Drawer::CChart& chart) {
    const QRectF rect(0, 0, view->dx * frEngine::kScale, view->dy * frEngine::kScale);
    QPicture picture;
    {
        // The inner block ends the painter before the picture is used; a QPicture is complete only
        // once its painter has finished.
        QPainter painter(&picture);
        Draw(chart, painter, rect);
    }
    picture.setBoundingRect(rect.toRect());
    view->Picture = picture;
    view->OnDraw = nullptr;
}

// Widens the range to whole steps of the top axis, so that the bottom ticks fall on the same
// times. Times are in days, hence the 1440 minutes. With no date axis, or an empty or reversed
// range, the range stays as given.
void SetTimeRangeOnTopGrid(const TfrChartView* view, Drawer::CChart& chart, double from, double to) {
    auto* axis = qobject_cast<QDateTimeAxis*>(chart.Chart()->axes(Qt::Horizontal).value(0));
    chart.SetBottomRange(from, to);
    if (!axis || !(to > from)) return;
    // The top axis picks its step from the room per minute, which the widened range changes:
    // a few rounds settle it.
    LayOutAt(view, chart);
    long long step = 0;
    // Each round starts again from the original from and to, so the widening does not add up. It
    // stops when the step repeats; the limit of four covers a step that keeps changing.
    for (int round = 0; round < 4; ++round) {
        const std::vector<Drawer::STimeLabel> labels = chart.TopTimeLabels();
        if (labels.size() < 2) return;
        const long long next = std::llround((labels[1].X - labels[0].X) * 1440);
        if (next <= 0 || next == step) break;
        step = next;
        // With a step of 60, a range from 10:20 to 12:45 becomes 10:00 to 13:00: three steps, so
        // four ticks. The 1e-9 keeps a bound already on the grid from slipping a whole step
        // through rounding.
        const double lo = std::floor(from * 1440 / step + 1e-9) * step, hi = std::ceil(to * 1440 / step - 1e-9) * step;
        chart.SetBottomRange(lo / 1440, hi / 1440);
        axis->setTickCount(static_cast<int>(std::llround((hi - lo) / step)) + 1);
    }
}

void SetTimeAtRoundSteps(const TfrChartView* view, Drawer::CChart& chart) {
    QAbstractAxis* axis = chart.Chart()->axes(Qt::Horizontal).value(0);
    chart.SetBottomAutoScale();
    if (!qobject_cast<QDateTimeAxis*>(axis)) return;
    // The plot area depends on the chart's size, so the layout has to come before the count of
    // fitting labels.
    LayOutAt(view, chart);
    chart.SetRoundTimeLabels(Drawer::FittingLabels(axis, chart.PlotArea()));
}

}  // namespace Report
