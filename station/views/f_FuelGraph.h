#pragma once
// TfrmFuelGraph: the fuel graph window "График уровня топлива". Up to three time charts of
// the document's car sharing one time scale: fuel levels (raw and filtered, common and per
// tank) over the engine-state bands, speed, and engine revolutions. Zooms are kept in step,
// a click or double click picks the document's current point, which every chart marks.
#include "domain/charts/widgets/GraphDrawer.h"
#include "station/document/widgets/TorvelView.h"

#include <QRect>
#include <QString>

#include <array>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPagedPaintDevice;
class QToolBar;
class QAction;

namespace Drawer {
class CChart;
class CSeries;
}  // namespace Drawer

namespace Views {
class CAlignedPlots;
class CChartPanel;
}

class TfrmFuelGraph : public Torvel::TfrmTorvelView {
    Q_OBJECT

public:
    explicit TfrmFuelGraph(QMdiArea* area = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    ~TfrmFuelGraph() override;

    void DocChanged(unsigned char bits) override;
    void CurrentPointChanged(int pointId, Torvel::TfrmTorvelView* sender) override;
    void Print() override;

    void actRefreshGraphExecute();
    // Lays the shown charts out, the last one filling the rest of the window.
    void FormActivate();
    // Zoom of one chart (0 fuel, 1 speed, 2 revolutions) to a time span, followed by the others.
    void ctFuelZoom(int chart, double min, double max);
    void ctFuelUndoZoom();
    // A double click at a time: the last filtered point not after it, or none on a second one.
    void ctFuelDblClick(int chart, double time);
    void lsSeriesClick(int pointId);
    void ctFuelMouseMove(double time);
    // Prints the shown charts in equal bands, one under the other, on one page.
    void PrintTo(QPagedPaintDevice& device);
    static std::vector<QRect> PrintBands(int shown, const QSize& page);

    Drawer::CChart& Chart(int index);
    Views::CChartPanel& Panel(int index) { return *m_Panels[static_cast<std::size_t>(index)]; }
    int CurrentPointId() const { return m_CurrentPoint; }
    QString TitleLine(int chart, int line) const;

    QToolBar* ToolBar1;
    QCheckBox* cbShowFuel;
    QCheckBox* cbShowSpeed;
    QCheckBox* cbShowTach;
    QWidget* pnlLevel;
    QWidget* pnlSpeed;
    QWidget* pnlTachometr;
    QFrame* spFuel;
    QFrame* spSpeed;
    QLabel* lbSelect1;
    QLabel* lbSelect2;
    QLabel* lbSelect3;
    QAction* actRefreshGraph;
    QAction* N1;  // "График" / "Печать..." of the main window's menu

    Drawer::CSeries* lsCommonLevel;
    Drawer::CSeries* lsLevel1;
    Drawer::CSeries* lsLevel2;
    Drawer::CSeries* lsCommonLevelFiltered;
    Drawer::CSeries* lsLevelFiltered1;
    Drawer::CSeries* lsLevelFiltered2;
    Drawer::CSeries* lsSpeed;
    Drawer::CSeries* lsTachometr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A chart panel's height with the least plot it keeps.
    int LeastPanelHeight(int chart);
    // The shown charts from top to bottom, each at least as high as `least` says.
    void PlaceCharts(const bool shown[3], int n, QWidget* const panels[3], const std::array<int, 3>& least);

private:
    void CheckBoxesFromTracker();
    void DrawBands();
    void UpdateSelectLabels();
    void UpdateTitles();
    // The double click against a given current point: the view's, or the one a click just
    // replaced when that click began the double click.
    void DblClickAt(int chart, double time, int current);

    std::array<Views::CChartPanel*, 3> m_Panels{};
    Views::CAlignedPlots* m_AlignedPlots;
    std::array<QString, 3> m_Title1;
    QString m_FuelTitle2;
    int m_CurrentPoint = 0;
    int m_PointBeforeClick = 0;  // the current point before the last click on a point
    int m_Inputs = -1;
    bool m_BandsFilled = false;
    Drawer::CGraphDrawer m_Drawer;
};
