#include "reports/framework/charts/ChartPicture.h"

#include "domain/charts/widgets/ChartKit.h"
#include "foundation/reportengine/Objects.h"
#include "foundation/reportengine/Prepared.h"

#include <QPainter>

namespace Report {

void BindChart(TfrChartView* view, Drawer::CChart* chart) {
    view->OnDraw = [chart](QPainter& painter, const QRectF& rect) { chart->Render(&painter, rect); };
}

void RenderChart(TfrChartView* view, Drawer::CChart& chart) {
    const QRectF rect(0, 0, view->dx * frEngine::kScale, view->dy * frEngine::kScale);
    QPicture picture;
    {
        QPainter painter(&picture);
        chart.Render(&painter, rect);
    }
    picture.setBoundingRect(rect.toRect());
    view->Picture = picture;
    view->OnDraw = nullptr;
}

}  // namespace Report
