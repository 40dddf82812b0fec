// The overlays of GPS::CMap: tracks, sites, routes, tasks, speed-limit lines, scale, labels.
#include "domain/geocanvas/Map.h"

#include "domain/geocanvas/MapLabelLayout.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "domain/sites/SitesRef.h"
#include "domain/speedlimits/SpeedLimitLine.h"
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "domain/tasks/CarTask.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/geocanvas/GPSView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>

namespace GPS {

namespace {

// Windows colours are 0x00BBGGRR.
QColor ToQColor(int color, int alpha = 255) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, alpha);
}

QPointF ToPoint(const PT& p) {
    return QPointF(p.X(), p.Y());
}

// Positions far outside the view are held back to what integer drawing copes with.
double Bound(double v) {
    return std::clamp(v, -1.0e8, 1.0e8);
}

void Mark(QPainter* dc, const QPoint& at, int color, int radius) {
    dc->setPen(QPen(Qt::black, 1));
    dc->setBrush(ToQColor(color));
    dc->drawEllipse(at, radius, radius);
}

// Whole-pixel copies of a picture drawn once give this painter's own pixels: whole-pixel moves,
// no scaling, plain blending.
bool CopiesWholePixels(QPainter* dc) {
    const QTransform& t = dc->worldTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()) &&
           dc->device() && dc->device()->devicePixelRatio() == 1.0 &&
           dc->compositionMode() == QPainter::CompositionMode_SourceOver && dc->opacity() == 1.0;
}

struct CStamp {
    QImage Image;
    QPoint Offset;  // of the image's corner from the pixel it was drawn around
};

// The painted part of a small picture drawn around the centre pixel of a square of 2 * half + 1.
template <class F>
CStamp MakeStamp(int half, bool antialiased, F&& draw) {
    QImage image(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        draw(p, QPoint(half, half));
    }
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    return {image.copy(left, top, right - left + 1, bottom - top + 1), QPoint(left - half, top - half)};
}

// Stroking a round-capped point costs a path each; on a month's track that was most of a
// redraw. A dot drawn once at a whole pixel and copied by whole pixels gives the same pixels.
// The marks within `area` (view pixels; a mark is at most 4 pixels from its point).
void DrawMarks(QPainter* dc, const std::vector<CMap::CPixel>& pixels, const QRect& area) {
    const QRect near = area.adjusted(-4, -4, 4, 4);
    const QPen pen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap);
    if (!CopiesWholePixels(dc)) {
        dc->setPen(pen);
        for (const CMap::CPixel& px : pixels)
            if (near.contains(px.X, px.Y)) dc->drawPoint(px.X, px.Y);
        return;
    }
    const CStamp dot = MakeStamp(4, dc->testRenderHint(QPainter::Antialiasing), [&](QPainter& p, QPoint at) {
        p.setPen(pen);
        p.drawPoint(at);
    });
    if (dot.Image.isNull()) return;
    // A month's track reaches far beyond a close view: what lies outside costs a call each.
    for (const CMap::CPixel& px : pixels)
        if (near.contains(px.X, px.Y)) dc->drawImage(px.X + dot.Offset.x(), px.Y + dot.Offset.y(), dot.Image);
}

}  // namespace

void CMap::AppendPixel(std::vector<CPixel>& out, double x, double y, int color) {
    const int xi = static_cast<int>(std::lround(Bound(x)));
    const int yi = static_cast<int>(std::lround(Bound(y)));
    if (!out.empty() && out.back().X == xi && out.back().Y == yi && out.back().Color == color) return;
    out.push_back({xi, yi, color});
}

QRect CMap::ShownArea(QPainter* dc) const {
    const QRect clip = dc->hasClipping() ? dc->clipBoundingRect().toAlignedRect() : QRect();
    return clip.isValid() ? clip : QRect(0, 0, m_ViewW, m_ViewH);
}

void CMap::DrawDecimated(QPainter* dc, const std::vector<CPixel>& pixels, int width) {
    if (pixels.empty()) return;
    dc->save();
    dc->setBrush(Qt::NoBrush);
    // Segments lying wholly beyond one edge of the view (widened by the pen) are left out: a
    // round join and a round cap cover the same disc, so breaking the line there changes no
    // pixel inside the view.
    const int margin = width + 2;
    const QRect area = ShownArea(dc).adjusted(-margin, -margin, margin, margin);
    auto outcode = [&](const CPixel& p) {
        return (p.X < area.left() ? 1 : 0) | (p.X > area.right() ? 2 : 0) | (p.Y < area.top() ? 4 : 0) |
               (p.Y > area.bottom() ? 8 : 0);
    };
    QPolygon run;
    int runColor = -1;
    // Aliased and opaque, the stroke is the union of its segments, each with round ends: a short
    // segment is then copied from one stroked once for its step and colour, which costs far less
    // than the stroker's join per point of a dense track.
    constexpr int kShortStep = 6;
    const bool stamped = width >= 2 && !dc->testRenderHint(QPainter::Antialiasing) && CopiesWholePixels(dc);
    std::map<std::tuple<int, int, int>, CStamp> stamps;
    auto stampOf = [&](int color, int dx, int dy) -> const CStamp& {
        auto [it, made] = stamps.try_emplace({color, dx, dy});
        if (made)
            it->second = MakeStamp(kShortStep + width + 2, false, [&](QPainter& p, QPoint at) {
                p.setPen(QPen(ToQColor(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(QPolygon({at, at + QPoint(dx, dy)}));
            });
        return it->second;
    };
    auto flush = [&] {
        if (run.size() > 1) {
            const QPen pen(ToQColor(runColor), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            if (!stamped) {
                dc->setPen(pen);
                dc->drawPolyline(run);
            } else {
                QPolygon piece;
                auto drawPiece = [&] {
                    if (piece.size() > 1) {
                        dc->setPen(pen);
                        dc->drawPolyline(piece);
                    }
                    piece.clear();
                };
                for (int i = 1; i < run.size(); ++i) {
                    const QPoint a = run[i - 1], d = run[i] - a;
                    if (std::abs(d.x()) <= kShortStep && std::abs(d.y()) <= kShortStep) {
                        drawPiece();
                        const CStamp& stamp = stampOf(runColor, d.x(), d.y());
                        if (!stamp.Image.isNull()) dc->drawImage(a + stamp.Offset, stamp.Image);
                    } else {
                        if (piece.isEmpty()) piece << a;
                        piece << run[i];
                    }
                }
                drawPiece();
            }
        }
        run.clear();
    };
    if (pixels.size() == 1) {
        if (outcode(pixels[0]) == 0) {
            dc->setPen(QPen(ToQColor(pixels[0].Color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            dc->drawPoint(pixels[0].X, pixels[0].Y);
        }
        dc->restore();
        return;
    }
    int prevCode = outcode(pixels[0]);
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const CPixel& a = pixels[i - 1];
        const CPixel& b = pixels[i];
        const int code = outcode(b);
        // A segment takes the colour of the point it leads to.
        if ((prevCode & code) != 0) {
            flush();
        } else {
            if (b.Color != runColor || run.isEmpty()) {
                flush();
                runColor = b.Color;
                run << QPoint(a.X, a.Y);
            }
            // A point lying on the straight way from the one before it to the next one adds
            // nothing to the stroke (its round join is covered by the segment's own width).
            const int n = static_cast<int>(run.size());
            if (n >= 2) {
                const QPoint& o = run[n - 2];
                const QPoint& m = run[n - 1];
                const long long ux = m.x() - o.x(), uy = m.y() - o.y(), vx = b.X - m.x(), vy = b.Y - m.y();
                if (ux * vy == uy * vx && ux * vx + uy * vy >= 0) {
                    run[n - 1] = QPoint(b.X, b.Y);
                    prevCode = code;
                    continue;
                }
            }
            run << QPoint(b.X, b.Y);
        }
        prevCode = code;
    }
    flush();
    dc->restore();
}

std::vector<CMap::CPixel> CMap::DecimatePath(const std::list<PT>& points, int color) const {
    std::vector<CPixel> pixels;
    pixels.reserve(std::min<std::size_t>(points.size(), 1u << 20));
    const PT c = GeoToMap(m_Center);
    const double lonPerPx = (m_Info.East - m_Info.West) / std::max(1, m_Info.Width);
    const double latPerPx = (m_Info.North - m_Info.South) / std::max(1, m_Info.Height);
    // The projection folded into one multiply-add per axis.
    const double ax = 1.0 / (lonPerPx * m_Zoom), bx = (-m_Info.West / lonPerPx - c.X()) / m_Zoom + m_ViewW / 2.0;
    const double ay = -1.0 / (latPerPx * m_Zoom), by = (m_Info.North / latPerPx - c.Y()) / m_Zoom + m_ViewH / 2.0;
    for (const PT& p : points) AppendPixel(pixels, p.X() * ax + bx, p.Y() * ay + by, color);
    return pixels;
}

void CMap::DrawPath(QPainter* dc, const std::list<PT>& points, int color) {
    if (!dc || points.empty()) return;
    DrawDecimated(dc, DecimatePath(points, color), 2);
}

void CMap::SelectPoint(const Device::CDeviceData& point) {
    m_SelectedPointId = point.Id();
    m_SelectedPoint = PT(point);
}

void CMap::DrawPath(QPainter* dc, Device::CDataSession* raw, Device::CDataSession* filtered, int firstId, int lastId,
                    const CGPSView* view, const std::map<int, double>* overspeed) {
    if (!dc) return;
    std::unique_ptr<CGPSView> own;
    if (!view) {
        own = std::make_unique<CGPSView>();
        view = own.get();
    }
    Device::CDataSession* series = (view->ShowRawData || !filtered) ? raw : filtered;
    if (!series) return;

    const PT c = GeoToMap(m_Center);
    const double lonPerPx = (m_Info.East - m_Info.West) / std::max(1, m_Info.Width);
    const double latPerPx = (m_Info.North - m_Info.South) / std::max(1, m_Info.Height);
    const double ax = 1.0 / (lonPerPx * m_Zoom), bx = (-m_Info.West / lonPerPx - c.X()) / m_Zoom + m_ViewW / 2.0;
    const double ay = -1.0 / (latPerPx * m_Zoom), by = (m_Info.North / latPerPx - c.Y()) / m_Zoom + m_ViewH / 2.0;

    std::vector<CPixel> pixels;
    // Point ids mostly rise along a series: the overspeed entries are walked alongside, and
    // looked up afresh only where an id falls back, instead of a search per point.
    std::map<int, double>::const_iterator speedIt;
    if (overspeed) speedIt = overspeed->begin();
    auto isSpeeding = [&](int id) {
        if (!overspeed) return false;
        if (speedIt != overspeed->begin() && std::prev(speedIt)->first >= id) speedIt = overspeed->lower_bound(id);
        while (speedIt != overspeed->end() && speedIt->first < id) ++speedIt;
        return speedIt != overspeed->end() && speedIt->first == id;
    };
    SystemHelper::CCSGuard guard(series->Lock());
    pixels.reserve(static_cast<std::size_t>(series->Count()));
    bool inside = firstId == 0;
    for (auto it = series->Begin(), end = series->End(); it != end; ++it) {
        const Device::CDeviceData& p = *it;
        if (!inside && p.Id() == firstId) inside = true;
        if (!inside) continue;
        if (p.IsValidGPS()) {
            const bool speeding = isSpeeding(p.Id());
            AppendPixel(pixels, p.Longitude() * ax + bx, p.Latitude() * ay + by,
                        speeding ? view->SpeedingColor : view->TrackColor());
        }
        if (lastId != 0 && p.Id() == lastId) break;
    }
    if (pixels.empty()) return;
    DrawDecimated(dc, pixels, std::max(1, view->PathWidth));
    dc->save();
    if (view->ShowPoints) DrawMarks(dc, pixels, ShownArea(dc));
    Mark(dc, QPoint(pixels.front().X, pixels.front().Y), view->StartColor, 5);
    Mark(dc, QPoint(pixels.back().X, pixels.back().Y), view->EndColor, 5);
    if (m_SelectedPointId != 0 && m_SelectedPoint.IsValidGPS()) {
        const PT w = GeoToWindow(m_SelectedPoint);
        dc->setPen(QPen(Qt::red, 2));
        dc->setBrush(Qt::NoBrush);
        dc->drawEllipse(ToPoint(w), 7, 7);
    }
    dc->restore();
}

void CMap::AddSitesRestrictions(Site::CSitesRef* sites) const {
    if (!sites || sites->IsLoaded()) return;
    double south = m_Info.South, north = m_Info.North, west = m_Info.West, east = m_Info.East;
    // A view scrolled past the map's edge (a track runs on beyond it) shows the sites there as
    // well, and a double click there finds them.
    if (m_ViewW > 0 && m_ViewH > 0)
        for (const auto& [x, y] : {std::pair{0, 0}, {m_ViewW, 0}, {0, m_ViewH}, {m_ViewW, m_ViewH}}) {
            const PT at = WindowToGeo(PT(std::make_pair(double(x), double(y))));
            if (!std::isfinite(at.Latitude()) || !std::isfinite(at.Longitude())) continue;
            south = std::min(south, at.Latitude());
            north = std::max(north, at.Latitude());
            west = std::min(west, at.Longitude());
            east = std::max(east, at.Longitude());
        }
    sites->SetBox(south, north, west, east);
}

void CMap::ShowSites(QPainter* dc, int selectedId) {
    Site::CSitesRef sites(-1);
    AddSitesRestrictions(&sites);
    sites.Refresh();
    std::list<Site::CSite> list;
    {
        SystemHelper::CCSGuard guard(sites.Lock());
        for (auto it = sites.Begin(); it != sites.End(); ++it)
            if (!it->IsDirectory()) list.push_back(*it);
    }
    ShowSites(dc, list, selectedId);
}

namespace {

// What a site's name keeps clear of, in view pixels.
struct CKeepClear {
    std::vector<QRectF> Hard;                      // grid labels, the owner's marks, the names of sites before it
    std::vector<QRectF> Places;                    // place names, which give way to it (DrawLabels leaves them out)
    std::vector<std::pair<QLineF, double>> Lines;  // the owner's lines and half their widths
};

// Where a site's name starts (its base line's left end): beside its circle, on the other side
// where the view's edge would cut the name (a site near the edge keeps its whole name in view).
// Of the spots around the circle the first that covers nothing is taken; else the first that
// leaves the grid labels, the owner's marks and the other names whole, a place name giving way,
// before one that a line of the owner's would cross.
QPointF SiteLabelAt(const QFontMetricsF& metrics, const QString& name, const PT& w, double r, int viewW, int viewH,
                    const CKeepClear& keep) {
    const double width = metrics.horizontalAdvance(name);
    const double d = r * 0.7;
    auto inView = [&](QPointF at) {
        double x = at.x(), y = at.y();
        if (x + width > viewW) x = std::max(0.0, w.X() - d - 2 - width);
        x = std::max(0.0, x);
        if (y - metrics.ascent() < 0) y = w.Y() + d + metrics.ascent();
        if (y + metrics.descent() > viewH) y = viewH - metrics.descent();
        return QPointF(x, y);
    };
    const double middle = (metrics.ascent() - metrics.descent()) / 2;
    std::vector<QPointF> spots = {inView(QPointF(w.X() + d + 2, w.Y() - d)),
                                  inView(QPointF(w.X() - d - 2 - width, w.Y() - d)),
                                  inView(QPointF(w.X() + d + 2, w.Y() + d + metrics.ascent())),
                                  inView(QPointF(w.X() - d - 2 - width, w.Y() + d + metrics.ascent()))};
    // Then around the circle and a little farther out, the name turned away from the circle.
    for (const double reach : {r + 3, r + 14})
        for (int degrees = 0; degrees < 360; degrees += 30) {
            const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
            const double x = w.X() + reach * c, y = w.Y() - reach * s;
            spots.push_back(inView(QPointF(c > 0.3    ? x
                                           : c < -0.3 ? x - width
                                                      : x - width / 2,
                                           s > 0.3    ? y - metrics.descent()
                                           : s < -0.3 ? y + metrics.ascent()
                                                      : y + middle)));
        }
    auto box = [&](QPointF at) {
        return QRectF(at.x(), at.y() - metrics.ascent(), width, metrics.ascent() + metrics.descent());
    };
    auto clearOf = [](const std::vector<QRectF>& boxes, const QRectF& b) {
        return std::none_of(boxes.begin(), boxes.end(), [&](const QRectF& o) { return o.intersects(b); });
    };
    auto offLines = [&](const QRectF& b) {
        return std::none_of(keep.Lines.begin(), keep.Lines.end(),
                            [&](const auto& line) { return LineCrossesBox(line.first, line.second, b); });
    };
    for (const QPointF at : spots)
        if (clearOf(keep.Hard, box(at)) && clearOf(keep.Places, box(at)) && offLines(box(at))) return at;
    for (const QPointF at : spots)
        if (clearOf(keep.Hard, box(at)) && offLines(box(at))) return at;
    for (const QPointF at : spots)
        if (clearOf(keep.Hard, box(at))) return at;
    return spots[0];
}

}  // namespace

void CMap::ShowSites(QPainter* dc, const std::list<Site::CSite>& sites, int selectedId) {
    if (!dc) return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    const double mpp = MetresPerPixel();
    const QPen pen(QColor(0, 110, 0), 1);
    const QBrush brush(QColor(0, 170, 0, 60));
    dc->setPen(pen);
    dc->setBrush(brush);
    const Site::CSite* selected = nullptr;
    QFont font = dc->font();
    font.setPixelSize(11);
    dc->setFont(font);
    const QFontMetricsF metrics(font);
    CKeepClear keep;
    for (const CMapLabel& l : LaidOutLabels())
        (l.Kind == CMapLabel::Place ? keep.Places : keep.Hard).emplace_back(l.Left, l.Top, l.Width, l.Height);
    for (const CMapFigure& figure : m_OwnerFigures) {
        if (figure.Points.size() == 1) {
            const PT p = GeoToWindow(figure.Points.front());
            const double half = figure.Size / 2 + 1;
            keep.Hard.emplace_back(p.X() - half, p.Y() - half, 2 * half, 2 * half);
        }
        for (std::size_t i = 1; i < figure.Points.size(); ++i)
            keep.Lines.emplace_back(
                QLineF(ToPoint(GeoToWindow(figure.Points[i - 1])), ToPoint(GeoToWindow(figure.Points[i]))),
                figure.Size / 2 + 1);
    }
    // A name beside a site whose centre is out of view would be pushed against the view's edge,
    // away from anything it names.
    auto name = [&](const Site::CSite& site, const PT& w, double r) {
        if (w.X() < 0 || w.Y() < 0 || w.X() > m_ViewW || w.Y() > m_ViewH) return;
        const QString text = QString::fromStdString(site.Name());
        const QPointF at = SiteLabelAt(metrics, text, w, r, m_ViewW, m_ViewH, keep);
        dc->drawText(at, text);
        m_OverlayTexts.push_back({CMapLabel::Site, site.Name(), at.x(), at.y() - metrics.ascent(),
                                  metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent(), 11});
        keep.Hard.emplace_back(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(text),
                               metrics.ascent() + metrics.descent());
    };
    for (const Site::CSite& site : sites) {
        if (site.IsDirectory()) continue;
        if (site.Id() == selectedId) {
            selected = &site;
            continue;
        }
        const PT w = GeoToWindow(PT(site.Latitude(), site.Longitude()));
        const double r = std::max(2.0, site.Radius() / mpp);
        if (w.X() + r < 0 || w.Y() + r < 0 || w.X() - r > m_ViewW || w.Y() - r > m_ViewH) continue;
        dc->drawEllipse(ToPoint(w), r, r);
        if (r >= 8) {
            dc->setPen(Qt::black);
            name(site, w, r);
            dc->setPen(pen);
        }
    }
    if (selected) {
        const PT w = GeoToWindow(PT(selected->Latitude(), selected->Longitude()));
        const double r = std::max(4.0, selected->Radius() / mpp);
        dc->setPen(QPen(Qt::red, 2));
        dc->setBrush(QColor(255, 0, 0, 70));
        dc->drawEllipse(ToPoint(w), r, r);
        dc->setPen(Qt::darkRed);
        name(*selected, w, r);
    }
    dc->restore();
}

namespace {

// A route's number mark: a circle of 16 pixels with its pen around the site's point.
constexpr double kTravelMark = 8;
constexpr int kTravelLine = 3;

}  // namespace

std::vector<CMapFigure> CMap::TravelFigures(const std::list<Site::CSite>& sites) {
    std::vector<CMapFigure> figures;
    CMapFigure line{{}, kTravelLine};
    for (const Site::CSite& site : sites) {
        const PT at(site.Latitude(), site.Longitude());
        figures.push_back({{at}, 2 * kTravelMark + 1});
        line.Points.push_back(at);
    }
    if (line.Points.size() > 1) figures.push_back(std::move(line));
    return figures;
}

void CMap::ShowTravel(QPainter* dc, const std::list<Site::CSite>& sites) {
    if (!dc || sites.empty()) return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, true);
    QPolygonF line;
    for (const Site::CSite& site : sites) line << ToPoint(GeoToWindow(PT(site.Latitude(), site.Longitude())));
    dc->setPen(QPen(QColor(0, 0, 200, 200), kTravelLine, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    dc->drawPolyline(line);
    QFont font = dc->font();
    font.setPixelSize(11);
    font.setBold(true);
    dc->setFont(font);
    for (int i = 0; i < line.size(); ++i) {
        const QRectF box(line[i].x() - kTravelMark, line[i].y() - kTravelMark, 2 * kTravelMark, 2 * kTravelMark);
        m_OverlayTexts.push_back(
            {CMapLabel::Route, std::to_string(i + 1), box.left(), box.top(), box.width(), box.height(), 11});
        dc->setPen(QPen(QColor(0, 0, 160), 1));
        dc->setBrush(Qt::white);
        dc->drawEllipse(box);
        dc->drawText(box, Qt::AlignCenter, QString::number(i + 1));
    }
    dc->restore();
}

void CMap::DrawCarTask(QPainter* dc, const Car::CCarTask& task, bool selected) {
    if (!dc) return;
    DrawTaskName(dc, DrawTaskZone(dc, task, selected), QString::fromStdString(task.Name()), selected ? 3 : 2);
}

QPolygonF CMap::DrawTaskZone(QPainter* dc, const Car::CCarTask& task, bool selected) {
    const auto& lats = task.Latitudes();
    const auto& lons = task.Longitudes();
    QPolygonF zone;
    for (std::size_t i = 0; i < std::min(lats.size(), lons.size()); ++i)
        zone << ToPoint(GeoToWindow(PT(lats[i], lons[i])));
    if (zone.isEmpty()) return zone;
    dc->save();
    const QColor color = selected ? QColor(220, 0, 0) : QColor(230, 120, 0);
    dc->setPen(QPen(color, selected ? 3 : 2));
    dc->setBrush(QBrush(color, Qt::BDiagPattern));
    dc->drawPolygon(zone);
    dc->restore();
    return zone;
}

void CMap::DrawTaskName(QPainter* dc, const QPolygonF& zone, const QString& name, int border) {
    if (name.isEmpty() || zone.isEmpty()) return;
    dc->save();
    const struct CRestore {
        QPainter* Dc;
        ~CRestore() { Dc->restore(); }
    } restore{dc};
    QFont font = dc->font();
    font.setPixelSize(TaskLabelPixels);
    font.setBold(false);
    const QFontMetricsF metrics(font);
    // Inside the border and a margin; elided to that width, on a plate that hides the hatching.
    const double inset = border + 2;
    const QRectF inner = zone.boundingRect().adjusted(inset, inset, -inset, -inset);
    // The part of the zone in view: a name beyond the edge would be a name cut.
    const QRectF shown = inner & QRectF(0, 0, m_ViewW, m_ViewH);
    const double h = metrics.ascent() + metrics.descent() + 2;
    const QString text = metrics.elidedText(name, Qt::ElideRight, shown.width() - 4);
    if (text.isEmpty() || shown.height() < h || text == QStringLiteral("…")) return;
    const double w = metrics.horizontalAdvance(text) + 4;
    auto fits = [&](const QRectF& plate) {
        if (!zone.containsPoint(plate.topLeft(), Qt::OddEvenFill) ||
            !zone.containsPoint(plate.topRight(), Qt::OddEvenFill) ||
            !zone.containsPoint(plate.bottomLeft(), Qt::OddEvenFill) ||
            !zone.containsPoint(plate.bottomRight(), Qt::OddEvenFill))
            return false;
        const auto clear = [&](const CMapLabel& l) {
            return !QRectF(l.Left, l.Top, l.Width, l.Height).intersects(plate);
        };
        return std::all_of(LaidOutLabels().begin(), LaidOutLabels().end(), clear) &&
               std::all_of(m_TaskLabels.begin(), m_TaskLabels.end(), clear);
    };
    // The top left corner first; down the left and the right side where map labels or another
    // task's name lie there.
    std::optional<QRectF> chosen;
    for (double y = shown.top(); !chosen && y + h <= shown.bottom(); y += h / 2)
        for (double x : {shown.left(), shown.right() - w})
            if (!chosen && fits(QRectF(x, y, w, h))) chosen = QRectF(x, y, w, h);
    if (!chosen) return;
    dc->setFont(font);
    dc->setPen(Qt::NoPen);
    dc->setBrush(QColor(255, 255, 255, 225));
    dc->drawRect(*chosen);
    dc->setPen(Qt::black);
    dc->drawText(chosen->adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignVCenter, text);
    m_TaskLabels.push_back({CMapLabel::Task, text.toStdString(), chosen->left(), chosen->top(), chosen->width(),
                            chosen->height(), TaskLabelPixels});
}

void CMap::DrawCarTasks(QPainter* dc, Car::CCarTasksRef* tasks, int selectedId, const CGPSView* view) {
    if (!dc || !tasks) return;
    const bool showDone = view ? view->ShowCompletedTasks : true;
    SystemHelper::CCSGuard guard(tasks->Lock());
    // Every zone first, then the names: a zone drawn later would hatch over a name before it.
    std::vector<std::pair<QPolygonF, const Car::CCarTask*>> shown;
    for (auto it = tasks->Begin(); it != tasks->End(); ++it) {
        if (!showDone && it->State() == 0 && it->Id() != selectedId) continue;
        shown.emplace_back(DrawTaskZone(dc, *it, it->Id() == selectedId), &*it);
    }
    for (const auto& [zone, task] : shown)
        DrawTaskName(dc, zone, QString::fromStdString(task->Name()), task->Id() == selectedId ? 3 : 2);
}

void CMap::DrawSpeedLimit(QPainter* dc, const SpeedLimit::CSpeedLimitLine& line, bool selected, const PT* loose) {
    if (!dc) return;
    QPolygonF poly;
    for (const PT& p : line.Points()) poly << ToPoint(GeoToWindow(p));
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, true);
    const double corridor = std::max(2.0, line.Width() / MetresPerPixel());
    const QColor color = selected ? QColor(220, 0, 0, 120) : QColor(170, 0, 170, 90);
    dc->setPen(QPen(color, corridor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (poly.size() > 1) dc->drawPolyline(poly);
    dc->setPen(QPen(selected ? Qt::red : Qt::magenta, 1));
    if (poly.size() > 1) dc->drawPolyline(poly);
    if (loose && !poly.isEmpty()) {
        dc->setPen(QPen(Qt::magenta, 1, Qt::DashLine));
        dc->drawLine(poly.back(), ToPoint(GeoToWindow(*loose)));
    }
    if (!poly.isEmpty()) {
        dc->setPen(Qt::black);
        dc->drawText(poly.front() + QPointF(4, -4),
                     QString::fromStdString(Helper::UserNumber("", line.MaxSpeed()) + " км/ч"));
    }
    dc->restore();
}

void CMap::DrawSpeedLimits(QPainter* dc, SpeedLimit::CSpeedLimitsRef* lines, int selectedId) {
    if (!dc || !lines) return;
    SystemHelper::CCSGuard guard(lines->Lock());
    for (auto it = lines->Begin(); it != lines->End(); ++it) DrawSpeedLimit(dc, *it, it->Id() == selectedId, nullptr);
}

QRect CMap::ScaleBox(const QRect& rect) {
    return QRect(rect.left() + 4, rect.bottom() - 28, 108, 26);
}

std::string CMap::ScaleBarText(double metres) {
    // Three figures, as the program writes numbers for people; whole kilometres from 1000 km
    // (a figure count would turn them into an exponent).
    if (metres < 999.5) return Helper::UserNumber("0", metres) + " м";
    const double km = metres / 1000;
    return Helper::UserNumber(km >= 99.95 ? "0" : km >= 9.995 ? "0.#" : "0.##", km) + " км";
}

void CMap::DrawScale(QPainter* dc, const QRect& rect) {
    if (!dc) return;
    const std::string text = ScaleBarText(Scale());
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    const int x0 = rect.left() + 8, y0 = rect.bottom() - 8;
    dc->fillRect(ScaleBox(rect), QColor(255, 255, 255, 200));
    dc->setPen(QPen(Qt::black, 2));
    dc->drawLine(x0, y0, x0 + 100, y0);
    dc->drawLine(x0, y0 - 5, x0, y0);
    dc->drawLine(x0 + 100, y0 - 5, x0 + 100, y0);
    const QRect box(x0, y0 - 20, 100, 14);
    QRect drawn;
    dc->drawText(box, Qt::AlignCenter, QString::fromStdString(text), &drawn);
    m_OverlayTexts.push_back({CMapLabel::Scale, text, double(drawn.left()), double(drawn.top()), double(drawn.width()),
                              double(drawn.height()), dc->font().pixelSize()});
    dc->restore();
}

void CMap::DrawTextA(QPainter* dc, const std::string& text, const Device::CDeviceData& point) {
    if (!dc) return;
    const PT w = GeoToWindow(PT(point));
    dc->save();
    const QString label = QString::fromStdString(text);
    const QRectF box = dc->fontMetrics().boundingRect(label).adjusted(-3, -1, 3, 1).translated(w.X() + 6, w.Y() - 6);
    dc->setPen(Qt::black);
    dc->setBrush(QColor(255, 255, 220));
    dc->drawRect(box);
    dc->drawText(box, Qt::AlignCenter, label);
    dc->setBrush(Qt::red);
    dc->drawEllipse(ToPoint(w), 3, 3);
    dc->restore();
}

}  // namespace GPS
