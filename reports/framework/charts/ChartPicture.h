#pragma once
// Chart pictures of reports: a chart of the chart kit drawn into a report's chart view, kept
// as vectors (the same renderer draws the views' charts on screen).
class TfrChartView;

namespace Drawer {
class CChart;
}

namespace Report {

// The view draws the chart (not owned; it must outlive the report's preparation) each time
// its band is printed, so a chart changed between rows prints as it is then.
void BindChart(TfrChartView* view, Drawer::CChart* chart);

// Records the chart into the view's picture now, at the view's size.
void RenderChart(TfrChartView* view, Drawer::CChart& chart);

}  // namespace Report
