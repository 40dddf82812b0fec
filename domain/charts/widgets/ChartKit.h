#pragma once
// The chart kit on Qt Charts that graph windows and reports share. A CChart owns its QChart
// (a left value axis, a bottom axis of date-times or of plain values, the plot's back wall),
// its line series and at most one band layer; CChart::Render draws it onto any QPainter
// (widget, printer, PDF, image) so that screen and paper come from one renderer.
//
// Series are fed in bulk (Replace) and keep each point's id beside it, so a click on the chart
// leads back to the measurement point. A stairs series doubles its points so that a value
// holds until the next one; an area series fills the surface under its line. Bands (engine and motion states) are rectangles drawn by one item
// beneath the series. X values are in the domain's units: TDateTime days on a time axis.
// GUI thread only; a QApplication must exist.
#include "domain/charts/ChartData.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QChart;
class QGraphicsItem;
class QGraphicsScene;
class QGraphicsView;
class QImage;
class QLineSeries;
class QValueAxis;
class QAbstractAxis;
class QPainter;
class QWidget;

namespace Drawer {

class CChart;
class CBandItem;
class CAreaItem;
class CAxisTitleItem;

// The vertical axis a series is drawn against: levels on the left, for instance, and speed on
// the right, each with a range of its own.
enum class EYAxis { Left, Right };

// A Windows colour value (0x00BBGGRR) as drawn. System colours (top bit set) have no fixed
// value here and are drawn as the palette's window text colour.
QColor ToQColor(Config::TColor color);

class CSeries {
public:
    CSeries(const CSeries&) = delete;
    CSeries& operator=(const CSeries&) = delete;

    // Points in the order given; stairs: each value holds until the next point. A point whose
    // Y is NaN (a value not measured) breaks the line there; it keeps its place and id, takes
    // no part in the value range and shows no mark.
    void Replace(std::vector<SChartPoint> points);
    void Clear();
    void Add(const SChartPoint& point);  // one more point; prefer Replace for many

    int Count() const { return static_cast<int>(m_Points.size()); }
    const SChartPoint& Point(int index) const { return m_Points[static_cast<std::size_t>(index)]; }
    const std::vector<SChartPoint>& Points() const { return m_Points; }
    // The number of points of the drawn line (twice the points less one for stairs).
    int DrawnCount() const;
    // The index of the point behind a point of the drawn line (the doubled point of a stair
    // belongs to the value it holds).
    int PointAtDrawn(int drawnIndex) const;
    // The index of the last point whose X is not after x (the first when x lies before all);
    // -1 for an empty series. X must ascend, as time does.
    int PointAtX(double x) const;
    // First and last index of the points within the chart's bottom range; -1 and -1 when none.
    std::pair<int, int> VisibleRange() const;
    // Smallest and largest Y; 0 and 0 for an empty series.
    double MinY() const;
    double MaxY() const;

    void SetStairs(bool stairs);
    bool Stairs() const { return m_Stairs; }
    // An area series: the surface under the line, down to the bottom of the plot, is filled in
    // the series' colour, over the grid and beneath every line, on screen and paper alike.
    void SetArea(bool area);
    bool Area() const { return m_Area; }
    void SetColor(Config::TColor color);
    Config::TColor Color() const { return m_Color; }
    void SetVisible(bool visible);
    bool Visible() const;
    CChart& Chart() const { return *m_Chart; }
    EYAxis Axis() const { return m_Axis; }
    // The drawn line (thinned for the present layout).
    QLineSeries* Line() const;

    // Points of the line as drawn now: long series are thinned to the first, lowest, highest
    // and last point of each pixel column of the plot (redone on zoom and resize), while the
    // look-ups above keep working on every point.
    int LineCount() const;
    // The index of the point whose id is `id`, -1 when none.
    int IndexOfId(int id) const;
    // Whether the chart's marked point shows its value on this series (on by default).
    void SetMarksShown(bool shown) { m_MarksShown = shown; }
    bool MarksShown() const { return m_MarksShown; }
    // Digits after the decimal separator of the marked value; -1 (the default): up to three, as
    // a value mark reads ("#,##0.###": 75,734; 2 150). Written with the user's decimal and
    // group separators.
    void SetMarkDecimals(int decimals) { m_MarkDecimals = decimals; }
    int MarkDecimals() const { return m_MarkDecimals; }
    // The marked value's text for a value of this series.
    QString MarkText(double value) const;

private:
    friend class CChart;
    CSeries(CChart* chart, QLineSeries* line, Config::TColor color, EYAxis axis);
    void Redraw();
    void RedrawLine();
    // The line of the stretch with that number (0: the series' own line), made when missing.
    QLineSeries* StretchLine(std::size_t index);
    void RedrawStretch(QLineSeries* line, QList<QPointF>& drawn, int columns);

    // The span of the points, kept as they change: the axes follow it at every change of any
    // series, and a scan of every point each time would cost more than the drawing.
    struct SExtent {
        double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
        std::size_t Points = 0, Values = 0;  // points, and those with a measured Y
        void Take(const SChartPoint& p);
    };

    CChart* m_Chart;
    QLineSeries* m_Line;  // owned by the chart
    // The stretches after each break of the line, one line each (owned by the chart); those
    // beyond the stretches drawn now are kept empty.
    std::vector<QLineSeries*> m_Stretches;
    std::vector<SChartPoint> m_Points;
    SExtent m_Extent;
    Config::TColor m_Color;
    EYAxis m_Axis;
    bool m_Stairs = false;
    bool m_Area = false;
    bool m_Dirty = false;  // the points changed since the line was drawn
    bool m_MarksShown = true;
    int m_MarkDecimals = -1;
    // The bottom range and pixel columns the line was last thinned for.
    double m_DrawnMin = 0, m_DrawnMax = 0;
    int m_DrawnColumns = -1;
};

// A label of the time axis above the plot.
struct STimeLabel {
    double X = 0;  // domain X (TDateTime)
    QString Text;  // the date over the time: "dd.MM", a line break, "hh:mm"
    QRectF Box;    // chart coordinates
};

// A vertical axis' title as drawn: whole where the chart's height holds it (Qt Charts would cut
// it to the plot's height), beside the plot's middle or moved just enough to stay in the chart.
struct SAxisTitle {
    EYAxis Axis = EYAxis::Left;
    QString Text;
    QRectF Box;  // chart coordinates, the rotated text's extent
};

// The value of the chart's marked point written beside it on one series.
struct SMarkLabel {
    int Series = -1;  // index in the chart
    QPointF At;       // the point, chart coordinates
    QRectF Box;       // the label, chart coordinates
    QString Text;
};

class CChart {
public:
    // Time: TDateTime X as date and time. Value: plain numbers. Hours: running time in days
    // (moto-hours), labelled as hours and minutes "hh:nn", all hours counted.
    enum class EXAxis { Time, Value, Hours };
    explicit CChart(EXAxis xAxis = EXAxis::Time);
    ~CChart();
    CChart(const CChart&) = delete;
    CChart& operator=(const CChart&) = delete;

    // A new line series on the bottom axis and the given vertical axis, drawn above the bands;
    // the chart owns it. The right axis shows once a series uses it.
    CSeries& AddSeries(const QString& name, Config::TColor color, EYAxis axis = EYAxis::Left);
    int SeriesCount() const { return static_cast<int>(m_Series.size()); }
    CSeries& Series(int index) { return *m_Series[static_cast<std::size_t>(index)]; }

    void SetBackColor(Config::TColor color);
    Config::TColor BackColor() const { return m_BackColor; }
    // The label format of a time axis (Qt's date-time letters, "hh:mm" for instance);
    // "dd.MM.yy hh:mm" until set.
    void SetTimeFormat(const QString& format);
    // Bottom axis labels show the values themselves (date and time on a time axis).
    void SetBottomLabelsAsValues();
    bool BottomLabelsAsValues() const { return m_BottomLabelsAsValues; }
    EXAxis XAxis() const { return m_XAxis; }

    // A vertical axis: its range, and whether it still scales itself to its series.
    double AxisMin(EYAxis axis) const;
    double AxisMax(EYAxis axis) const;
    void SetAxisRange(EYAxis axis, double min, double max);  // automatic scaling off
    void SetAxisAutoScale(EYAxis axis, bool on);
    bool AxisAutoScale(EYAxis axis) const { return axis == EYAxis::Left ? m_LeftAuto : m_RightAuto; }
    bool RightAxisShown() const;
    // The left axis (levels, temperature): the bands reach up to its top.
    double LeftMin() const { return AxisMin(EYAxis::Left); }
    double LeftMax() const { return AxisMax(EYAxis::Left); }
    void SetLeftRange(double min, double max) { SetAxisRange(EYAxis::Left, min, max); }
    bool LeftAutoScale() const { return m_LeftAuto; }
    // The bottom axis range in domain units; follows the series and bands until set. A time
    // axis over an hour or more runs between whole minutes of the local clock: the range read
    // back is the one drawn, widened to them.
    void SetBottomRange(double min, double max);
    double BottomMin() const { return m_BottomMin; }
    double BottomMax() const { return m_BottomMax; }
    // Back to following the series (undoing a zoom).
    void SetBottomAutoScale();
    // The range the bottom axis follows while no series has a point and there are no bands (a
    // graph of a period without data spans that period); none while max is not above min.
    void SetEmptyBottomRange(double min, double max);
    // Scrolls the bottom axis (a set range, as after a zoom) from the range [fromMin, fromMax]
    // by a mouse move of `pixels` across the plot: the range follows the mouse, keeping its
    // span; a time axis over an hour or more moves by whole minutes, so that it keeps them.
    void PanBottom(double fromMin, double fromMax, double pixels);
    // Bottom labels of a time axis at a round step (a minute to weeks), at most `labels` of them:
    // while the axis follows its series its range widens to whole steps, so that each label
    // falls on one ("08:00, 10:00", never "09:40"); a range set by a zoom keeps evenly spread
    // labels. 0 (the default): `labels` evenly spread labels, whatever the range.
    void SetRoundTimeLabels(int labels);
    bool BottomAutoScale() const { return !m_BottomSet; }

    // The domain X under a position in the chart's coordinates (scene of its view).
    double XAtPosition(const QPointF& position) const;
    // The point nearest to a position within `tolerance` pixels among the visible series:
    // the series' index and the point's index, or -1 and -1.
    std::pair<int, int> HitTest(const QPointF& position, double tolerance = 4) const;
    // The point id whose value is written beside it on every series holding it; 0: none.
    void SetMarkedId(int id);
    int MarkedId() const { return m_MarkedId; }
    // The labels of the marked point as they are drawn (in the chart's font) at the chart's
    // present layout: each above its point, or below it where the plot's top is too near, and wholly
    // inside the plot. A label that would reach over an axis or meet a label already placed is
    // left out; labels are placed in order of the change of their series at the point (largest
    // first, from the point before), the first series first on equal changes.
    std::vector<SMarkLabel> MarkLabels() const;
    // Chart title lines (joined by a line break).
    void SetTitle(const QString& title);
    // The titles of the vertical axes as laid out now (the kit draws them itself).
    std::vector<SAxisTitle> VerticalAxisTitles() const;

    // A second time axis above the plot (time charts only), titled, whose labels give the date
    // over the time at a round step (a minute to weeks) that keeps them apart at the plot's
    // width, so that a graph over days tells its days. An empty title removes it. Drawn in the
    // bottom axis' fonts and colours, on screen and paper alike.
    void SetTopTimeAxis(const QString& title);
    const QString& TopTimeAxisTitle() const { return m_TopTitle; }
    // The top axis as laid out now: its title's box and its labels, left to right, each wholly
    // inside the chart and clear of the others. Empty without a top axis.
    QRectF TopTimeAxisTitleBox() const;
    std::vector<STimeLabel> TopTimeLabels() const;

    // Replaces the band layer (one at most): each band point closes a rectangle from the
    // previous band point's X, from the bottom of the plot up to its Y, in its colour.
    void SetBands(std::vector<SChartPoint> bandPoints);
    // How much of a band's colour covers the back wall (1: all of it, the default); lighter
    // bands let thin lines of the same colour show on them.
    void SetBandOpacity(double opacity);
    double BandOpacity() const { return m_BandOpacity; }
    void RemoveBands();
    bool HasBands() const;
    const std::vector<SChartPoint>& BandPoints() const;

    // Lays the chart out at that size (a view sets it by itself).
    void SetSize(const QSizeF& size);
    QSizeF Size() const;
    // Draws the chart into target on any painter, laid out at the target's size for the
    // drawing only.
    void Render(QPainter* painter, const QRectF& target);
    // The chart drawn on a white picture of that size (for reports and files).
    QImage Picture(const QSize& size);
    // A view showing the chart, sized with it; the caller's widget tree owns it. One view at a
    // time: a second call moves the chart's sizing to the new view.
    QGraphicsView* CreateView(QWidget* parent);

    QChart* Chart() const { return m_Chart; }
    // X in the chart's own coordinates (msecs since the epoch on a time axis) for a domain X.
    double ToChartX(double x) const;
    // The rectangle of the plot in the chart's coordinates, as last laid out.
    QRectF PlotArea() const;

private:
    friend class CSeries;
    friend class CBandItem;
    friend class CAreaItem;
    friend class CAxisTitleItem;
    void PaintAreas(QPainter* painter) const;
    void DataChanged();
    void ApplyBottomRange();
    void RethinLines();
    void ScheduleRethin();
    int PixelColumns() const;
    void FitTopBand();
    void HideLegendMarkers(QLineSeries* line);
    void DrawOwnAxisTitle(QValueAxis* axis, QColor& color);

    EXAxis m_XAxis;
    std::unique_ptr<QGraphicsScene> m_Scene;  // owns the chart
    QChart* m_Chart = nullptr;
    QAbstractAxis* m_Bottom = nullptr;  // owned by the chart
    QValueAxis* m_Left = nullptr;       // owned by the chart
    QValueAxis* m_Right = nullptr;      // owned by the chart
    std::vector<std::unique_ptr<CSeries>> m_Series;
    CBandItem* m_Bands = nullptr;  // a child item of the chart
    Config::TColor m_BackColor = 0xFFFFFF;
    double m_BandOpacity = 1;
    bool m_LeftAuto = true, m_RightAuto = true;
    bool m_BottomSet = false;
    bool m_BottomLabelsAsValues = false;
    int m_RoundTimeLabels = 0;
    double m_BottomMin = 0, m_BottomMax = 1;
    QGraphicsView* m_View = nullptr;
    QGraphicsItem* m_Marks = nullptr;  // a child item of the chart
    QGraphicsItem* m_Areas = nullptr;  // a child item of the chart
    QGraphicsItem* m_AxisTitles = nullptr;  // a child item of the chart
    QColor m_LeftTitleColor, m_RightTitleColor;
    double m_EmptyMin = 0, m_EmptyMax = 0;
    QGraphicsItem* m_TopAxis = nullptr;  // a child item of the chart, while there is a top axis
    QString m_TopTitle;
    int m_MarkedId = 0;
    bool m_Rethinning = false;
    bool m_RethinPending = false;  // a new layout's thinning is queued
};

// A vertical axis of a chart in the shape Helper::SetAxisRange sets.
struct CVerticalAxis {
    CChart& Chart;
    EYAxis Axis;
    double min() const { return Chart.AxisMin(Axis); }
    void setAutoScale(bool on) { Chart.SetAxisAutoScale(Axis, on); }
    void setMin(double v) { Chart.SetAxisRange(Axis, v, Chart.AxisMax(Axis)); }
    void setMax(double v) { Chart.SetAxisRange(Axis, Chart.AxisMin(Axis), v); }
};

// Labels a value axis at a round step (1, 2 or 5 times a power of ten, at least 0.1) from zero,
// at most `intervals` of them over its range, with one decimal only when the step needs it; the
// step follows later changes of the range. Screen and paper read "0, 50, 100" rather than
// "41.5, 82.9" or "0,13".
void LabelAtRoundSteps(QValueAxis* axis, int intervals);

// How many labels of the axis stand apart over the plot (a rectangle in the chart's coordinates)
// without one running into the next: 2 to 13 along the width, 2 to 11 up the height. For
// CChart::SetRoundTimeLabels and LabelAtRoundSteps (intervals: one less).
int FittingLabels(const QAbstractAxis* axis, const QRectF& plot);

}  // namespace Drawer
