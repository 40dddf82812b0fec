/*
 * Draws a document's measured data as chart windows and links places on the chart with the
 * document's current point. TfrmGraphLine sets up the panel, the two series and the mouse
 * callbacks; its Build sets title, range and mark, then lets the subclass's FillSeries supply the
 * points. Mouse picks become point ids passed to SetCurrentPoint, and CurrentPointChanged takes an
 * id and moves the mark, with 0 standing for no point. The tanker view stands apart from that
 * base: one refresh fills its chart and its list of fills, and m_Fills has to stay in step with
 * the list's rows.
 */
#include "station/views/GraphViews.h"

#include "calccore/algorithms/CalcGasLeadingAlg.h"
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/ListView.h"
#include "foundation/Helper/UserNumber.h"
#include "station/document/TorvelDoc.h"
#include "station/views/ChartPanel.h"
#include "station/views/SplitterBar.h"
#include "station/views/ViewHelpers.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>

#include <QPagedPaintDevice>
#include <QPainter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include <cmath>
#include <cstdio>

namespace {

// Used both to create the bar and to place the chart below it in FormActivate, so the two must
// share one value.
constexpr int kSplitterHeight = 8;

// The corner points of a QRect are inclusive, hence the minus one: a device of 1000 by 800 gives
// the corners (0,0) and (999,799), which span the full 1000 by 800. The painter ends with the
// function, and that completes the drawing on the device.
void PrintChart(Drawer::CChart& chart, QPagedPaintDevice& device) {
    QPainter painter(&device);
    chart.Render(&painter, QRectF(QRect(QPoint(0, 0), QPoint(device.width() - 1, device.height() - 1))));
}

QString CarTitle(Torvel::CTorvelDoc& doc, const char* prefix) {
    return QString::fromUtf8(prefix) + QString::fromStdString(Views::CarName(doc));
}

}  // namespace

// ---- TfrmGraphLine

TfrmGraphLine::TfrmGraphLine(QMdiArea* area, Torvel::CTorvelDoc* doc, bool timeAxis, const char* name,
                             const char* chartName, const QString& caption, const QString& jobTitle)
    : Torvel::TfrmTorvelView(area, doc), m_JobTitle(jobTitle) {
    // Build is left to the subclass constructors. TitleLine and FillSeries are pure virtual here,
    // and a virtual call made during this constructor would not reach the subclass.
    setObjectName(name);
    SetCaption(caption);
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The only graph over running time is the moto-hour one: its axis reads hours and minutes.
    m_Panel = new Views::CChartPanel(this, timeAxis ? Drawer::CChart::EXAxis::Time : Drawer::CChart::EXAxis::Hours);
    m_Panel->setObjectName(chartName);
    layout->addWidget(m_Panel, 1);
    sbStats = new QStatusBar(this);
    sbStats->setObjectName("sbStats");
    layout->addWidget(sbStats);
    N1 = new QAction("Печать...", this);
    N1->setObjectName("N1");
    connect(N1, &QAction::triggered, this, [this] { Print(); });
    AddGraphMenu(N1);
    // Both series are added once and their addresses kept. A rebuild refills the same objects, and
    // the click handler below recognises lsFiltered by its address.
    lsFuel = &Chart().AddSeries("lsFuel", 0);
    lsFuel->SetMarksShown(false);
    lsFiltered = &Chart().AddSeries("lsFiltered", 0);
    // pen() returns a copy, so the changed width takes effect only after setPen.
    QPen pen = lsFiltered->Line()->pen();
    pen.setWidth(2);
    lsFiltered->Line()->setPen(pen);
    // The callbacks go through the virtual methods, so a subclass that overrides Zoom or UndoZoom
    // also gets the zooms made with the mouse.
    m_Panel->OnZoom = [this](double min, double max) { Zoom(min, max); };
    m_Panel->OnUndoZoom = [this] { UndoZoom(); };
    // Qt tells the first click of a double click as a click: the double click is judged as if
    // that click had picked nothing.
    m_Panel->OnDoubleClick = [this](const QPointF& at, bool afterPointClick) {
        // With point 7 current, a double click on point 9 first arrives as a click that makes 9
        // current. Compared with 9, the double click would clear the point again; compared with
        // the remembered 7, it leaves 9 picked.
        DblClickAt(Chart().XAtPosition(at), afterPointClick ? m_PointBeforeClick : m_CurrentPoint);
    };
    m_Panel->OnPointClick = [this](int series, int index) {
        // Has to be stored before lsSeriesClick, because the call to SetCurrentPoint can replace
        // m_CurrentPoint.
        m_PointBeforeClick = m_CurrentPoint;
        if (&Chart().Series(series) == lsFiltered) lsSeriesClick(lsFiltered->Point(index).Id);
    };
}

Drawer::CChart& TfrmGraphLine::Chart() {
    return m_Panel->Chart();
}

void TfrmGraphLine::Build() {
    Chart().SetTitle(TitleLine());
    // A period without data still shows that period (a running-time axis has no period).
    if (Chart().XAxis() == Drawer::CChart::EXAxis::Time)
        Chart().SetEmptyBottomRange(Doc().FromDate().Val, Doc().ToDate().Val);
    // A rebuild goes back to automatic scaling, so a range set by an earlier Zoom does not outlive
    // a refresh.
    Chart().SetBottomAutoScale();
    // Kept as decimal text because DblClickAt compares it with QString::number of the candidate;
    // both sides must be written the same way.
    m_CurrentPoint = QString::number(Doc().CurrentPoint());
    Chart().SetMarkedId(Doc().CurrentPoint());
    const Drawer::CGraphDrawer drawer;
    // The FillSeries overrides dereference both sessions without a check, so this test is their
    // precondition.
    if (Doc().DataSession() && Doc().FilteredDataSession()) FillSeries(drawer);
}

void TfrmGraphLine::CurrentPointChanged(int pointId, Torvel::TfrmTorvelView*) {
    // The sender is ignored: a change this view asked for itself moves the mark in the same way as
    // one from another view.
    m_CurrentPoint = QString::number(pointId);
    Chart().SetMarkedId(pointId);
}

void TfrmGraphLine::DblClickAt(double x, const QString& current) {
    // The search covers the visible points alone. A negative first index means there are none, and
    // the candidate then stays 0, which clears the current point.
    const auto [first, last] = lsFiltered->VisibleRange();
    int candidate = 0;
    if (first >= 0) {
        // Relies on X rising with the index, as it stops at the first point beyond x. With ids 11,
        // 12 and 13 at X 1.0, 2.0 and 3.0, a double click at 2.4 ends with 12; one left of the
        // first visible point leaves 0.
        for (int i = first; i <= last && lsFiltered->Point(i).X <= x; ++i) candidate = lsFiltered->Point(i).Id;
    }
    // Picking the point that is already current turns into 0, so a repeated double click works as
    // a switch.
    if (candidate != 0 && QString::number(candidate) == current) candidate = 0;
    Doc().SetCurrentPoint(candidate, this);
}

void TfrmGraphLine::lsSeriesClick(int pointId) {
    Doc().SetCurrentPoint(pointId, this);
}

void TfrmGraphLine::Zoom(double min, double max) {
    // An empty or reversed range is dropped and the axis keeps the range it had.
    if (max > min) Chart().SetBottomRange(min, max);
}

void TfrmGraphLine::UndoZoom() {
    Chart().SetBottomAutoScale();
}

void TfrmGraphLine::PrintTo(QPagedPaintDevice& device) {
    PrintChart(Chart(), device);
}

void TfrmGraphLine::Print() {
    // If no device comes back, nothing is printed.
    if (auto device = Views::PrintDevice(this, m_JobTitle)) PrintTo(*device);
}

// ---- TfrmGraphMoto

TfrmGraphMoto::TfrmGraphMoto(QMdiArea* area, Torvel::CTorvelDoc* doc)
    : TfrmGraphLine(area, doc, false, "frmGraphMoto", "ctFuel", "График расхода топлива по моточасам", "Моточасы") {
    Views::SetAxisTitles(Chart().Chart(), "Моточасы", "Уровень топлива, л");
    // The summary tells the visible part: a scroll changes it as a zoom does.
    m_Panel->OnMouseUp = [this](const QPointF&, Qt::MouseButton button) {
        // Zooms reach the summary through the overridden Zoom and UndoZoom, so the right button's
        // release is the one case left to handle here.
        if (button == Qt::RightButton) UpdateSummary();
    };
    // Inside this constructor the virtual call already resolves to this class, so its TitleLine,
    // FillSeries and summary are used.
    Build();
}

QString TfrmGraphMoto::TitleLine() const {
    return CarTitle(Doc(), "График зависимости уровня топлива от моточасов для ");
}

void TfrmGraphMoto::FillSeries(const Drawer::CGraphDrawer& drawer) {
    drawer.FillMotoSeries(*Doc().DataSession(), *lsFuel, *Doc().FilteredDataSession(), *lsFiltered);
}

void TfrmGraphMoto::Build() {
    // The base must fill lsFiltered first, since the summary reads its points.
    TfrmGraphLine::Build();
    UpdateSummary();
}

void TfrmGraphMoto::Zoom(double min, double max) {
    TfrmGraphLine::Zoom(min, max);
    UpdateSummary();
}

void TfrmGraphMoto::UndoZoom() {
    TfrmGraphLine::UndoZoom();
    UpdateSummary();
}

QString TfrmGraphMoto::EngineTimeText(double days) {
    // Adding 0.5 before floor rounds to the nearest second, so a binary fraction just below a
    // whole second does not lose it. For 1.52 days this gives 131328 seconds, printed as 36:28:48;
    // the hours are not reduced modulo 24.
    const long long seconds = static_cast<long long>(std::floor(days * 86400.0 + 0.5));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return QString::fromLatin1(text);
}

// No event loop here: a notification handled in the middle could rebuild the series read.
void TfrmGraphMoto::UpdateSummary() {
    const auto [first, last] = lsFiltered->VisibleRange();
    // Point must not be asked for a negative index, so a view without visible points gets a plain
    // message instead.
    if (first < 0 || last < 0) {
        sbStats->showMessage("Ничего не выделено");
        return;
    }
    // The fuel figure is the level at the first visible point minus that at the last: 80 falling
    // to 65 gives 15. It is a net difference, so fuel added in between lowers it and can make it
    // negative.
    const Drawer::SChartPoint& f = lsFiltered->Point(first);
    const Drawer::SChartPoint& l = lsFiltered->Point(last);
    sbStats->showMessage(QString("Выделенный фрагмент: Время: %1, Расход топлива: %2 литров")
                             .arg(EngineTimeText(l.X - f.X), QString::fromStdString(Helper::UserNumber("0", f.Y - l.Y))));
}

// ---- TfrmGraphTemp

TfrmGraphTemp::TfrmGraphTemp(QMdiArea* area, Torvel::CTorvelDoc* doc)
    : TfrmGraphLine(area, doc, true, "frmGraphTemp", "ctTemp", "График температуры", "Температура") {
    Views::SetAxisTitles(Chart().Chart(), "Время", "Температура, град");
    // The base creates the status bar for both graphs, but this one has no summary to put in it.
    sbStats->hide();
    Build();
}

QString TfrmGraphTemp::TitleLine() const {
    return CarTitle(Doc(), "График температуры для ");
}

void TfrmGraphTemp::FillSeries(const Drawer::CGraphDrawer& drawer) {
    // In this view lsFuel carries the temperature line, drawn from the unfiltered session.
    drawer.FillTemperatureGraphFuel(*Doc().DataSession(), *lsFuel);
    // The filtered session appears here as event bands on the chart rather than as points of
    // lsFiltered.
    lsFiltered->Clear();
    drawer.FillEventBands(Chart(), *Doc().FilteredDataSession());
}

// ---- TfrmGasStationGraph

TfrmGasStationGraph::TfrmGasStationGraph(QMdiArea* area, Torvel::CTorvelDoc* doc) : Torvel::TfrmTorvelView(area, doc) {
    setObjectName("frmGasStationGraph");
    SetCaption("Заправки, сделанные бензовозом");
    resize(900, 600);
    // The list panel, the bar and the chart are plain children without a common layout;
    // FormActivate sets their positions.
    pnlLevel = new QWidget(this);
    pnlLevel->setObjectName("pnlLevel");
    auto* panelLayout = new QVBoxLayout(pnlLevel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    lvLeadings = new QTreeWidget(pnlLevel);
    lvLeadings->setObjectName("lvLeadings");
    lvLeadings->setRootIsDecorated(false);
    lvLeadings->setHeaderLabels({"Период заправки", "Объем"});
    lvLeadings->header()->setStretchLastSection(false);
    lvLeadings->setColumnWidth(0, 250);
    lvLeadings->setColumnWidth(1, 100);
    lvLeadings->setSelectionBehavior(QAbstractItemView::SelectRows);
    panelLayout->addWidget(lvLeadings);
    Splitter1 = Views::MakeSplitterBar(this, "Splitter1", kSplitterHeight);
    m_Panel = new Views::CChartPanel(this);
    m_Panel->setObjectName("ctSpeed");
    Views::SetAxisTitles(Chart().Chart(), "Время", "Заправка, л");
    Chart().SetTimeFormat("hh:mm");
    Chart().SetTopTimeAxis("Дата и время");
    actRefreshGraph = new QAction("Обновить", this);
    actRefreshGraph->setObjectName("actRefreshGraph");
    actRefreshGraph->setToolTip("Обновить график");
    actRefreshGraph->setShortcut(QKeySequence(Qt::Key_F5));
    // A shortcut works only once its action belongs to a widget, so without this call F5 would do
    // nothing.
    addAction(actRefreshGraph);
    connect(actRefreshGraph, &QAction::triggered, this, [this] { actRefreshGraphExecute(); });
    N1 = new QAction("Печать...", this);
    N1->setObjectName("N1");
    connect(N1, &QAction::triggered, this, [this] { Print(); });
    AddGraphMenu(N1);
    lsSpeed = &Chart().AddSeries("lsSpeed", 0x0000FF);
    lsSpeed->SetStairs(true);
    lsSpeed->SetArea(true);
    QPen pen = lsSpeed->Line()->pen();
    pen.setWidth(2);
    lsSpeed->Line()->setPen(pen);
    // The flag for a preceding point click can be ignored, as this view sets no OnPointClick and a
    // single click picks nothing.
    m_Panel->OnDoubleClick = [this](const QPointF& at, bool) { ctFuelDblClick(Chart().XAtPosition(at)); };
    m_Panel->OnMouseUp = [this](const QPointF&, Qt::MouseButton button) { ctFuelMouseUp(button); };
    m_Panel->OnZoom = [this](double min, double max) {
        if (max > min) Chart().SetBottomRange(min, max);
    };
    m_Panel->OnUndoZoom = [this] { Chart().SetBottomAutoScale(); };
    m_Panel->OnMouseMove = [this](const QPointF& at) {
        // Keeps the first line of the title and replaces the second; appending to the whole title
        // would add a line with each mouse move.
        Chart().SetTitle(Chart().Chart()->title().section('\n', 0, 0) + "\n" +
                         QString::fromStdString(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", Chart().XAtPosition(at))));
    };
    connect(lvLeadings, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = lvLeadings->selectedItems();
        // The row number serves as the index into m_Fills. An empty selection is passed over and
        // leaves the current point alone.
        if (!selected.isEmpty()) lvLeadingsSelectItem(lvLeadings->indexOfTopLevelItem(selected.front()));
    });
    // These two calls come last because they use the widgets, the series and the chart created
    // above.
    actRefreshGraphExecute();
    FormActivate();
}

Drawer::CChart& TfrmGasStationGraph::Chart() {
    return m_Panel->Chart();
}

void TfrmGasStationGraph::actRefreshGraphExecute() {
    // The blank second line reserves the place where the mouse handler writes the time, so the
    // title has two lines from the start.
    Chart().SetTitle(CarTitle(Doc(), "График заправок для ") + "\n ");
    Chart().SetEmptyBottomRange(Doc().FromDate().Val, Doc().ToDate().Val);
    Chart().SetBottomAutoScale();
    m_CurrentPoint = Doc().CurrentPoint();
    Chart().SetMarkedId(m_CurrentPoint);
    const Drawer::CGraphDrawer drawer;
    m_Fills.clear();
    // Clearing the list must not fire itemSelectionChanged, whose handler would look into m_Fills
    // while it is being rebuilt. List and vector are both emptied before the early return, so they
    // match without data as well.
    const QSignalBlocker block(lvLeadings);
    lvLeadings->clear();
    if (!Doc().DataSession() || !Doc().FilteredDataSession()) return;
    drawer.FillStationSpeedSeries(*Doc().DataSession(), *lsSpeed);
    Alg::CCalcGasLeadingAlg alg;
    const Alg::CLeadingsList fills = alg.Execute(Doc().FilteredDataSession());
    for (const Alg::CLeadingInfo& fill : fills) {
        auto* item = new QTreeWidgetItem(lvLeadings);
        item->setText(0, QString::fromStdString(Helper::FormatDateTime("dd.mm.yy hh:nn:ss", fill.FromTime) + " - " +
                                                Helper::FormatDateTime("dd.mm.yy hh:nn:ss", fill.ToTime)));
        item->setText(1, QString::fromStdString(Helper::UserNumber("0.0", fill.Volume)));
        // Taken before push_back, the size equals the index the fill is about to get: 0 for the
        // first row, 1 for the second.
        item->setData(0, Helper::kListItemDataRole,
                      QVariant::fromValue<void*>(reinterpret_cast<void*>(static_cast<std::intptr_t>(m_Fills.size()))));
        m_Fills.push_back(fill);
    }
}

void TfrmGasStationGraph::CurrentPointChanged(int pointId, Torvel::TfrmTorvelView*) {
    m_CurrentPoint = pointId;
    Chart().SetMarkedId(pointId);
}

void TfrmGasStationGraph::lvLeadingsSelectItem(int row) {
    // Also covers the -1 that indexOfTopLevelItem gives for an item it cannot find.
    if (row < 0 || row >= static_cast<int>(m_Fills.size())) return;
    Doc().SetCurrentPoint(m_Fills[static_cast<std::size_t>(row)].FirstDataId, this);
}

void TfrmGasStationGraph::ctFuelDblClick(double time) {
    // Same search as in TfrmGraphLine, over the counter's points. With id 5 at 10:00 and id 6 at
    // 10:10, a double click at 10:05 picks 5, and a second one there clears it.
    const auto [first, last] = lsSpeed->VisibleRange();
    int candidate = 0;
    if (first >= 0)
        for (int i = first; i <= last && lsSpeed->Point(i).X <= time; ++i) candidate = lsSpeed->Point(i).Id;
    if (candidate == m_CurrentPoint) candidate = 0;
    Doc().SetCurrentPoint(candidate, this);
}

void TfrmGasStationGraph::ctFuelMouseUp(Qt::MouseButton button) {
    // Point id 0 removes the current point from the document.
    if (button == Qt::RightButton) Doc().SetCurrentPoint(0, this);
}

void TfrmGasStationGraph::FormActivate() {
    // The list gets a quarter of the height, recomputed on each call. At a height of 600 it takes
    // 150, the bar lies from 150 to 158 and the chart has the remaining 442.
    const int listHeight = height() / 4;
    pnlLevel->setGeometry(0, 0, width(), listHeight);
    Splitter1->setGeometry(0, listHeight, width(), kSplitterHeight);
    // In a very low window the remainder falls below zero, for example 8 - 2 - 8 = -2, and is held
    // at 0.
    m_Panel->setGeometry(0, listHeight + kSplitterHeight, width(), std::max(0, height() - listHeight - kSplitterHeight));
}

void TfrmGasStationGraph::resizeEvent(QResizeEvent* event) {
    Torvel::TfrmTorvelView::resizeEvent(event);
    FormActivate();
}

void TfrmGasStationGraph::PrintTo(QPagedPaintDevice& device) {
    PrintChart(Chart(), device);
}

void TfrmGasStationGraph::Print() {
    if (auto device = Views::PrintDevice(this, "Заправки бензозаправщиком")) PrintTo(*device);
}
