// The texts of GPS::CMap over its picture: the grid of degrees and minutes with its labels and
// the place names. They are drawn at the view's pixel size whatever the scale, so that they
// read the same on a map shown shrunk or blown up, and laid out per view: whole, inside it,
// clear of each other and of the scale bar.
#include "domain/geocanvas/Map.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace GPS {

namespace {

// Grid steps in minutes of arc, from one second up to sixty degrees.
constexpr double kSteps[] = {1 / 60.0, 2 / 60.0, 5 / 60.0, 10 / 60.0, 15 / 60.0, 30 / 60.0, 1,    2,    5,   10,
                             15,       30,       60,       120,       300,       600,       1200, 1800, 3600};

// "37°46' E", with seconds when the step has them ("37°46'30" E").
std::string Coordinate(double minutes, bool longitude, bool seconds) {
    const long long total = std::llround(std::fabs(minutes) * 60);
    const char* hemisphere = longitude ? (minutes < 0 ? "W" : "E") : (minutes < 0 ? "S" : "N");
    const long long degrees = total / 3600, mins = total / 60 % 60, secs = total % 60;
    return seconds ? fmt::format("{}°{:02}'{:02}\" {}", degrees, mins, secs, hemisphere)
                   : fmt::format("{}°{:02}' {}", degrees, mins, hemisphere);
}

// The smallest step that keeps neighbouring lines `room` view pixels apart.
double StepFor(double minutesPerPixel, double room) {
    for (double step : kSteps)
        if (step / minutesPerPixel >= room) return step;
    return kSteps[std::size(kSteps) - 1];
}

class CLayout {
public:
    CLayout(QPainter& dc, int width, int height, std::vector<CMapLabel>& labels)
        : m_Dc(dc), m_View(0, 0, width, height), m_Labels(labels) {}

    void Reserve(const QRectF& box) { m_Taken.push_back(box); }

    // The box of a text whose top left corner is at `corner`, with its halo.
    static QRectF Box(const QFontMetricsF& metrics, const QString& text, QPointF corner) {
        return QRectF(corner, QSizeF(metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()))
            .adjusted(-kHalo, -kHalo, kHalo, kHalo);
    }

    bool Free(const QRectF& box) const {
        if (!m_View.contains(box)) return false;
        return std::none_of(m_Taken.begin(), m_Taken.end(), [&](const QRectF& t) { return t.intersects(box); });
    }

    // Puts the text in the first free box of the candidates; false when none is free.
    bool Place(const QFont& font, const QString& text, std::initializer_list<QRectF> candidates, CMapLabel::EKind kind,
               const QColor& colour) {
        const QFontMetricsF metrics(font);
        for (const QRectF& box : candidates) {
            if (!Free(box)) continue;
            m_Taken.push_back(box);
            QPainterPath path;
            path.addText(box.topLeft() + QPointF(kHalo, kHalo + metrics.ascent()), font, text);
            m_Dc.setBrush(Qt::NoBrush);
            m_Dc.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0xE0), 2 * kHalo, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            m_Dc.drawPath(path);
            m_Dc.fillPath(path, colour);
            m_Labels.push_back(
                {kind, text.toStdString(), box.left(), box.top(), box.width(), box.height(), font.pixelSize()});
            return true;
        }
        return false;
    }

    static constexpr double kHalo = 1.5;

private:
    QPainter& m_Dc;
    QRectF m_View;
    std::vector<CMapLabel>& m_Labels;
    std::vector<QRectF> m_Taken;
};

}  // namespace

void CMap::DrawLabels(QPainter* dc, int width, int height) {
    m_Labels.clear();
    m_TaskLabels.clear();
    m_GridX.clear();
    m_GridY.clear();
    if (!m_Info.Grid && m_Info.Places.empty()) return;
    // The part of the view the map covers.
    const PT a = MapToWindow(WindowPoint(0, 0));
    const PT b = MapToWindow(WindowPoint(m_Info.Width, m_Info.Height));
    const QRectF covered =
        QRectF(QPointF(a.X(), a.Y()), QPointF(b.X(), b.Y())).normalized() & QRectF(0, 0, width, height);
    if (covered.isEmpty()) return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, true);
    CLayout layout(*dc, width, height, m_Labels);
    layout.Reserve(QRectF(ScaleBox(QRect(0, 0, width, height))).adjusted(-2, -2, 2, 2));
    QFont font(QStringLiteral("Liberation Sans"));

    if (m_Info.Grid) {
        font.setPixelSize(GridLabelPixels);
        const QFontMetricsF metrics(font);
        const double lonPerPx = (m_Info.East - m_Info.West) / std::max(1, m_Info.Width) * m_Zoom;
        const double latPerPx = (m_Info.North - m_Info.South) / std::max(1, m_Info.Height) * m_Zoom;
        // Room for a label between two lines: the widest of its kind, with seconds or without.
        const double secondsRoom = metrics.horizontalAdvance(QStringLiteral("000°00'00\" W")) + 12;
        const double minutesRoom = metrics.horizontalAdvance(QStringLiteral("000°00' W")) + 12;
        double lonStep = kSteps[std::size(kSteps) - 1];
        for (double step : kSteps)
            if (step / lonPerPx >= (step < 1 ? secondsRoom : minutesRoom)) {
                lonStep = step;
                break;
            }
        const double latStep = StepFor(latPerPx, 3 * (metrics.ascent() + metrics.descent()));
        const PT nw = WindowToGeo(WindowPoint(covered.left(), covered.top()));
        const PT se = WindowToGeo(WindowPoint(covered.right(), covered.bottom()));
        dc->setPen(QPen(QColor(0xA8, 0xA8, 0xA8), 1));
        dc->setRenderHint(QPainter::Antialiasing, false);
        for (long long k = static_cast<long long>(std::ceil(nw.X() / lonStep)); k * lonStep <= se.X(); ++k) {
            const double x = std::floor(GeoToWindow(PT(nw.Y(), k * lonStep)).X());
            m_GridX.push_back(x);
            dc->drawLine(QPointF(x, covered.top()), QPointF(x, covered.bottom()));
        }
        for (long long k = static_cast<long long>(std::ceil(se.Y() / latStep)); k * latStep <= nw.Y(); ++k) {
            const double y = std::floor(GeoToWindow(PT(k * latStep, nw.X())).Y());
            m_GridY.push_back(y);
            dc->drawLine(QPointF(covered.left(), y), QPointF(covered.right(), y));
        }
        dc->setRenderHint(QPainter::Antialiasing, true);
        const QColor grey(0x60, 0x60, 0x60);
        // Longitudes along the top of the map, right of their line (left of it at the view's edge).
        const double top = covered.top() + 2;
        for (std::size_t i = 0; i < m_GridX.size(); ++i) {
            const double lon = (std::ceil(nw.X() / lonStep) + static_cast<double>(i)) * lonStep;
            const QString text = QString::fromStdString(Coordinate(lon, true, lonStep < 1));
            const double w = metrics.horizontalAdvance(text);
            const double x = m_GridX[i];
            layout.Place(font, text,
                         {CLayout::Box(metrics, text, QPointF(x + 3, top)),
                          CLayout::Box(metrics, text, QPointF(x - 3 - w, top))},
                         CMapLabel::Longitude, grey);
        }
        // Latitudes along the left of the map, above their line (below it where that is taken).
        const double left = covered.left() + 3;
        const double lineHeight = metrics.ascent() + metrics.descent();
        for (std::size_t i = 0; i < m_GridY.size(); ++i) {
            const double lat = (std::ceil(se.Y() / latStep) + static_cast<double>(i)) * latStep;
            const QString text = QString::fromStdString(Coordinate(lat, false, latStep < 1));
            const double y = m_GridY[i];
            layout.Place(font, text,
                         {CLayout::Box(metrics, text, QPointF(left, y - 2 - lineHeight)),
                          CLayout::Box(metrics, text, QPointF(left, y + 3))},
                         CMapLabel::Latitude, grey);
        }
    }

    if (!m_Info.Places.empty()) {
        font.setPixelSize(PlaceLabelPixels);
        font.setBold(true);
        const QFontMetricsF metrics(font);
        constexpr double kDot = 3.5;
        for (const CMapPlace& place : m_Info.Places) {
            const PT w = GeoToWindow(PT(place.Latitude, place.Longitude));
            if (!covered.contains(QPointF(w.X(), w.Y()))) continue;
            const QString text = QString::fromStdString(place.Name);
            const double tw = metrics.horizontalAdvance(text), th = metrics.ascent() + metrics.descent();
            const QPointF at(w.X(), w.Y());
            const QRectF dot(at - QPointF(kDot + 1, kDot + 1), QSizeF(2 * kDot + 2, 2 * kDot + 2));
            if (!layout.Free(dot)) continue;
            const bool placed = layout.Place(font, text,
                                             {CLayout::Box(metrics, text, at + QPointF(kDot + 4, -th / 2)),
                                              CLayout::Box(metrics, text, at + QPointF(-kDot - 4 - tw, -th / 2)),
                                              CLayout::Box(metrics, text, at + QPointF(-tw / 2, -kDot - 3 - th)),
                                              CLayout::Box(metrics, text, at + QPointF(-tw / 2, kDot + 3))},
                                             CMapLabel::Place, Qt::black);
            // A place without its name would be a riddle: only named places get their dot.
            if (!placed) continue;
            dc->setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
            dc->setBrush(QColor(0xFF, 0xFF, 0xFF));
            dc->drawEllipse(at, kDot, kDot);
            layout.Reserve(dot);
        }
    }
    dc->restore();
}

}  // namespace GPS
