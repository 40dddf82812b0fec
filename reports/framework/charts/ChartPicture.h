#pragma once
// Chart pictures of reports: a chart of the chart kit drawn into a report's chart view, kept
// as vectors (the same renderer draws the views' charts on screen).
//
// A chart is laid out as a screen of 96 pixels per inch would show it at the picture's printed
// size, and scaled onto the paper, so its texts print at the point sizes they have on screen.
#include <QString>

class TfrChartView;
class TfrView;

namespace Drawer {
class CChart;
class CSeries;
}

namespace Report {

// Point sizes of a report chart's texts: axis values and time labels, axis titles, the title.
constexpr double kChartLabelPoints = 7.5;
constexpr double kChartAxisTitlePoints = 8.25;
constexpr double kChartTitlePoints = 9;

// Fonts in the sizes above, the axis titles (empty: none), the time axis' label format and
// numbers with the user's decimal separator.
void SetUpPaperChart(Drawer::CChart& chart, const QString& bottomTitle, const QString& leftTitle,
                     const QString& timeFormat = "hh:mm");

// The fill-up and drain report's graphs, which the speed report's follow: a white chart with
// its title, the paper fonts, and the top axis "Дата и время" over the bottom one "Время".
void SetUpEventChart(Drawer::CChart& chart, const QString& title, const QString& leftTitle);

// The speed series of the report graphs: a filled area in steps.
Drawer::CSeries& AddSpeedArea(Drawer::CChart& chart);

// The view draws the chart (not owned; it must outlive the report's preparation) each time
// its band is printed, so a chart changed between rows prints as it is then.
void BindChart(TfrChartView* view, Drawer::CChart* chart);

// Lays the chart out at the size the view prints it, in pixels of a 96 dpi screen.
void LayOutAt(const TfrView* view, Drawer::CChart& chart);

// Records the chart into the view's picture now, at the view's size.
void RenderChart(TfrChartView* view, Drawer::CChart& chart);

// A time chart over minutes printed in the view: the bottom axis runs from `from` to `to`
// widened to whole steps of the top axis' labels and is labelled at each step, so that its
// times stand under the top axis' (an evenly spread axis would label the event's odd seconds).
void SetTimeRangeOnTopGrid(const TfrChartView* view, Drawer::CChart& chart, double from, double to);

// A time chart printed in the view as the graph windows show theirs: the bottom axis follows
// the series, widened to whole round steps (an hour, two hours), and is labelled at each, as
// many labels as stand apart at the view's size.
void SetTimeAtRoundSteps(const TfrChartView* view, Drawer::CChart& chart);

}  // namespace Report
