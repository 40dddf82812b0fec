#pragma once
// The chart kit on Qt Charts that graph windows and reports share. A CChart owns its QChart
// (a left value axis, a bottom axis of date-times or of plain values, the plot's back wall),
// its line series and at most one band layer; CChart::Render draws it onto any QPainter
// (widget, printer, PDF, image) so that screen and paper come from one renderer.
//
// Series are fed in bulk (Replace) and keep each point's id beside it, so a click on the chart
// leads back to the measurement point. A stairs series doubles its points so that a value
// holds until the next one. Bands (engine and motion states) are rectangles drawn by one item
// beneath the series. X values are in the domain's units: TDateTime days on a time axis.
// GUI thread only.
#include "domain/charts/ChartData.h"

#include <QColor>
#include <QRectF>

#include <memory>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QAbstractAxis;
class QPainter;
class QWidget;

namespace Drawer {

class CChart;
class CBandItem;

// A Windows colour value (0x00BBGGRR; top bit: a system colour) as drawn.
QColor ToQColor(Config::TColor color);

class CSeries {
public:
    // Points in the order given; stairs: each value holds until the next point.
    void Replace(const std::vector<SChartPoint>& points);
    void Clear();
    void Add(const SChartPoint& point);  // one more point; prefer Replace for many

    int Count() const { return static_cast<int>(m_Points.size()); }
    const SChartPoint& Point(int index) const { return m_Points[static_cast<std::size_t>(index)]; }
    // The id of the measurement point behind a point of the drawn line (stairs double points).
    int IdAtDrawn(int drawnIndex) const;
    // Smallest and largest Y; 0 and 0 for an empty series.
    double MinY() const;
    double MaxY() const;

    void SetStairs(bool stairs);
    bool Stairs() const { return m_Stairs; }
    void SetColor(Config::TColor color);
    void SetVisible(bool visible);
    CChart& Chart() const { return *m_Chart; }
    QLineSeries* Line() const { return m_Line; }

private:
    friend class CChart;
    CSeries(CChart* chart, QLineSeries* line) : m_Chart(chart), m_Line(line) {}
    void Redraw();

    CChart* m_Chart;
    QLineSeries* m_Line;  // owned by the chart
    std::vector<SChartPoint> m_Points;
    std::vector<int> m_DrawnToPoint;  // drawn index -> index into m_Points
    bool m_Stairs = false;
};

class CChart {
public:
    enum class EXAxis { Time, Value };
    explicit CChart(EXAxis xAxis = EXAxis::Time);
    ~CChart();
    CChart(const CChart&) = delete;
    CChart& operator=(const CChart&) = delete;

    // A new line series on both axes, drawn above the bands; the chart owns it.
    CSeries& AddSeries(const QString& name, Config::TColor color);
    int SeriesCount() const { return static_cast<int>(m_Series.size()); }
    CSeries& Series(int index) { return *m_Series[static_cast<std::size_t>(index)]; }

    void SetBackColor(Config::TColor color);
    Config::TColor BackColor() const { return m_BackColor; }
    // Bottom axis labels show values (dates on a time axis).
    void SetBottomLabelsAsValues();

    // The left axis: its range, and whether it still scales itself to the series.
    double LeftMin() const;
    double LeftMax() const;
    void SetLeftRange(double min, double max);  // automatic scaling off
    bool LeftAutoScale() const { return m_LeftAuto; }
    // The bottom axis range in domain units; follows the series until set.
    void SetBottomRange(double min, double max);
    double BottomMin() const { return m_BottomMin; }
    double BottomMax() const { return m_BottomMax; }

    // Replaces the band layer (one at most); RemoveBands drops it.
    void SetBands(const std::vector<SChartPoint>& bandPoints);
    void RemoveBands();
    bool HasBands() const { return m_Bands != nullptr; }
    const std::vector<SChartPoint>& BandPoints() const;

    // Draws the chart into target on any painter, at the target's size.
    void Render(QPainter* painter, const QRectF& target);
    // A view showing the chart (created on first use; owned by the caller's widget tree).
    QChartView* CreateView(QWidget* parent);

    QChart* Chart() const { return m_Chart.get(); }
    // X of the chart's own coordinates (msecs on a time axis) for a domain X.
    double ToChartX(double x) const;

private:
    friend class CSeries;
    friend class CBandItem;
    void FitBottom();
    void SyncAxis(QValueAxis& axis, double min, double max);

    EXAxis m_XAxis;
    std::unique_ptr<QChart> m_Chart;
    QAbstractAxis* m_Bottom = nullptr;
    QValueAxis* m_Left = nullptr;
    std::vector<std::unique_ptr<CSeries>> m_Series;
    CBandItem* m_Bands = nullptr;  // owned by the chart's graphics item tree
    Config::TColor m_BackColor = 0xFFFFFF;
    bool m_LeftAuto = true;
    bool m_BottomSet = false;
    double m_BottomMin = 0, m_BottomMax = 1;
    QChartView* m_View = nullptr;
};

// Adapter so that Helper::SetAxisRange can set a chart's left axis.
struct CLeftAxis {
    CChart& Chart;
    double min() const { return Chart.LeftMin(); }
    void setMin(double v) { Chart.SetLeftRange(v, Chart.LeftMax()); }
    void setMax(double v) { Chart.SetLeftRange(Chart.LeftMin(), v); }
};

}  // namespace Drawer
