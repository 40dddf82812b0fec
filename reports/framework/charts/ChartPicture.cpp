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
#include <QtCharts/QValueAxis>

#include <cmath>

namespace Report {

namespace {

// Report units of one pixel of a 96 dpi screen: 0.75 pt, a point being 25.4 / 72 mm.
constexpr double kUnitsPerPixel = 0.75 * 25.4 / 72 * kfrUnitsPerMM;

// Pixel sizes, so that the picture does not depend on the resolution of the screen it was made on.
QFont ChartFont(double points, bool bold) {
    QFont font("Liberation Sans");
    font.setPixelSize(static_cast<int>(std::lround(points / 0.75)));
    font.setBold(bold);
    return font;
}

void Draw(Drawer::CChart& chart, QPainter& painter, const QRectF& rect) {
    // rect is in painter units of kScale per report unit.
    const double scale = frEngine::kScale * kUnitsPerPixel;
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    chart.Render(&painter, QRectF(0, 0, rect.width() / scale, rect.height() / scale));
    painter.restore();
}

// A round step (1, 2 or 5 times a power of ten, at least 0.1) giving four to six intervals.
double RoundStep(double span) {
    const double rough = std::max(span / 4, 0.1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / power;
    return (mantissa < 1.5 ? 1 : mantissa < 3 ? 2 : mantissa < 7 ? 5 : 10) * power;
}

// Value axes on paper are labelled at round steps from zero with one decimal, so a reader meets
// "50,0" and "0,2" rather than "59,5" or "0,13" wherever the range falls.
void LabelAtRoundSteps(QValueAxis* axis) {
    axis->setLabelFormat("%.1f");
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    const auto follow = [axis](qreal min, qreal max) { axis->setTickInterval(RoundStep(max - min)); };
    QObject::connect(axis, &QValueAxis::rangeChanged, axis, follow);
    follow(axis->min(), axis->max());
}

}  // namespace

void SetUpPaperChart(Drawer::CChart& chart, const QString& bottomTitle, const QString& leftTitle,
                     const QString& timeFormat) {
    QChart* c = chart.Chart();
    c->setTitleFont(ChartFont(kChartTitlePoints, true));
    c->setLocalizeNumbers(true);
    c->setLocale(QLocale());
    for (QAbstractAxis* axis : c->axes()) {
        axis->setLabelsFont(ChartFont(kChartLabelPoints, false));
        axis->setTitleFont(ChartFont(kChartAxisTitlePoints, true));
        if (axis->orientation() == Qt::Horizontal)
            axis->setTitleText(bottomTitle);
        else if (axis->alignment() == Qt::AlignLeft)
            axis->setTitleText(leftTitle);
        if (auto* values = qobject_cast<QValueAxis*>(axis); values && axis->orientation() == Qt::Vertical)
            LabelAtRoundSteps(values);
    }
    chart.SetTimeFormat(timeFormat);
}

void BindChart(TfrChartView* view, Drawer::CChart* chart) {
    view->OnDraw = [chart](QPainter& painter, const QRectF& rect) { Draw(*chart, painter, rect); };
}

void RenderChart(TfrChartView* view, Drawer::CChart& chart) {
    const QRectF rect(0, 0, view->dx * frEngine::kScale, view->dy * frEngine::kScale);
    QPicture picture;
    {
        QPainter painter(&picture);
        Draw(chart, painter, rect);
    }
    picture.setBoundingRect(rect.toRect());
    view->Picture = picture;
    view->OnDraw = nullptr;
}

}  // namespace Report
