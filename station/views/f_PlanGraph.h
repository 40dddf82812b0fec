#pragma once
// TfrmPlanGraph "Графики работы": for each stored series of the document's period the time
// spent standing, idling and moving, as a list and as bars; the parts of the selected row's
// bar are labelled. Each bar carries its row's series id, so the labels stay on that row's bar
// when series of two trackers interleave in time.
#include "calccore/algorithms/CalcStatsAlg.h"
#include "foundation/Config/GraphColors.h"
#include "station/document/widgets/TorvelView.h"

#include <QRectF>
#include <QString>

#include <map>
#include <vector>

class QAction;
class QFontMetricsF;
class QPagedPaintDevice;
class QPainter;
class QTreeWidget;

class TfrmPlanGraph : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    struct SBar {
        double X;      // the period start
        double Hours;  // the bar's height
        Config::TColor Color;
        int SeriesId;
        int Part;  // 0 whole period, 1 engine time, 2 moving
    };

    explicit TfrmPlanGraph(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    void RefreshView() override;
    void Print() override;

    void Build(int selectedId);
    // The label of a bar: the part's duration for a bar of the selected row, else empty.
    QString BarLabel(const SBar& bar) const;
    const std::vector<SBar>& Bars() const { return m_Bars; }
    int SelectedSeries() const;
    // Where the chart's parts go in an area: the plot, the bars, the value and time labels
    // along the axes and the boxes of the selected bars' labels, none of them on another.
    struct SLayout {
        QRectF Plot;
        struct SText {
            QRectF Box;
            QString Text;
        };
        std::vector<QRectF> Bars;         // in the order of Bars()
        std::vector<SText> ValueLabels;   // left of the plot, at a round step of hours
        std::vector<double> ValueTicks;   // the hours of the value labels, bottom up
        SText ValueTitle;                 // the value axis' title and unit, upright along the axis
        std::vector<SText> TimeLabels;    // under the plot; left out where they would collide
        std::vector<double> TimeTicks;    // x of each period start on the plot's bottom
        std::vector<SText> BarLabels;     // inside the plot, top to bottom; in two lines where one is too wide
        std::vector<QPointF> LabelAnchors;  // the bar corner each bar label points at
    };
    SLayout Layout(const QRect& area, const QFontMetricsF& metrics) const;
    void PaintChart(QPainter& painter, const QRect& area) const;
    void PrintTo(QPagedPaintDevice& device);

    static QString DurationText(double days);
    static double Hours(double days);

    QTreeWidget* lvSessions;
    QWidget* ctTime;
    QAction* N1;  // "График" / "Печать..." of the main window's menu

private:
    std::map<int, Alg::CCalcStatsAlg> m_Stats;
    std::vector<SBar> m_Bars;
    QString m_Title;
    Config::TColor m_BackColor = 0xFFFFFF;
};
