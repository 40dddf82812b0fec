#pragma once
// The one-chart document views: fuel against engine hours, temperature against time, and the
// fills a fuel tanker dispensed. Each marks the document's current point on its chart and
// prints the chart over the whole page.
#include "calccore/algorithms/LeadingParams.h"
#include "domain/charts/widgets/GraphDrawer.h"
#include "station/document/widgets/TorvelView.h"

#include <QString>

#include <vector>

class QAction;
class QFrame;
class QPagedPaintDevice;
class QStatusBar;
class QTreeWidget;

namespace Drawer {
class CChart;
class CSeries;
}  // namespace Drawer
namespace Views {
class CChartPanel;
}

// The shared part of the fuel-against-engine-hours and temperature views.
class TfrmGraphLine : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    void RefreshView() override { Build(); }
    void CurrentPointChanged(int pointId, Torvel::TfrmTorvelView* sender) override;
    void Print() override;

    virtual void Build();
    // A double click at an X value: the last visible filtered point not beyond it, none on a
    // second double click at the same place.
    void DblClick(double x) { DblClickAt(x, m_CurrentPoint); }
    void lsSeriesClick(int pointId);
    virtual void Zoom(double min, double max);
    virtual void UndoZoom();
    void PrintTo(QPagedPaintDevice& device);

    Drawer::CChart& Chart();
    Views::CChartPanel& Panel() { return *m_Panel; }
    QString CurrentPointText() const { return m_CurrentPoint; }

    QStatusBar* sbStats;
    QAction* N1;  // "График" / "Печать..." of the main window's menu
    Drawer::CSeries* lsFuel;
    Drawer::CSeries* lsFiltered;

protected:
    TfrmGraphLine(QMdiArea* area, Torvel::CTorvelDoc* doc, bool timeAxis, const char* name, const char* chartName,
                  const QString& caption, const QString& jobTitle);
    virtual QString TitleLine() const = 0;
    virtual void FillSeries(const Drawer::CGraphDrawer& drawer) = 0;

    Views::CChartPanel* m_Panel;
    QString m_CurrentPoint;
    QString m_PointBeforeClick;  // the current point before the last click on a point
    QString m_JobTitle;

private:
    // The double click against a given current point: the view's, or the one a click just
    // replaced when that click began the double click.
    void DblClickAt(double x, const QString& current);
};

// "График расхода топлива по моточасам".
class TfrmGraphMoto : public TfrmGraphLine {
    Q_OBJECT

public:
    explicit TfrmGraphMoto(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    void Zoom(double min, double max) override;
    void UndoZoom() override;
    // The engine time and fuel used over the visible part of the filtered line.
    void UpdateSummary();
    // Engine time as hours, minutes and seconds, hours counting on past a day ("26:00:00").
    static QString EngineTimeText(double days);

protected:
    QString TitleLine() const override;
    void FillSeries(const Drawer::CGraphDrawer& drawer) override;
    void Build() override;
};

// "График температуры".
class TfrmGraphTemp : public TfrmGraphLine {
    Q_OBJECT

public:
    explicit TfrmGraphTemp(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);

protected:
    QString TitleLine() const override;
    void FillSeries(const Drawer::CGraphDrawer& drawer) override;
};

// "Заправки, сделанные бензовозом": the tanker's fills and its dispenser counter.
class TfrmGasStationGraph : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    explicit TfrmGasStationGraph(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    void RefreshView() override { actRefreshGraphExecute(); }
    void CurrentPointChanged(int pointId, Torvel::TfrmTorvelView* sender) override;
    void Print() override;

    void actRefreshGraphExecute();
    void lvLeadingsSelectItem(int row);
    void ctFuelDblClick(double time);
    void ctFuelMouseUp(Qt::MouseButton button);
    void FormActivate();
    void PrintTo(QPagedPaintDevice& device);

    Drawer::CChart& Chart();
    const std::vector<Alg::CLeadingInfo>& Fills() const { return m_Fills; }
    int CurrentPointId() const { return m_CurrentPoint; }

    QWidget* pnlLevel;
    QTreeWidget* lvLeadings;
    QFrame* Splitter1;
    Drawer::CSeries* lsSpeed;
    QAction* actRefreshGraph;
    QAction* N1;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Views::CChartPanel* m_Panel;
    int m_CurrentPoint = 0;
    std::vector<Alg::CLeadingInfo> m_Fills;
};
