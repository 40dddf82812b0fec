/*
 * Shows how each stored series of the period divides into standing, idling and moving time, as
 * list rows and as a bar chart. Build computes the statistics and fills the rows, m_Stats and
 * m_Bars. Layout turns m_Bars and the list's selection into rectangles without drawing, and
 * PaintChart draws them, for the screen widget and the printer alike. The rectangles in the layout
 * pair with m_Bars by index, so both must keep the same order. The selection lives only in the
 * list, and BarLabel asks for it whenever a layout is made.
 */
#include "station/views/f_PlanGraph.h"

#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/charts/widgets/ChartKit.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/ListView.h"
#include "foundation/widgets/ListColumns.h"
#include "foundation/Helper/UserNumber.h"
#include "station/document/TorvelDoc.h"
#include "station/views/ViewHelpers.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A bare canvas that keeps no chart data and passes each paint request to the view. The view is
// also its parent widget, so the plain pointer does not outlive its target while painting.
class CPlanChart : public QWidget {
public:
    CPlanChart(const TfrmPlanGraph* owner, QWidget* parent) : QWidget(parent), m_Owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_Owner->PaintChart(painter, rect());
    }

private:
    const TfrmPlanGraph* m_Owner;
};

// The length of the series' period in days, so 0.5 is twelve hours.
double Span(const Alg::CCalcStatsAlg& s) {
    return s.m_To.Val - s.m_From.Val;
}

}  // namespace

TfrmPlanGraph::TfrmPlanGraph(QMdiArea* area, Torvel::CTorvelDoc* doc) : Torvel::TfrmTorvelView(area, doc) {
    setObjectName("frmPlanGraph");
    SetCaption("Графики работы");
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lvSessions = new QTreeWidget(this);
    lvSessions->setObjectName("lvSessions");
    lvSessions->setRootIsDecorated(false);
    lvSessions->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvSessions->setFixedHeight(150);
    lvSessions->setHeaderLabels({"Период", "Простой", "Холостой ход", "Движение"});
    lvSessions->header()->setStretchLastSection(false);
    const int widths[] = {200, 75, 80, 75};
    for (int c = 0; c < 4; ++c) lvSessions->setColumnWidth(c, widths[c]);
    layout->addWidget(lvSessions);
    ctTime = new CPlanChart(this, this);
    ctTime->setObjectName("ctTime");
    layout->addWidget(ctTime, 1);
    // A new selection needs only a repaint, because the labels are worked out from the selection
    // during painting; the statistics stay as they are.
    connect(lvSessions, &QTreeWidget::itemSelectionChanged, ctTime, [this] { ctTime->update(); });
    N1 = new QAction("Печать...", this);
    N1->setObjectName("N1");
    connect(N1, &QAction::triggered, this, [this] { Print(); });
    AddGraphMenu(N1);
    Build(0);
}

// A part a little below zero (an engine time counted a second past the period) shows as none.
QString TfrmPlanGraph::DurationText(double days) {
    // Days are rounded to milliseconds first, then cut to whole seconds. Without the rounding, a
    // floating-point difference a hair under a second would lose that second: 0.99999 s becomes
    // 1000 ms and shows as 1. Hours do not wrap at a day, so 1.5 days give 36:00:00.
    const long long ms = std::max(0LL, std::llround(days * 86400000.0));
    const long long seconds = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return QString::fromLatin1(text);
}

// Rounds and cuts as DurationText does, so that a bar's height agrees with the text in its row.
// 0.0625 days are 5400 seconds: 1 whole hour plus 30 / 60, which is 1.5. Negative input gives 0.
double TfrmPlanGraph::Hours(double days) {
    const long long seconds = std::max(0LL, std::llround(days * 86400000.0)) / 1000;
    return seconds / 3600 + (seconds / 60 % 60) / 60.0 + (seconds % 60) / 3600.0;
}

// The row holds the series id in a pointer-sized item value, cast back here. 0 means that no row
// is selected, and Build(0) and BarLabel rely on that.
int TfrmPlanGraph::SelectedSeries() const {
    const QList<QTreeWidgetItem*> selected = lvSessions->selectedItems();
    return selected.isEmpty() ? 0 : static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(selected.front())));
}

void TfrmPlanGraph::RefreshView() {
    // The selected id is read before Build clears the list, since the rows carrying it are deleted
    // there.
    Build(SelectedSeries());
}

void TfrmPlanGraph::Build(int selectedId) {
    m_Title = "Работа за период для " + QString::fromStdString(Views::CarName(Doc()));
    // Clearing and reselecting would otherwise send selection signals while rows and bars are half
    // built. The block lasts to the end of the method, which is why the chart is asked to repaint
    // by hand there.
    const QSignalBlocker block(lvSessions);
    lvSessions->clear();
    Device::CDataSessionsRef sessions(Doc().CarId(), 0, Doc().FromDate(), Doc().ToDate());
    m_Stats.clear();
    m_Bars.clear();
    const Config::CGraphColors colors;
    m_BackColor = colors.m_BackColor;
    QTreeWidgetItem* remembered = nullptr;
    if (Doc().CarId() > 0) {
        for (auto it = sessions.Begin(); it != sessions.End(); ++it) {
            // The filtered session is built on a pointer to this copy, so the copy is declared
            // first and thus destroyed last.
            Device::CDataSession copy(*it);
            Device::CFilteredDataSession filtered(&copy);
            Alg::CCalcStatsAlg alg;
            const Alg::CCalcStatsAlg stats = alg.Calc(&copy, &filtered);
            const int id = it->Id();
            m_Stats[id] = stats;
            // The three parts add up to the period. With a period of 10 h, engine time of 6 h and
            // moving time of 4 h, standing is 4 h, idling 2 h and moving 4 h.
            const double stand = Span(stats) - stats.m_EngineTime.Val;
            const double idle = stats.m_EngineTime.Val - stats.m_MoveTime.Val;
            const double moving = stats.m_MoveTime.Val;
            auto* item = new QTreeWidgetItem(lvSessions);
            item->setText(0, QString::fromStdString(Helper::FormatDateTime("dd.mm.yy hh.nn.ss", stats.m_From) + " - " +
                                                    Helper::FormatDateTime("dd.mm.yy hh.nn.ss", stats.m_To)));
            item->setText(1, DurationText(stand));
            item->setText(2, DurationText(idle));
            item->setText(3, DurationText(moving));
            item->setData(0, Helper::kListItemDataRole, QVariant::fromValue<void*>(reinterpret_cast<void*>(std::intptr_t{id})));
            if (id == selectedId) remembered = item;
            const double x = stats.m_From.Val;
            // The bars of a series overlap, each from zero: in the example above they are 10, 6
            // and 4 hours tall. Drawn in this order, each covers the lower part of the one before,
            // leaving bands of 4, 2 and 4 hours visible. Summing the clamped parts keeps an inner
            // bar from rising above its outer one. The sort below has to be stable, because the
            // three share one X.
            m_Bars.push_back({x, Hours(stand) + Hours(idle) + Hours(moving), colors.m_EngineOffColor, id, 0});
            m_Bars.push_back({x, Hours(idle) + Hours(moving), colors.m_EngineOnColor, id, 1});
            m_Bars.push_back({x, Hours(moving), colors.m_MovingColor, id, 2});
        }
    }
    // The bars ascend in time, as the chart keeps them; each still names its row's series.
    std::stable_sort(m_Bars.begin(), m_Bars.end(), [](const SBar& a, const SBar& b) { return a.X < b.X; });
    if (remembered) Helper::SelectListItem(remembered);
    Helper::WidenColumnsToTexts(lvSessions);
    ctTime->update();
}

// The label gives the band left visible at the bar's top, not the bar's whole height: part 0 is as
// tall as the period but is labelled with the standing time alone. An empty string tells Layout
// that the bar has no label.
QString TfrmPlanGraph::BarLabel(const SBar& bar) const {
    const int selected = SelectedSeries();
    if (selected == 0 || bar.SeriesId != selected) return {};
    auto found = m_Stats.find(selected);
    if (found == m_Stats.end()) return {};
    const Alg::CCalcStatsAlg& s = found->second;
    switch (bar.Part) {
    case 0: return "Простой: " + DurationText(Span(s) - s.m_EngineTime.Val);
    case 1: return "Вхолостую: " + DurationText(s.m_EngineTime.Val - s.m_MoveTime.Val);
    default: return "В движении: " + DurationText(s.m_MoveTime.Val);
    }
}

namespace {

const char* const kValueTitle = "Время, ч";

// A step of hours that reads round (a quarter, a half, whole hours that divide a day, whole
// days), giving at most `intervals` steps up to `top`.
double HourStep(double top, int intervals) {
    static const double kSteps[] = {0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 24, 48, 72, 96, 120, 168, 336, 720};
    // Takes the first step that fits: for a top of 11 and 8 intervals, 1 would need 11 steps,
    // while 2 needs 5.5 and is taken. The small tolerance keeps rounding error from rejecting an
    // exact fit.
    for (double step : kSteps)
        if (top / step <= intervals + 1e-9) return step;
    // Past the table the step is a multiple of 720 hours: a top of 12000 with 8 intervals gives
    // 12000 / 8 / 720 = 2.08, rounded up to 3, so 2160.
    return std::ceil(top / intervals / 720) * 720;
}

}  // namespace

// The order matters: the value labels fix the plot's left edge, the plot fixes the bar width, and
// the selected labels may narrow the bars before any rectangle is stored. An area too small for a
// plot of 10 by 10 returns early with little more than Plot set, and PaintChart tests the same
// limits.
TfrmPlanGraph::SLayout TfrmPlanGraph::Layout(const QRect& area, const QFontMetricsF& metrics) const {
    SLayout layout;
    double highest = 0;
    for (const SBar& b : m_Bars) highest = std::max(highest, b.Hours);
    const double lineHeight = metrics.height();
    // Title above, axis title and value labels left, time labels below.
    const double titleWidth = lineHeight + 6;
    const double plotTop = area.top() + lineHeight + 14, plotBottom = area.bottom() - lineHeight - 10;
    // Labels two lines apart at least, on steps of round hours from zero over the tallest bar.
    const int intervals = std::clamp(static_cast<int>((plotBottom - plotTop) / (2.5 * lineHeight)), 1, 8);
    const double step = HourStep(std::max(highest * 1.1, 0.25), intervals);
    // The axis ends on a whole step with a tenth to spare over the tallest bar: 10 h become 11,
    // and with a step of 2 that makes 6 steps and a top of 12. Without bars, one step of 0.25
    // remains, so neither top nor ticks is zero in the divisions below.
    const double top = step * std::max(1.0, std::ceil(highest * 1.1 / step - 1e-9));
    const int ticks = static_cast<int>(std::lround(top / step));
    double valueWidth = 0;
    std::vector<QString> values;
    // The labels are measured before the plot is placed, since the widest decides how far right
    // the plot begins. Steps below one hour need decimals.
    for (int i = 0; i <= ticks; ++i) {
        values.push_back(QString::fromStdString(Helper::UserNumber(step < 1 ? "0.##" : "0", step * i)));
        valueWidth = std::max(valueWidth, metrics.horizontalAdvance(values.back()));
    }
    layout.Plot = QRectF(area.left() + titleWidth + valueWidth + 10, plotTop, 0, 0);
    layout.Plot.setRight(area.right() - 12);
    layout.Plot.setBottom(plotBottom);
    const QRectF plot = layout.Plot;
    if (plot.width() < 10 || plot.height() < 10) return layout;
    const double titleLength = metrics.horizontalAdvance(kValueTitle) + 4;
    layout.ValueTitle = {QRectF(area.left() + 3, plot.center().y() - titleLength / 2, lineHeight, titleLength), kValueTitle};
    for (int i = 0; i <= ticks; ++i) {
        const double y = plot.bottom() - plot.height() * i / ticks;
        layout.ValueLabels.push_back(
            {QRectF(area.left() + titleWidth + 2, y - lineHeight / 2, valueWidth + 4, lineHeight), values[static_cast<std::size_t>(i)]});
        layout.ValueTicks.push_back(step * i);
    }
    if (m_Bars.empty()) return layout;
    // The bars stand at their period start on a time axis from the first start to the last, so
    // that the time between two series shows as the room between their bars: each begins at its
    // start's tick and reaches forward in time. All bars are as wide, none wider than most of the
    // room to its nearest neighbour.
    std::vector<double> starts;
    // The bars are sorted by X, so equal starts are neighbours, and comparing with the last one
    // kept is enough to drop repeats.
    for (const SBar& b : m_Bars)
        if (starts.empty() || starts.back() != b.X) starts.push_back(b.X);
    const double gap = 3, arrow = 16;
    const double span = starts.back() - starts.front();
    double nearest = span;
    for (std::size_t k = 1; k < starts.size(); ++k) nearest = std::min(nearest, starts[k] - starts[k - 1]);
    double width = plot.width() * 0.6 / static_cast<double>(starts.size());
    // Room for the first start's label before the first tick and for the last bar after the last.
    const double padLeft = std::min(plot.width() / 4, metrics.horizontalAdvance("00.00.00 00:00") / 2 + 4);
    // Worked out on each call from the current width, and tickAt does the same. Narrowing the bars
    // later therefore lengthens the time axis and moves the ticks, with no position left over from
    // the old width.
    const auto padRight = [&] { return width + 2 * gap; };
    // A bar takes at most 0.7 of the distance between the two closest starts. If that distance is
    // 0.2 of the span and the axis is 500 pixels long, the limit is 70 pixels. The axis length
    // here uses the wider first width, so the limit still holds once the bars are narrower.
    if (span > 0) width = std::min(width, 0.7 * nearest / span * (plot.width() - padLeft - 2 * gap - width));
    width = std::max(width, 3.0);
    const auto tickAt = [&](double x) {
        // With a single start the span is zero and cannot scale anything, so its bar stands in the
        // middle of the plot.
        if (!(span > 0)) return plot.center().x() - width / 2;
        return plot.left() + padLeft + (x - starts.front()) / span * (plot.width() - padLeft - padRight());
    };
    const auto centreAt = [&](double x) { return tickAt(x) + width / 2; };
    // The selected row's labels need room beside its bar on one side at least: the bars narrow
    // for it (narrower bars only move apart), down to a few pixels; where one line does not fit,
    // each label takes two, its duration under its caption.
    double oneLine = 0, twoLines = 0;
    double selectedX = 0;
    for (const SBar& b : m_Bars) {
        const QString text = BarLabel(b);
        if (text.isEmpty()) continue;
        oneLine = std::max(oneLine, metrics.horizontalAdvance(text) + 10);
        // The split parts the caption from the duration; the colons inside the duration have no
        // space after them and stay. The colon added for measuring is the one the caption keeps in
        // two-line form.
        for (const QString& line : text.split(": "))
            twoLines = std::max(twoLines, metrics.horizontalAdvance(line + ":") + 10);
        selectedX = b.X;
    }
    double labelWidth = oneLine;
    int labelLines = 1;
    if (oneLine > 0) {
        const auto k = static_cast<std::size_t>(std::find(starts.begin(), starts.end(), selectedX) - starts.begin());
        const double at = centreAt(selectedX);
        const double room = std::max(k + 1 < starts.size() ? centreAt(starts[k + 1]) - at : 2 * (plot.right() - at),
                                     k > 0 ? at - centreAt(starts[k - 1]) : 2 * (at - plot.left()));
        // Limits the bar width to what the labels leave: room of 200 and labels of 120 give 200 -
        // (16 + 120 + 6) = 58. Where less than 6 would remain it refuses and leaves the width
        // alone, so the second attempt starts from the same state.
        const auto narrowFor = [&](double labels) {
            const double bars = room - (arrow + labels + 2 * gap);
            if (bars < 6) return false;
            width = std::min(width, bars);
            return true;
        };
        // The two-line form is tried only after one line has been refused. If both are refused,
        // the labels stay on one line and the bars keep their width.
        if (!narrowFor(oneLine) && narrowFor(twoLines)) {
            labelWidth = twoLines;
            labelLines = 2;
        }
    }
    const double boxHeight = labelLines * lineHeight + 4;
    double lastTimeRight = -1e9;
    for (const SBar& b : m_Bars) {
        const double left = tickAt(b.X);
        const double height = plot.height() * b.Hours / top;
        layout.Bars.emplace_back(left, plot.bottom() - height, width, height);
        // Part 0 occurs once per series, so three overlapping bars yield one tick and at most one
        // time label.
        if (b.Part == 0) {
            const QString text = QString::fromStdString(Helper::FormatDateTime("dd.mm.yy hh:nn", b.X));
            const double w = metrics.horizontalAdvance(text) + 8;
            QRectF box(0, plot.bottom() + 4, w, lineHeight);
            // Centred on the tick but held inside the area: a 90 pixel box on a tick at 20 would
            // begin at -25 and is moved to 0.
            box.moveLeft(std::clamp(left - w / 2, static_cast<double>(area.left()), area.right() - w));
            layout.TimeTicks.push_back(left);
            // Where bars stand close only every so many times fit: the others are left out.
            if (box.left() > lastTimeRight + 4) {
                layout.TimeLabels.push_back({box, text});
                lastTimeRight = box.right();
            }
        }
    }
    const auto coversABar = [&](const QRectF& box) {
        for (const QRectF& bar : layout.Bars)
            if (box.intersects(bar)) return true;
        return false;
    };
    // The selected row's labels: beside its bar, each at its part's top, right of the bar or,
    // where a neighbour's bar stands there, left of it; pushed apart so none covers another, and
    // kept inside the plot.
    for (std::size_t i = 0; i < m_Bars.size(); ++i) {
        QString text = BarLabel(m_Bars[i]);
        if (text.isEmpty()) continue;
        if (labelLines == 2) text.replace(": ", ":\n");
        const QRectF& bar = layout.Bars[i];
        const double y = bar.top() - boxHeight / 2;
        QRectF box(std::min(bar.right() + arrow, plot.right() - gap - labelWidth), y, labelWidth, boxHeight);
        const QRectF leftBox(std::max(bar.left() - arrow - labelWidth, plot.left() + gap), y, labelWidth, boxHeight);
        // The side is judged over the plot's full height, because the labels are moved up or down
        // afterwards and must not meet a neighbour's bar there. The three bars of a series share
        // their left edge and width, so their labels all take the same side. The left is used only
        // when the right is blocked and the left is free.
        const QRectF reach(box.left(), plot.top(), box.width(), plot.height());
        const QRectF leftReach(leftBox.left(), plot.top(), leftBox.width(), plot.height());
        const bool left = coversABar(reach) && !coversABar(leftReach);
        if (left) box = leftBox;
        layout.BarLabels.push_back({box, text});
        layout.LabelAnchors.emplace_back(left ? bar.left() : bar.right(), bar.top());
    }
    // Only indices are sorted, so BarLabels and LabelAnchors stay matched by position.
    std::vector<std::size_t> order(layout.BarLabels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return layout.BarLabels[a].Box.top() < layout.BarLabels[b].Box.top();
    });
    // The first pass goes down and pushes each box below the one above. Boxes 20 high with tops at
    // 100, 105 and 110 move to 100, 123 and 146.
    double floor = plot.top() + gap;
    for (std::size_t i : order) {
        QRectF& box = layout.BarLabels[i].Box;
        box.moveTop(std::max(box.top(), floor));
        floor = box.bottom() + gap;
    }
    // The second pass goes up from the plot's bottom and lifts what the first pushed too low. With
    // a ceiling of 157, the same boxes end with tops at 91, 114 and 137, still 3 apart.
    double ceiling = plot.bottom() - gap;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        QRectF& box = layout.BarLabels[*it].Box;
        box.moveBottom(std::min(box.bottom(), ceiling));
        ceiling = box.top() - gap;
    }
    return layout;
}

void TfrmPlanGraph::PaintChart(QPainter& painter, const QRect& area) const {
    painter.fillRect(area, QColor(192, 192, 192));
    QFont titleFont = painter.font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    const QFontMetricsF titleMetrics(titleFont);
    painter.drawText(QRectF(area.left(), area.top() + 4, area.width(), titleMetrics.height()), Qt::AlignCenter, m_Title);
    painter.setFont(QFont());
    // The text is measured for the device being painted, so boxes fit their text at the printer's
    // resolution as well as on the screen.
    const SLayout layout = Layout(area, QFontMetricsF(painter.font(), painter.device()));
    if (layout.Plot.width() < 10 || layout.Plot.height() < 10) return;
    painter.fillRect(layout.Plot, Drawer::ToQColor(m_BackColor));
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(layout.Plot);
    painter.setPen(Qt::black);
    for (const auto& label : layout.ValueLabels) painter.drawText(label.Box, Qt::AlignRight | Qt::AlignVCenter, label.Text);
    painter.save();
    // The origin moves to the middle of the title's box and the axes turn a quarter, so the text
    // reads upwards. The box is transposed to match: 14 by 60 becomes 60 by 14 around the origin.
    // The save and restore around this keep the turn from affecting what is drawn later.
    painter.translate(layout.ValueTitle.Box.center());
    painter.rotate(-90);
    const QSizeF upright = layout.ValueTitle.Box.size().transposed();
    painter.drawText(QRectF(QPointF(-upright.width() / 2, -upright.height() / 2), upright), Qt::AlignCenter,
                     layout.ValueTitle.Text);
    painter.restore();
    // The drawing order is the order of m_Bars, so the shorter bars of a series land on top of the
    // taller ones.
    for (std::size_t i = 0; i < layout.Bars.size(); ++i) {
        painter.fillRect(layout.Bars[i], Drawer::ToQColor(m_Bars[i].Color));
        painter.drawRect(layout.Bars[i]);
    }
    for (const auto& label : layout.TimeLabels) painter.drawText(label.Box, Qt::AlignCenter, label.Text);
    for (const double x : layout.TimeTicks) painter.drawLine(QPointF(x, layout.Plot.bottom()), QPointF(x, layout.Plot.bottom() + 4));
    for (std::size_t i = 0; i < layout.BarLabels.size(); ++i) {
        const QRectF& box = layout.BarLabels[i].Box;
        const QPointF anchor = layout.LabelAnchors[i];
        // The pointer line runs from the bar's corner to the nearer side of the box, so a label
        // that was pushed away still shows which part it belongs to.
        painter.drawLine(anchor, QPointF(anchor.x() <= box.left() ? box.left() : box.right(), box.center().y()));
        painter.fillRect(box, QColor(255, 255, 225));
        painter.drawRect(box);
        painter.drawText(box, Qt::AlignCenter, layout.BarLabels[i].Text);
    }
}

void TfrmPlanGraph::PrintTo(QPagedPaintDevice& device) {
    QPainter painter(&device);
    // The corner points of a QRect are inclusive, hence the -1: a page 1000 units wide runs from 0
    // to 999. The chart fills one page.
    PaintChart(painter, QRect(QPoint(0, 0), QPoint(device.width() - 1, device.height() - 1)));
}

void TfrmPlanGraph::Print() {
    // An empty result from PrintDevice prints nothing.
    if (auto device = Views::PrintDevice(this, "Графики работы")) PrintTo(*device);
}
