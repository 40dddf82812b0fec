// The texts of GPS::CMap over its picture: the grid of degrees and minutes with its labels and
// the place names. They are drawn at the view's pixel size whatever the scale, so that they
// read the same on a map shown shrunk or blown up, and laid out per view: whole, inside it,
// clear of each other, of the scale bar and of the marks the view's owner draws. A layout is
// made when the view changes, not at every redraw.
#include "domain/geocanvas/Map.h"

#include "domain/geocanvas/MapLabelLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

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

// A text in its colour over a white halo of kHalo pixels around it, as a round pen twice that
// wide stroked along its outline would give: the halo is grown from the text's own coverage,
// which costs a fraction of stroking the glyphs' curves.
QImage Painted(const QPainterPath& path, const QRect& area, const QColor& colour) {
    constexpr double kHalo = 1.5;
    constexpr int kReach = 2;  // pixels a halo reaches beyond a covered one
    const int w = area.width(), h = area.height();
    QImage cover(area.size(), QImage::Format_Alpha8);
    cover.fill(0);
    {
        QPainter p(&cover);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(-area.topLeft());
        p.fillPath(path, Qt::black);
    }
    // Each covered pixel spreads its coverage, less the distance beyond the halo's width.
    int reach[2 * kReach + 1][2 * kReach + 1];
    for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx)
            reach[dy + kReach][dx + kReach] = static_cast<int>(std::lround(255 * (kHalo - std::hypot(dx, dy))));
    std::vector<int> halo(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const uchar* row = cover.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int c = row[x];
            if (c == 0) continue;
            for (int dy = std::max(-kReach, -y); dy <= std::min(kReach, h - 1 - y); ++dy) {
                int* line = halo.data() + static_cast<std::size_t>(y + dy) * w;
                for (int dx = std::max(-kReach, -x); dx <= std::min(kReach, w - 1 - x); ++dx)
                    line[x + dx] = std::max(line[x + dx], std::min(255, c + reach[dy + kReach][dx + kReach]));
            }
        }
    }
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const uchar* row = cover.constScanLine(y);
        const int* line = halo.data() + static_cast<std::size_t>(y) * w;
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The text over its halo, the halo a little see-through.
            const int text = row[x];
            const int white = std::max(0, line[x]) * 0xE0 / 255 * (255 - text) / 255;
            const auto channel = [&](int c) { return (c * text + 255 * white + 127) / 255; };
            out[x] = qRgba(channel(colour.red()), channel(colour.green()), channel(colour.blue()),
                           std::min(255, text + white));
        }
    }
    return image;
}

// Places labels in the first free box of their candidates and paints each into a piece of
// its own.
class CLayout {
public:
    CLayout(const QRectF& view, CMap::CLabelLayout& layout) : m_View(view), m_Layout(layout) {}

    void Reserve(const QRectF& box) { m_Taken.push_back(box); }
    // A grid line, which the grid's own labels keep off.
    void Line(const QRectF& line) { m_Lines.push_back(line); }
    // A line of the owner's, which they keep off as well.
    void Line(const QLineF& line, double half) { m_Slanted.emplace_back(line, half); }

    // The box of a text whose top left corner is at `corner`, with its halo.
    static QRectF Box(const QFontMetricsF& metrics, const QString& text, QPointF corner) {
        return QRectF(corner, QSizeF(metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()))
            .adjusted(-kHalo, -kHalo, kHalo, kHalo);
    }

    // Which lines a label keeps off.
    enum ELines { AnyLines = 0, GridLines = 1, OwnersLines = 2 };

    bool Free(const QRectF& box, int offLines = AnyLines) const {
        if (!m_View.contains(box)) return false;
        const auto crosses = [&](const QRectF& t) { return t.intersects(box); };
        if ((offLines & GridLines) && std::any_of(m_Lines.begin(), m_Lines.end(), crosses)) return false;
        if ((offLines & OwnersLines) && std::any_of(m_Slanted.begin(), m_Slanted.end(), [&](const auto& line) {
                return LineCrossesBox(line.first, line.second, box);
            }))
            return false;
        return std::none_of(m_Taken.begin(), m_Taken.end(), crosses);
    }

    // Puts the text in the first free box of the candidates, with a place's dot when given, off
    // the lines asked; false when none is free.
    bool Place(const QFont& font, const QString& text, const std::vector<QRectF>& candidates, CMapLabel::EKind kind,
               const QColor& colour, const QRectF& dot = QRectF(), int offLines = AnyLines) {
        const QFontMetricsF metrics(font);
        for (const QRectF& box : candidates) {
            if (!Free(box, offLines)) continue;
            m_Taken.push_back(box);
            if (!dot.isEmpty()) m_Taken.push_back(dot);
            QPainterPath path;
            path.addText(box.topLeft() + QPointF(kHalo, kHalo + metrics.ascent()), font, text);
            // Outlines may reach a little beyond the advance and the descent.
            const QRect area = (path.boundingRect().adjusted(-kHalo - 1, -kHalo - 1, kHalo + 1, kHalo + 1) | box | dot)
                                   .toAlignedRect();
            QImage image = Painted(path, area, colour);
            if (!dot.isEmpty()) {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.translate(-area.topLeft());
                p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
                p.setBrush(QColor(0xFF, 0xFF, 0xFF));
                p.drawEllipse(dot.center(), kDot, kDot);
            }
            m_Layout.Labels.push_back(
                {kind, text.toStdString(), box.left(), box.top(), box.width(), box.height(), font.pixelSize()});
            m_Layout.Pieces.push_back({std::move(image), area.topLeft(), dot});
            return true;
        }
        return false;
    }

    static constexpr double kHalo = 1.5;
    static constexpr double kDot = 3.5;

private:
    QRectF m_View;
    CMap::CLabelLayout& m_Layout;
    std::vector<QRectF> m_Taken;
    std::vector<QRectF> m_Lines;
    std::vector<std::pair<QLineF, double>> m_Slanted;
};

}  // namespace

void CMap::SetOwnerFigures(std::vector<CMapFigure> figures) {
    m_OwnerFigures = std::move(figures);
}

void CMap::LayOutLabels(int width, int height) {
    if (!m_Layout || !m_Layout->IsFor(width, height, m_Zoom, m_Center, m_OwnerFigures)) {
        ++m_LabelLayoutCount;
        m_Layout = std::make_unique<CLabelLayout>();
        m_Layout->Width = width;
        m_Layout->Height = height;
        m_Layout->Zoom = m_Zoom;
        m_Layout->CenterX = m_Center.X();
        m_Layout->CenterY = m_Center.Y();
        m_Layout->Figures = m_OwnerFigures;
        FillLabelLayout(*m_Layout);
    }
    m_Labels = m_Layout->Labels;
}

void CMap::FillLabelLayout(CLabelLayout& layout) const {
    const int width = layout.Width, height = layout.Height;
    if (!m_Info.Grid && m_Info.Places.empty()) return;
    // Laid out in view pixels from the map's corner, which the view puts on a whole pixel: the
    // same map at the same zoom gives the same labels wherever the view stands on it, however
    // its centre was reached (a sub-pixel move or a scale read back and set again flipped near
    // ties between neighbouring places). Only the view's edges and the scale bar depend on it.
    const PT corner = MapToWindow(WindowPoint(0, 0));
    const double ox = std::round(corner.X()), oy = std::round(corner.Y());
    const auto at = [&](const PT& geo) {
        const PT m = GeoToMap(geo);
        return QPointF(m.X() / m_Zoom, m.Y() / m_Zoom);
    };
    const QRectF view(-ox, -oy, width, height);
    const QRectF covered = QRectF(0, 0, m_Info.Width / m_Zoom, m_Info.Height / m_Zoom) & view;
    if (covered.isEmpty()) return;
    layout.Covered = covered;
    CLayout placer(view, layout);
    placer.Reserve(QRectF(ScaleBox(QRect(0, 0, width, height))).translated(-ox, -oy).adjusted(-2, -2, 2, 2));
    // The owner's marks stand on their points whatever the labels do: the labels give way, and
    // the grid's keep off the owner's lines as off their own.
    for (const CMapFigure& figure : layout.Figures) {
        if (figure.Points.size() == 1) {
            const double half = figure.Size / 2 + 2;
            placer.Reserve(QRectF(at(figure.Points.front()) - QPointF(half, half), QSizeF(2 * half, 2 * half)));
        }
        for (std::size_t i = 1; i < figure.Points.size(); ++i)
            placer.Line(QLineF(at(figure.Points[i - 1]), at(figure.Points[i])), figure.Size / 2 + 1);
    }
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
        const PT nw = MapToGeo(WindowPoint(covered.left() * m_Zoom, covered.top() * m_Zoom));
        const PT se = MapToGeo(WindowPoint(covered.right() * m_Zoom, covered.bottom() * m_Zoom));
        const long long firstLon = static_cast<long long>(std::ceil(nw.X() / lonStep));
        const long long firstLat = static_cast<long long>(std::ceil(se.Y() / latStep));
        for (long long k = firstLon; k * lonStep <= se.X(); ++k)
            layout.GridX.push_back(std::floor(at(PT(nw.Y(), k * lonStep)).x()));
        for (long long k = firstLat; k * latStep <= nw.Y(); ++k)
            layout.GridY.push_back(std::floor(at(PT(k * latStep, nw.X())).y()));
        // Each line covers the pixel right of or below its position; a grid label stays off
        // every line, as one crossed by a line reads as struck through or underlined.
        for (double x : layout.GridX) placer.Line(QRectF(x, covered.top(), 1, covered.height()));
        for (double y : layout.GridY) placer.Line(QRectF(covered.left(), y, covered.width(), 1));
        const QColor grey(0x60, 0x60, 0x60);
        const double lineHeight = metrics.ascent() + metrics.descent();
        const double halo = CLayout::kHalo;
        // Longitudes in a row along the top of the map, right of their lines; a latitude line
        // through that row, or its label in it, puts the row just below the line. One with no
        // room is left out, as one left of its line would read as the next column's.
        double top = covered.top() + 2;
        for (bool moved = true; moved;) {
            moved = false;
            for (double y : layout.GridY) {
                const bool crosses = y + 1 > top - halo && y < top + lineHeight + halo;
                // A latitude's label stands above its line: in the row, the row would push it out.
                const double above = y - 2 - lineHeight - halo;
                const bool labelIn = above >= view.top() && y > top && above < top + lineHeight + halo;
                if (crosses || labelIn) {
                    top = y + 3;
                    moved = true;
                }
            }
        }
        // A label whose place in the row is taken (an owner's mark or line) goes down its line
        // to the nearest free room: a line without its label cannot be read.
        std::vector<QRectF> candidates;
        for (std::size_t i = 0; i < layout.GridX.size(); ++i) {
            const double lon = static_cast<double>(firstLon + static_cast<long long>(i)) * lonStep;
            const QString text = QString::fromStdString(Coordinate(lon, true, lonStep < 1));
            const QRectF first = CLayout::Box(metrics, text, QPointF(layout.GridX[i] + 3, top));
            candidates.assign(1, first);
            for (double y = top + 1; y + lineHeight + 2 * halo <= covered.bottom(); ++y)
                candidates.push_back(first.translated(0, y - top));
            placer.Place(font, text, candidates, CMapLabel::Longitude, grey, QRectF(),
                         CLayout::GridLines | CLayout::OwnersLines);
        }
        // Latitudes in a column along the left of the map, above their lines; a longitude line
        // through that column puts the column just right of it. Left out likewise.
        std::vector<QString> latitudes;
        double widest = 0;
        for (std::size_t i = 0; i < layout.GridY.size(); ++i) {
            const double lat = static_cast<double>(firstLat + static_cast<long long>(i)) * latStep;
            latitudes.push_back(QString::fromStdString(Coordinate(lat, false, latStep < 1)));
            widest = std::max(widest, metrics.horizontalAdvance(latitudes.back()));
        }
        double left = covered.left() + 3;
        for (bool moved = true; moved;) {
            moved = false;
            for (double x : layout.GridX)
                if (x + 1 > left - halo && x < left + widest + halo) {
                    left = x + 3;
                    moved = true;
                }
        }
        // One whose place in the column is taken (the scale bar, the owner's) goes right along
        // its line likewise.
        for (std::size_t i = 0; i < layout.GridY.size(); ++i) {
            const QRectF first = CLayout::Box(metrics, latitudes[i], QPointF(left, layout.GridY[i] - 2 - lineHeight));
            candidates.assign(1, first);
            for (double x = left + 1; x + first.width() <= covered.right(); ++x)
                candidates.push_back(first.translated(x - left, 0));
            placer.Place(font, latitudes[i], candidates, CMapLabel::Latitude, grey, QRectF(),
                         CLayout::GridLines | CLayout::OwnersLines);
        }
    }

    if (!m_Info.Places.empty()) {
        font.setPixelSize(PlaceLabelPixels);
        font.setBold(true);
        const QFontMetricsF metrics(font);
        constexpr double kDot = CLayout::kDot;
        for (const CMapPlace& place : m_Info.Places) {
            const QPointF point = at(PT(place.Latitude, place.Longitude));
            if (!covered.contains(point)) continue;
            const QString text = QString::fromStdString(place.Name);
            const double tw = metrics.horizontalAdvance(text), th = metrics.ascent() + metrics.descent();
            const QRectF dot(point - QPointF(kDot + 1, kDot + 1), QSizeF(2 * kDot + 2, 2 * kDot + 2));
            // A place without its name would be a riddle: only named places get their dot.
            if (!placer.Free(dot)) continue;
            const std::vector<QRectF> candidates = {
                CLayout::Box(metrics, text, point + QPointF(kDot + 4, -th / 2)),
                CLayout::Box(metrics, text, point + QPointF(-kDot - 4 - tw, -th / 2)),
                CLayout::Box(metrics, text, point + QPointF(-tw / 2, -kDot - 3 - th)),
                CLayout::Box(metrics, text, point + QPointF(-tw / 2, kDot + 3))};
            // Painted over the owner's lines, a name would hide them: a side off them first.
            if (!placer.Place(font, text, candidates, CMapLabel::Place, Qt::black, dot, CLayout::OwnersLines))
                placer.Place(font, text, candidates, CMapLabel::Place, Qt::black, dot);
        }
    }

    // From the map's corner to the view's pixels: whole pixels, so the pieces keep their pixels.
    layout.Covered.translate(ox, oy);
    for (double& x : layout.GridX) x += ox;
    for (double& y : layout.GridY) y += oy;
    for (CMapLabel& label : layout.Labels) {
        label.Left += ox;
        label.Top += oy;
    }
    const QPoint shift(static_cast<int>(ox), static_cast<int>(oy));
    for (CLabelLayout::CPiece& piece : layout.Pieces) {
        piece.At += shift;
        piece.Dot.translate(ox, oy);
    }
}

const CMap::CLabelLayout& CMap::Layout() const {
    static const CLabelLayout none;
    return m_Layout ? *m_Layout : none;
}

const std::vector<CMapLabel>& CMap::LaidOutLabels() const {
    return Layout().Labels;
}

const std::vector<double>& CMap::GridColumns() const {
    return Layout().GridX;
}

const std::vector<double>& CMap::GridRows() const {
    return Layout().GridY;
}

void CMap::DrawGrid(QPainter* dc) {
    if (!m_Layout || (m_Layout->GridX.empty() && m_Layout->GridY.empty())) return;
    const QRectF& covered = m_Layout->Covered;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(QPen(QColor(0xA8, 0xA8, 0xA8), 1));
    for (double x : m_Layout->GridX) dc->drawLine(QPointF(x, covered.top()), QPointF(x, covered.bottom()));
    for (double y : m_Layout->GridY) dc->drawLine(QPointF(covered.left(), y), QPointF(covered.right(), y));
    dc->restore();
}

void CMap::DrawLabels(QPainter* dc) {
    m_Labels.clear();
    if (!dc || !m_Layout) return;
    auto underOverlay = [&](const QRectF& box) {
        const auto covers = [&](const CMapLabel& t) {
            return QRectF(t.Left, t.Top, t.Width, t.Height).intersects(box);
        };
        return std::any_of(m_OverlayTexts.begin(), m_OverlayTexts.end(), covers) ||
               std::any_of(m_TaskLabels.begin(), m_TaskLabels.end(), covers);
    };
    dc->save();
    dc->translate(m_OriginX, m_OriginY);
    for (std::size_t i = 0; i < m_Layout->Labels.size(); ++i) {
        const CMapLabel& label = m_Layout->Labels[i];
        const CLabelLayout::CPiece& piece = m_Layout->Pieces[i];
        if (label.Kind == CMapLabel::Place &&
            (underOverlay(QRectF(label.Left, label.Top, label.Width, label.Height)) || underOverlay(piece.Dot)))
            continue;
        dc->drawImage(piece.At, piece.Image);
        m_Labels.push_back(label);
    }
    dc->restore();
}

}  // namespace GPS
