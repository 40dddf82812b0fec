#include "domain/charts/widgets/ChartKit.h"

#include "foundation/Helper/Format.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLineF>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Drawer {

namespace {

// Above the plot's background and shades, below the grid, the axes and every series.
constexpr double kBandZ = 1.5;
// Filled areas: over the grid, as a chart of the class library draws them, beneath the axes'
// lines and every series' line.
constexpr double kAreaZ = 2.5;

// The top time axis: steps of its labels in minutes, from a minute to four weeks; the length
// of its ticks and the room between them and the labels, in pixels.
constexpr int kTimeSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440, 2 * 1440, 7 * 1440, 14 * 1440, 28 * 1440};
constexpr double kTickLength = 3;
constexpr double kRowGap = 1;
constexpr double kTitleMargin = 3;
// Room between the chart's title and the top axis' title, so the two read as two lines.
constexpr double kTitleGap = 3;

// A TDateTime (local time, days since 30.12.1899) as msecs since the epoch, so that the
// date-time axis, which shows local time, shows the recorded clock time. The zone's offset is
// asked once per local hour (offsets change on whole hours here) and kept for the next points,
// which mostly fall in the same hour: a local-time conversion per point would dominate a fill.
qint64 LocalMsecs(double days) {
    constexpr double kUnixEpochDays = 25569.0;  // 01.01.1970 as a TDateTime
    const double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * 86400000.0);
    qint64 day = static_cast<qint64>(whole);
    if (ms >= 86400000) {
        ms -= 86400000;
        ++day;
    }
    const qint64 hourKey = day * 24 + ms / 3600000;
    static thread_local qint64 cachedHour = std::numeric_limits<qint64>::min();
    static thread_local qint64 cachedOffsetMs = 0;
    if (hourKey != cachedHour) {
        const QDate date = QDate(1899, 12, 30).addDays(day);
        const QDateTime hourStart(date, QTime(static_cast<int>(ms / 3600000), 0));
        cachedOffsetMs = static_cast<qint64>(hourStart.offsetFromUtc()) * 1000;
        cachedHour = hourKey;
    }
    return (day - static_cast<qint64>(kUnixEpochDays)) * 86400000 + ms - cachedOffsetMs;
}

const char* const kRoundIntervals = "torvelRoundIntervals";

double RoundStep(double span, int intervals) {
    const double rough = std::max(span / std::max(intervals, 1), 0.1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / power;
    // Never a smaller step than asked: the caller's count of labels is what fits.
    return (mantissa <= 1 + 1e-9 ? 1 : mantissa <= 2 + 1e-9 ? 2 : mantissa <= 5 + 1e-9 ? 5 : 10) * power;
}

void ApplyRoundStep(QValueAxis* axis) {
    const double step = RoundStep(axis->max() - axis->min(), axis->property(kRoundIntervals).toInt());
    axis->setLabelFormat(step < 1 ? "%.1f" : "%.0f");
    axis->setTickInterval(step);
}

// A round-step axis takes the step of its new range before the range: with the old, finer step
// over a wider range Qt Charts would lay out a label for each of thousands of ticks first.
void SetValueRange(QValueAxis* axis, double min, double max) {
    const QVariant intervals = axis->property(kRoundIntervals);
    if (intervals.isValid()) {
        const double step = RoundStep(max - min, intervals.toInt());
        if (step > axis->tickInterval()) axis->setTickInterval(step);
    }
    axis->setRange(min, max);
}

// Labels of a running-time axis: "hh:nn" (all hours counted) at a round step that gives at
// most about eight labels over the range; X in days.
void HourLabels(QCategoryAxis* axis, double min, double max) {
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    constexpr double kMinute = 1.0 / 1440;
    const int steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440, 2880, 7200, 14400};
    double step = steps[std::size(steps) - 1] * kMinute;
    for (int minutes : steps)
        if ((max - min) / (minutes * kMinute) <= 8) {
            step = minutes * kMinute;
            break;
        }
    axis->setStartValue(min);
    for (long k = std::lround(std::ceil(min / step - 1e-9)); k * step <= max + 1e-9; ++k) {
        const double v = k * step;
        const long total = std::lround(v * 1440);
        axis->append(QString::asprintf("%02ld:%02ld", total / 60, std::labs(total % 60)), v);
    }
}

// Fits the view's chart to the viewport whenever the view changes size.
class CChartView : public QGraphicsView {
public:
    CChartView(QGraphicsScene* scene, QChart* chart, QWidget* parent) : QGraphicsView(scene, parent), m_Chart(chart) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setRenderHint(QPainter::Antialiasing);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QGraphicsView::resizeEvent(event);
        if (scene() && m_Chart) {
            m_Chart->resize(event->size());
            setSceneRect(0, 0, event->size().width(), event->size().height());
        }
    }

private:
    QChart* m_Chart;
};

}  // namespace

namespace {

// An item the kit draws over or into a chart (a child of its QChart), over the plot or the
// whole chart; laid out again when the chart is.
class CKitItem : public QGraphicsItem {
public:
    enum class EExtent { Plot, Chart };
    CKitItem(CChart* owner, double z, EExtent extent) : QGraphicsItem(owner->Chart()), m_Owner(owner), m_Extent(extent) {
        setZValue(z);
    }
    QRectF boundingRect() const override {
        return m_Extent == EExtent::Plot ? m_Owner->PlotArea() : QRectF(QPointF(0, 0), m_Owner->Size());
    }
    void Relayout() {
        prepareGeometryChange();
        update();
    }

protected:
    CChart* m_Owner;

private:
    EExtent m_Extent;
};

}  // namespace

// The band layer: one item that paints each band as a rectangle of the plot's full height
// below its top, clipped to the plot.
class CBandItem : public CKitItem {
public:
    CBandItem(CChart* owner, std::vector<SChartPoint> points)
        : CKitItem(owner, kBandZ, EExtent::Plot), m_Points(std::move(points)) {
        setFlag(QGraphicsItem::ItemClipsToShape);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF plot = m_Owner->PlotArea();
        if (m_Points.size() < 2 || plot.isEmpty()) return;
        const double bx0 = m_Owner->ToChartX(m_Owner->BottomMin());
        const double bx1 = m_Owner->ToChartX(m_Owner->BottomMax());
        const double ly0 = m_Owner->LeftMin(), ly1 = m_Owner->LeftMax();
        if (!(bx1 > bx0) || !(ly1 > ly0)) return;
        const auto px = [&](double x) {
            return plot.left() + (m_Owner->ToChartX(x) - bx0) / (bx1 - bx0) * plot.width();
        };
        const auto py = [&](double y) { return plot.bottom() - (y - ly0) / (ly1 - ly0) * plot.height(); };
        painter->save();
        painter->setClipRect(plot);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setOpacity(painter->opacity() * m_Owner->BandOpacity());
        double left = px(m_Points.front().X);
        for (std::size_t i = 1; i < m_Points.size(); ++i) {
            const double right = px(m_Points[i].X);
            if (right > left && right >= plot.left() && left <= plot.right()) {
                const double top = std::clamp(py(m_Points[i].Y), plot.top(), plot.bottom());
                painter->fillRect(QRectF(QPointF(left, top), QPointF(right, plot.bottom())),
                                  ToQColor(m_Points[i].Color));
            }
            left = right;
        }
        painter->restore();
    }

    const std::vector<SChartPoint>& Points() const { return m_Points; }

private:
    std::vector<SChartPoint> m_Points;
};

// The filled surfaces of the area series, beneath their lines.
class CAreaItem : public CKitItem {
public:
    explicit CAreaItem(CChart* owner) : CKitItem(owner, kAreaZ, EExtent::Plot) {}
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override { m_Owner->PaintAreas(painter); }
};

// The titles of the vertical axes, laid out by CChart::VerticalAxisTitles.
class CAxisTitleItem : public CKitItem {
public:
    explicit CAxisTitleItem(CChart* owner) : CKitItem(owner, 100, EExtent::Chart) {}
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        for (const SAxisTitle& title : m_Owner->VerticalAxisTitles()) {
            const bool left = title.Axis == EYAxis::Left;
            const QAbstractAxis* axis = left ? m_Owner->m_Left : m_Owner->m_Right;
            painter->save();
            painter->setFont(axis->titleFont());
            painter->setPen(left ? m_Owner->m_LeftTitleColor : m_Owner->m_RightTitleColor);
            painter->translate(title.Box.center());
            painter->rotate(-90);
            const QRectF text(-title.Box.height() / 2, -title.Box.width() / 2, title.Box.height(), title.Box.width());
            painter->drawText(text, Qt::AlignCenter, title.Text);
            painter->restore();
        }
    }
};

// The value of the marked point beside it on every visible series that holds it.
class CMarkItem : public QGraphicsItem {
public:
    explicit CMarkItem(CChart* owner) : QGraphicsItem(owner->Chart()), m_Owner(owner) { setZValue(100); }
    // Labels stay inside the plot (MarkLabels); a pixel more for the frame's pen.
    QRectF boundingRect() const override { return m_Owner->PlotArea().adjusted(-1, -1, 1, 1); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const std::vector<SMarkLabel> marks = m_Owner->MarkLabels();
        if (marks.empty()) return;
        painter->save();
        painter->setFont(m_Owner->Chart()->font());
        painter->setPen(Qt::black);
        for (const SMarkLabel& m : marks) {
            const double stemEnd = m.At.y() > m.Box.bottom() ? m.Box.bottom() : m.Box.top();
            painter->drawLine(m.At, QPointF(m.At.x(), stemEnd));
        }
        painter->setBrush(QColor(255, 255, 225));
        for (const SMarkLabel& m : marks) {
            painter->drawRect(m.Box);
            painter->drawText(m.Box, Qt::AlignCenter, m.Text);
        }
        painter->restore();
    }

private:
    CChart* m_Owner;
};

// The time axis above the plot: its line and ticks, its two-line labels and its title, laid
// out by CChart::TopTimeLabels and CChart::TopTimeAxisTitleBox.
class CTopAxisItem : public CKitItem {
public:
    explicit CTopAxisItem(CChart* owner) : CKitItem(owner, 100, EExtent::Chart) {}
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF plot = m_Owner->PlotArea();
        if (plot.isEmpty()) return;
        const QAbstractAxis* bottom = m_Owner->Chart()->axes(Qt::Horizontal).value(0);
        if (!bottom) return;
        painter->save();
        painter->setPen(bottom->linePen());
        painter->drawLine(plot.topLeft(), plot.topRight());
        const std::vector<STimeLabel> labels = m_Owner->TopTimeLabels();
        for (const STimeLabel& label : labels) {
            const double x = label.Box.center().x();
            painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.top() - kTickLength));
        }
        painter->setFont(bottom->labelsFont());
        painter->setPen(bottom->labelsBrush().color());
        for (const STimeLabel& label : labels) painter->drawText(label.Box, Qt::AlignCenter, label.Text);
        painter->setFont(bottom->titleFont());
        painter->setPen(bottom->titleBrush().color());
        painter->drawText(m_Owner->TopTimeAxisTitleBox(), Qt::AlignCenter, m_Owner->TopTimeAxisTitle());
        painter->restore();
    }
};

QColor ToQColor(Config::TColor color) {
    const auto v = static_cast<std::uint32_t>(color);
    if (v & 0x80000000u) return QPalette().color(QPalette::WindowText);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// ---- CSeries

CSeries::CSeries(CChart* chart, QLineSeries* line, Config::TColor color, EYAxis axis)
    : m_Chart(chart), m_Line(line), m_Color(color), m_Axis(axis) {
    SetColor(color);
}

void CSeries::Replace(std::vector<SChartPoint> points) {
    m_Points = std::move(points);
    m_Extent = SExtent();
    for (const SChartPoint& p : m_Points) m_Extent.Take(p);
    Redraw();
}

void CSeries::Clear() {
    m_Points.clear();
    m_Extent = SExtent();
    Redraw();
}

void CSeries::SExtent::Take(const SChartPoint& p) {
    MinX = Points ? std::min(MinX, p.X) : p.X;
    MaxX = Points ? std::max(MaxX, p.X) : p.X;
    ++Points;
    if (std::isnan(p.Y)) return;
    MinY = Values ? std::min(MinY, p.Y) : p.Y;
    MaxY = Values ? std::max(MaxY, p.Y) : p.Y;
    ++Values;
}

void CSeries::Add(const SChartPoint& point) {
    m_Extent.Take(point);
    if (std::isnan(point.Y) || (!m_Points.empty() && std::isnan(m_Points.back().Y))) {
        m_Points.push_back(point);
        Redraw();
        return;
    }
    m_Points.push_back(point);
    const double x = m_Chart->ToChartX(point.X);
    if (m_Stairs && m_Points.size() > 1) m_Line->append(x, m_Points[m_Points.size() - 2].Y);
    m_Line->append(x, point.Y);
    m_Chart->DataChanged();
}

QString CSeries::MarkText(double value) const {
    std::string picture = "#,##0.###";  // a value mark of the class library
    if (m_MarkDecimals == 0) picture = "#,##0";
    if (m_MarkDecimals > 0) picture = "#,##0." + std::string(static_cast<std::size_t>(m_MarkDecimals), '0');
    // Written with the C separators, then given the user's (a group separator may be a
    // non-breaking space, more than one byte).
    const QLocale locale;
    QString text;
    for (const char c : Helper::FormatFloat(picture, value, '.', ','))
        text += c == '.' ? locale.decimalPoint() : c == ',' ? locale.groupSeparator() : QString(QChar::fromLatin1(c));
    return text;
}

int CSeries::DrawnCount() const {
    if (m_Points.empty()) return 0;
    return m_Stairs ? 2 * Count() - 1 : Count();
}

int CSeries::PointAtDrawn(int drawnIndex) const {
    if (drawnIndex < 0 || drawnIndex >= DrawnCount()) return -1;
    return m_Stairs ? drawnIndex / 2 : drawnIndex;
}

int CSeries::PointAtX(double x) const {
    if (m_Points.empty()) return -1;
    const auto after =
        std::upper_bound(m_Points.begin(), m_Points.end(), x, [](double v, const SChartPoint& p) { return v < p.X; });
    return after == m_Points.begin() ? 0 : static_cast<int>(after - m_Points.begin()) - 1;
}

std::pair<int, int> CSeries::VisibleRange() const {
    const double min = m_Chart->BottomMin(), max = m_Chart->BottomMax();
    const auto begin = std::lower_bound(m_Points.begin(), m_Points.end(), min,
                                        [](const SChartPoint& p, double v) { return p.X < v; });
    const auto end =
        std::upper_bound(begin, m_Points.end(), max, [](double v, const SChartPoint& p) { return v < p.X; });
    if (begin == end) return {-1, -1};
    return {static_cast<int>(begin - m_Points.begin()), static_cast<int>(end - m_Points.begin()) - 1};
}

double CSeries::MinY() const {
    return m_Extent.MinY;
}

double CSeries::MaxY() const {
    return m_Extent.MaxY;
}

void CSeries::SetStairs(bool stairs) {
    if (m_Stairs == stairs) return;
    m_Stairs = stairs;
    Redraw();
}

void CSeries::SetArea(bool area) {
    m_Area = area;
    if (m_Chart->m_Areas) m_Chart->m_Areas->update();
}

void CSeries::SetColor(Config::TColor color) {
    m_Color = color;
    QPen pen = m_Line->pen();
    pen.setColor(ToQColor(color));
    m_Line->setPen(pen);
    for (QLineSeries* line : m_Stretches) line->setPen(pen);
    if (m_Chart->m_Areas) m_Chart->m_Areas->update();
}

void CSeries::SetVisible(bool visible) {
    m_Line->setVisible(visible);
    for (QLineSeries* line : m_Stretches) line->setVisible(visible);
    if (m_Chart->m_Areas) m_Chart->m_Areas->update();
}

bool CSeries::Visible() const {
    return m_Line->isVisible();
}

QLineSeries* CSeries::Line() const {
    if (m_Chart->m_RethinPending) m_Chart->RethinLines();
    return m_Line;
}

int CSeries::LineCount() const {
    if (m_Chart->m_RethinPending) m_Chart->RethinLines();
    int count = static_cast<int>(m_Line->count());
    for (QLineSeries* line : m_Stretches) count += static_cast<int>(line->count());
    return count;
}

QLineSeries* CSeries::StretchLine(std::size_t index) {
    if (index == 0) return m_Line;
    while (m_Stretches.size() < index) {
        auto* line = new QLineSeries();
        m_Chart->Chart()->addSeries(line);  // the chart owns it
        for (QAbstractAxis* axis : m_Line->attachedAxes()) line->attachAxis(axis);
        line->setPen(m_Line->pen());
        line->setVisible(m_Line->isVisible());
        m_Chart->HideLegendMarkers(line);
        m_Stretches.push_back(line);
    }
    return m_Stretches[index - 1];
}

int CSeries::IndexOfId(int id) const {
    for (std::size_t i = 0; i < m_Points.size(); ++i)
        if (m_Points[i].Id == id) return static_cast<int>(i);
    return -1;
}

void CSeries::Redraw() {
    m_Dirty = true;
    m_Chart->DataChanged();
    m_Chart->ScheduleRethin();
}

void CSeries::RedrawLine() {
    m_Dirty = false;
    const int columns = m_Chart->PixelColumns();
    m_DrawnColumns = columns;
    m_DrawnMin = m_Chart->BottomMin();
    m_DrawnMax = m_Chart->BottomMax();
    // Each stretch between breaks is a line of its own.
    std::size_t stretch = 0;
    QList<QPointF> drawn;
    drawn.reserve(DrawnCount());
    for (std::size_t i = 0; i < m_Points.size(); ++i) {
        if (std::isnan(m_Points[i].Y)) {
            if (!drawn.isEmpty()) {
                RedrawStretch(StretchLine(stretch++), drawn, columns);
                drawn.clear();
            }
            continue;
        }
        const double x = m_Points[i].X;  // the chart's X once thinned
        if (m_Stairs && i > 0 && !std::isnan(m_Points[i - 1].Y)) drawn.append(QPointF(x, m_Points[i - 1].Y));
        drawn.append(QPointF(x, m_Points[i].Y));
    }
    if (!drawn.isEmpty() || stretch == 0) RedrawStretch(StretchLine(stretch++), drawn, columns);
    for (std::size_t k = stretch; k <= m_Stretches.size(); ++k) StretchLine(k)->clear();
}

// `drawn` holds domain X: the columns are cut in domain units, and only the points kept are
// turned into the chart's X (a local-time conversion for each of a month's points would cost
// more than the thinning).
void CSeries::RedrawStretch(QLineSeries* line, QList<QPointF>& drawn, int columns) {
    const auto toChart = [this](QList<QPointF>& points) {
        for (QPointF& p : points) p.setX(m_Chart->ToChartX(p.x()));
    };
    const double x0 = m_DrawnMin, x1 = m_DrawnMax;
    if (drawn.size() <= 4 * static_cast<qsizetype>(columns) + 2 || !(x1 > x0)) {
        toChart(drawn);
        line->replace(drawn);
        return;
    }
    // Per pixel column the first, lowest, highest and last point keep the line's look; one
    // point on each side of the visible range keeps the line running to the edges.
    QList<QPointF> thin;
    thin.reserve(4 * columns + 2);
    qsizetype first = -1, low = -1, high = -1, last = -1;
    int bucket = -1;
    const auto flush = [&] {
        if (first < 0) return;
        qsizetype picks[4] = {first, low, high, last};
        std::sort(std::begin(picks), std::end(picks));
        for (int k = 0; k < 4; ++k)
            if (k == 0 || picks[k] != picks[k - 1]) thin.append(drawn[picks[k]]);
        first = -1;
    };
    qsizetype before = -1;
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        const double x = drawn[i].x();
        if (x < x0) {
            before = i;
            continue;
        }
        if (before >= 0) {
            thin.append(drawn[before]);
            before = -1;
        }
        if (x > x1) {
            flush();
            thin.append(drawn[i]);
            break;
        }
        const int b = std::min(columns - 1, static_cast<int>((x - x0) / (x1 - x0) * columns));
        if (b != bucket) {
            flush();
            bucket = b;
            first = low = high = last = i;
        } else {
            last = i;
            if (drawn[i].y() < drawn[low].y()) low = i;
            if (drawn[i].y() > drawn[high].y()) high = i;
        }
    }
    flush();
    if (before >= 0) thin.append(drawn[before]);
    toChart(thin);
    line->replace(thin);
}

// ---- CChart

CChart::CChart(EXAxis xAxis) : m_XAxis(xAxis), m_Scene(std::make_unique<QGraphicsScene>()) {
    m_Chart = new QChart();  // the scene owns it from here
    // Axis numbers with the user's decimal separator, as every other number of the program.
    m_Chart->setLocalizeNumbers(true);
    m_Chart->setLocale(QLocale());
    m_Scene->addItem(m_Chart);
    m_Chart->legend()->hide();
    m_Chart->setPlotAreaBackgroundVisible(true);
    m_Chart->setBackgroundRoundness(0);
    m_Chart->setAnimationOptions(QChart::NoAnimation);
    if (m_XAxis == EXAxis::Time) {
        auto* axis = new QDateTimeAxis();
        axis->setFormat("dd.MM.yy hh:mm");
        m_Bottom = axis;
    } else if (m_XAxis == EXAxis::Hours) {
        auto* axis = new QCategoryAxis();
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        QObject::connect(axis, &QValueAxis::rangeChanged, m_Chart, [axis](qreal min, qreal max) {
            // Setting the labels does not move the range; guard anyway against re-entry.
            static bool busy = false;
            if (busy) return;
            busy = true;
            HourLabels(axis, min, max);
            busy = false;
        });
        m_Bottom = axis;
    } else {
        m_Bottom = new QValueAxis();
    }
    m_Left = new QValueAxis();
    m_Right = new QValueAxis();
    m_Chart->addAxis(m_Bottom, Qt::AlignBottom);
    m_Chart->addAxis(m_Left, Qt::AlignLeft);
    m_Chart->addAxis(m_Right, Qt::AlignRight);
    m_Left->setRange(0, 1);
    m_Right->setRange(0, 1);
    m_Right->setVisible(false);
    ApplyBottomRange();
    SetBackColor(m_BackColor);
    QObject::connect(m_Chart, &QChart::plotAreaChanged, m_Chart, [this] {
        if (m_Bands) m_Bands->Relayout();
        if (m_Marks) m_Marks->update();
        if (m_TopAxis) static_cast<CTopAxisItem*>(m_TopAxis)->Relayout();
        if (m_Areas) static_cast<CAreaItem*>(m_Areas)->Relayout();
        if (m_AxisTitles) static_cast<CAxisTitleItem*>(m_AxisTitles)->Relayout();
        ScheduleRethin();
    });
    // Paper charts take other fonts after construction: the top axis' room follows them.
    QObject::connect(m_Bottom, &QAbstractAxis::labelsFontChanged, m_Chart, [this] { FitTopBand(); });
    QObject::connect(m_Bottom, &QAbstractAxis::titleFontChanged, m_Chart, [this] { FitTopBand(); });
    m_Marks = new CMarkItem(this);  // a child of the chart
    m_Areas = new CAreaItem(this);  // a child of the chart
    m_AxisTitles = new CAxisTitleItem(this);  // a child of the chart
    DrawOwnAxisTitle(m_Left, m_LeftTitleColor);
    DrawOwnAxisTitle(m_Right, m_RightTitleColor);
    QObject::connect(m_Left, &QValueAxis::rangeChanged, m_Chart, [this] {
        if (m_Bands) m_Bands->update();
        m_Areas->update();
    });
    QObject::connect(m_Right, &QValueAxis::rangeChanged, m_Chart, [this] { m_Areas->update(); });
    SetSize(QSizeF(640, 480));
}

CChart::~CChart() {
    m_Marks = nullptr;
    m_Areas = nullptr;
    m_AxisTitles = nullptr;
    m_TopAxis = nullptr;
    m_Series.clear();
    if (m_View) m_View->setScene(nullptr);
    // The scene deletes the chart, its series, axes and the band item.
}

CSeries& CChart::AddSeries(const QString& name, Config::TColor color, EYAxis axis) {
    auto* line = new QLineSeries();
    line->setName(name);
    m_Chart->addSeries(line);  // the chart owns it
    line->attachAxis(m_Bottom);
    line->attachAxis(axis == EYAxis::Left ? m_Left : m_Right);
    if (axis == EYAxis::Right) m_Right->setVisible(true);
    HideLegendMarkers(line);
    m_Series.push_back(std::unique_ptr<CSeries>(new CSeries(this, line, color, axis)));
    return *m_Series.back();
}

void CChart::SetBackColor(Config::TColor color) {
    m_BackColor = color;
    m_Chart->setPlotAreaBackgroundBrush(ToQColor(color));
}

void CChart::SetTimeFormat(const QString& format) {
    if (m_XAxis == EXAxis::Time) static_cast<QDateTimeAxis*>(m_Bottom)->setFormat(format);
}

void CChart::SetBandOpacity(double opacity) {
    m_BandOpacity = std::clamp(opacity, 0.0, 1.0);
    if (m_Bands) m_Bands->update();
}

void CChart::SetBottomLabelsAsValues() {
    m_BottomLabelsAsValues = true;
    if (m_XAxis == EXAxis::Value) static_cast<QValueAxis*>(m_Bottom)->setLabelFormat("%g");
}

double CChart::AxisMin(EYAxis axis) const {
    return (axis == EYAxis::Left ? m_Left : m_Right)->min();
}

double CChart::AxisMax(EYAxis axis) const {
    return (axis == EYAxis::Left ? m_Left : m_Right)->max();
}

void CChart::SetAxisRange(EYAxis axis, double min, double max) {
    (axis == EYAxis::Left ? m_LeftAuto : m_RightAuto) = false;
    SetValueRange(axis == EYAxis::Left ? m_Left : m_Right, min, max);
}

void CChart::SetAxisAutoScale(EYAxis axis, bool on) {
    (axis == EYAxis::Left ? m_LeftAuto : m_RightAuto) = on;
    if (on) DataChanged();
}

bool CChart::RightAxisShown() const {
    return m_Right->isVisible();
}

void CChart::SetBottomRange(double min, double max) {
    m_BottomSet = true;
    m_BottomMin = min;
    m_BottomMax = max;
    ApplyBottomRange();
}

void CChart::SetRoundTimeLabels(int labels) {
    if (m_XAxis != EXAxis::Time) return;
    labels = std::max(labels, 0);
    if (labels == m_RoundTimeLabels) return;
    m_RoundTimeLabels = labels;
    if (m_RoundTimeLabels < 2) return;
    if (m_BottomSet) ApplyBottomRange();
    else DataChanged();
}

void CChart::ApplyBottomRange() {
    double lo = m_BottomMin, hi = m_BottomMax > m_BottomMin ? m_BottomMax : m_BottomMin + 1;
    if (m_XAxis == EXAxis::Time && m_RoundTimeLabels > 1 && !m_BottomSet) {
        // Whole steps of local minutes from 30.12.1899, as the top axis counts.
        const double first = lo * 1440, last = hi * 1440;
        long long step = kTimeSteps[std::size(kTimeSteps) - 1];
        for (int minutes : kTimeSteps) {
            const double intervals = std::ceil(last / minutes - 1e-6) - std::floor(first / minutes + 1e-6);
            if (intervals <= m_RoundTimeLabels - 1) {
                step = minutes;
                break;
            }
        }
        const double begin = std::floor(first / step + 1e-6) * step, end = std::ceil(last / step - 1e-6) * step;
        lo = begin / 1440;
        hi = std::max(end, begin + step) / 1440;
        m_BottomMin = lo;
        static_cast<QDateTimeAxis*>(m_Bottom)->setTickCount(static_cast<int>(std::lround((hi - lo) * 1440 / step)) + 1);
    } else if (m_XAxis == EXAxis::Time && m_RoundTimeLabels > 1) {
        static_cast<QDateTimeAxis*>(m_Bottom)->setTickCount(m_RoundTimeLabels);
    }
    if (m_XAxis == EXAxis::Time) {
        // A day's period or series ends a moment before midnight (23:59:59.999, or the last
        // point at 23:59:50): over an hour or more the axis runs between whole minutes, so that
        // evenly spread labels read 06:00 and 12:00, not 05:59 and 11:59. Whole minutes of the
        // local clock: a zone's offset need not be whole minutes (local mean time before the
        // zones, +2:30:17 in Moscow on 30.12.1899, where an empty chart stands). The kit's own
        // range follows, so that bands, marks, clicks and the top axis lie where the axis does.
        if (hi - lo >= 1.0 / 24) {
            constexpr double kEpsilon = 1e-6;  // of a minute: a time a rounding short of one
            lo = std::floor(lo * 1440 + kEpsilon) / 1440;
            hi = std::ceil(hi * 1440 - kEpsilon) / 1440;
            m_BottomMin = lo;
        }
        static_cast<QDateTimeAxis*>(m_Bottom)->setRange(QDateTime::fromMSecsSinceEpoch(LocalMsecs(lo)),
                                                        QDateTime::fromMSecsSinceEpoch(LocalMsecs(hi)));
    } else
        SetValueRange(static_cast<QValueAxis*>(m_Bottom), lo, hi);
    m_BottomMax = hi;
    if (m_Bands) m_Bands->update();
    if (m_Marks) m_Marks->update();
    if (m_TopAxis) m_TopAxis->update();
    if (m_Areas) m_Areas->update();
    ScheduleRethin();
}

int CChart::PixelColumns() const {
    const double width = m_Chart->plotArea().width() > 1 ? m_Chart->plotArea().width() : m_Chart->size().width();
    return std::max(1, static_cast<int>(width));
}

// A zoom or a new width thins long lines again for the columns now visible.
void CChart::RethinLines() {
    m_RethinPending = false;
    if (m_Rethinning) return;
    m_Rethinning = true;
    const int columns = PixelColumns();
    for (const auto& s : m_Series)
        if (s->m_Dirty || ((s->m_DrawnColumns != columns || s->m_DrawnMin != m_BottomMin || s->m_DrawnMax != m_BottomMax) &&
                           (s->m_DrawnColumns != -1 || s->Count() > 0)))
            s->RedrawLine();
    m_Rethinning = false;
    if (m_Areas) m_Areas->update();
}

// New points, a new range or a new layout come in bursts (a fill replaces several series, a
// window's layout settles in several passes): the lines are thinned once, after the burst.
// Whatever reads the drawn lines or draws them directly (Line, LineCount, Render) thins first.
void CChart::ScheduleRethin() {
    if (m_RethinPending) return;
    m_RethinPending = true;
    QMetaObject::invokeMethod(m_Chart, [this] { RethinLines(); }, Qt::QueuedConnection);
}

void CChart::SetBottomAutoScale() {
    m_BottomSet = false;
    DataChanged();
}

void CChart::SetEmptyBottomRange(double min, double max) {
    m_EmptyMin = min;
    m_EmptyMax = max;
    if (!m_BottomSet) DataChanged();
}

void CChart::PanBottom(double fromMin, double fromMax, double pixels) {
    const double width = PlotArea().width();
    if (width <= 0 || !(fromMax > fromMin)) return;
    double by = -pixels / width * (fromMax - fromMin);
    if (m_XAxis == EXAxis::Time && fromMax - fromMin >= 1.0 / 24) by = std::round(by * 1440) / 1440;
    SetBottomRange(fromMin + by, fromMax + by);
}

void CChart::PaintAreas(QPainter* painter) const {
    const QRectF plot = PlotArea();
    if (plot.isEmpty()) return;
    painter->save();
    painter->setClipRect(plot);
    painter->setPen(Qt::NoPen);
    for (const auto& s : m_Series) {
        if (!s->m_Area || !s->Visible()) continue;
        painter->setBrush(ToQColor(s->m_Color));
        std::vector<QLineSeries*> lines{s->m_Line};
        lines.insert(lines.end(), s->m_Stretches.begin(), s->m_Stretches.end());
        for (QLineSeries* line : lines) {
            const QList<QPointF> points = line->points();
            if (points.isEmpty()) continue;
            QPolygonF surface;
            surface.reserve(points.size() + 2);
            for (const QPointF& p : points) surface.append(m_Chart->mapToPosition(p, line));
            surface.append(QPointF(surface.back().x(), plot.bottom()));
            surface.append(QPointF(surface.front().x(), plot.bottom()));
            painter->drawPolygon(surface);
        }
    }
    painter->restore();
}

// Qt Charts cuts a vertical axis' title to the plot's height, a short plot's title to "Объем
// то...": its own title keeps the room beside the axis but is drawn transparent, and the kit's
// title item draws the whole text. A colour set later (a theme, a paper chart) is taken over.
void CChart::DrawOwnAxisTitle(QValueAxis* axis, QColor& color) {
    color = axis->titleBrush().color();
    axis->setTitleBrush(Qt::transparent);
    QObject::connect(axis, &QAbstractAxis::titleBrushChanged, m_Chart, [this, axis, &color](const QBrush& brush) {
        if (brush.color().alpha() == 0) return;
        color = brush.color();
        axis->setTitleBrush(Qt::transparent);
        if (m_AxisTitles) m_AxisTitles->update();
    });
    const auto relayout = [this] {
        if (m_AxisTitles) static_cast<CAxisTitleItem*>(m_AxisTitles)->Relayout();
    };
    QObject::connect(axis, &QAbstractAxis::titleTextChanged, m_Chart, relayout);
    QObject::connect(axis, &QAbstractAxis::visibleChanged, m_Chart, relayout);
    QObject::connect(axis, &QAbstractAxis::titleFontChanged, m_Chart, relayout);
}

std::vector<SAxisTitle> CChart::VerticalAxisTitles() const {
    std::vector<SAxisTitle> titles;
    const QRectF plot = PlotArea();
    const double height = m_Chart->size().height();
    if (plot.isEmpty() || height <= 0) return titles;
    // Qt Charts' own (transparent) title item stands where the title belongs across the axis.
    std::vector<const QGraphicsTextItem*> own;
    QList<QGraphicsItem*> pending = m_Chart->childItems();
    while (!pending.isEmpty()) {
        QGraphicsItem* item = pending.takeLast();
        for (QGraphicsItem* child : item->childItems()) pending.push_back(child);
        if (auto* text = dynamic_cast<const QGraphicsTextItem*>(item); text && std::fabs(text->rotation() - 270) < 1e-6)
            own.push_back(text);
    }
    for (const EYAxis which : {EYAxis::Left, EYAxis::Right}) {
        const QValueAxis* axis = which == EYAxis::Left ? m_Left : m_Right;
        if (!axis->isVisible() || !axis->isTitleVisible() || axis->titleText().isEmpty()) continue;
        const QFontMetricsF metrics(axis->titleFont());
        const double line = metrics.height();
        double x = which == EYAxis::Left ? m_Chart->margins().left() + line / 2
                                         : m_Chart->size().width() - m_Chart->margins().right() - line / 2;
        for (const QGraphicsTextItem* text : own) {
            const double at = text->mapToItem(m_Chart, text->boundingRect().center()).x();
            if (which == EYAxis::Left ? at < plot.left() : at > plot.right()) x = at;
        }
        SAxisTitle title;
        title.Axis = which;
        title.Text = metrics.elidedText(axis->titleText(), Qt::ElideRight, height);
        const double length = std::min(metrics.horizontalAdvance(title.Text) + 2, height);
        title.Box = QRectF(x - line / 2, plot.center().y() - length / 2, line, length);
        if (title.Box.top() < 0) title.Box.moveTop(0);
        if (title.Box.bottom() > height) title.Box.moveBottom(height);
        titles.push_back(title);
    }
    return titles;
}

double CChart::XAtPosition(const QPointF& position) const {
    const QRectF plot = PlotArea();
    if (plot.width() <= 0) return m_BottomMin;
    return m_BottomMin + (position.x() - plot.left()) / plot.width() * (m_BottomMax - m_BottomMin);
}

std::pair<int, int> CChart::HitTest(const QPointF& position, double tolerance) const {
    const QRectF plot = PlotArea();
    std::pair<int, int> best{-1, -1};
    if (plot.isEmpty() || !(m_BottomMax > m_BottomMin)) return best;
    double bestDistance = tolerance;
    const double x = XAtPosition(position);
    for (std::size_t s = 0; s < m_Series.size(); ++s) {
        const CSeries& series = *m_Series[s];
        if (!series.Visible() || series.Count() == 0) continue;
        const double y0 = AxisMin(series.Axis()), y1 = AxisMax(series.Axis());
        if (!(y1 > y0)) continue;
        const int at = series.PointAtX(x);
        for (int i = std::max(0, at - 1); i <= std::min(series.Count() - 1, at + 1); ++i) {
            const SChartPoint& p = series.Point(i);
            const QPointF pixel(plot.left() + (p.X - m_BottomMin) / (m_BottomMax - m_BottomMin) * plot.width(),
                                plot.bottom() - (p.Y - y0) / (y1 - y0) * plot.height());
            const double distance = QLineF(pixel, position).length();
            if (distance <= bestDistance) {
                bestDistance = distance;
                best = {static_cast<int>(s), i};
            }
        }
    }
    return best;
}

void CChart::SetMarkedId(int id) {
    m_MarkedId = id;
    if (m_Marks) m_Marks->update();
}

std::vector<SMarkLabel> CChart::MarkLabels() const {
    std::vector<SMarkLabel> placed;
    const QFontMetricsF metrics(m_Chart->font());
    const QRectF plot = PlotArea();
    const double bx0 = m_BottomMin, bx1 = m_BottomMax;
    if (m_MarkedId == 0 || plot.isEmpty() || !(bx1 > bx0)) return placed;
    struct SCandidate {
        SMarkLabel Label;
        double Change;
    };
    std::vector<SCandidate> candidates;
    for (std::size_t s = 0; s < m_Series.size(); ++s) {
        const CSeries& series = *m_Series[s];
        if (!series.Visible() || !series.MarksShown()) continue;
        const int index = series.IndexOfId(m_MarkedId);
        if (index < 0) continue;
        const SChartPoint& p = series.Point(index);
        if (p.X < bx0 || p.X > bx1 || std::isnan(p.Y)) continue;
        const double y0 = AxisMin(series.Axis()), y1 = AxisMax(series.Axis());
        if (!(y1 > y0)) continue;
        SMarkLabel label;
        label.Series = static_cast<int>(s);
        label.At = QPointF(plot.left() + (p.X - bx0) / (bx1 - bx0) * plot.width(),
                           plot.bottom() - (p.Y - y0) / (y1 - y0) * plot.height());
        label.Text = series.MarkText(p.Y);
        const double before = index > 0 ? series.Point(index - 1).Y : p.Y;
        candidates.push_back({label, std::isnan(before) ? 0 : std::fabs(p.Y - before)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SCandidate& a, const SCandidate& b) { return a.Change > b.Change; });
    constexpr double kRise = 20;  // from the point to the label's centre
    for (SCandidate& c : candidates) {
        SMarkLabel& label = c.Label;
        QRectF box(0, 0, metrics.horizontalAdvance(label.Text) + 6, metrics.height() + 2);
        box.moveCenter(label.At - QPointF(0, kRise));
        if (box.top() < plot.top()) box.moveCenter(label.At + QPointF(0, kRise));
        // Near the left or right end the label slides along, still inside the plot.
        if (box.left() < plot.left()) box.moveLeft(plot.left());
        if (box.right() > plot.right()) box.moveRight(plot.right());
        if (!plot.contains(box)) continue;
        const auto meets = [&](const SMarkLabel& other) { return other.Box.intersects(box); };
        if (std::any_of(placed.begin(), placed.end(), meets)) continue;
        label.Box = box;
        placed.push_back(label);
    }
    return placed;
}

void CChart::SetTitle(const QString& title) {
    m_Chart->setTitle(title);
}

void CChart::SetTopTimeAxis(const QString& title) {
    if (m_XAxis != EXAxis::Time) return;
    m_TopTitle = title;
    if (title.isEmpty()) {
        delete m_TopAxis;  // a graphics item: deleting it takes it out of the chart
        m_TopAxis = nullptr;
    } else if (!m_TopAxis) {
        m_TopAxis = new CTopAxisItem(this);  // a child of the chart
    }
    FitTopBand();
}

// Qt Charts gives a top axis at most a fifth of the chart's height, too little for a title over
// two lines of labels on the stacked charts of a window, and lays out nothing else between the
// chart's title and the plot but the legend. So an empty legend holds the room and the top axis
// draws itself into it.
void CChart::FitTopBand() {
    QLegend* legend = m_Chart->legend();
    if (m_TopTitle.isEmpty()) {
        legend->hide();
        return;
    }
    const double line = QFontMetricsF(m_Bottom->labelsFont()).height();
    // The left axis' top label stands half a line above the plot, and the chart's title ends in
    // a margin of its own: the band starts in both.
    const double band =
        kTickLength + kRowGap + 2 * line + QFontMetricsF(m_Bottom->titleFont()).height() - line / 2 - kTitleMargin +
        kTitleGap;
    legend->setAlignment(Qt::AlignTop);
    legend->setBackgroundVisible(false);
    legend->setMinimumHeight(band);
    legend->setPreferredHeight(band);
    legend->setMaximumHeight(band);
    legend->show();
    if (m_Chart->layout()) m_Chart->layout()->activate();
}

void CChart::HideLegendMarkers(QLineSeries* line) {
    for (QLegendMarker* marker : m_Chart->legend()->markers(line)) marker->setVisible(false);
}

QRectF CChart::TopTimeAxisTitleBox() const {
    const QRectF plot = PlotArea();
    if (m_TopTitle.isEmpty() || plot.isEmpty()) return {};
    const QFontMetricsF labels(m_Bottom->labelsFont()), title(m_Bottom->titleFont());
    QRectF box(0, 0, title.horizontalAdvance(m_TopTitle) + 4, title.height());
    box.moveCenter(QPointF(plot.center().x(), 0));
    box.moveBottom(plot.top() - kTickLength - kRowGap - 2 * labels.height());
    return box;
}

std::vector<STimeLabel> CChart::TopTimeLabels() const {
    std::vector<STimeLabel> labels;
    const QRectF plot = PlotArea();
    if (m_TopTitle.isEmpty() || plot.width() <= 0) return labels;
    const auto* axis = static_cast<const QDateTimeAxis*>(m_Bottom);
    const double a0 = static_cast<double>(axis->min().toMSecsSinceEpoch());
    const double a1 = static_cast<double>(axis->max().toMSecsSinceEpoch());
    if (!(a1 > a0)) return labels;
    const auto pixel = [&](double x) { return plot.left() + (ToChartX(x) - a0) / (a1 - a0) * plot.width(); };
    const QFontMetricsF metrics(m_Bottom->labelsFont());
    const double width = std::max(metrics.horizontalAdvance("00.00"), metrics.horizontalAdvance("00:00")) + 4;
    // A label's width and two digits more from one label to the next.
    const double spacing = width + metrics.horizontalAdvance("00");
    const double pixelsPerMinute = plot.width() / ((a1 - a0) / 60000.0);
    const double chartWidth = m_Chart->size().width();
    const auto place = [&](STimeLabel& label, double at) {
        label.Box = QRectF(0, 0, width, 2 * metrics.height());
        label.Box.moveCenter(QPointF(at, 0));
        label.Box.moveBottom(plot.top() - kTickLength - kRowGap);
        // At the chart's ends a label would be cut.
        return label.Box.left() >= 0 && label.Box.right() <= chartWidth;
    };
    const int ticks = axis->tickCount();
    if (m_BottomSet && ticks > 1) {
        // A range set by a zoom or a scroll starts anywhere, and the bottom axis spreads its ticks
        // evenly from there: the labels stand over those ticks and read their times, so that a
        // grid line tells one time on both axes. Every other tick, or fewer, where they would
        // crowd.
        const double apart = plot.width() / (ticks - 1);
        const int every = std::max(1, static_cast<int>(std::ceil(spacing / std::max(apart, 1e-9) - 1e-9)));
        for (int k = 0; k < ticks; k += every) {
            const double ms = a0 + (a1 - a0) * k / (ticks - 1);
            STimeLabel label;
            label.X = m_BottomMin + (m_BottomMax - m_BottomMin) * k / (ticks - 1);
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
            label.Text = at.toString("dd.MM") + "\n" + at.toString(axis->format());
            if (place(label, plot.left() + apart * k)) labels.push_back(label);
        }
        return labels;
    }
    long long step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (int minutes : kTimeSteps)
        if (minutes * pixelsPerMinute >= spacing) {
            step = minutes;
            break;
        }
    while (step * pixelsPerMinute < spacing) step *= 2;
    // Whole minutes from 30.12.1899 (local time, as the series' times), so labels read round.
    const long long first = static_cast<long long>(std::floor(m_BottomMin * 1440 / step)) - 1;
    const long long last = static_cast<long long>(std::ceil(m_BottomMax * 1440 / step)) + 1;
    for (long long k = first; k <= last; ++k) {
        const long long minute = k * step;
        const double x = minute / 1440.0;
        const double at = pixel(x);
        if (at < plot.left() - 0.5 || at > plot.right() + 0.5) continue;
        const long long day = minute >= 0 ? minute / 1440 : (minute - 1439) / 1440;
        const long long ofDay = minute - day * 1440;
        STimeLabel label;
        label.X = x;
        label.Text = QDate(1899, 12, 30).addDays(day).toString("dd.MM") + "\n" +
                     QString::asprintf("%02lld:%02lld", ofDay / 60, ofDay % 60);
        if (place(label, at)) labels.push_back(label);
    }
    return labels;
}

// Axes that still follow the data take the span of every series (and of the bands, along X).
void CChart::DataChanged() {
    if (!m_BottomSet) {
        bool any = false;
        double lo = 0, hi = 0;
        for (const auto& s : m_Series) {
            if (s->m_Extent.Points == 0) continue;
            lo = any ? std::min(lo, s->m_Extent.MinX) : s->m_Extent.MinX;
            hi = any ? std::max(hi, s->m_Extent.MaxX) : s->m_Extent.MaxX;
            any = true;
        }
        if (m_Bands)
            for (const SChartPoint& p : m_Bands->Points()) {
                lo = any ? std::min(lo, p.X) : p.X;
                hi = any ? std::max(hi, p.X) : p.X;
                any = true;
            }
        if (!any && m_EmptyMax > m_EmptyMin) {
            lo = m_EmptyMin;
            hi = m_EmptyMax;
            any = true;
        }
        if (any) {
            m_BottomMin = lo;
            m_BottomMax = hi;
            ApplyBottomRange();
        }
    }
    for (EYAxis axis : {EYAxis::Left, EYAxis::Right}) {
        if (!AxisAutoScale(axis)) continue;
        bool any = false;
        double lo = 0, hi = 0;
        for (const auto& s : m_Series) {
            if (s->Axis() != axis || s->Count() == 0) continue;
            lo = any ? std::min(lo, s->MinY()) : s->MinY();
            hi = any ? std::max(hi, s->MaxY()) : s->MaxY();
            any = true;
        }
        if (any) SetValueRange(axis == EYAxis::Left ? m_Left : m_Right, lo, hi > lo ? hi : lo + 1);
    }
}

void CChart::SetBands(std::vector<SChartPoint> bandPoints) {
    RemoveBands();
    m_Bands = new CBandItem(this, std::move(bandPoints));  // a child of the chart
    DataChanged();
}

void CChart::RemoveBands() {
    delete m_Bands;  // a graphics item: deleting it takes it out of the chart
    m_Bands = nullptr;
}

bool CChart::HasBands() const {
    return m_Bands != nullptr;
}

const std::vector<SChartPoint>& CChart::BandPoints() const {
    static const std::vector<SChartPoint> none;
    return m_Bands ? m_Bands->Points() : none;
}

double CChart::ToChartX(double x) const {
    return m_XAxis == EXAxis::Time ? static_cast<double>(LocalMsecs(x)) : x;
}

QRectF CChart::PlotArea() const {
    return m_Chart->plotArea();
}

QSizeF CChart::Size() const {
    return m_Chart->size();
}

void CChart::SetSize(const QSizeF& size) {
    m_Chart->resize(size);
    if (m_Chart->layout()) m_Chart->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void CChart::Render(QPainter* painter, const QRectF& target) {
    const QSizeF previous = m_Chart->size();
    SetSize(target.size());
    RethinLines();  // drawn now, at the target's width
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    m_Scene->render(painter, target, QRectF(m_Chart->pos(), target.size()));
    painter->restore();
    if (previous != target.size()) SetSize(previous);
}

QImage CChart::Picture(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    Render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

QGraphicsView* CChart::CreateView(QWidget* parent) {
    auto* view = new CChartView(m_Scene.get(), m_Chart, parent);
    m_View = view;
    QObject::connect(view, &QObject::destroyed, m_Chart, [this, view] {
        if (m_View == view) m_View = nullptr;
    });
    return view;
}


int FittingLabels(const QAbstractAxis* axis, const QRectF& plot) {
    const QFontMetricsF metrics(axis->labelsFont());
    const bool horizontal = axis->orientation() == Qt::Horizontal;
    int labels = 0;
    if (horizontal) {
        QString sample = "00:00";
        if (auto* time = qobject_cast<const QDateTimeAxis*>(axis))
            sample = QDateTime(QDate(2000, 12, 28), QTime(20, 58)).toString(time->format());
        if (auto* value = qobject_cast<const QValueAxis*>(axis)) sample = QString::number(value->max(), 'f', 1);
        labels = static_cast<int>(plot.width() / (metrics.horizontalAdvance(sample) + 24)) + 1;
    } else {
        labels = static_cast<int>(plot.height() / (metrics.height() * 2.2)) + 1;
    }
    return std::clamp(labels, 2, horizontal ? 13 : 11);
}

void LabelAtRoundSteps(QValueAxis* axis, int intervals) {
    const bool first = !axis->property(kRoundIntervals).isValid();
    axis->setProperty(kRoundIntervals, intervals);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    if (first) QObject::connect(axis, &QValueAxis::rangeChanged, axis, [axis] { ApplyRoundStep(axis); });
    ApplyRoundStep(axis);
}

}  // namespace Drawer
