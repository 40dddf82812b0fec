/*
 * Builds a window of up to three time charts, index 0 fuel, 1 speed, 2 revolutions; the same index
 * picks the panel and title of a chart. A refresh resets the time scale and titles, takes the
 * check boxes from the car's tracker, then fills the series of the checked charts from the raw and
 * filtered sessions. Layout is done by hand in FormActivate, run on show, on resize and when a
 * check box changes. Clicks don't mark a point directly: they hand its id to the document, and the
 * marks are set in CurrentPointChanged or by the next refresh.
 */
#include "station/views/f_FuelGraph.h"

#include "domain/cars/Car.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/trackers/Torvel.h"
#include "foundation/Helper/Format.h"
#include "station/document/TorvelDoc.h"
#include "station/views/AlignedPlots.h"
#include "station/views/ChartPanel.h"
#include "station/views/SplitterBar.h"
#include "station/views/ViewHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSplitterHeight = 8;

QString SelectedText(const Device::CDeviceData& point) {
    return QString("Время выбранной точки: %1")
        .arg(QString::fromStdString(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", point.Time())));
}

// The least height of a chart's plot: below it a chart is titles and crowded labels only.
constexpr int kLeastPlotHeight = 80;

QFrame* MakeSplitter(QWidget* parent, const char* name) {
    QFrame* splitter = Views::MakeSplitterBar(parent, name, kSplitterHeight);
    splitter->hide();
    return splitter;
}

}  // namespace

TfrmFuelGraph::TfrmFuelGraph(QMdiArea* area, Torvel::CTorvelDoc* doc) : Torvel::TfrmTorvelView(area, doc) {
    setObjectName("frmFuelGraph");
    SetCaption("График уровня топлива");
    resize(900, 700);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    cbShowFuel = new QCheckBox("Топливо", ToolBar1);
    cbShowFuel->setObjectName("cbShowFuel");
    cbShowSpeed = new QCheckBox("Скорость", ToolBar1);
    cbShowSpeed->setObjectName("cbShowSpeed");
    cbShowTach = new QCheckBox("Обороты", ToolBar1);
    cbShowTach->setObjectName("cbShowTach");
    // Each box is checked before its signal is connected: FormActivate works on panels, splitters
    // and m_AlignedPlots, none of which exist yet at this point of the constructor.
    for (QCheckBox* box : {cbShowFuel, cbShowSpeed, cbShowTach}) {
        box->setChecked(true);
        ToolBar1->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { FormActivate(); });
    }

    const char* panelNames[3] = {"pnlLevel", "pnlSpeed", "pnlTachometr"};
    const char* chartNames[3] = {"ctFuel", "ctSpeed", "ctTach"};
    const char* labelNames[3] = {"lbSelect1", "lbSelect2", "lbSelect3"};
    QWidget* panels[3];
    QLabel* labels[3];
    for (int i = 0; i < 3; ++i) {
        panels[i] = new QWidget(this);
        panels[i]->setObjectName(panelNames[i]);
        auto* layout = new QVBoxLayout(panels[i]);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_Panels[static_cast<std::size_t>(i)] = new Views::CChartPanel(panels[i]);
        m_Panels[static_cast<std::size_t>(i)]->setObjectName(chartNames[i]);
        layout->addWidget(m_Panels[static_cast<std::size_t>(i)], 1);
        labels[i] = new QLabel(panels[i]);
        labels[i]->setObjectName(labelNames[i]);
        labels[i]->hide();
        layout->addWidget(labels[i]);
        panels[i]->hide();
    }
    pnlLevel = panels[0];
    pnlSpeed = panels[1];
    pnlTachometr = panels[2];
    lbSelect1 = labels[0];
    lbSelect2 = labels[1];
    lbSelect3 = labels[2];
    // One time scale: equal times stand one over the other in every chart shown.
    m_AlignedPlots = new Views::CAlignedPlots(this);
    for (int i = 0; i < 3; ++i) m_AlignedPlots->Add(Chart(i), *panels[i]);
    spFuel = MakeSplitter(this, "spFuel");
    spSpeed = MakeSplitter(this, "spSpeed");

    Drawer::CChart& fuel = Chart(0);
    lsCommonLevel = &fuel.AddSeries("lsCommonLevel", 0);
    lsLevel1 = &fuel.AddSeries("lsLevel1", 0);
    lsLevel2 = &fuel.AddSeries("lsLevel2", 0);
    lsCommonLevelFiltered = &fuel.AddSeries("lsCommonLevelFiltered", 0);
    lsLevelFiltered1 = &fuel.AddSeries("lsLevelFiltered1", 0);
    lsLevelFiltered2 = &fuel.AddSeries("lsLevelFiltered2", 0);
    for (Drawer::CSeries* s : {lsCommonLevelFiltered, lsLevelFiltered1, lsLevelFiltered2}) {
        QPen pen = s->Line()->pen();
        pen.setWidth(2);
        s->Line()->setPen(pen);
    }
    lsSpeed = &Chart(1).AddSeries("lsSpeed", 0);
    lsTachometr = &Chart(2).AddSeries("lsTachometr", 0);
    for (Drawer::CSeries* s : {lsSpeed, lsTachometr}) {
        s->SetStairs(true);
        s->SetArea(true);
        QPen pen = s->Line()->pen();
        pen.setWidth(2);
        s->Line()->setPen(pen);
    }

    for (int i = 0; i < 3; ++i) {
        Views::CChartPanel& panel = Panel(i);
        panel.OnZoom = [this, i](double min, double max) { ctFuelZoom(i, min, max); };
        panel.OnUndoZoom = [this] { ctFuelUndoZoom(); };
        // The current point is kept before lsSeriesClick can replace it. With no current point, a
        // double click on point 17 first arrives as a click that picks 17; judged against 17, the
        // double click would clear it again, but judged against the kept 0 it leaves 17 picked.
        panel.OnPointClick = [this, i](int series, int index) {
            m_PointBeforeClick = m_CurrentPoint;
            lsSeriesClick(Chart(i).Series(series).Point(index).Id);
        };
        // Qt tells the first click of a double click as a click: the double click is judged as
        // if that click had picked nothing.
        panel.OnDoubleClick = [this, i](const QPointF& at, bool afterPointClick) {
            DblClickAt(i, Chart(i).XAtPosition(at), afterPointClick ? m_PointBeforeClick : m_CurrentPoint);
        };
        // Every release follows the sender's range, so scrolls are followed as well.
        panel.OnMouseUp = [this, i](const QPointF&, Qt::MouseButton) {
            if (!Chart(i).BottomAutoScale()) ctFuelZoom(i, Chart(i).BottomMin(), Chart(i).BottomMax());
        };
        panel.OnMouseMove = [this, i](const QPointF& at) { ctFuelMouseMove(Chart(i).XAtPosition(at)); };
    }

    for (int i = 0; i < 3; ++i) {
        Chart(i).SetTimeFormat("hh:mm");
        Chart(i).SetTopTimeAxis("Дата и время");
        // Light bands: the thin raw lines stay visible on bands of their own colour.
        Chart(i).SetBandOpacity(0.3);
    }
    Views::SetAxisTitles(Chart(0).Chart(), "Время", "Объем топлива, л");
    Views::SetAxisTitles(Chart(1).Chart(), "Время", "Скорость, км/ч");
    Views::SetAxisTitles(Chart(2).Chart(), "Время", "Тахометр, об/мин");
    N1 = new QAction("Печать...", this);
    N1->setObjectName("N1");
    connect(N1, &QAction::triggered, this, [this] { Print(); });
    AddGraphMenu(N1);

    actRefreshGraph = new QAction("Обновить", this);
    actRefreshGraph->setObjectName("actRefreshGraph");
    actRefreshGraph->setToolTip("Обновить график");
    actRefreshGraph->setShortcut(QKeySequence(Qt::Key_F5));
    // A shortcut works only for an action that belongs to a widget, and this one is put in no menu
    // or tool bar here, so the window itself takes it for F5 to work.
    addAction(actRefreshGraph);
    connect(actRefreshGraph, &QAction::triggered, this, [this] { actRefreshGraphExecute(); });

    // Must stay last: the refresh writes to the charts, series, labels and splitter palettes made
    // above, and its changes to the check boxes already run the layout.
    actRefreshGraphExecute();
}

TfrmFuelGraph::~TfrmFuelGraph() = default;

Drawer::CChart& TfrmFuelGraph::Chart(int index) {
    return Panel(index).Chart();
}

QString TfrmFuelGraph::TitleLine(int chart, int line) const {
    if (line == 0) return m_Title1[static_cast<std::size_t>(chart)];
    return chart == 0 ? m_FuelTitle2 : QString();
}

void TfrmFuelGraph::UpdateTitles() {
    for (int i = 0; i < 3; ++i) {
        QString title = m_Title1[static_cast<std::size_t>(i)];
        // The blank keeps the title at two lines while no time is shown; otherwise the first mouse
        // move would add a line and make the title taller.
        if (i == 0) title += "\n" + (m_FuelTitle2.isEmpty() ? QString(" ") : m_FuelTitle2);
        Chart(i).SetTitle(title);
    }
}

void TfrmFuelGraph::DocChanged(unsigned char bits) {
    if (bits & Torvel::CTorvelDoc::ParamsChanged) m_Drawer = Drawer::CGraphDrawer();
    actRefreshGraphExecute();
}

void TfrmFuelGraph::CurrentPointChanged(int pointId, Torvel::TfrmTorvelView*) {
    m_CurrentPoint = pointId;
    for (int i = 0; i < 3; ++i) Chart(i).SetMarkedId(pointId);
    UpdateSelectLabels();
}

// Rebuilds everything from the document and drops the zoom and the time in the fuel title.
// CheckBoxesFromTracker has to run before the series are filled, as it decides which charts are on
// and sets m_Inputs, which selects the tanks below.
void TfrmFuelGraph::actRefreshGraphExecute() {
    const QString car = QString::fromStdString(Views::CarName(Doc()));
    m_Title1 = {"График расхода топлива для " + car, "График скорости для " + car,
                "График оборотов двигателя для " + car};
    CheckBoxesFromTracker();
    m_FuelTitle2.clear();
    UpdateTitles();
    // A period without data still shows that period, not the last one drawn or the zero date.
    for (int i = 0; i < 3; ++i) {
        Chart(i).SetEmptyBottomRange(Doc().FromDate().Val, Doc().ToDate().Val);
        Chart(i).SetBottomAutoScale();
    }

    Device::CDataSession* raw = Doc().DataSession();
    Device::CDataSession* filtered = Doc().FilteredDataSession();
    m_CurrentPoint = Doc().CurrentPoint();
    for (int i = 0; i < 3; ++i) Chart(i).SetMarkedId(m_CurrentPoint);
    if (raw && filtered) {
        if (cbShowFuel->isChecked()) {
            // A tank the tracker does not measure has no line: a level of 0 would read as an
            // empty tank. Trackers with unknown inputs show both.
            const bool tank1 = m_Inputs == -1 || (m_Inputs & 0x1) != 0;
            const bool tank2 = m_Inputs == -1 || (m_Inputs & 0x2) != 0;
            m_Drawer.FillLevelSeries(*raw, *lsCommonLevel, *filtered, *lsCommonLevelFiltered, tank1 ? lsLevel1 : nullptr,
                                     tank2 ? lsLevel2 : nullptr, tank1 ? lsLevelFiltered1 : nullptr,
                                     tank2 ? lsLevelFiltered2 : nullptr);
            // A tank left out of the fill may still hold points from an earlier car or tracker, so
            // its raw and filtered series are emptied here.
            if (!tank1)
                for (Drawer::CSeries* s : {lsLevel1, lsLevelFiltered1}) s->Clear();
            if (!tank2)
                for (Drawer::CSeries* s : {lsLevel2, lsLevelFiltered2}) s->Clear();
            // From here on zooming redraws the bands too; before the first fill DrawBands returns
            // at once, so a zoom puts no bands on a chart without levels.
            m_BandsFilled = true;
            DrawBands();
        }
        if (cbShowSpeed->isChecked()) m_Drawer.FillSpeedSeries(*filtered, *lsSpeed);
        if (cbShowTach->isChecked()) m_Drawer.FillTachometerSeries(*raw, *lsTachometr);
    }
    UpdateSelectLabels();
}

// A car that is not found leaves inputs at -1, which has every bit set and so counts as having
// both fuel and revolutions; its path ratio of 0 turns speed off.
void TfrmFuelGraph::CheckBoxesFromTracker() {
    Car::CCar car = Doc().UserCars().ById(Doc().CarId());
    int inputs = -1;
    double pathRatio = 0;
    if (car.Id() > 0) {
        Torvel::CTorvel tracker = car.FirstNamedTorvel();
        inputs = static_cast<int>(tracker.Inputs().RawPins);
        pathRatio = tracker.PathRatio();
    }
    // The fuel and revolutions boxes are set only when the inputs differ from the last ones, so a
    // plain refresh keeps what the user ticked. Going from -1 to 0x21, 0x21 & 0x3 is 1 and 0x21 &
    // 0x20 is 0x20: both boxes go on, and the refresh then draws lines for the first tank only.
    if (inputs != m_Inputs) {
        cbShowFuel->setChecked((inputs & 0x3) != 0);
        cbShowTach->setChecked((inputs & 0x20) != 0);
        m_Inputs = inputs;
    }
    // Unlike the two above, this box is set again at each refresh. A ratio within 1e-12 of zero
    // counts as zero and hides the speed chart.
    cbShowSpeed->setChecked(std::fabs(pathRatio) >= 1e-12);
    QPalette fuelPalette = spFuel->palette();
    fuelPalette.setColor(QPalette::Window, Drawer::ToQColor(m_Drawer.m_Colors.m_SpeedColor));
    spFuel->setPalette(fuelPalette);
    QPalette speedPalette = spSpeed->palette();
    speedPalette.setColor(QPalette::Window, Drawer::ToQColor(m_Drawer.m_Colors.m_TachometerColor));
    spSpeed->setPalette(speedPalette);
}

void TfrmFuelGraph::DrawBands() {
    if (!m_BandsFilled || !Doc().FilteredDataSession()) return;
    m_Drawer.FillEventBands(Chart(0), *Doc().FilteredDataSession());
}

void TfrmFuelGraph::FormActivate() {
    const bool shown[3] = {cbShowFuel->isChecked(), cbShowSpeed->isChecked(), cbShowTach->isChecked()};
    const int n = static_cast<int>(shown[0]) + shown[1] + shown[2];
    QWidget* panels[3] = {pnlLevel, pnlSpeed, pnlTachometr};
    // In a small window (a tile) every chart keeps a plot of its least height: the charts below
    // then reach past the window's bottom rather than all of them shrinking to titles and
    // labels. What a chart needs around its plot grows a little as it shrinks, so the charts
    // are laid out again, a few times at most, until each keeps its plot.
    std::array<int, 3> least{};
    for (int round = 0; round < 4; ++round) {
        // least starts at zero, so the first round shares the height evenly. If a share is 110 and
        // the chart needs 65 around its plot, needed is 65 + 80 = 145; least becomes 145 and the
        // next round places the panel that high.
        PlaceCharts(shown, n, panels, least);
        bool grown = false;
        for (int i = 0; i < 3; ++i) {
            if (!shown[i]) continue;
            const int needed = LeastPanelHeight(i);
            if (panels[i]->height() < needed && needed > least[static_cast<std::size_t>(i)]) {
                least[static_cast<std::size_t>(i)] = needed;
                grown = true;
            }
        }
        if (!grown) break;
    }
    // Aligned only after the last placing, since a new panel size can move the plot edges.
    m_AlignedPlots->Align();
}

void TfrmFuelGraph::PlaceCharts(const bool shown[3], int n, QWidget* const panels[3], const std::array<int, 3>& least) {
    for (QWidget* w : {pnlLevel, pnlSpeed, pnlTachometr, static_cast<QWidget*>(spFuel), static_cast<QWidget*>(spSpeed)})
        w->hide();
    const int top0 = ToolBar1->sizeHint().height();
    ToolBar1->setGeometry(0, 0, width(), top0);
    const int clientHeight = height() - top0;
    // With a window 657 high, a tool bar of 40 and three charts, (617 - 16) / 3 gives 200, and the
    // last chart takes the remaining 201. The max keeps n = 0 from dividing by zero. This local
    // hides the height() method, hence this->height() below.
    const int height = (clientHeight - (n - 1) * kSplitterHeight) / std::max(n, 1);
    int top = top0;
    int shownSoFar = 0;
    for (int i = 0; i < 3; ++i) {
        if (!shown[i]) continue;
        ++shownSoFar;
        const bool last = shownSoFar == n;
        const int h = std::max(last ? this->height() - top : height, least[static_cast<std::size_t>(i)]);
        panels[i]->setGeometry(0, top, width(), std::max(0, h));
        panels[i]->show();
        top += h;
        // i is 0 or 1 here, as chart 2 is always the last when shown. With speed off, spFuel
        // stands between fuel and revolutions.
        if (!last) {
            // The splitter under a chart: spFuel under the fuel chart, spSpeed under the speed chart.
            QFrame* splitter = i == 0 ? spFuel : spSpeed;
            splitter->setGeometry(0, top, width(), kSplitterHeight);
            splitter->show();
            top += kSplitterHeight;
        }
    }
}

// For a chart 260 high with a plot of 195.5, the 64.5 around it rounds up to 65 and the result is
// 145, plus the label if it shows. isVisibleTo asks about the label relative to this window, so
// the answer holds even before the window is on screen.
int TfrmFuelGraph::LeastPanelHeight(int chart) {
    Drawer::CChart& c = Chart(chart);
    // What the chart draws besides its plot (titles, the top axis, the bottom axis' labels and
    // title) as laid out now.
    const int around = static_cast<int>(std::ceil(c.Size().height() - c.PlotArea().height()));
    const QLabel* selected = chart == 0 ? lbSelect1 : chart == 1 ? lbSelect2 : lbSelect3;
    return std::max(around, 0) + kLeastPlotHeight + (selected->isVisibleTo(this) ? selected->sizeHint().height() : 0);
}

void TfrmFuelGraph::showEvent(QShowEvent* event) {
    Torvel::TfrmTorvelView::showEvent(event);
    // The charts measure what they need around their plots only once they are shown.
    FormActivate();
}

void TfrmFuelGraph::resizeEvent(QResizeEvent* event) {
    Torvel::TfrmTorvelView::resizeEvent(event);
    FormActivate();
}

void TfrmFuelGraph::ctFuelZoom(int chart, double min, double max) {
    // Written as a negation so that a NaN bound is refused as well as an empty or reversed span.
    // Hidden charts get the range too, and so are in step when switched on.
    if (!(max > min)) return;
    for (int i = 0; i < 3; ++i) Chart(i).SetBottomRange(min, max);
    (void)chart;
    DrawBands();
}

void TfrmFuelGraph::ctFuelUndoZoom() {
    for (int i = 0; i < 3; ++i) Chart(i).SetBottomAutoScale();
    DrawBands();
}

void TfrmFuelGraph::ctFuelDblClick(int chart, double time) {
    DblClickAt(chart, time, m_CurrentPoint);
}

// Finds the last filtered point with a time not after the click by walking from the start, which
// needs the session in time order. With points 5 at 10:00 and 6 at 10:05, a double click at 10:03
// gives 5, and a second one gives 0, which clears the choice. A time before the first point, or no
// filtered session, also gives 0.
void TfrmFuelGraph::DblClickAt(int chart, double time, int current) {
    Drawer::CChart& c = Chart(chart);
    bool anyPoints = false;
    for (int s = 0; s < c.SeriesCount() && !anyPoints; ++s)
        anyPoints = c.Series(s).Visible() && c.Series(s).VisibleRange().first >= 0;
    // On a chart with no visible points the double click changes nothing, rather than clearing a
    // point picked elsewhere.
    if (!anyPoints) return;
    int candidate = 0;
    if (Device::CDataSession* filtered = Doc().FilteredDataSession()) {
        for (auto it = filtered->Begin(); it != filtered->End() && it->Time().Val <= time; ++it) candidate = it->Id();
    }
    if (candidate == current) candidate = 0;
    Doc().SetCurrentPoint(candidate, this);
}

void TfrmFuelGraph::lsSeriesClick(int pointId) {
    Doc().SetCurrentPoint(pointId, this);
}

void TfrmFuelGraph::ctFuelMouseMove(double time) {
    m_FuelTitle2 = QString::fromStdString(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", time));
    UpdateTitles();
}

void TfrmFuelGraph::UpdateSelectLabels() {
    Device::CDataSession* raw = Doc().DataSession();
    bool found = false;
    if (raw && m_CurrentPoint != 0) {
        auto it = raw->Find(m_CurrentPoint);
        if (it != raw->End()) {
            found = true;
            const QString text = SelectedText(*it);
            for (QLabel* label : {lbSelect1, lbSelect2, lbSelect3}) label->setText(text);
        }
    }
    for (QLabel* label : {lbSelect1, lbSelect2, lbSelect3}) label->setVisible(found);
}

std::vector<QRect> TfrmFuelGraph::PrintBands(int shown, const QSize& page) {
    std::vector<QRect> bands;
    if (shown < 1) return bands;
    // A QRect made from two points includes both, so each band is h + 1 high and the next begins
    // right below it. Three bands on a page 900 high: h = 300 - 3 = 297, giving rows 0-297,
    // 298-595 and 596-893.
    const int h = page.height() / shown - shown;
    int y = 0;
    for (int i = 0; i < shown; ++i) {
        bands.emplace_back(QPoint(0, y), QPoint(page.width() - 1, y + h));
        y += h + 1;
    }
    return bands;
}

void TfrmFuelGraph::PrintTo(QPagedPaintDevice& device) {
    std::vector<int> charts;
    if (cbShowFuel->isChecked()) charts.push_back(0);
    if (cbShowSpeed->isChecked()) charts.push_back(1);
    if (cbShowTach->isChecked()) charts.push_back(2);
    const std::vector<QRect> bands = PrintBands(static_cast<int>(charts.size()), QSize(device.width(), device.height()));
    // Laid out at their bands first, so that the plots share their edges on paper as well.
    std::vector<Drawer::CChart*> printed;
    std::vector<QSizeF> shown;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        printed.push_back(&Chart(charts[i]));
        // The size on screen is saved before the chart is stretched to its band, and put back
        // after rendering. bands, printed and shown all run parallel to charts, so one index
        // serves them all.
        shown.push_back(printed.back()->Size());
        printed.back()->SetSize(QRectF(bands[i]).size());
    }
    m_AlignedPlots->AlignCharts(printed);
    QPainter painter(&device);
    for (std::size_t i = 0; i < charts.size(); ++i) printed[i]->Render(&painter, QRectF(bands[i]));
    for (std::size_t i = 0; i < charts.size(); ++i) printed[i]->SetSize(shown[i]);
    // AlignCharts fitted the plots to the paper sizes, so the screen alignment is made anew once
    // the old sizes are back.
    m_AlignedPlots->Align();
}

void TfrmFuelGraph::Print() {
    const int n = static_cast<int>(cbShowFuel->isChecked()) + cbShowSpeed->isChecked() + cbShowTach->isChecked();
    if (n < 1) return;
    std::unique_ptr<QPagedPaintDevice> device = Views::PrintDevice(this, "Расход топлива");
    if (!device) return;
    PrintTo(*device);
}
