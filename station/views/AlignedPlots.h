#pragma once
// Views::CAlignedPlots: the charts of one window that share a time scale, stacked one over the
// other, keep their plots' left and right edges at the same place, so that equal times stand
// one over the other whatever their axes' labels need. Each chart's own margins are widened by
// what it needs less than the widest (whole pixels in its margins, the fraction in its layout's
// contents margins, so that the edges meet to the pixel); hidden charts take no part. UI
// thread only.
#include <QObject>

#include <vector>

class QWidget;

namespace Drawer {
class CChart;
}

namespace Views {

class CAlignedPlots : public QObject {
    Q_OBJECT

public:
    // The charts are shown in the widgets given with them; both outlive this object.
    explicit CAlignedPlots(QObject* parent = nullptr);
    void Add(Drawer::CChart& chart, QWidget& shownIn);
    // Aligns the shown charts now; also done whenever one of them is laid out again.
    void Align();
    // Aligns the charts given as they are laid out now (at a printed size, for instance).
    void AlignCharts(const std::vector<Drawer::CChart*>& charts);

private:
    struct SPlot {
        Drawer::CChart* Chart;
        QWidget* ShownIn;
        int Left, Right;  // the margins the chart had of its own
        double ExtraLeft = 0, ExtraRight = 0;
    };
    std::vector<SPlot> m_Plots;
    bool m_Aligning = false;
};

}  // namespace Views
